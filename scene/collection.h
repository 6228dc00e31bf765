#pragma once

#include "object/object.h"

namespace orvan {

/// An object whose members are the sources of its root property. Members and
/// their queries come with the collection's own operations; objects and the
/// manager only need the class so far.
class FbxCollection : public FbxObject {
public:
    FbxCollection(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

}  // namespace orvan
