// The "Definitions" section: object counts by type and property templates,
// and the table behind it that the object writers consult.
#include "writers/common/document_fields.h"
#include "writers/common/writer_options.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "caches/cache.h"
#include "core/alloc.h"
#include "io/status.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/boundary.h"
#include "geometry/character.h"
#include "geometry/character_pose.h"
#include "geometry/cluster.h"
#include "geometry/constraint.h"
#include "geometry/control_set_plug.h"
#include "geometry/generic_node.h"
#include "geometry/geometry.h"
#include "geometry/geometry_weighted_map.h"
#include "geometry/layer_container.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/pose.h"
#include "geometry/skin.h"
#include "geometry/vertex_cache_deformer.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/progress.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "object/object.h"
#include "object/property.h"
#include "scene/collection.h"
#include "scene/container.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "scene/scene_reference.h"
#include "scene/selection_set.h"
#include "scene/thumbnail.h"
#include "shading/binding_operator.h"
#include "shading/binding_table.h"
#include "shading/file_texture.h"
#include "shading/implementation.h"
#include "shading/layered_texture.h"
#include "shading/procedural_texture.h"
#include "shading/surface_material.h"
#include "shading/texture.h"
#include "shading/video.h"

namespace orvan {

// ---- The definition table

const char* FbxWriter7TypeName(const FbxObject* object) {
    // A null object yields "" rather than a null pointer, so a caller can test the first character
    // directly, as CountDocumentObjects does. Add refuses the empty name.
    return object ? object->GetRuntimeClassId().GetFileTypeName(true) : "";
}

// Takes all or nothing for a new name: the entry must enter both the by-name index and the ordered
// list before mTotal moves. Counting three objects under "Model" and one under "Video" leaves two
// entries, with counts 3 and 1, and a total of 4.
bool FbxWriter7DefinitionTable::Add(const char* typeName, const FbxClassId& classId, bool classFlag) {
    if (!typeName || !*typeName) return false;
    if (FbxWriter7Definition* known = Find(typeName)) {
        ++known->mCount;
        ++mTotal;
        return true;
    }
    // The entry starts from its member defaults: count 1, generic and template both true. Those
    // flags mean nothing until Classify has run.
    FbxWriter7Definition* entry = FbxConstructNew<FbxWriter7Definition>();
    if (!entry) return false;
    entry->mClassId = classId;
    entry->mTypeName = typeName;
    entry->mClassFlag = classFlag;
    // The name's copy failing leaves an empty text, which must not be indexed.
    if (std::strcmp(entry->mTypeName.Buffer(), typeName) != 0 ||
        !mIndex.Insert(entry->mTypeName.Buffer(), entry).first) {
        FbxDestroyAndFree(entry);
        return false;
    }
    // The index key points into the entry's own name buffer, so on failure the key has to leave
    // the index before the entry is destroyed. For the same reason mTypeName must not be changed
    // once it is indexed.
    if (mEntries.Add(entry) < 0) {
        (void)mIndex.Remove(entry->mTypeName.Buffer());  // it was inserted just above
        FbxDestroyAndFree(entry);
        return false;
    }
    ++mTotal;
    return true;
}

bool FbxWriter7DefinitionTable::AddObject(const FbxObject* object) {
    if (!object) return false;
    return Add(FbxWriter7TypeName(object), object->GetRuntimeClassId(), object->IsRuntimeClass());
}

FbxWriter7Definition* FbxWriter7DefinitionTable::Find(const char* typeName) const {
    if (!typeName) return nullptr;
    const auto* node = mIndex.Find(typeName);
    return node ? node->GetValue() : nullptr;
}

// Run this after counting is finished, since an entry added later would keep its default flags. It
// only looks at the class of the first object counted under each name.
void FbxWriter7DefinitionTable::Classify() {
    // Classes with a writer of their own; a type of any other class (one a
    // plug-in registered, say) is written with header and properties only.
    const FbxClassId* const dedicated[] = {
        &FbxSurfaceMaterial::ClassId,   &FbxVideo::ClassId,
        &FbxTexture::ClassId,           &FbxImplementation::ClassId,
        &FbxBindingTable::ClassId,      &FbxBindingOperator::ClassId,
        &FbxFileTexture::ClassId,       &FbxLayeredTexture::ClassId,
        &FbxProceduralTexture::ClassId, &FbxCollection::ClassId,
        &FbxSelectionNode::ClassId,     &FbxSelectionSet::ClassId,
        &FbxThumbnail::ClassId,         &FbxCache::ClassId,
        &FbxDocument::ClassId,
        &FbxGeometry::ClassId,          &FbxMesh::ClassId,
        &FbxNurbs::ClassId,             &FbxPatch::ClassId,
        &FbxNurbsCurve::ClassId,        &FbxBoundary::ClassId,
        &FbxNurbsSurface::ClassId,      &FbxGeometryWeightedMap::ClassId,
        &FbxSkin::ClassId,              &FbxBlendShape::ClassId,
        &FbxBlendShapeChannel::ClassId, &FbxCluster::ClassId,
        &FbxVertexCacheDeformer::ClassId, &FbxConstraint::ClassId,
        &FbxNode::ClassId,              &FbxCharacter::ClassId,
        &FbxCharacterPose::ClassId,     &FbxControlSetPlug::ClassId,
        &FbxPose::ClassId,              &FbxNodeAttribute::ClassId,
        &FbxLayerContainer::ClassId,    &FbxGenericNode::ClassId,
        &FbxGlobalSettings::ClassId,    &FbxDocumentInfo::ClassId,
        &FbxAnimCurve::ClassId,         &FbxAnimCurveNode::ClassId,
        &FbxAnimLayer::ClassId,         &FbxAnimStack::ClassId,
        &FbxContainer::ClassId,         &FbxSceneReference::ClassId,
    };
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        FbxWriter7Definition& entry = *mEntries[i];
        const FbxClassId& id = entry.mClassId;
        // Tested ahead of the list because an exclusive collection is also an FbxCollection, which
        // the list contains; the loop below would mark it as having a dedicated writer.
        if (id.Is(FbxCollectionExclusive::ClassId)) {
            entry.mGeneric = true;
        } else {
            // Is also accepts derived classes, so a subclass of a listed class counts as
            // dedicated. One match settles it, so the order of the list does not matter.
            for (const FbxClassId* known : dedicated)
                if (id.Is(*known)) {
                    entry.mGeneric = false;
                    break;
                }
        }
        // Types of these three classes, and of classes derived from them, still get an
        // "ObjectType" block with their count, but no "PropertyTemplate" inside it.
        if (id.Is(FbxDocumentInfo::ClassId) || id.Is(FbxGlobalSettings::ClassId) || id.Is(FbxDocument::ClassId))
            entry.mTemplate = false;
    }
}

// The index goes first because its keys are buffers owned by the entries that DeleteAndClear
// frees.
void FbxWriter7DefinitionTable::Clear() {
    mIndex.Clear();
    mEntries.DeleteAndClear();
    mTotal = 0;
}

// ---- The section

namespace {


// An object that is no constraint at all fails the cast and gives false.
bool IsCharacterConstraint(const FbxObject* object) {
    const FbxConstraint* constraint = FbxCast<FbxConstraint>(object);
    return constraint && constraint->GetConstraintType() == FbxConstraint::eCharacter;
}

// Adds the savable objects connected to the document's root property, descending into nested
// documents. Everything lands in the one table: 3 meshes in a document and 4 in its child become a
// single entry with count 7.
void CountDocumentObjects(FbxWriter7Impl& writer, FbxDocument* document, bool characters, int depth) {
    const FbxScene* scene = FbxCast<FbxScene>(document);
    // Only a scene has a root node to leave out. For any other document this stays null, and the
    // test in the loop then excludes nothing extra.
    const FbxObject* rootNode = scene ? scene->GetRootNode() : nullptr;
    const FbxProperty& root = document->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        FbxObject* object = root.GetSrcObject(i);
        if (!object || object == rootNode || !object->GetObjectFlags(FbxObject::kSavable)) continue;
        if (FbxDocument* child = FbxCast<FbxDocument>(object)) {
            // Documents nest only a few levels; a graph that loops back on
            // itself must not send the count round in a circle.
            if (depth < kFbxWriterMaxDocumentDepth) CountDocumentObjects(writer, child, characters, depth + 1);
            // A nested document is never counted itself, even when the depth limit kept its
            // contents out.
            continue;
        }
        // With the option on, a character constraint is filed under "Character" instead of its
        // class's file type name, though the entry still records its runtime class. With it off,
        // it is counted like any other object.
        const bool counted = characters && IsCharacterConstraint(object)
                                 ? writer.mDefinitions.Add("Character", object->GetRuntimeClassId(),
                                                           object->IsRuntimeClass())
                                 : writer.mDefinitions.AddObject(object);
        // Only a type with a name can fail, and then for want of memory.
        if (!counted && *FbxWriter7TypeName(object) && !writer.mStatus->Error())
            writer.mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    }
}

}  // namespace

// Adds to whatever the table already holds, so a second call without a Clear would double the
// counts.
void FbxWriter7Impl::CountDefinitionObjects(FbxDocument* document) {
    if (!document) return;
    const bool characters = FbxWriterBoolOption(mIOSettings, fbx_option::kCharacter, true);
    CountDocumentObjects(*this, document, characters, 0);
}

void FbxWriter7Impl::WriteDefinitions(FbxDocument* document) {
    if (!document) return;
    mDefinitions.Clear();
    CountDefinitionObjects(document);
    // One unit per counted object; the plug-in entry is not part of the total.
    if (mProgress) mProgress->SetTotal(static_cast<float>(mDefinitions.GetTotal()));
    mDefinitions.Classify();
    // Stays raised until the section is closed. A return added in between would leave progress
    // suspended for the rest of the save.
    mProgressSuspended = true;

    SectionBanner(" Object definitions");
    mFieldFile->FieldWriteBegin("Definitions");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    const int plugins = mManager ? mManager->GetPluginCount() : 0;
    // The plug-in entry adds 1 however many plug-ins there are: 10 objects with 3 plug-ins give
    // 11. The condition has to match the one that writes the entry after the loop.
    mFieldFile->FieldWriteNamedInt("Count", plugins > 0 ? mDefinitions.GetTotal() + 1 : mDefinitions.GetTotal());
    for (int i = 0; i < mDefinitions.GetCount(); ++i) {
        const FbxWriter7Definition& entry = *mDefinitions.GetEntry(i);
        mFieldFile->FieldWriteBegin("ObjectType");
        mFieldFile->FieldWriteFbxString(entry.mTypeName);
        mFieldFile->FieldWriteBlockBegin();
        mFieldFile->FieldWriteNamedInt("Count", entry.mCount);
        if (entry.mTemplate) WritePropertyTemplate(entry.mClassId);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
    if (plugins > 0) FbxWritePluginTypeDefinition(*mFieldFile, plugins);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    mProgressSuspended = false;
}

// All the checks come before the first field is opened, so a class with nothing to show leaves no
// empty block behind.
void FbxWriter7Impl::WritePropertyTemplate(const FbxClassId& classId) {
    const FbxPropertyHandle* handle = classId.GetClassRootPropertyHandle();
    if (!handle || !handle->IsValid()) return;
    const FbxProperty root(*handle);
    FbxProperty property = root.GetFirstDescendent();
    // The first descendant decides for the whole template; the loop below hands every later one to
    // WriteProperty without testing this flag.
    if (!property.IsValid() || property.GetFlag(kFbxPropertyNotSavable)) return;
    mFieldFile->FieldWriteBegin("PropertyTemplate");
    // The template is labelled with the class name, while the enclosing "ObjectType" carries the
    // file type name.
    mFieldFile->FieldWriteString(classId.GetName());
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteBegin("Properties70");
    mFieldFile->FieldWriteBlockBegin();
    for (; property.IsValid(); property = root.GetNextDescendent(property)) WriteProperty(property);
    // Closes "Properties70" first, then "PropertyTemplate"; each needs its block end followed by
    // its field end.
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
}

}  // namespace orvan
