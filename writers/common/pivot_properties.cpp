#include "writers/common/pivot_properties.h"

#include <cstdint>
#include <cstring>

#include "nodes/node.h"
#include "object/property.h"
#include "writers/common/scene_changes.h"

namespace orvan {

namespace {

/// The node properties that the refresh from the pivot set and limits
/// writes, with their values and inheritance from before it, put back after
/// the save: the host's node keeps the properties it had.
class PivotPropertiesChange : public FbxSceneChange {
public:
    explicit PivotPropertiesChange(FbxNode& node)
        : mVectors{{&node.RotationOffset},   {&node.RotationPivot},     {&node.PreRotation},
                   {&node.PostRotation},     {&node.ScalingOffset},     {&node.ScalingPivot},
                   {&node.GeometricTranslation}, {&node.GeometricRotation}, {&node.GeometricScaling},
                   {&node.TranslationMin},   {&node.TranslationMax},    {&node.RotationMin},
                   {&node.RotationMax},      {&node.ScalingMin},        {&node.ScalingMax}},
          mInts{{&node.RotationOrder}, {&node.QuaternionInterpolate}},
          mFlags{{&node.RotationSpaceForLimitOnly},
                 {&node.TranslationActive}, {&node.RotationActive},  {&node.ScalingActive},
                 {&node.TranslationMinX},   {&node.TranslationMinY}, {&node.TranslationMinZ},
                 {&node.TranslationMaxX},   {&node.TranslationMaxY}, {&node.TranslationMaxZ},
                 {&node.RotationMinX},      {&node.RotationMinY},    {&node.RotationMinZ},
                 {&node.RotationMaxX},      {&node.RotationMaxY},    {&node.RotationMaxZ},
                 {&node.ScalingMinX},       {&node.ScalingMinY},     {&node.ScalingMinZ},
                 {&node.ScalingMaxX},       {&node.ScalingMaxY},     {&node.ScalingMaxZ}} {
        for (auto& kept : mVectors) kept.Keep();
        for (auto& kept : mInts) kept.Keep();
        for (auto& kept : mFlags) kept.Keep();
    }
    void Undo() override {
        for (auto& kept : mVectors) kept.Undo();
        for (auto& kept : mInts) kept.Undo();
        for (auto& kept : mFlags) kept.Undo();
    }
    /// Once the refresh is done: the properties it left as they were need
    /// nothing put back, and the undo of a large scene then touches only
    /// the few each node's refresh changed.
    void Settle() {
        for (auto& kept : mVectors) kept.Settle();
        for (auto& kept : mInts) kept.Settle();
        for (auto& kept : mFlags) kept.Settle();
    }

private:
    template <class T>
    struct Kept {
        FbxPropertyT<T>* mProperty;
        T mValue{};
        FbxInheritType mInherit = eFbxOverride;
        bool mChanged = true;
        void Keep() {
            mValue = mProperty->Get();
            mInherit = mProperty->GetValueInheritType();
        }
        // Bit for bit: a zero that became a negative zero is put back too.
        void Settle() {
            const T now = mProperty->Get();
            mChanged = mProperty->GetValueInheritType() != mInherit || std::memcmp(&now, &mValue, sizeof now) != 0;
        }
        void Undo() {
            if (!mChanged) return;
            // A value that followed its class's follows it again, with no
            // storage of its own to make.
            if (mInherit != eFbxInherit) (void)mProperty->Set(mValue);
            (void)mProperty->SetValueInheritType(mInherit);
        }
    };
    Kept<FbxDouble3> mVectors[15];
    Kept<int32_t> mInts[2];
    Kept<bool> mFlags[22];
};

}  // namespace

bool FbxRefreshPropertiesFromPivotSet(FbxWriterSceneChanges& changes, FbxNode& node) {
    PivotPropertiesChange* change = changes.Record<PivotPropertiesChange>(node);
    if (!change) return false;
    node.UpdatePropertiesFromPivotSet();
    change->Settle();
    return true;
}

}  // namespace orvan
