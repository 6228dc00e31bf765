// Fields of NURBS, patches, curves, lines, trimmed surfaces and boundaries.
#include "writers/common/geometry_fields.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/boundary.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "geometry/trim_nurbs_surface.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/line.h"
#include "nodes/node.h"

namespace orvan {

namespace {

// Writes the fields specific to each of these geometry kinds and calls WriteGeometryLayers for
// their elements. The place of that call differs: surfaces and patches write their points first,
// while curves, lines and boundaries begin with the layers. The two NURBS surface writers work on
// the object a ForWrite function returns, which may be a temporary copy, and destroy that copy at
// the end. Kinds with control points write nothing when they have none; trimmed surfaces and
// boundaries instead return false, before any field is written, when a needed part is missing.
void WriteKnots(FbxFieldFile& file, const char* name, const double* knots, int count) {
    // A knot vector that could not be made is null whatever its count says.
    if (count <= 0 || !knots) return;
    file.FieldWriteBegin(name);
    file.FieldWriteArrayDouble(count, knots);
    file.FieldWriteEnd();
}

}  // namespace

void FbxWriter7Impl::WriteNurbs(FbxNurbs* source) {
    FbxNurbs* copy = nullptr;
    // Returns the object to write, and `copy` receives a temporary one if it was needed. The
    // fields below must be read from the result and not from `source`. The status goes in by
    // reference, so mStatus must not be null here.
    FbxNurbs* nurbs = FbxNurbsForWrite(mManager, source, *mStatus, copy);
    if (!nurbs) return;
    const int count = nurbs->GetControlPointsCount();
    if (count > 0) {
        mFieldFile->FieldWriteNamedInt("NurbVersion", 200);
        // The field name for the order is passed in, because the same layout function serves both
        // surface kinds and they differ in that name.
        FbxWriteSurfaceLayoutFields(*mFieldFile, FbxSurfaceLayoutOf(*nurbs, "NurbOrder"));
        FbxAffineMatrix pivot;
        nurbs->GetPivot(pivot);
        // The last argument is true for the NURBS surfaces and the curve, and false for patches
        // and lines.
        WriteVectorArray("Points", count, nurbs->GetControlPoints(), &pivot, true);
        // The multiplicity vectors hold exactly U count and V count entries,
        // or are null when they could not be made.
        const int* multiplicity[2] = {nurbs->GetUMultiplicityVector(), nurbs->GetVMultiplicityVector()};
        const int counts[2] = {nurbs->GetUCount(), nurbs->GetVCount()};
        const char* names[2] = {"MultiplicityU", "MultiplicityV"};
        for (int d = 0; d < 2; ++d) {
            // Skips one direction alone: with a null U vector, "MultiplicityV" is still written.
            if (counts[d] <= 0 || !multiplicity[d]) continue;
            mFieldFile->FieldWriteBegin(names[d]);
            mFieldFile->FieldWriteArrayInt(counts[d], multiplicity[d]);
            mFieldFile->FieldWriteEnd();
        }
        WriteKnots(*mFieldFile, "KnotVectorU", nurbs->GetUKnotVector(), nurbs->GetUKnotCount());
        WriteKnots(*mFieldFile, "KnotVectorV", nurbs->GetVKnotVector(), nurbs->GetVKnotCount());
        WriteGeometryLayers(nurbs);
    }
    // Stands outside the count test, so that a copy is destroyed for a surface without control
    // points too.
    FbxDestroyFlippedCopy(copy);
}

// Follows WriteNurbs, with other names and versions, without the multiplicity arrays and with a
// closing flag for the normals.
void FbxWriter7Impl::WriteNurbsSurface(FbxNurbsSurface* source) {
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
        WriteVectorArray("Points", count, surface->GetControlPoints(), &pivot, true);
        WriteKnots(*mFieldFile, "KnotVectorU", surface->GetUKnotVector(), surface->GetUKnotCount());
        WriteKnots(*mFieldFile, "KnotVectorV", surface->GetVKnotVector(), surface->GetVKnotCount());
        WriteGeometryLayers(surface);
        // Written as an int after the layers, whereas a trimmed surface writes the same name as a
        // bool before them.
        mFieldFile->FieldWriteNamedInt("FlipNormals", surface->GetFlipNormals() ? 1 : 0);
    }
    FbxDestroyFlippedCopy(copy);
}

void FbxWriter7Impl::WritePatch(FbxPatch* patch) {
    // A null patch counts as one without points, so a single test covers both; curves and lines do
    // likewise.
    const int count = patch ? patch->GetControlPointsCount() : 0;
    if (count <= 0) return;
    mFieldFile->FieldWriteNamedInt("PatchVersion", 100);
    FbxWritePatchLayoutFields(*mFieldFile, *patch);
    FbxAffineMatrix pivot;
    patch->GetPivot(pivot);
    WriteVectorArray("Points", count, patch->GetControlPoints(), &pivot, false);
    WriteGeometryLayers(patch);
}

void FbxWriter7Impl::WriteNurbsCurve(FbxNurbsCurve* curve) {
    const int count = curve ? curve->GetControlPointsCount() : 0;
    if (count <= 0) return;
    // The layers come before "Type" here, the reverse of the surface writers.
    WriteGeometryLayers(curve);
    mFieldFile->FieldWriteNamedString("Type", "NurbsCurve");
    mFieldFile->FieldWriteNamedInt("NurbsCurveVersion", 100);
    mFieldFile->FieldWriteNamedInt("Order", curve->GetOrder());
    mFieldFile->FieldWriteNamedInt("Dimension", curve->GetDimension());
    mFieldFile->FieldWriteNamedString("Form", FbxCurveFormName(curve->GetType()));
    mFieldFile->FieldWriteNamedBool("Rational", curve->IsRational());
    FbxAffineMatrix pivot;
    curve->GetPivot(pivot);
    WriteVectorArray("Points", count, curve->GetControlPoints(), &pivot, true);
    // The usable count, not the one the order asks: points added after the
    // knots were made would otherwise read past the vector.
    WriteKnots(*mFieldFile, "KnotVector", curve->GetKnotVector(), curve->GetUsableKnotCount());
}

void FbxWriter7Impl::WriteLine(FbxLine* line) {
    const int count = line ? line->GetControlPointsCount() : 0;
    if (count <= 0) return;
    WriteGeometryLayers(line);
    mFieldFile->FieldWriteNamedString("Type", "Line");
    mFieldFile->FieldWriteNamedInt("LineVersion", 100);
    FbxAffineMatrix pivot;
    line->GetPivot(pivot);
    WriteVectorArray("Points", count, line->GetControlPoints(), &pivot, false);
    // A line without indices still writes its points, and just the "PointsIndex" field is left
    // out.
    const int indexCount = line->GetIndexArraySize();
    if (indexCount > 0) {
        FbxArray<int32_t> indices;
        // When memory runs out the index field is dropped while the rest of the line is still
        // written. An error already in the status is kept, as the first one tells more.
        if (!indices.Resize(indexCount)) {
            if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        } else {
            // Works on a copy, since the marks below change values that belong to the line.
            for (int i = 0; i < indexCount; ++i) indices[i] = line->GetPointIndexAt(i);
            // An end point marks its position by the complement of the index
            // there; positions outside the index array (an array shrunk after
            // its end points were set) mark nothing.
            for (int e = 0; e < line->GetEndPointCount(); ++e) {
                const int position = line->GetEndPointAt(e);
                if (position < 0 || position >= indexCount) continue;
                // Index 4 becomes -5, and index 0 becomes -1, which a plain change of sign could
                // not show. The sign test keeps a position listed twice as an end point from being
                // turned back: a second pass would make -5 into 4 again.
                if (indices[position] >= 0) indices[position] = -indices[position] - 1;
            }
            mFieldFile->FieldWriteBegin("PointsIndex");
            // The array is local and goes away with this scope, so it must not be lent with the
            // call that keeps the pointer.
            mFieldFile->FieldWriteArrayInt(indexCount, indices.GetArray());
            mFieldFile->FieldWriteEnd();
        }
    }
    // Lines repeat their "Properties70" block after their own fields.
    WritePropertiesWithProgress(line);
}

// Needs a surface and, as the first boundary of region 0, one with at least one curve; further
// boundaries are not looked at. All tests precede the first field, so false means that nothing was
// written.
bool FbxWriter7Impl::WriteTrimNurbsSurface(FbxTrimNurbsSurface* surface) {
    if (!surface || !surface->GetNurbsSurface()) return false;
    if (surface->GetBoundaryCount(0) < 1) return false;
    FbxBoundary* outline = surface->GetBoundary(0, 0);
    if (!outline || outline->GetCurveCount() < 1) return false;
    mFieldFile->FieldWriteNamedInt("TrimmedNurbVersion", 100);
    mFieldFile->FieldWriteNamedString("Type", "TrimNurbsSurface");
    mFieldFile->FieldWriteNamedBool("FlipNormals", surface->GetFlipNormals());
    WriteGeometryLayers(surface);
    return true;
}

bool FbxWriter7Impl::WriteBoundary(FbxBoundary* boundary) {
    // Tested before the layers are written, so a boundary without curves adds nothing to the file
    // and the caller learns it from the result.
    if (!boundary || boundary->GetCurveCount() < 1) return false;
    WriteGeometryLayers(boundary);
    mFieldFile->FieldWriteNamedString("Type", "Boundary");
    mFieldFile->FieldWriteNamedInt("BoundaryVersion", 100);
    // Boundaries repeat their "Properties70" block after their own fields.
    WritePropertiesWithProgress(boundary);
    return true;
}

}  // namespace orvan
