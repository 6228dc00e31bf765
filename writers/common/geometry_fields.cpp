/*
 * Writes subdivision settings, surface and patch layouts and weighted maps as fields, and prepares
 * the NURBS that a file is to show. The field functions append to the block the caller has open
 * and keep no state. For a NURBS with a flip flag, the writer first asks for the geometry to
 * write, writes its layout and other data from the pointer returned, and then destroys the copy,
 * if one was made. The source geometry stays the caller's and is not handed to the destroying
 * function.
 */
#include "writers/common/geometry_fields.h"

#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/deformer.h"
#include "geometry/geometry_weighted_map.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/node.h"

namespace orvan {

namespace {

constexpr int kWeightedMapContentVersion = 100;

// Both numbers are values of one field, told apart by position. Callers pass U before V, or bottom
// before top for the capped flags.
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

}  // namespace

void FbxWriteMeshSmoothnessFields(FbxFieldFile& file, const FbxMesh& mesh) {
    if (mesh.GetSmoothness() <= 1) return;
    file.FieldWriteNamedInt("Smoothness", mesh.GetSmoothness());
    file.FieldWriteNamedInt("PreviewDivisionLevels", mesh.GetPreviewDivisionLevels());
    file.FieldWriteNamedInt("RenderDivisionLevels", mesh.GetRenderDivisionLevels());
    file.FieldWriteNamedBool("DisplaySubdivisions", mesh.GetDisplaySubdivisions());
    file.FieldWriteNamedInt("BoundaryRule", mesh.GetBoundaryRule());
    file.FieldWriteNamedBool("PreserveBorders", mesh.GetPreserveBorders());
    file.FieldWriteNamedBool("PreserveHardEdges", mesh.GetPreserveHardEdges());
    file.FieldWriteNamedBool("PropagateEdgeHardness", mesh.GetPropagateEdgeHardness());
}

void FbxWriteCurveTypeName(FbxFieldFile& file, int type) {
    static const char* const kNames[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline", "Linear"};
    // The bound 5 is the length of kNames and has to change with it, since `type` indexes the
    // table directly: 2 gives "Cardinal", while 5 or -1 appends no value.
    if (type >= 0 && type < 5) file.FieldWriteString(kNames[type]);
}

const char* FbxSurfaceFormName(int form) {
    switch (form) {
        case 0: return "Periodic";
        case 1: return "Closed";
        default: return "Open";
    }
}

// The numbering is not that of FbxSurfaceFormName: 2 is "Periodic" here but "Open" there, and 0 is
// "Open" here but "Periodic" there. The two functions cannot stand in for each other.
const char* FbxCurveFormName(int form) {
    switch (form) {
        case 2: return "Periodic";
        case 1: return "Closed";
        default: return "Open";
    }
}

void FbxWriteSurfaceLayoutFields(FbxFieldFile& file, const FbxSurfaceLayout& layout) {
    WriteSurfaceDisplay(file, layout.display, layout.uStep, layout.vStep);
    // The order field is the one whose name the caller chooses; the other names are fixed. The
    // steps appear twice, as the last two values of "SurfaceDisplay" and again in "Step".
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
    // A patch tells whether it closes with two 0 or 1 flags, where the NURBS layout above uses
    // form names.
    WriteNamedInts(file, "Closed", patch.GetUClosed() ? 1 : 0, patch.GetVClosed() ? 1 : 0);
    // Each capped field covers one direction and holds its two ends, bottom then top, unlike the
    // fields above, which hold U and V.
    WriteNamedInts(file, "UCapped", patch.GetUCappedBottom() ? 1 : 0, patch.GetUCappedTop() ? 1 : 0);
    WriteNamedInts(file, "VCapped", patch.GetVCappedBottom() ? 1 : 0, patch.GetVCappedTop() ? 1 : 0);
}

FbxNurbs* FbxNurbsForWrite(FbxManager* manager, FbxNurbs* source, FbxStatus& status, FbxNurbs*& copy) {
    // Cleared before any return, so the caller can pass `copy` to FbxDestroyFlippedCopy whatever
    // the outcome. It stays null when the source itself is returned.
    copy = nullptr;
    // A null source comes back as null with `status` untouched. A null result therefore means
    // failure only when there was a source to write.
    if (!source || !(source->GetFlipUV() || source->GetFlipClusterIndices())) return source;
    FbxGeometryConverter converter(manager);
    copy = converter.FlipNurbs(source, source->GetFlipUV(), source->GetFlipClusterIndices());
    // Written unflipped the surface would come out wrong: nothing at all.
    if (!copy && !status.Error()) status.SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    // The result is the same object as `copy`, so it must not be used once the copy has been
    // destroyed.
    return copy;
}

// Follows the same contract as FbxNurbsForWrite, for the other surface class: the source when no
// flip is asked for, else a copy the caller has to destroy.
FbxNurbsSurface* FbxNurbsSurfaceForWrite(FbxManager* manager, FbxNurbsSurface* source, FbxStatus& status,
                                         FbxNurbsSurface*& copy) {
    copy = nullptr;
    if (!source || !(source->GetFlipUV() || source->GetFlipClusterIndices())) return source;
    FbxGeometryConverter converter(manager);
    copy = converter.FlipNurbsSurface(source, source->GetFlipUV(), source->GetFlipClusterIndices());
    // An error already in `status` is kept, since it may say more than the general memory error
    // set here.
    if (!copy && !status.Error()) status.SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    return copy;
}

// Destroys a converted copy with everything its conversion cloned for it:
// the blend-shape channels and their shapes, and the surface's own source
// nodes. The geometry's destruction takes its deformers and clusters.
void FbxDestroyFlippedCopy(FbxGeometry* copy) {
    if (!copy) return;
    // Only a NURBS surface has source nodes to destroy. The answer also guards the static_cast
    // further down.
    const bool withSourceNodes = FbxIsA<FbxNurbsSurface>(copy);
    // This loop and those inside it count down, so that an item leaving its list when destroyed
    // does not move the ones still to come: three channels are visited as 2, 1, 0.
    for (int b = copy->GetDeformerCount(FbxDeformer::eBlendShape) - 1; b >= 0; --b) {
        auto* blendShape = static_cast<FbxBlendShape*>(copy->GetDeformer(b, FbxDeformer::eBlendShape));
        if (!blendShape) continue;
        for (int c = blendShape->GetChannelCount() - 1; c >= 0; --c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            if (!channel) continue;
            // The shapes are reached through their channel, so they have to go before it does.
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
    // The copy goes last, because the channels, shapes and source nodes above were all found
    // through it.
    copy->Destroy();
}

void FbxWriteWeightedMapContent(FbxFieldFile& file, const FbxGeometryWeightedMap* map) {
    // A null map and a map without values both end up with zero counts. The loop below then does
    // not run, so `values` is not used while null.
    const FbxWeightedMapping* values = map ? map->GetValues() : nullptr;
    const int sourceCount = values ? values->GetRowCount(0) : 0;
    const int destinationCount = values ? values->GetRowCount(1) : 0;
    file.FieldWriteNamedInt("Version", kWeightedMapContentVersion);
    file.FieldWriteNamedInt("SourceCount", sourceCount);
    file.FieldWriteNamedInt("DestinationCount", destinationCount);
    for (int i = 0; i < sourceCount; ++i) {
        const int entries = values->GetEntryCount(0, i);
        // A row without entries gets no field but still counts in "SourceCount", which is why each
        // field carries its row index. Rows with 2, 0 and 1 entries give a count of 3 and two
        // "IndexMapping" fields, starting 0, 2 and 2, 1.
        if (entries < 1) continue;
        file.FieldWriteBegin("IndexMapping");
        file.FieldWriteInt(i);
        file.FieldWriteInt(entries);
        for (int j = 0; j < entries; ++j) {
            const FbxSparseMatrixEntry* entry = values->GetEntry(0, i, j);
            // The number of entries is already written, so a missing entry still has to fill its
            // place with an index and a weight, here 0 and 0.0.
            file.FieldWriteInt(entry ? entry->index : 0);
            file.FieldWriteDouble(entry ? entry->value : 0.0);
        }
        file.FieldWriteEnd();
    }
}

}  // namespace orvan
