// The "Objects" section: every kind of object in its fixed order, each kind
// gathered by reference depth, and last the objects without a writer of
// their own.
#include "writers/common/writer_options.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "caches/cache.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/generic_node.h"
#include "geometry/pose.h"
#include "geometry/skin.h"
#include "geometry/vertex_cache_deformer.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "scene/container.h"
#include "scene/document.h"
#include "scene/scene.h"
#include "scene/scene_reference.h"
#include "scene/thumbnail.h"
#include "shading/binding_operator.h"
#include "shading/binding_table.h"
#include "shading/file_texture.h"
#include "shading/implementation.h"
#include "shading/layered_texture.h"
#include "shading/procedural_texture.h"
#include "shading/surface_material.h"

namespace orvan {

namespace {

// Writes the "Objects" section of one document as a single field with a block. WriteObjects opens
// it, runs the kinds in one of two fixed orders, for a scene or for another document, and closes
// it. Most kinds are one-line methods that hand a type and a member function to WriteEach, which
// gathers the objects and passes each savable one to that function. The flag mCancelled links the
// steps: once it is set, the loops and the guarded calls start nothing more. A failed gathering
// goes into the shared status, and the objects that were found are still written.
void ReportGatherFailure(FbxStatus* status) {
    // An error already in the status stays, so the first cause is the one reported.
    if (!status->Error()) status->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
}

/// The shared body of the per-kind loops: gathers the objects of T and hands
/// each savable one to `write`, until a cancel is seen.
template <typename T, typename Writer>
bool WriteEach(FbxWriter7Impl& impl, FbxDocument* document, Writer write) {
    // False here means a cancel or a null document, while false at the end means an incomplete
    // list, so a caller cannot tell the two apart without the flag or the status.
    if (impl.mCancelled || !document) return false;
    FbxObjectDepthList list;
    // The objects gathered are still written when the list could not hold
    // them all, but the save must not pass for whole.
    const bool whole = FbxCollectObjectsByDepth<T>(document, list);
    // Set before the loop, so the status already holds the error while the gathered objects are
    // being written.
    if (!whole) ReportGatherFailure(impl.mStatus);
    // The flag is read again before each object. A cancel noticed while the third of ten objects
    // is written does not interrupt that writer, but the fourth is not started.
    for (int i = 0; i < list.GetCount() && !impl.mCancelled; ++i) {
        T* object = FbxCast<T>(list[i].mObject);
        // The savable flag is tested here, so an object without it never reaches its writer. The
        // writer's result is dropped: one object that fails neither stops the ones after it nor
        // changes the return value.
        if (object && object->GetObjectFlags(FbxObject::kSavable)) (void)(impl.*write)(object);
    }
    // Speaks for the gathering alone. A cancel in the middle of the loop still returns true when
    // the list was complete.
    return whole;
}

}  // namespace

// This method and the ones like it below only bind a type to its writer; the unnamed bool has no
// effect in them. A new kind also needs its call in WriteObjects, in both branches if both should
// write it.
bool FbxWriter7Impl::WriteSkins(FbxDocument* d, bool) {
    return WriteEach<FbxSkin>(*this, d, &FbxWriter7Impl::WriteSkin);
}
bool FbxWriter7Impl::WriteClusters(FbxDocument* d, bool) {
    return WriteEach<FbxCluster>(*this, d, &FbxWriter7Impl::WriteCluster);
}
bool FbxWriter7Impl::WriteVertexCacheDeformers(FbxDocument* d, bool) {
    return WriteEach<FbxVertexCacheDeformer>(*this, d, &FbxWriter7Impl::WriteVertexCacheDeformer);
}
bool FbxWriter7Impl::WriteBlendShapes(FbxDocument* d, bool) {
    return WriteEach<FbxBlendShape>(*this, d, &FbxWriter7Impl::WriteBlendShape);
}
bool FbxWriter7Impl::WriteBlendShapeChannels(FbxDocument* d, bool) {
    return WriteEach<FbxBlendShapeChannel>(*this, d, &FbxWriter7Impl::WriteBlendShapeChannel);
}
bool FbxWriter7Impl::WriteMaterials(FbxDocument* d, bool) {
    return WriteEach<FbxSurfaceMaterial>(*this, d, &FbxWriter7Impl::WriteMaterial);
}
bool FbxWriter7Impl::WriteFileTextures(FbxDocument* d, bool) {
    return WriteEach<FbxFileTexture>(*this, d, &FbxWriter7Impl::WriteFileTexture);
}
bool FbxWriter7Impl::WriteCaches(FbxDocument* d, bool) {
    return WriteEach<FbxCache>(*this, d, &FbxWriter7Impl::WriteCache);
}
bool FbxWriter7Impl::WriteImplementations(FbxDocument* d, bool) {
    return WriteEach<FbxImplementation>(*this, d, &FbxWriter7Impl::WriteImplementation);
}
bool FbxWriter7Impl::WriteBindingTables(FbxDocument* d, bool) {
    return WriteEach<FbxBindingTable>(*this, d, &FbxWriter7Impl::WriteBindingTable);
}
bool FbxWriter7Impl::WriteBindingOperators(FbxDocument* d, bool) {
    return WriteEach<FbxBindingOperator>(*this, d, &FbxWriter7Impl::WriteBindingOperator);
}
bool FbxWriter7Impl::WriteLayeredTextures(FbxDocument* d, bool) {
    return WriteEach<FbxLayeredTexture>(*this, d, &FbxWriter7Impl::WriteLayeredTexture);
}
bool FbxWriter7Impl::WriteProceduralTextures(FbxDocument* d, bool) {
    return WriteEach<FbxProceduralTexture>(*this, d, &FbxWriter7Impl::WriteProceduralTexture);
}
bool FbxWriter7Impl::WriteContainers(FbxDocument* d, bool) {
    return WriteEach<FbxContainer>(*this, d, &FbxWriter7Impl::WriteContainer);
}
bool FbxWriter7Impl::WriteThumbnails(FbxDocument* d, bool) {
    return WriteEach<FbxThumbnail>(*this, d, &FbxWriter7Impl::WriteThumbnailObject);
}
bool FbxWriter7Impl::WriteGenericNodes(FbxDocument* d, bool) {
    return WriteEach<FbxGenericNode>(*this, d, &FbxWriter7Impl::WriteGenericNode);
}
bool FbxWriter7Impl::WritePoses(FbxDocument* d, bool) {
    return WriteEach<FbxPose>(*this, d, &FbxWriter7Impl::WritePose);
}
bool FbxWriter7Impl::WriteSceneReferences(FbxDocument* d, bool) {
    return WriteEach<FbxSceneReference>(*this, d, &FbxWriter7Impl::WriteSceneReference);
}
bool FbxWriter7Impl::WriteAnimationStacks(FbxDocument* d, bool) {
    return WriteEach<FbxAnimStack>(*this, d, &FbxWriter7Impl::WriteAnimStack);
}
bool FbxWriter7Impl::WriteAnimationLayers(FbxDocument* d, bool) {
    return WriteEach<FbxAnimLayer>(*this, d, &FbxWriter7Impl::WriteAnimLayer);
}
bool FbxWriter7Impl::WriteAnimationCurveNodes(FbxDocument* d, bool) {
    return WriteEach<FbxAnimCurveNode>(*this, d, &FbxWriter7Impl::WriteAnimCurveNode);
}
bool FbxWriter7Impl::WriteAnimationCurves(FbxDocument* d, bool) {
    return WriteEach<FbxAnimCurve>(*this, d, &FbxWriter7Impl::WriteAnimCurve);
}
// Called for documents that are not scenes; for a scene WriteObjects goes through WriteModels
// instead.
bool FbxWriter7Impl::WriteNodes(FbxDocument* d, bool) {
    return WriteEach<FbxNode>(*this, d, &FbxWriter7Impl::WriteModel);
}
// Takes every class derived from FbxNodeAttribute in one pass, so WriteNodeAttribute has to tell
// them apart itself.
bool FbxWriter7Impl::WriteNodeAttributes(FbxDocument* d, bool) {
    return WriteEach<FbxNodeAttribute>(*this, d, &FbxWriter7Impl::WriteNodeAttribute);
}

// Differs from WriteEach in two ways: the gathering is also given the definitions, and the loop
// makes no savable test of its own. The field name of each object is its type name, the same name
// WriteProperties uses to find the template.
void FbxWriter7Impl::WriteGenericObjects(FbxDocument* document) {
    if (!document) return;
    FbxObjectDepthList list;
    // With an incomplete list the loop still writes what was gathered, and only the status tells
    // of the rest.
    if (!FbxCollectGenericObjects(document, list, &mDefinitions)) ReportGatherFailure(mStatus);
    for (int i = 0; i < list.GetCount() && !mCancelled; ++i) {
        FbxObject* object = list[i].mObject;
        (void)WriteGenericObject(object, FbxWriter7TypeName(object));  // a failed header writes nothing
    }
}

// A null document writes nothing at all. Otherwise the field and block opened here are closed at
// the end on every path, as no step returns early.
void FbxWriter7Impl::WriteObjects(FbxDocument* document) {
    if (!document) return;
    SectionBanner(" Object properties");
    mFieldFile->FieldWriteBegin("Objects");
    mFieldFile->FieldWriteBlockBegin();

    // Each step runs only while no cancel has been seen; the loops check the
    // flag themselves, the other writers are guarded here. Their results
    // tell of a cancel or a failure the status already holds, so the
    // section goes on with the next kind either way.
    const auto open = [this]() { return !mCancelled; };
    // These three switches act in the scene branch only; a document that is not a scene writes its
    // kinds whatever they say.
    const bool models = FbxWriterBoolOption(mIOSettings, fbx_option::kModel, true);
    const bool characters = FbxWriterBoolOption(mIOSettings, fbx_option::kCharacter, true);
    const bool constraints = FbxWriterBoolOption(mIOSettings, fbx_option::kConstraint, true);
    // The two orders differ on purpose of the document's type: a scene writes nodes before
    // materials, another document materials first and nodes near the end. In both, node attributes
    // come before the nodes.
    if (FbxScene* scene = FbxCast<FbxScene>(document)) {
        // Without a writer object the plugin parameters are skipped and the section goes on.
        if (open() && mWriter) mWriter->WritePluginParameters(mFieldFile, true);
        if (models) {
            (void)WriteNodeAttributes(document);
            // Guarded because the attributes just written may have brought a cancel, and this
            // writer returns nothing that would show it.
            if (open()) WriteGeometryWeightedMaps(document);
        }
        // Nodes are written whatever the Model switch says.
        if (open() && scene->GetRootNode()) (void)WriteModels(document, false);
        (void)WriteGenericNodes(document);
        (void)WritePoses(document);
        (void)WriteMaterials(document);
        if (open()) (void)WriteDeformers(document);
        if (open()) WriteVideos(document);
        (void)WriteFileTextures(document);
        (void)WriteCaches(document);
        (void)WriteImplementations(document);
        (void)WriteBindingTables(document);
        (void)WriteBindingOperators(document);
        (void)WriteLayeredTextures(document);
        (void)WriteProceduralTextures(document);
        // Switching characters off drops the character poses and the control set plugs together.
        if (characters) {
            if (open()) (void)WriteCharacterPoses(scene);
            if (open()) WriteControlSetPlugs(scene);
        }
        (void)WriteContainers(document);
        if (open()) WriteSelectionNodes(document);
        if (open()) WriteSelectionSets(document);
        (void)WriteSceneReferences(document);
        // Either switch is enough: with constraints off and characters on, this call is still
        // made.
        if (open() && (constraints || characters)) WriteConstraints(document);
        if (open()) (void)WriteAnimation(document);
    } else {
        (void)WriteMaterials(document);
        if (open()) WriteVideos(document);
        (void)WriteFileTextures(document);
        (void)WriteImplementations(document);
        (void)WriteBindingTables(document);
        (void)WriteBindingOperators(document);
        (void)WriteLayeredTextures(document);
        (void)WriteProceduralTextures(document);
        // Collections and thumbnails are written in this branch only, as containers, poses and
        // deformers are in the scene branch only.
        if (open()) WriteCollections(document);
        (void)WriteThumbnails(document);
        (void)WriteNodeAttributes(document);
        (void)WriteNodes(document);
        if (open()) (void)WriteAnimation(document);
    }

    // Files whose version has no minor number get the global settings here,
    // as the header only writes them from 7.1 on.
    int major = 0, minor = 0, revision = 0;
    // Only the minor number decides below: 7 and 0 writes the global settings here, 7 and 1 does
    // not.
    FbxSplitFileVersion(mFieldFile->GetSectionVersion(0), major, minor, revision);
    if (minor == 0 && open()) WriteGlobalSettingsObject(document);
    // The guard matters, since WriteGenericObjects gathers its whole list before it looks at the
    // flag.
    if (open()) WriteGenericObjects(document);

    // Reached after a cancel too, so the section is closed even when kinds are left out.
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
}

}  // namespace orvan
