#pragma once

#include "geometry/deformer.h"

namespace orvan {

/// A skin: clusters bind control points to skeleton nodes. Only what the
/// geometry needs so far: the class and its deformer type.
class FbxSkin : public FbxDeformer {
public:
    static FbxClassId ClassId;

    static FbxSkin* Create(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxSkin(FbxManager* manager, const char* name) : FbxDeformer(manager, name) {}

    FbxClassId GetClassId() const override { return ClassId; }
    EDeformerType GetDeformerType() const override { return eSkin; }
};

}  // namespace orvan
