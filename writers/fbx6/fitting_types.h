#pragma once

#include "core/fbx_string.h"
#include "core/pointer_map.h"
#include "writers/common/scene_changes.h"

namespace orvan {

class FbxAnimCurveNode;
class FbxAnimLayer;
class FbxAnimStack;
class FbxDocument;
class FbxDocumentInfo;
class FbxGlobalSettings;
class FbxObject;
class FbxThumbnail;

/// An object of a sub-document written as a member of the written document
/// for one body: where it came from, the names to give back, the name used
/// in the file.
struct FbxExternalObject {
    FbxObject* mObject = nullptr;
    FbxDocument* mDocument = nullptr;
    FbxString mRestoreName;
    FbxString mRestoreInitialName;
    FbxString mWriteName;
};

}  // namespace orvan
