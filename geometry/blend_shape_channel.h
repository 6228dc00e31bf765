#pragma once

#include "core/fbx_array.h"
#include "geometry/sub_deformer.h"
#include "object/property.h"

namespace orvan {

class FbxShape;

/// One channel of a blend shape: target shapes connected to it as sources,
/// a full weight per target and the "DeformPercent" it is driven by. Only
/// what the geometry needs so far.
class FbxBlendShapeChannel : public FbxSubDeformer {
public:
    static FbxClassId ClassId;

    static FbxBlendShapeChannel* Create(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxBlendShapeChannel(FbxManager* manager, const char* name) : FbxSubDeformer(manager, name) {}

    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;

    /// Connects the shape and records its full weight; false for null or a
    /// refused connection, with no weight left behind.
    bool AddTargetShape(FbxShape* shape, double fullWeight = 100.0);
    int GetTargetShapeCount() const;
    /// Null outside 0..count-1.
    FbxShape* GetTargetShape(int index) const;
    /// One weight per target shape, in target order.
    const FbxArray<double>& GetTargetShapeFullWeights() const { return mFullWeights; }

    FbxPropertyT<double> DeformPercent;

private:
    FbxArray<double> mFullWeights;
};

}  // namespace orvan
