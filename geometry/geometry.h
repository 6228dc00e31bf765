#pragma once

#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/vector.h"
#include "geometry/layer_container.h"

namespace orvan {

/// The base of the geometries with deformers. Only what the line, the
/// subdivision surface and the layers need so far: the control points, kept
/// as owned values, the layers of the container and the pivot.
class FbxGeometry : public FbxLayerContainer {
public:
    inline static FbxClassId ClassId;

    FbxGeometry(FbxManager* manager, const char* name) : FbxLayerContainer(manager, name) {}
    ~FbxGeometry() override { FbxDestroyAndFree(mPivot); }

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another geometry of exactly this class: the property values and
    /// the control points.
    FbxObject& Copy(const FbxObject& other) override {
        if (!IsDistinctSameClass(&other)) return *this;
        FbxLayerContainer::Copy(other);
        mControlPoints = static_cast<const FbxGeometry&>(other).mControlPoints;
        return *this;
    }

    int GetControlPointsCount() const { return mControlPoints.GetCount(); }
    /// Exactly `count` points, the new ones zero; false when memory runs out.
    bool InitControlPoints(int count) { return count >= 0 && mControlPoints.Resize(count); }
    /// False outside 0..count-1.
    bool SetControlPointAt(const FbxVector4& point, int index) {
        if (index < 0 || index >= mControlPoints.GetCount()) return false;
        mControlPoints[index] = point;
        return true;
    }
    /// Count and capacity 0, storage freed.
    void ClearControlPoints() { mControlPoints.Clear(); }

    /// The pivot matrix; the identity when none was set.
    FbxAffineMatrix GetPivot() const { return mPivot ? *mPivot : FbxAffineMatrix(); }
    /// Stores the pivot matrix, making its storage on first use; nothing is
    /// stored when memory runs out.
    void SetPivot(const FbxAffineMatrix& pivot) {
        if (!mPivot) mPivot = FbxConstructNew<FbxAffineMatrix>();
        if (mPivot) *mPivot = pivot;
    }

private:
    FbxArray<FbxVector4> mControlPoints;
    FbxAffineMatrix* mPivot = nullptr;
};

/// The class binder of the geometry classes: called once from
/// FbxBindSubsystemClasses.
void FbxBindGeometryClasses();

}  // namespace orvan
