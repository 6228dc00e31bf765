// Shapes as offsets from their base geometry, and the deformer loops.
#include "writers/common/shape_offsets.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include <cstdint>

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "io/fbx/array_source.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "scene/document.h"

namespace orvan {

namespace {

constexpr int kInlineShapeVersion = 201100;

/// A field of `points` offsets of three doubles each, written as one run of
/// single values: ASCII files break their lines between any two of them.
void WriteDoubles(FbxFieldFile& file, const char* name, int points, const FbxArraySource& offsets) {
    // A count past the file's limit is refused there, never cut short here.
    const int values = points <= INT32_MAX / 3 ? points * 3 : INT32_MAX;
    file.FieldWriteBegin(name);
    file.FieldWriteArrayDouble(values, offsets, 1);
    file.FieldWriteEnd();
}

}  // namespace

bool FbxWriter7Impl::WriteShape(FbxShape* shape) {
    FbxGeometry* base = shape ? shape->GetBaseGeometry() : nullptr;
    if (!base) return false;
    // The offsets are made as the file layer asks for them, from the points,
    // the normals and the pivot: no array of them is built.
    const FbxShapeOffsets offsets(*shape, *base);
    if (!offsets.Ready()) {
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    const int listed = offsets.Count();

    const bool inlineForm = GetTargetVersionNumber() == kInlineShapeVersion;
    if (inlineForm) {
        mFieldFile->FieldWriteBegin("Shape");
        mFieldFile->FieldWriteString(shape->GetName());
        mFieldFile->FieldWriteBlockBegin();
    } else {
        mFieldFile->FieldWriteNamedInt("Version", 100);
    }
    mFieldFile->FieldWriteBegin("Indexes");
    mFieldFile->FieldWriteArrayInt(listed, offsets.Indices());
    mFieldFile->FieldWriteEnd();
    WriteDoubles(*mFieldFile, "Vertices", listed, offsets.Vertices());
    if (offsets.Normals()) WriteDoubles(*mFieldFile, "Normals", listed, *offsets.Normals());
    if (inlineForm) {
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    } else {
        // The object form repeats its "Properties70" block after the offsets.
        WritePropertiesWithProgress(shape);
    }
    return true;
}

bool FbxWriter7Impl::WriteDeformers(FbxDocument* document) {
    if (!document) return false;
    // Skins before their clusters, blend shapes before their channels, as
    // readers build them. A loop that fails has set the status already.
    (void)WriteSkins(document);
    (void)WriteClusters(document);
    (void)WriteVertexCacheDeformers(document);
    (void)WriteBlendShapes(document);
    (void)WriteBlendShapeChannels(document);
    return true;
}

}  // namespace orvan
