#pragma once

#include "object/object.h"

namespace orvan {

/// How a look is realised for one shading language and render API. Objects
/// only need the class so far.
class FbxImplementation : public FbxObject {
public:
    FbxImplementation(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

}  // namespace orvan
