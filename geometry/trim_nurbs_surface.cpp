/*
 * Ties a NURBS surface to the boundaries that trim it, both held as source connections of the root
 * property. The boundaries form one ordered list, and mRegions splits it by storing the position
 * of the last boundary of each region. AddBoundary extends the last region or opens a new one, as
 * mNewRegionPending says, and marks the outer boundaries so that RebuildRegions can restore the
 * table from the flags alone. Lookups turn a region and index into a list position, so list and
 * table must stay in step. Control point calls are passed on to the connected surface.
 */
#include "geometry/trim_nurbs_surface.h"

#include <cstdint>

#include "geometry/boundary.h"
#include "geometry/nurbs_surface.h"
#include "io/status.h"
#include "object/criteria.h"

namespace orvan {

namespace {

// Surface and boundaries share one list of connections. Filtering by class makes positions count
// boundaries only, wherever the surface was connected.
FbxCriteria BoundaryCriteria() { return FbxCriteria::ObjectType(FbxBoundary::ClassId); }
FbxCriteria SurfaceCriteria() { return FbxCriteria::ObjectType(FbxNurbsSurface::ClassId); }

}  // namespace

FbxClassId FbxTrimNurbsSurface::ClassId;

FbxTrimNurbsSurface* FbxTrimNurbsSurface::Create(FbxObject* container, const char* name) {
    return static_cast<FbxTrimNurbsSurface*>(CreateOfClass(ClassId, container, name));
}

FbxTrimNurbsSurface* FbxTrimNurbsSurface::CreateInManager(FbxManager* manager, const char* name) {
    return static_cast<FbxTrimNurbsSurface*>(CreateOfClass(ClassId, manager, name));
}

FbxObject* FbxTrimNurbsSurface::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxTrimNurbsSurface>(manager, name, from);
}

FbxTrimNurbsSurface::FbxTrimNurbsSurface(FbxManager* manager, const char* name)
    : FbxGeometry(manager, name), mFlipNormals(false), mNewRegionPending(true) {}

FbxTrimNurbsSurface::~FbxTrimNurbsSurface() = default;

void FbxTrimNurbsSurface::Construct(const FbxObject* from) {
    FbxGeometry::Construct(from);
    mFlipNormals = false;
    mRegions.Clear();
    // Set so that the first boundary opens a region without a call to BeginTrimRegion.
    mNewRegionPending = true;
}

FbxObject& FbxTrimNurbsSurface::Copy(const FbxObject& other) {
    // Refusing itself as the source matters because ClearBoundaries would destroy the boundaries
    // about to be copied. Refusing other classes makes the cast below valid.
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxTrimNurbsSurface& source = static_cast<const FbxTrimNurbsSurface&>(other);
    ClearBoundaries();
    FbxGeometry::Copy(other);
    mFlipNormals = source.mFlipNormals;
    mNewRegionPending = true;
    CopyBoundaries(source);
    return *this;
}

// ---- Control points of the surface

void FbxTrimNurbsSurface::SetControlPointAt(const FbxVector4& point, const FbxVector4& normal, int index,
                                            bool indexedSearch) {
    (void)indexedSearch;
    // The search argument is not passed on: the surface gets false whatever the caller gave.
    // Without a surface the call does nothing.
    if (FbxNurbsSurface* surface = GetNurbsSurface()) surface->SetControlPointAt(point, normal, index, false);
}

int FbxTrimNurbsSurface::GetControlPointsCount() const {
    const FbxNurbsSurface* surface = GetNurbsSurface();
    return surface ? surface->GetControlPointsCount() : 0;
}

FbxVector4* FbxTrimNurbsSurface::GetControlPoints(FbxStatus* status) const {
    // Cleared first, so an error left from an earlier call is not taken for one from this call.
    if (status) status->Clear();
    const FbxNurbsSurface* surface = GetNurbsSurface();
    if (surface) return surface->GetControlPoints(status);
    if (status) status->SetCodeDefaultText(FbxStatus::UnknownError);
    return nullptr;
}

// ---- The surface

void FbxTrimNurbsSurface::SetNurbsSurface(FbxNurbsSurface* surface) {
    // GetNurbsSurface returns the first match, so the old surface must be disconnected before the
    // new one is connected.
    ClearNurbsSurface();
    if (surface) (void)mRootProperty.ConnectSrcObject(surface);  // void setter: a refused link leaves it unset
}

FbxNurbsSurface* FbxTrimNurbsSurface::GetNurbsSurface() const {
    return FbxCast<FbxNurbsSurface>(mRootProperty.GetSrcObjectByCriteria(SurfaceCriteria(), 0));
}

// Only disconnects: the surface itself lives on and may serve other trimmed surfaces.
// ClearBoundaries, in contrast, destroys what it removes.
void FbxTrimNurbsSurface::ClearNurbsSurface() { mRootProperty.DisconnectAllSrcObjectByCriteria(SurfaceCriteria()); }

// ---- Boundaries and regions

bool FbxTrimNurbsSurface::AddBoundary(FbxBoundary* boundary) {
    // A boundary held twice would count twice in the table while the list
    // has it once, and the regions would name boundaries that are not there.
    if (!boundary || !boundary->OuterBoundary.IsValid() || mRootProperty.IsConnectedSrcObject(boundary))
        return false;
    // A new entry starts at the last position used so far, or -1 in an empty table, and is raised
    // by one once the boundary is connected. With [1, 4] it is added as 4 and becomes 5.
    const bool startsRegion = mNewRegionPending || mRegions.GetCount() == 0;
    // The table grows first so that a refused growth changes nothing.
    if (startsRegion && mRegions.Add(mRegions.GetCount() > 0 ? mRegions.GetLast() : -1) < 0) return false;
    if (!mRootProperty.ConnectSrcObject(boundary)) {
        // Without this the table would keep a region that has no boundary.
        if (startsRegion) mRegions.RemoveLast();
        return false;
    }
    boundary->OuterBoundary.Set(startsRegion);
    mNewRegionPending = false;
    ++mRegions.GetLast();
    return true;
}

// With the table [1, 4], region 0 has 1 + 1 = 2 boundaries and region 1 has 4 - 1 = 3. A bad
// region gives -1, so loops up to the count do not run.
int FbxTrimNurbsSurface::GetBoundaryCount(int region) const {
    if (region < 0 || region >= mRegions.GetCount()) return -1;
    return region == 0 ? mRegions[0] + 1 : mRegions[region] - mRegions[region - 1];
}

FbxBoundary* FbxTrimNurbsSurface::GetBoundary(int index, int region) const {
    if (region < 0 || region >= mRegions.GetCount() || index < 0) return nullptr;
    // Worked out in 64 bits because a large index plus the region's start can exceed an int. The
    // index is not held against the region's size: an index past the end reaches into the next
    // region, so callers stay below GetBoundaryCount.
    const int64_t position = region == 0 ? index : int64_t{index} + mRegions[region - 1] + 1;
    return position > INT32_MAX ? nullptr : GetBoundaryAt(static_cast<int>(position));
}

int FbxTrimNurbsSurface::GetBoundaryTotalCount() const {
    return mRootProperty.GetSrcObjectCountByCriteria(BoundaryCriteria());
}

FbxBoundary* FbxTrimNurbsSurface::GetBoundaryAt(int position) const {
    if (position < 0) return nullptr;
    return FbxCast<FbxBoundary>(mRootProperty.GetSrcObjectByCriteria(BoundaryCriteria(), position));
}

// Destroys the boundaries, not just their connections. Counting down keeps the positions still to
// be visited unchanged as later ones vanish.
void FbxTrimNurbsSurface::ClearBoundaries() {
    // Last first: within a region and across regions alike.
    for (int i = GetBoundaryTotalCount() - 1; i >= 0; --i)
        if (FbxBoundary* boundary = GetBoundaryAt(i)) boundary->Destroy();
    mRegions.Clear();
    mNewRegionPending = true;
}

// Needed after a boundary has gone without the table being told. The flags true, false, true,
// false build [0], [1], [1, 2] and then [1, 3].
void FbxTrimNurbsSurface::RebuildRegions() {
    mRegions.Clear();
    const int count = GetBoundaryTotalCount();
    for (int i = 0; i < count; ++i) {
        FbxBoundary* boundary = GetBoundaryAt(i);
        if (!boundary || !boundary->OuterBoundary.IsValid()) continue;
        const bool outer = boundary->OuterBoundary.Get();
        if (mRegions.GetCount() == 0) {
            // The first boundary opens region 0 whatever its flag said, and the flag is corrected
            // to match.
            if (!outer) boundary->OuterBoundary.Set(true);
            if (mRegions.Add(i) < 0) return;
        } else if (outer) {
            if (mRegions.Add(mRegions.GetLast() + 1) < 0) return;
        } else {
            ++mRegions.GetLast();
        }
    }
    // If any region exists, the next boundary added joins the last one.
    mNewRegionPending = mRegions.GetCount() == 0;
}

void FbxTrimNurbsSurface::CopyBoundaries(const FbxTrimNurbsSurface& other) {
    const int regions = other.GetTrimRegionCount();
    for (int r = 0; r < regions; ++r) {
        // Set for each source region, so that its first boundary opens a region here too.
        mNewRegionPending = true;
        const int count = other.GetBoundaryCount(r);
        for (int i = 0; i < count; ++i) {
            const FbxBoundary* boundary = other.GetBoundary(i, r);
            if (!boundary) continue;
            FbxObject* clone = boundary->Clone(0);
            FbxBoundary* copy = FbxCastToBoundary(clone);
            // A boundary's copy leaves the curves behind; the loop is what it
            // is made of, so they come along.
            if (copy) copy->CopyCurves(*boundary);
            // A null copy is refused by AddBoundary as well. A clone that was made but not added
            // is destroyed, so that it does not stay behind without an owner.
            if (!AddBoundary(copy) && clone) clone->Destroy();
        }
    }
}

bool FbxTrimNurbsSurface::IsValidRegion(int region, bool checkContinuity) const {
    const int count = GetBoundaryCount(region);
    // Covers both an empty region and the -1 for a region that does not exist.
    if (count <= 0) return false;
    const FbxBoundary* outline = GetBoundary(0, region);
    // Only the outline has to run counter-clockwise; holes are checked for validity but not for
    // direction.
    if (!outline || !outline->IsCounterclockwise()) return false;
    for (int i = 0; i < count; ++i) {
        const FbxBoundary* boundary = GetBoundary(i, region);
        if (!boundary || !boundary->IsValid(checkContinuity)) return false;
    }
    return GetNurbsSurface() != nullptr;
}

bool FbxTrimNurbsSurface::IsValid(bool checkContinuity) const {
    // With no regions the loop does not run and the result is true, even when no surface is
    // connected.
    const int regions = GetTrimRegionCount();
    for (int r = 0; r < regions; ++r)
        if (!IsValidRegion(r, checkContinuity)) return false;
    return true;
}

}  // namespace orvan
