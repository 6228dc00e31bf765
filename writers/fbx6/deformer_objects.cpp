// The per-kind loops of the FBX 6 objects section: deformers, shading
// objects, textures, media and constraints, each kind's objects found among
// the document's own sources.
#include "writers/common/allocation_watch.h"
#include "writers/common/writer_options.h"
#include "writers/fbx6/writer_fbx6_impl.h"

#include "writers/fbx6/object_loops.h"
#include "caches/cache.h"
#include "core/alloc.h"
#include "geometry/cluster.h"
#include "geometry/constraint.h"
#include "geometry/skin.h"
#include "geometry/vertex_cache_deformer.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "object/criteria.h"
#include "scene/document.h"
#include "scene/scene.h"
#include "scene/thumbnail.h"
#include "shading/binding_operator.h"
#include "shading/binding_table.h"
#include "shading/file_texture.h"
#include "shading/implementation.h"
#include "shading/layered_texture.h"
#include "shading/surface_material.h"
#include "shading/video.h"
#include "writers/common/object_collectors.h"

namespace orvan {

bool FbxWriterFbx6Impl::IsEmbedding() const {
    const bool asked = FbxWriterBoolOption(IOSettings(), fbx_option::kEmbedded, false);
    return asked && mFieldFile && mFieldFile->IsBinary();
}

void FbxWriterFbx6Impl::WriteDeformers(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    // Blend shapes, channels and shapes have no block: shapes are written
    // inside their geometry.
    Fbx6ForEachSource<FbxSkin>(document, [this](FbxSkin* skin) {
        if (!WriteObjectHeader(skin, "Deformer")) return;
        mFieldFile->FieldWriteBlockBegin();
        WriteSkinContent(skin);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    });
    Fbx6ForEachSource<FbxCluster>(document, [this](FbxCluster* cluster) {
        if (!WriteObjectHeader(cluster, "Deformer")) return;
        mFieldFile->FieldWriteBlockBegin();
        WriteClusterContent(cluster);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    });
    Fbx6ForEachSource<FbxVertexCacheDeformer>(document, [this](FbxVertexCacheDeformer* deformer) {
        if (!WriteObjectHeader(deformer, "Deformer")) return;
        mFieldFile->FieldWriteBlockBegin();
        WriteVersionedProperties(deformer);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    });
}

void FbxWriterFbx6Impl::WriteCaches(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    Fbx6ForEachSource<FbxCache>(document, [this](FbxCache* cache) {
        if (cache->GetObjectFlags(FbxObject::kSavable)) (void)WriteCache(cache);
    });
}

void FbxWriterFbx6Impl::WriteImplementations(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    FbxObjectDepthList list;
    Fbx6CollectByDepth<FbxImplementation>(document, list, mStatus);
    for (int i = 0; i < list.GetCount(); ++i)
        (void)WriteImplementation(FbxCast<FbxImplementation>(list[i].mObject));  // a refused header skips it
}

void FbxWriterFbx6Impl::WriteBindingTables(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    // A table whose files could not be embedded has told the status.
    Fbx6ForEachSource<FbxBindingTable>(document, [this](FbxBindingTable* table) { (void)WriteBindingTable(table); });
}

void FbxWriterFbx6Impl::WriteBindingOperators(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    Fbx6ForEachSource<FbxBindingOperator>(document, [this](FbxBindingOperator* op) { (void)WriteBindingOperator(op); });
}

void FbxWriterFbx6Impl::WriteLayeredTextures(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    Fbx6ForEachSource<FbxLayeredTexture>(document,
                                     [this](FbxLayeredTexture* texture) { (void)WriteLayeredTexture(texture); });
}

void FbxWriterFbx6Impl::WriteTextures(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    FbxObjectDepthList list;
    Fbx6CollectByDepth<FbxTexture>(document, list, mStatus);
    // Other documents write their layered textures in a loop of their own:
    // a second block of the same name would clash.
    const bool layered = FbxCast<FbxScene>(document) != nullptr;
    for (int i = 0; i < list.GetCount(); ++i) {
        FbxObject* texture = list[i].mObject;
        if (FbxLayeredTexture* layers = FbxCast<FbxLayeredTexture>(texture)) {
            if (layered) (void)WriteLayeredTexture(layers);
        } else if (FbxFileTexture* file = FbxCast<FbxFileTexture>(texture)) {
            (void)WriteTexture(file);
        }
        // Procedural textures have no FBX 6 block.
    }
}

void FbxWriterFbx6Impl::WriteThumbnails(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    FbxObjectDepthList list;
    Fbx6CollectByDepth<FbxThumbnail>(document, list, mStatus);
    for (int i = 0; i < list.GetCount(); ++i) (void)WriteThumbnailObject(FbxCast<FbxThumbnail>(list[i].mObject));
}

void FbxWriterFbx6Impl::WriteMaterials(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    FbxObjectDepthList list;
    Fbx6CollectByDepth<FbxSurfaceMaterial>(document, list, mStatus);
    for (int i = 0; i < list.GetCount(); ++i) {
        FbxSurfaceMaterial* material = FbxCast<FbxSurfaceMaterial>(list[i].mObject);
        if (!material || !WriteObjectHeader(material, "Material")) continue;
        mFieldFile->FieldWriteBlockBegin();
        WriteMaterialContent(material);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
}

void FbxWriterFbx6Impl::WriteVideos(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    FbxObjectDepthList list;
    Fbx6CollectByDepth<FbxVideo>(document, list, mStatus);
    if (list.GetCount() == 0) return;
    const bool embed = IsEmbedding();
    for (int i = 0; i < list.GetCount(); ++i) {
        FbxVideo* video = FbxCast<FbxVideo>(list[i].mObject);
        if (!video) continue;
        // A name that could not be copied would read as empty, and the
        // relative name would stand in for it: such a clip is not written
        // (the watch fails the save).
        const uint64_t failures = FbxAllocationFailureCount();
        FbxString fileName;
        video->GetFileName(fileName);
        if (FbxAllocationFailureCount() != failures) continue;
        if (fileName.IsEmpty()) fileName = mFieldFile->GetFullPath(video->GetRelativeFileName());
        if (!WriteObjectHeader(video, "Video")) continue;
        mFieldFile->FieldWriteBlockBegin();
        // A clip whose media cannot be found is told to the user
        // notification and still gets its names; the save goes on.
        (void)WriteVideoContent(video, fileName, embed);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
}

void FbxWriterFbx6Impl::WriteConstraints(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    const bool characters = FbxWriterBoolOption(IOSettings(), fbx_option::kCharacter, true);
    const bool constraints = FbxWriterBoolOption(IOSettings(), fbx_option::kConstraint, true);
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) scene = mScene;
    Fbx6ForEachSource<FbxConstraint>(document, [&](FbxConstraint* constraint) {
        const bool isCharacter = constraint->GetConstraintType() == FbxConstraint::eCharacter;
        if (isCharacter ? characters : constraints) WriteConstraint(constraint, scene);
    });
}

}  // namespace orvan
