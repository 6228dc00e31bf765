// NURBS, NURBS surfaces, patches, curves, trimmed surfaces and boundaries
// in FBX 6 blocks: each kind's fields in their fixed order, the points
// through the pivot, the layer data at the kind's own place.
#include "writers/common/geometry_fields.h"
#include "writers/fbx6/writer_fbx6_impl.h"

#include "core/affine_matrix.h"
#include "geometry/boundary.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/trim_nurbs_surface.h"
#include "io/fbx/field_file.h"
#include "io/status.h"

namespace orvan {

namespace {

/// A field of `count` ints; nothing for a vector that could not be made.
void ParametricFbx6Ints(FbxFieldFile& file, const char* name, const int* values, int count) {
    // A zero count skips the field just as a null vector does, so the name is never written with
    // an empty list of values. Nothing is returned, and the caller goes straight on to its next
    // field.
    if (!values || count <= 0) return;
    file.FieldWriteBegin(name);
    for (int i = 0; i < count; ++i) file.FieldWriteInt(values[i]);
    file.FieldWriteEnd();
}

// The same rule for knot vectors: one field holding the values in array order, or no field at all.
void ParametricFbx6Doubles(FbxFieldFile& file, const char* name, const double* values, int count) {
    if (!values || count <= 0) return;
    file.FieldWriteBegin(name);
    for (int i = 0; i < count; ++i) file.FieldWriteDouble(values[i]);
    file.FieldWriteEnd();
}

}  // namespace

// Works on the object that FbxNurbsForWrite hands back, which may be a flipped copy rather than
// the source. Every read below must go through nurbs, since using source would mix the data of two
// objects.
void FbxWriterFbx6Impl::WriteNurbs(FbxNurbs* source) {
    FbxNurbs* copy = nullptr;
    FbxNurbs* nurbs = FbxNurbsForWrite(mManager, source, *mStatus, copy);
    if (!nurbs) return;
    const int count = nurbs->GetControlPointsCount();
    // Without control points no field is written, not even the version. The test wraps the fields
    // instead of returning early, so that the copy is still destroyed at the end.
    if (count > 0) {
        mFieldFile->FieldWriteNamedInt("NurbVersion", 200);
        FbxWriteSurfaceLayoutFields(*mFieldFile, FbxSurfaceLayoutOf(*nurbs, "NurbOrder"));
        FbxAffineMatrix pivot;
        nurbs->GetPivot(pivot);
        // The points go out with the pivot matrix read just before, so GetPivot has to come first.
        WritePointValues("Points", nurbs->GetControlPoints(), count, pivot, true);
        // Multiplicities are sized by the U and V counts, knots by their own knot counts. The two
        // lengths are not interchangeable, and a mix-up would run past one vector or cut the other
        // short.
        ParametricFbx6Ints(*mFieldFile, "MultiplicityU", nurbs->GetUMultiplicityVector(), nurbs->GetUCount());
        ParametricFbx6Ints(*mFieldFile, "MultiplicityV", nurbs->GetVMultiplicityVector(), nurbs->GetVCount());
        ParametricFbx6Doubles(*mFieldFile, "KnotVectorU", nurbs->GetUKnotVector(), nurbs->GetUKnotCount());
        ParametricFbx6Doubles(*mFieldFile, "KnotVectorV", nurbs->GetVKnotVector(), nurbs->GetVKnotCount());
        WriteGeometryLayersAndShapes(nurbs);
    }
    // Has to follow the last read of nurbs, which may be this very copy. The call is made even
    // when copy is still null.
    FbxDestroyFlippedCopy(copy);
}

// Follows the same steps as WriteNurbs, with the same rule of reading from surface and not from
// source. It differs in naming its type first, writing no multiplicities and ending with the
// normals flag.
void FbxWriterFbx6Impl::WriteNurbsSurface(FbxNurbsSurface* source) {
    FbxNurbsSurface* copy = nullptr;
    FbxNurbsSurface* surface = FbxNurbsSurfaceForWrite(mManager, source, *mStatus, copy);
    if (!surface) return;
    const int count = surface->GetControlPointsCount();
    if (count > 0) {
        mFieldFile->FieldWriteNamedString("Type", "NurbsSurface");
        mFieldFile->FieldWriteNamedInt("NurbsSurfaceVersion", 100);
        FbxWriteSurfaceLayoutFields(*mFieldFile, FbxSurfaceLayoutOf(*surface, "NurbsSurfaceOrder"));
        FbxAffineMatrix pivot;
        surface->GetPivot(pivot);
        WritePointValues("Points", surface->GetControlPoints(), count, pivot, true);
        ParametricFbx6Doubles(*mFieldFile, "KnotVectorU", surface->GetUKnotVector(), surface->GetUKnotCount());
        ParametricFbx6Doubles(*mFieldFile, "KnotVectorV", surface->GetVKnotVector(), surface->GetVKnotCount());
        WriteGeometryLayersAndShapes(surface);
        // Here the flag comes after the layer data, while the trimmed surface puts it before. The
        // position belongs to each kind, so the two cannot share one sequence.
        mFieldFile->FieldWriteNamedInt("FlipNormals", surface->GetFlipNormals() ? 1 : 0);
    }
    FbxDestroyFlippedCopy(copy);
}

void FbxWriterFbx6Impl::WritePatch(FbxPatch* patch) {
    // A null patch counts as one with no points, so the single test below covers both cases. No
    // copy is made for patches, and the object is written as it stands.
    const int count = patch ? patch->GetControlPointsCount() : 0;
    if (count <= 0) return;
    mFieldFile->FieldWriteNamedInt("PatchVersion", 100);
    FbxWritePatchLayoutFields(*mFieldFile, *patch);
    FbxAffineMatrix pivot;
    patch->GetPivot(pivot);
    // The last argument is false for patches but true for the three NURBS kinds in this file. Keep
    // that difference when moving code between them.
    WritePointValues("Points", patch->GetControlPoints(), count, pivot, false);
    WriteGeometryLayersAndShapes(patch);
}

void FbxWriterFbx6Impl::WriteNurbsCurve(FbxNurbsCurve* curve) {
    const int count = curve ? curve->GetControlPointsCount() : 0;
    if (count <= 0) return;
    // Curves write their layer data ahead of their own fields, whereas the surfaces and patches
    // write it after the points.
    WriteGeometryLayersAndShapes(curve);
    mFieldFile->FieldWriteNamedString("Type", "NurbsCurve");
    mFieldFile->FieldWriteNamedInt("NurbsCurveVersion", 100);
    mFieldFile->FieldWriteNamedInt("Order", curve->GetOrder());
    mFieldFile->FieldWriteNamedInt("Dimension", curve->GetDimension());
    mFieldFile->FieldWriteNamedString("Form", FbxCurveFormName(curve->GetType()));
    mFieldFile->FieldWriteNamedInt("Rational", curve->IsRational() ? 1 : 0);
    FbxAffineMatrix pivot;
    curve->GetPivot(pivot);
    WritePointValues("Points", curve->GetControlPoints(), count, pivot, true);
    // As far as the vector holds knots: points added after the knots were
    // made would otherwise read past it.
    ParametricFbx6Doubles(*mFieldFile, "KnotVector", curve->GetKnotVector(), curve->GetUsableKnotCount());
}

// Returns false before any field is written, so a false result means nothing was added to the
// file. True comes only after the last field.
bool FbxWriterFbx6Impl::WriteTrimNurbsSurface(FbxTrimNurbsSurface* trim) {
    // The tests run from left to right and each relies on the one before: the null test guards the
    // surface lookup, and the boundary count guards the fetch of the first boundary below. Only
    // that first boundary is checked for curves.
    if (!trim || !trim->GetNurbsSurface() || trim->GetBoundaryCount(0) < 1) return false;
    const FbxBoundary* outline = trim->GetBoundary(0, 0);
    if (!outline || outline->GetCurveCount() < 1) return false;
    mFieldFile->FieldWriteNamedInt("TrimmedNurbVersion", 100);
    mFieldFile->FieldWriteNamedString("Type", "TrimNurbsSurface");
    mFieldFile->FieldWriteNamedInt("FlipNormals", trim->GetFlipNormals() ? 1 : 0);
    WriteGeometryLayersAndShapes(trim);
    return true;
}

bool FbxWriterFbx6Impl::WriteBoundary(FbxBoundary* boundary) {
    // Same contract as WriteTrimNurbsSurface: a null boundary or one without curves gives false
    // and leaves the file untouched.
    if (!boundary || boundary->GetCurveCount() < 1) return false;
    WriteGeometryLayersAndShapes(boundary);
    mFieldFile->FieldWriteNamedString("Type", "Boundary");
    mFieldFile->FieldWriteNamedInt("BoundaryVersion", 100);
    // Boundaries repeat their property list after their own fields.
    WriteObjectPropertiesWithProgress(boundary);
    return true;
}

}  // namespace orvan
