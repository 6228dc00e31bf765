#pragma once

#include "object/object.h"

namespace orvan {

/// The base of the parts of a deformer (clusters, blend-shape channels).
/// Only the class so far.
class FbxSubDeformer : public FbxObject {
public:
    static FbxClassId ClassId;

    FbxSubDeformer(FbxManager* manager, const char* name) : FbxObject(manager, name) {}

    FbxClassId GetClassId() const override { return ClassId; }
};

}  // namespace orvan
