#pragma once

#include "scene/document.h"

namespace orvan {

/// A document of shared assets; the manager keeps three of them. Objects and
/// the manager only need the class so far.
class FbxLibrary : public FbxDocument {
public:
    FbxLibrary(FbxManager* manager, const char* name) : FbxDocument(manager, name) {}
};

}  // namespace orvan
