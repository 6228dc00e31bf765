#pragma once

#include "scene/collection.h"

namespace orvan {

/// A collection that owns its members and describes them. Its peripheral,
/// information and member operations come with the document's own
/// operations; objects and the manager only need the class so far.
class FbxDocument : public FbxCollection {
public:
    FbxDocument(FbxManager* manager, const char* name) : FbxCollection(manager, name) {}
};

}  // namespace orvan
