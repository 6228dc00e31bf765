#pragma once

#include "scene/document.h"

namespace orvan {

/// The document that holds a whole scene. Objects and the manager only need
/// the class so far.
class FbxScene : public FbxDocument {
public:
    FbxScene(FbxManager* manager, const char* name) : FbxDocument(manager, name) {}
};

}  // namespace orvan
