/*
 * Keeps a NURBS surface's knot multiplicities in step with its control points and knot grid.
 * InitControlPoints sizes all three from the U and V counts, and Copy goes through it before
 * taking over the source's knots and multiplicities. Construct and Destruct both pass through
 * Reset, so the surface starts and ends with an empty set.
 */
#include "geometry/nurbs.h"

namespace orvan {

FbxClassId FbxNurbs::ClassId;

FbxNurbs* FbxNurbs::Create(FbxObject* container, const char* name) {
    return static_cast<FbxNurbs*>(CreateOfClass(ClassId, container, name));
}

FbxNurbs* FbxNurbs::CreateInManager(FbxManager* manager, const char* name) {
    return static_cast<FbxNurbs*>(CreateOfClass(ClassId, manager, name));
}

FbxObject* FbxNurbs::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxNurbs>(manager, name, from);
}

FbxNurbs::FbxNurbs(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}

FbxNurbs::~FbxNurbs() = default;

void FbxNurbs::Construct(const FbxObject* from) {
    FbxGeometry::Construct(from);
    Reset();
}

void FbxNurbs::Destruct(bool recursive) {
    Reset();
    FbxGeometry::Destruct(recursive);
}

void FbxNurbs::Reset() {
    mGrid.Reset();
    mMultiplicity[0].Clear();
    mMultiplicity[1].Clear();
}

bool FbxNurbs::InitControlPoints(int uCount, EType uType, int vCount, EType vType) {
    mMultiplicity[0].Clear();
    mMultiplicity[1].Clear();
    const int count = FbxGridPointCount(uCount, vCount);
    // A negative point count or a failed allocation leaves the grid set up for 0 by 0 points.
    if (count < 0 || !FbxGeometryBase::InitControlPoints(count)) {
        (void)mGrid.InitKnots(0, uType, 0, vType);
        return false;
    }
    if (!mGrid.InitKnots(uCount, uType, vCount, vType)) return false;
    const int counts[2] = {uCount, vCount};
    for (int d = 0; d < 2; ++d) {
        if (counts[d] == 0) continue;
        if (!mMultiplicity[d].Resize(counts[d])) {
            // Both directions go together, so a failure on V does not leave U filled.
            mMultiplicity[0].Clear();
            mMultiplicity[1].Clear();
            return false;
        }
        for (int i = 0; i < counts[d]; ++i) mMultiplicity[d][i] = 1;
    }
    return true;
}

FbxObject& FbxNurbs::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxNurbs& source = static_cast<const FbxNurbs&>(other);
    Reset();
    // InitKnots is given no order, so the settings must be in place before the knots are sized.
    mGrid.CopySettings(source.mGrid);
    if (InitControlPoints(source.GetUCount(), source.GetNurbsUType(), source.GetVCount(), source.GetNurbsVType())) {
        mGrid.CopyKnots(source.mGrid);
        for (int d = 0; d < 2; ++d) {
            // The shorter vector bounds the copy; a source without multiplicities leaves the 1s
            // from InitControlPoints.
            const int count = source.mMultiplicity[d].GetCount() < mMultiplicity[d].GetCount()
                                  ? source.mMultiplicity[d].GetCount()
                                  : mMultiplicity[d].GetCount();
            for (int i = 0; i < count; ++i) mMultiplicity[d][i] = source.mMultiplicity[d][i];
        }
    }
    FbxGeometry::Copy(other);
    return *this;
}

}  // namespace orvan
