#include "writers/common/pivot_properties.h"

#include <cstdint>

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

private:
    template <class T>
    struct Kept {
        FbxPropertyT<T>* mProperty;
        T mValue{};
        FbxInheritType mInherit = eFbxOverride;
        void Keep() {
            mValue = mProperty->Get();
            mInherit = mProperty->GetValueInheritType();
        }
        void Undo() {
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
    if (!changes.Record<PivotPropertiesChange>(node)) return false;
    node.UpdatePropertiesFromPivotSet();
    return true;
}

}  // namespace orvan
