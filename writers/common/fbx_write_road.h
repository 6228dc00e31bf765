#pragma once

#include "core/fbx_string.h"

namespace orvan {

class FbxDocument;
class FbxScene;
class FbxStatus;
class FbxWriter;

// What every FBX writer (FBX 7, FBX 6 and the older FBX 5 layout) does
// around its body: the file's path, the file mode of a registry format, and
// the events and scene preparation that frame the body.

/// How an FBX file is written. The FBX 7 formats and the FBX 6 and FBX 5
/// file modes number alike.
enum FbxFileMode { eFbxFileAscii = 0, eFbxFileBinary = 1, eFbxFileEncrypted = 2 };

/// The file mode of a registry sub-index of the FBX formats: 0 binary, 1
/// ASCII, 2 encrypted; -1 for any other.
int FbxFileFormatOfSubIndex(int subIndex);

/// The path an FBX writer creates for `fileName`: joined to the current
/// folder (an absolute name stands alone), cleaned. Empty, with "Out of
/// memory" in `status`, when a refused allocation cut it short.
FbxString FbxWriterFullPath(const char* fileName, FbxStatus* status);

/// The road every FBX writer's Write takes around its body: a scene whose
/// polygons name points their meshes lack fails at once
/// (FbxMeshPointsChecked); otherwise the pre-export event, for a scene its
/// preparation and the plug-ins' write-begin, then `body(context)`, then the
/// same in reverse order; the body's answer.
bool FbxWriteAroundBody(FbxWriter& writer, FbxDocument* document, FbxScene* scene, bool (*body)(void* context),
                        void* context);

}  // namespace orvan
