// Fields of NURBS, patches, curves, lines, trimmed surfaces and boundaries.
#include "writers/fbx7/writer_fbx7.h"
#include "writers/fbx7/content_fields.h"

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

void WriteNamedInts(FbxFieldFile& file, const char* name, int first, int second) {
    file.FieldWriteBegin(name);
    file.FieldWriteInt(first);
    file.FieldWriteInt(second);
    file.FieldWriteEnd();
}

void WriteSurfaceDisplay(FbxFieldFile& file, int mode, int uStep, int vStep) {
    file.FieldWriteBegin("SurfaceDisplay");
    file.FieldWriteInt(mode);
    file.FieldWriteInt(uStep);
    file.FieldWriteInt(vStep);
    file.FieldWriteEnd();
}

void WriteKnots(FbxFieldFile& file, const char* name, const double* knots, int count) {
    // A knot vector that could not be made is null whatever its count says.
    if (count <= 0 || !knots) return;
    file.FieldWriteBegin(name);
    file.FieldWriteArrayDouble(count, knots);
    file.FieldWriteEnd();
}

}  // namespace

const char* FbxSurfaceFormName(int form) {
    switch (form) {
        case 0: return "Periodic";
        case 1: return "Closed";
        default: return "Open";
    }
}

const char* FbxCurveFormName(int form) {
    switch (form) {
        case 2: return "Periodic";
        case 1: return "Closed";
        default: return "Open";
    }
}

void FbxWriteSurfaceLayoutFields(FbxFieldFile& file, const FbxSurfaceLayout& layout) {
    WriteSurfaceDisplay(file, layout.display, layout.uStep, layout.vStep);
    WriteNamedInts(file, layout.orderName, layout.uOrder, layout.vOrder);
    WriteNamedInts(file, "Dimensions", layout.uCount, layout.vCount);
    WriteNamedInts(file, "Step", layout.uStep, layout.vStep);
    file.FieldWriteBegin("Form");
    file.FieldWriteString(FbxSurfaceFormName(layout.uForm));
    file.FieldWriteString(FbxSurfaceFormName(layout.vForm));
    file.FieldWriteEnd();
}

void FbxWritePatchLayoutFields(FbxFieldFile& file, const FbxPatch& patch) {
    WriteSurfaceDisplay(file, patch.GetSurfaceMode(), patch.GetUStep(), patch.GetVStep());
    file.FieldWriteBegin("PatchType");
    FbxWriteCurveTypeName(file, patch.GetPatchUType());
    FbxWriteCurveTypeName(file, patch.GetPatchVType());
    file.FieldWriteEnd();
    WriteNamedInts(file, "Dimensions", patch.GetUCount(), patch.GetVCount());
    WriteNamedInts(file, "Step", patch.GetUStep(), patch.GetVStep());
    WriteNamedInts(file, "Closed", patch.GetUClosed() ? 1 : 0, patch.GetVClosed() ? 1 : 0);
    WriteNamedInts(file, "UCapped", patch.GetUCappedBottom() ? 1 : 0, patch.GetUCappedTop() ? 1 : 0);
    WriteNamedInts(file, "VCapped", patch.GetVCappedBottom() ? 1 : 0, patch.GetVCappedTop() ? 1 : 0);
}

FbxNurbs* FbxNurbsForWrite(FbxManager* manager, FbxNurbs* source, FbxStatus& status, FbxNurbs*& copy) {
    copy = nullptr;
    if (!source || !(source->GetFlipUV() || source->GetFlipClusterIndices())) return source;
    FbxGeometryConverter converter(manager);
    copy = converter.FlipNurbs(source, source->GetFlipUV(), source->GetFlipClusterIndices());
    // Written unflipped the surface would come out wrong: nothing at all.
    if (!copy && !status.Error()) status.SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    return copy;
}

FbxNurbsSurface* FbxNurbsSurfaceForWrite(FbxManager* manager, FbxNurbsSurface* source, FbxStatus& status,
                                         FbxNurbsSurface*& copy) {
    copy = nullptr;
    if (!source || !(source->GetFlipUV() || source->GetFlipClusterIndices())) return source;
    FbxGeometryConverter converter(manager);
    copy = converter.FlipNurbsSurface(source, source->GetFlipUV(), source->GetFlipClusterIndices());
    if (!copy && !status.Error()) status.SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    return copy;
}

// Destroys a converted copy with everything its conversion cloned for it:
// the blend-shape channels and their shapes, and the surface's own source
// nodes. The geometry's destruction takes its deformers and clusters.
void FbxDestroyFlippedCopy(FbxGeometry* copy) {
    if (!copy) return;
    const bool withSourceNodes = FbxIsA<FbxNurbsSurface>(copy);
    for (int b = copy->GetDeformerCount(FbxDeformer::eBlendShape) - 1; b >= 0; --b) {
        auto* blendShape = static_cast<FbxBlendShape*>(copy->GetDeformer(b, FbxDeformer::eBlendShape));
        if (!blendShape) continue;
        for (int c = blendShape->GetChannelCount() - 1; c >= 0; --c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            if (!channel) continue;
            for (int t = channel->GetTargetShapeCount() - 1; t >= 0; --t)
                if (FbxShape* shape = channel->GetTargetShape(t)) shape->Destroy();
            channel->Destroy();
        }
    }
    if (withSourceNodes) {
        auto* surface = static_cast<FbxNurbsSurface*>(copy);
        for (int i = surface->GetSourceNodeCount() - 1; i >= 0; --i)
            if (FbxNode* node = surface->GetSourceNode(i)) node->Destroy();
    }
    copy->Destroy();
}

void FbxWriter7Impl::WritePatchTypeName(int patchType) { FbxWriteCurveTypeName(*mFieldFile, patchType); }

void FbxWriteCurveTypeName(FbxFieldFile& file, int type) {
    static const char* const kNames[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline", "Linear"};
    if (type >= 0 && type < 5) file.FieldWriteString(kNames[type]);
}

bool FbxWriter7Impl::WriteNurbs(FbxNurbs* source) {
    FbxNurbs* copy = nullptr;
    FbxNurbs* nurbs = FbxNurbsForWrite(mManager, source, *mStatus, copy);
    if (!nurbs) return true;
    const int count = nurbs->GetControlPointsCount();
    if (count > 0) {
        mFieldFile->FieldWriteNamedInt("NurbVersion", 200);
        FbxWriteSurfaceLayoutFields(*mFieldFile, FbxSurfaceLayoutOf(*nurbs, "NurbOrder"));
        FbxAffineMatrix pivot;
        nurbs->GetPivot(pivot);
        WriteVectorArray("Points", count, nurbs->GetControlPoints(), &pivot, true);
        // The multiplicity vectors hold exactly U count and V count entries,
        // or are null when they could not be made.
        const int* multiplicity[2] = {nurbs->GetUMultiplicityVector(), nurbs->GetVMultiplicityVector()};
        const int counts[2] = {nurbs->GetUCount(), nurbs->GetVCount()};
        const char* names[2] = {"MultiplicityU", "MultiplicityV"};
        for (int d = 0; d < 2; ++d) {
            if (counts[d] <= 0 || !multiplicity[d]) continue;
            mFieldFile->FieldWriteBegin(names[d]);
            mFieldFile->FieldWriteArrayInt(counts[d], multiplicity[d]);
            mFieldFile->FieldWriteEnd();
        }
        WriteKnots(*mFieldFile, "KnotVectorU", nurbs->GetUKnotVector(), nurbs->GetUKnotCount());
        WriteKnots(*mFieldFile, "KnotVectorV", nurbs->GetVKnotVector(), nurbs->GetVKnotCount());
        WriteGeometryLayers(nurbs);
    }
    FbxDestroyFlippedCopy(copy);
    return true;
}

bool FbxWriter7Impl::WriteNurbsSurface(FbxNurbsSurface* source) {
    FbxNurbsSurface* copy = nullptr;
    FbxNurbsSurface* surface = FbxNurbsSurfaceForWrite(mManager, source, *mStatus, copy);
    if (!surface) return true;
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
        mFieldFile->FieldWriteNamedInt("FlipNormals", surface->GetFlipNormals() ? 1 : 0);
    }
    FbxDestroyFlippedCopy(copy);
    return true;
}

bool FbxWriter7Impl::WritePatch(FbxPatch* patch) {
    const int count = patch ? patch->GetControlPointsCount() : 0;
    if (count <= 0) return true;
    mFieldFile->FieldWriteNamedInt("PatchVersion", 100);
    FbxWritePatchLayoutFields(*mFieldFile, *patch);
    FbxAffineMatrix pivot;
    patch->GetPivot(pivot);
    WriteVectorArray("Points", count, patch->GetControlPoints(), &pivot, false);
    WriteGeometryLayers(patch);
    return true;
}

bool FbxWriter7Impl::WriteNurbsCurve(FbxNurbsCurve* curve) {
    const int count = curve ? curve->GetControlPointsCount() : 0;
    if (count <= 0) return true;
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
    return true;
}

bool FbxWriter7Impl::WriteLine(FbxLine* line) {
    const int count = line ? line->GetControlPointsCount() : 0;
    if (count <= 0) return true;
    WriteGeometryLayers(line);
    mFieldFile->FieldWriteNamedString("Type", "Line");
    mFieldFile->FieldWriteNamedInt("LineVersion", 100);
    FbxAffineMatrix pivot;
    line->GetPivot(pivot);
    WriteVectorArray("Points", count, line->GetControlPoints(), &pivot, false);
    const int indexCount = line->GetIndexArraySize();
    if (indexCount > 0) {
        FbxArray<int32_t> indices;
        if (!indices.Resize(indexCount)) {
            if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        } else {
            for (int i = 0; i < indexCount; ++i) indices[i] = line->GetPointIndexAt(i);
            // An end point marks its position by the complement of the index
            // there; positions outside the index array (an array shrunk after
            // its end points were set) mark nothing.
            for (int e = 0; e < line->GetEndPointCount(); ++e) {
                const int position = line->GetEndPointAt(e);
                if (position < 0 || position >= indexCount) continue;
                if (indices[position] >= 0) indices[position] = -indices[position] - 1;
            }
            mFieldFile->FieldWriteBegin("PointsIndex");
            mFieldFile->FieldWriteArrayInt(indexCount, indices.GetArray());
            mFieldFile->FieldWriteEnd();
        }
    }
    // Lines repeat their "Properties70" block after their own fields.
    WritePropertiesWithProgress(line);
    return true;
}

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
    if (!boundary || boundary->GetCurveCount() < 1) return false;
    WriteGeometryLayers(boundary);
    mFieldFile->FieldWriteNamedString("Type", "Boundary");
    mFieldFile->FieldWriteNamedInt("BoundaryVersion", 100);
    // Boundaries repeat their "Properties70" block after their own fields.
    WritePropertiesWithProgress(boundary);
    return true;
}

}  // namespace orvan
