#pragma once

#include "core/fbx_array.h"
#include "geometry/sub_deformer.h"
#include "object/property.h"

namespace orvan {

class FbxBlendShape;
class FbxShape;
class FbxStringList;

/// One channel of a blend shape: target shapes connected to it as sources,
/// a full weight per target (the percentage at which it is reached) and the
/// animatable "DeformPercent" that drives it. Target i always owns weight i.
class FbxBlendShapeChannel : public FbxSubDeformer {
public:
    static FbxClassId ClassId;

    static FbxBlendShapeChannel* Create(FbxManager* manager, const char* name);
    static FbxBlendShapeChannel* CreateInManager(FbxManager* manager, const char* name) {
        return Create(manager, name);
    }
    static FbxBlendShapeChannel* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxBlendShapeChannel(FbxManager* manager, const char* name) : FbxSubDeformer(manager, name) {}

    FbxClassId GetClassId() const override { return ClassId; }
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    void GetTypeFlags(FbxStringList& flags) const override;
    ESubDeformerType GetSubDeformerType() const override { return eBlendShapeChannel; }
    /// Reset, then "DeformPercent" and a new copy of every target of `other`
    /// with its full weight.
    FbxObject& Copy(const FbxObject& other) override;
    /// Clone type 0 clones the targets too and records each pair in `cloneSet`.
    FbxObject* Clone(int cloneType = 0, FbxObject* container = nullptr,
                     FbxObjectMap* cloneSet = nullptr) const override;

    /// Connects the shape and records its full weight, unchanged; false for
    /// null, when memory runs out or when the connection is refused, with no
    /// weight left behind.
    [[nodiscard]] bool AddTargetShape(FbxShape* shape, double fullWeight = 100.0);
    /// The shape, with its weight gone, when it was a target; else null.
    FbxShape* RemoveTargetShape(FbxShape* shape);
    int GetTargetShapeCount() const;
    /// Null outside 0..count-1.
    FbxShape* GetTargetShape(int index) const;
    /// -1 when the shape is not a target.
    int GetTargetShapeIndex(const FbxShape* shape) const;
    /// One weight per target shape, in target order; null while there is no
    /// storage.
    double* GetTargetShapeFullWeights() const { return const_cast<double*>(mFullWeights.GetArray()); }
    /// The number of stored full weights; SetFullWeightCount can make it
    /// differ from the target count.
    int GetTargetShapeFullWeightCount() const { return mFullWeights.GetCount(); }
    /// Resizes the weights (new entries 0); false for a negative count or
    /// when memory runs out, with the weights unchanged.
    [[nodiscard]] bool SetFullWeightCount(int count) { return mFullWeights.Resize(count); }

    /// Moves the channel to `blendShape`; null detaches it (true).
    [[nodiscard]] bool SetBlendShapeDeformer(FbxBlendShape* blendShape);
    FbxBlendShape* GetBlendShapeDeformer() const;

    /// "DeformPercent" 0, no targets (none destroyed), no weights.
    void Reset();

    FbxPropertyT<double> DeformPercent;

private:
    FbxArray<double> mFullWeights;
};

}  // namespace orvan
