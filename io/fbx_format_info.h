#pragma once

namespace orvan {

/// The information function of the FBX 7 writer plug-in (formats 0 binary,
/// 1 ASCII, 2 encrypted): extensions and descriptions for any index; the
/// version names, version descriptions (request 3) and short labels
/// (request 4) and the FBX flag for formats 0 to 2 only; null otherwise.
const void* FbxWriterFbx7GetInfo(int request, int formatIndex);
/// The same for the FBX 6 writer plug-in and its version lists.
const void* FbxWriterFbx6GetInfo(int request, int formatIndex);

/// The FBX reader's description, the first of the reader formats.
class FbxReaderFbx {
public:
    /// {"fbx"}, {"FBX (*.fbx)"} and the FBX flag; one format, no versions,
    /// so the format index is not looked at.
    static const void* GetInfo(int request, int formatIndex);
};

}  // namespace orvan
