// The "Objects" and "Connections" sections of an FBX 6 body: the object
// writers in their fixed order, the "Model" blocks with their inline
// attributes, the generic object blocks, and every connection by name.
#include "writers/common/allocation_watch.h"
#include "writers/common/attribute_fields.h"
#include "writers/common/writer_options.h"
#include "writers/fbx6/writer_fbx6_impl.h"

#include "core/alloc.h"
#include "geometry/constraint.h"
#include "geometry/control_set_plug.h"
#include "geometry/geometry.h"
#include "geometry/geometry_base.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/boundary.h"
#include "geometry/trim_nurbs_surface.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/camera.h"
#include "nodes/camera_stereo.h"
#include "nodes/camera_switcher.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "nodes/null.h"
#include "nodes/skeleton.h"
#include "nodes/sub_div.h"
#include "object/object.h"
#include "object/property.h"
#include "scene/document.h"
#include "scene/scene.h"
#include "writers/fbx6/fitting_types.h"

namespace orvan {

namespace {

// False for null as well, so callers can pass a source without testing it first. An object refused
// here gets no generic block and no connection records as a destination, and a refused attribute
// writes no content.
bool ObjectsFbx6Saved(const FbxObject* object) { return object && object->GetObjectFlags(FbxObject::kSavable); }

// Covers both an invalid handle and a property flagged as not savable. It says nothing of the
// object that owns the property.
bool ObjectsFbx6SavableProperty(const FbxProperty& property) {
    return property.IsValid() && !property.GetFlag(kFbxPropertyNotSavable);
}

// A character is a constraint whose type is eCharacter. WriteConnections uses this to put
// characters under the character option and the remaining constraints under the constraint option.
bool ObjectsFbx6IsCharacter(const FbxObject* object) {
    const FbxConstraint* constraint = FbxCast<FbxConstraint>(object);
    return constraint && constraint->GetConstraintType() == FbxConstraint::eCharacter;
}

}  // namespace

// ---- Objects

void FbxWriterFbx6Impl::WriteObjects(FbxDocument* document, const FbxObjectTypeTable& table) {
    if (!document) return;
    // Taken before the first write, so that the comparison at the end covers allocations refused
    // anywhere in the section.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxScene* scene = FbxCast<FbxScene>(document);
    // Progress is let run for this section and paused again at its end. An early return added
    // between the two would leave it running for whatever is written next.
    mProgressPaused = false;
    SectionBanner(" Object properties");
    mFieldFile->FieldWriteBegin("Objects");
    mFieldFile->FieldWriteBlockBegin();
    WriteDocuments(document);
    const bool characters = FbxWriterBoolOption(IOSettings(), fbx_option::kCharacter, true);
    if (scene) {
        mWriter->WritePluginParameters(mFieldFile, false);
        // The root node gets no "Model" block here, though connection records can still name it,
        // as "Model::Scene".
        if (scene->GetRootNode()) WriteNodes(scene, false);
        // With models off, attributes get no blocks of their own. Those inside "Model" blocks
        // still pass through WriteNodeAttributeContent, which then writes meshes and similar kinds
        // as a plain null.
        if (FbxWriterBoolOption(IOSettings(), fbx_option::kModel, true)) {
            WriteNodeAttributes(scene);
            WriteWeightedMaps(scene);
        }
        WriteGenericNodes(scene);
        WriteContainers(scene);
        WriteSceneInfo(scene->GetDocumentInfo());
        WritePoses(scene);
        WriteSelectionNodes(scene);
        WriteSelectionSets(scene);
        WriteMaterials(scene);
        WriteDeformers(scene);
        WriteVideos(scene);
        WriteTextures(scene);
        WriteCaches(scene);
        WriteImplementations(scene);
        WriteBindingTables(scene);
        WriteBindingOperators(scene);
        if (characters) {
            WriteCharacterPoses(scene);
            WriteControlSetPlugs(scene);
        }
        // Characters are constraints too, so this has to run when either option is on; it is
        // skipped when both are off.
        if (characters || FbxWriterBoolOption(IOSettings(), fbx_option::kConstraint, true)) WriteConstraints(scene);
        WriteGlobalSettings(scene->GetGlobalSettings());
    } else {
        // A document that is not a scene finds its nodes and attributes among its sources, and
        // they come after the shading objects. This branch does not test the model, character or
        // constraint options itself.
        WriteSceneInfo(document->GetDocumentInfo());
        WriteMaterials(document);
        WriteVideos(document);
        WriteTextures(document);
        WriteImplementations(document);
        WriteBindingTables(document);
        WriteBindingOperators(document);
        WriteLayeredTextures(document);
        WriteCollections(document);
        WriteThumbnails(document);
        WriteNodesOfDocument(document);
        WriteNodeAttributes(document);
    }
    // Runs last for scenes and other documents alike, and picks up the objects whose type the
    // table marks as generic.
    WriteGenericObjects(document, table);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    mProgressPaused = true;
    FbxWriterReportRefusedAllocations(mStatus, failures);
}

void FbxWriterFbx6Impl::WriteGenericObjects(FbxDocument* document, const FbxObjectTypeTable& table) {
    // Relies on a document that is not null, which WriteObjects has checked.
    const FbxProperty& sources = document->GetRootProperty();
    for (int i = 0; i < sources.GetSrcObjectCount(); ++i) {
        FbxObject* object = sources.GetSrcObject(i);
        if (!ObjectsFbx6Saved(object)) continue;
        // The table is searched by the name the class has in files. A type it lacks, or one not
        // marked mGeneric, writes nothing here.
        const FbxObjectTypeEntry* entry = table.Find(object->GetRuntimeClassId().GetFileTypeName(true));
        if (!entry || !entry->mGeneric) continue;
        if (!WriteObjectHeader(object, entry->mTypeName.Buffer())) continue;
        mFieldFile->FieldWriteBlockBegin();
        WriteObjectPropertiesWithProgress(object);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
}

// Walks the scene's own node list; the root is recognized by its address and left out unless asked
// for.
void FbxWriterFbx6Impl::WriteNodes(FbxScene* scene, bool includeRoot) {
    if (!scene) return;
    const FbxNode* root = scene->GetRootNode();
    for (int i = 0; i < scene->GetNodeCount(); ++i) {
        FbxNode* node = scene->GetNode(i);
        if (node && (includeRoot || node != root)) WriteNode(node);
    }
}

// Takes the nodes from the document's sources, as the node list WriteNodes walks belongs to a
// scene. No node is treated as a root here.
void FbxWriterFbx6Impl::WriteNodesOfDocument(FbxDocument* document) {
    const FbxProperty& sources = document->GetRootProperty();
    for (int i = 0; i < sources.GetSrcObjectCount(); ++i)
        if (FbxNode* node = FbxCast<FbxNode>(sources.GetSrcObject(i))) WriteNode(node);
}

void FbxWriterFbx6Impl::WriteNode(FbxNode* node) {
    // A refused header (a reference without a reference name) writes
    // nothing, so no block may follow it either.
    if (!node || !WriteObjectHeader(node, "Model")) return;
    mFieldFile->FieldWriteBlockBegin();
    WriteNodeContent(node);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
}

void FbxWriterFbx6Impl::WriteNodeContent(FbxNode* node) {
    mFieldFile->FieldWriteNamedInt("Version", 232);
    // The pivot copy into the properties cannot report a refused allocation,
    // which may leave a value other than the node's: any failure fails the save.
    const uint64_t failures = FbxAllocationFailureCount();
    WriteNodeProperties(node);
    FbxWriterReportRefusedAllocations(mStatus, failures);
    mFieldFile->FieldWriteNamedBool("MultiLayer", false);
    mFieldFile->FieldWriteNamedInt("MultiTake", 0);
    WriteShading(node);
    WriteCulling(node);
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    // A standalone geometry has a block of its own and is joined to the node by a connection
    // record, so its content is kept out of the "Model" block.
    if (!IsStandaloneGeometry(attribute)) {
        // Set for the inline attribute alone: WriteLayerElementMaterial accepts a geometry when
        // either this or the geometry's first node is there. Clearing it afterwards keeps later
        // blocks from being tied to this node.
        mCurrentNode = node;
        WriteNodeAttributeContent(attribute);
        mCurrentNode = nullptr;
    }
}

void FbxWriterFbx6Impl::WriteShading(FbxNode* node) {
    // Hard shading (0) and unknown modes write no field.
    static const char kShading[] = {0, 'W', 'F', 'Y', 'T', 'U'};
    // The mode is the index of its letter: 1 gives W and 5 gives U. A char takes one byte, so
    // sizeof equals the number of entries, 6, and a mode of 6 or more is left out just like 0 and
    // negative ones. A letter added at the end widens the range by itself.
    const int mode = node->GetShadingMode();
    if (mode > 0 && mode < static_cast<int>(sizeof kShading)) mFieldFile->FieldWriteNamedChar("Shading", kShading[mode]);
}

void FbxWriterFbx6Impl::WriteCulling(FbxNode* node) {
    // The field is written whatever the type is: a value other than the two named ones, even an
    // unknown one, reads "CullingOff".
    const int type = node->GetCullingType();
    mFieldFile->FieldWriteNamedString("Culling", type == FbxNode::eCullingOnCCW ? "CullingOnCCW"
                                                 : type == FbxNode::eCullingOnCW ? "CullingOnCW"
                                                                                  : "CullingOff");
}

// Gives blocks of their own to attributes that do not live inside a "Model" block: those on no
// node, standalone geometries, and those of a node that shows a subdivision.
void FbxWriterFbx6Impl::WriteNodeAttributes(FbxDocument* document) {
    if (!document) return;
    const FbxProperty& sources = document->GetRootProperty();
    for (int i = 0; i < sources.GetSrcObjectCount(); ++i) {
        FbxNodeAttribute* attribute = FbxCast<FbxNodeAttribute>(sources.GetSrcObject(i));
        if (!attribute) continue;
        // The attribute's first node decides. If that node shows a subdivision and also holds a
        // mesh, the mesh gets a block here; if it shows the mesh itself, the content already lies
        // in the "Model" block and the loop moves on.
        if (const FbxNode* node = attribute->GetNode(0); node && !IsStandaloneGeometry(attribute)) {
            // A node shown as a subdivision keeps its other attributes in
            // blocks of their own.
            const FbxNodeAttribute* shown = node->GetNodeAttributeCount() > 0 ? node->GetNodeAttribute() : nullptr;
            if (!shown || shown->GetAttributeType() != eFbxAttributeSubDiv) continue;
        }
        // Shapes go out with the geometry they belong to, through WriteShape at the end of
        // WriteGeometryLayersAndShapes.
        if (attribute->GetAttributeType() == eFbxAttributeShape) continue;
        const char* field = FbxIsA<FbxGeometryBase>(attribute) ? "Geometry" : "NodeAttribute";
        if (!WriteObjectHeader(attribute, field)) continue;
        mFieldFile->FieldWriteBlockBegin();
        // The property list has to be written here, because WriteNodeAttributeContent writes
        // fields but no list.
        WriteObjectPropertiesWithProgress(attribute);
        WriteNodeAttributeContent(attribute);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
}

// Writes the fields of one attribute into a block the caller has opened, either the node's "Model"
// block or the attribute's own. It loads the content, writes by type, adds the name fields,
// reports refused allocations and unloads. A null attribute is written as a plain null without
// name fields.
void FbxWriterFbx6Impl::WriteNodeAttributeContent(FbxNodeAttribute* attribute) {
    if (!attribute) {
        WriteNullAttribute(nullptr);
        return;
    }
    // Returning ahead of the load means that no unload is owed for an attribute that is not saved.
    if (!ObjectsFbx6Saved(attribute)) return;
    if (!attribute->IsContentLoaded()) (void)attribute->ContentLoad();  // without content the fields stay empty
    const uint64_t failures = FbxAllocationFailureCount();
    const bool model = FbxWriterBoolOption(IOSettings(), fbx_option::kModel, true);
    const FbxNodeAttributeType type = attribute->GetAttributeType();
    // Cleared on two paths, models switched off and types without a case, so that neither writes a
    // name.
    bool nameFields = true;
    // Each writer is called only on an object of its class, so an attribute
    // that answers a type its class does not have writes nothing.
    switch (type) {
        case eFbxAttributeNull:
            WriteNullAttribute(attribute);
            break;
        case eFbxAttributeMarker:
            // A marker's flags are read from its node and not from the attribute; on no node, the
            // name fields are all it writes.
            if (FbxNode* node = attribute->GetNode(0)) WriteTypeFlags(node);
            break;
        case eFbxAttributeSkeleton:
            if (FbxSkeleton* skeleton = FbxCast<FbxSkeleton>(attribute)) WriteSkeletonContent(skeleton);
            break;
        case eFbxAttributeCamera:
            // False on no node, with nothing written.
            if (FbxCamera* camera = FbxCast<FbxCamera>(attribute)) (void)WriteCamera(camera);
            break;
        case eFbxAttributeLight:
            if (FbxLight* light = FbxCast<FbxLight>(attribute)) WriteLightContent(light);
            break;
        // An LOD group has no fields of its own here but still gets the name fields below.
        case eFbxAttributeLODGroup:
            break;
        default:
            // The kinds above are written whatever the model option says, while those in the inner
            // switch depend on it. A new type therefore belongs in the outer switch if it must
            // survive with models off.
            if (!model) {
                // Without models the rest is written as a plain null.
                WriteNullAttribute(nullptr);
                nameFields = false;
                break;
            }
            switch (type) {
                case eFbxAttributeMesh:
                    if (FbxMesh* mesh = FbxCast<FbxMesh>(attribute)) WriteMesh(mesh);
                    break;
                case eFbxAttributeNurbs:
                    if (FbxNurbs* nurbs = FbxCast<FbxNurbs>(attribute)) WriteNurbs(nurbs);
                    break;
                case eFbxAttributePatch:
                    if (FbxPatch* patch = FbxCast<FbxPatch>(attribute)) WritePatch(patch);
                    break;
                case eFbxAttributeCameraStereo:
                    if (FbxCameraStereo* stereo = FbxCast<FbxCameraStereo>(attribute))
                        (void)WriteCameraStereo(stereo);  // false on no node, with nothing written
                    break;
                case eFbxAttributeCameraSwitcher:
                    if (FbxCameraSwitcher* switcher = FbxCast<FbxCameraSwitcher>(attribute))
                        WriteCameraSwitcherContent(switcher);
                    break;
                case eFbxAttributeNurbsCurve:
                    if (FbxNurbsCurve* curve = FbxCast<FbxNurbsCurve>(attribute)) WriteNurbsCurve(curve);
                    break;
                case eFbxAttributeTrimNurbsSurface:
                    // False without a surface or an outline, with nothing written.
                    if (FbxTrimNurbsSurface* trim = FbxCast<FbxTrimNurbsSurface>(attribute))
                        (void)WriteTrimNurbsSurface(trim);
                    break;
                case eFbxAttributeBoundary:
                    // The result is dropped, so the name fields follow even when the boundary is
                    // refused.
                    if (FbxBoundary* boundary = FbxCast<FbxBoundary>(attribute)) (void)WriteBoundary(boundary);
                    break;
                case eFbxAttributeNurbsSurface:
                    if (FbxNurbsSurface* surface = FbxCast<FbxNurbsSurface>(attribute)) WriteNurbsSurface(surface);
                    break;
                case eFbxAttributeShape:
                    break;
                case eFbxAttributeSubDiv:
                    if (FbxSubDiv* subdivision = FbxCast<FbxSubDiv>(attribute)) WriteSubdivisionInfo(subdivision);
                    break;
                default:
                    // Unknown types, optical references and the like have no
                    // fields, not even their names.
                    nameFields = false;
                    break;
            }
            break;
    }
    if (nameFields) {
        mFieldFile->FieldWriteNamedFbxString("NodeAttributeName", attribute->GetClassPrefixedName());
        // The reference field needs both a referenced object and a name found for it. Without a
        // name the field is left out and no error is set.
        if (const FbxObject* referenced = attribute->GetReferencedObject())
            if (const char* name = FindReferenceName(referenced))
                mFieldFile->FieldWriteNamedString("NodeAttributeRefTo", name);
    }
    FbxWriterReportRefusedAllocations(mStatus, failures);
    // A shape stays loaded: its blend shape still reads it after the write.
    if (type != eFbxAttributeShape) (void)attribute->ContentUnload();  // refused while other loads count
}

// Skeleton types outside these four write no flags. For the four, WriteSkeletonAttribute takes the
// flags from the first node and not from the skeleton.
void FbxWriterFbx6Impl::WriteSkeletonContent(FbxSkeleton* skeleton) {
    switch (skeleton->GetSkeletonType()) {
        case eFbxSkeletonRoot:
        case eFbxSkeletonLimb:
        case eFbxSkeletonLimbNode:
        case eFbxSkeletonEffector:
            (void)WriteSkeletonAttribute(skeleton);  // false on no node, with nothing written
            break;
        default:
            break;
    }
}

void FbxWriterFbx6Impl::WriteCameraSwitcherContent(FbxCameraSwitcher* switcher) {
    if (switcher) FbxWriteCameraSwitcherFields(*mFieldFile, *switcher);
}

// The light itself is not looked at, hence the unnamed parameter: the two fields are the same for
// each light.
void FbxWriterFbx6Impl::WriteLightContent(FbxLight*) {
    // Every setting of a light travels in its property list.
    mFieldFile->FieldWriteNamedString("TypeFlags", "Light");
    mFieldFile->FieldWriteNamedInt("GeometryVersion", 124);
}

// Needs a subdivision that is not null, which the caller's cast has made sure of. GeometryVersion
// is 100 here, where lights and layered geometries write 124.
void FbxWriterFbx6Impl::WriteSubdivisionInfo(FbxSubDiv* subdivision) {
    mFieldFile->FieldWriteNamedInt("GeometryVersion", 100);
    mFieldFile->FieldWriteNamedInt("LevelCount", subdivision->GetLevelCount());
    mFieldFile->FieldWriteNamedInt("CurrentLevel", subdivision->GetCurrentLevel());
    mFieldFile->FieldWriteNamedInt("Smoothness", subdivision->GetSmoothness());
}

// ---- Connections

FbxString FbxWriterFbx6Impl::ConnectionName(const FbxObject* object) const {
    // The test for null comes first because mConnectionRoot is null outside WriteConnections and
    // for a document that is no scene. Without it a null object would match there and be named
    // "Model::Scene" instead of getting an empty name.
    if (object && object == mConnectionRoot) return FbxString("Model::Scene");
    return object ? object->GetClassPrefixedName() : FbxString();
}

// Goes over the sources up to three times, so that control set plugs come after the ordinary
// objects and constraints after the plugs. The records of objects borrowed from sub-documents
// close the section.
void FbxWriterFbx6Impl::WriteConnections(FbxDocument* document) {
    if (!document) return;
    const uint64_t failures = FbxAllocationFailureCount();
    SectionBanner(" Object connections");
    mFieldFile->FieldWriteBegin("Connections");
    mFieldFile->FieldWriteBlockBegin();
    FbxScene* scene = FbxCast<FbxScene>(document);
    // The root is named "Scene" by the records alone: the node itself keeps
    // its name, so the save changes nothing of the scene for it.
    mConnectionRoot = scene ? scene->GetRootNode() : nullptr;
    const FbxProperty& sources = document->GetRootProperty();
    for (int i = 0; i < sources.GetSrcObjectCount(); ++i) {
        FbxObject* object = sources.GetSrcObject(i);
        // Plugs and constraints wait for their own passes below. Those run for scenes alone, so in
        // another document neither is passed to WriteObjectConnections.
        if (object && !FbxIsA<FbxControlSetPlug>(object) && !FbxIsA<FbxConstraint>(object))
            WriteObjectConnections(document, object);
    }
    if (scene) {
        const bool characters = FbxWriterBoolOption(IOSettings(), fbx_option::kCharacter, true);
        const bool constraints = FbxWriterBoolOption(IOSettings(), fbx_option::kConstraint, true);
        if (characters)
            for (int i = 0; i < sources.GetSrcObjectCount(); ++i)
                if (FbxObject* plug = sources.GetSrcObject(i); FbxIsA<FbxControlSetPlug>(plug))
                    WriteObjectConnections(document, plug);
        for (int i = 0; i < sources.GetSrcObjectCount(); ++i) {
            FbxObject* constraint = sources.GetSrcObject(i);
            if (!FbxIsA<FbxConstraint>(constraint)) continue;
            // Each constraint follows its own option: with characters off and constraints on, a
            // character is passed over while the other constraints are written.
            if (ObjectsFbx6IsCharacter(constraint) ? characters : constraints)
                WriteObjectConnections(document, constraint);
        }
    }
    // From here on ConnectionName gives the root its real name again.
    mConnectionRoot = nullptr;
    // Each object borrowed from a sub-document is joined back to it.
    for (int i = 0; i < mExternalObjects.GetCount(); ++i)
        (void)WriteConnectOD(document, mExternalObjects[i]->mObject, mExternalObjects[i]->mDocument);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    FbxWriterReportRefusedAllocations(mStatus, failures);
}

// Records are written from the receiving end: `object` is the destination and its sources are
// listed, so a link is met at its destination and not a second time at its source. Object to
// object comes first, then PP and OP for each property, then PO.
void FbxWriterFbx6Impl::WriteObjectConnections(FbxDocument* document, FbxObject* object) {
    if (!ObjectsFbx6Saved(object)) return;
    // Each record's result only says whether an end was missing; a record
    // left out for that reason has nothing to connect.
    const FbxProperty& root = object->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        FbxObject* source = root.GetSrcObject(i);
        // A source that belongs to another document gets no OO record, even when it is savable.
        if (ObjectsFbx6Saved(source) && source->GetDocument() == document) (void)WriteConnectOO(source, object);
    }
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        if (!ObjectsFbx6SavableProperty(property)) continue;
        for (int i = 0; i < property.GetSrcPropertyCount(); ++i) {
            const FbxProperty source = property.GetSrcProperty(i);
            // The source property and the object that owns it are tested separately, as a savable
            // property may sit on an object that is not saved.
            if (ObjectsFbx6SavableProperty(source) && ObjectsFbx6Saved(source.GetFbxObject()))
                (void)WriteConnectPP(source, property);
        }
        for (int i = 0; i < property.GetSrcObjectCount(); ++i) {
            FbxObject* source = property.GetSrcObject(i);
            // A channel texture written in a texture layer element is no
            // longer the channel's in the file.
            if (ObjectsFbx6Saved(source) && !IsMovedChannelTexture(property, source))
                (void)WriteConnectOP(document, source, property);
        }
    }
    // Properties connected to the object as a whole are sources of its root property, so the loop
    // over its named properties is not where they are looked for.
    for (int i = 0; i < root.GetSrcPropertyCount(); ++i) {
        const FbxProperty source = root.GetSrcProperty(i);
        if (ObjectsFbx6SavableProperty(source)) (void)WriteConnectPO(source, object);
    }
}

// False means a missing end or an object connected to itself. True covers a written record and
// also one left out on purpose, where the attribute lies in its node's block or has no block to
// name.
bool FbxWriterFbx6Impl::WriteConnectOO(FbxObject* source, FbxObject* destination) {
    if (!source || !destination || source == destination) return false;
    if (IsNodeAttribute(source) && FbxIsA<FbxNode>(destination)) {
        const FbxNode* node = static_cast<FbxNodeAttribute*>(source)->GetNode(0);
        // A node with a subdivision is exempt from the early return, because WriteNodeAttributes
        // gives its attributes blocks that a record can name.
        if (node && !node->GetSubdiv()) {
            // Only a standalone geometry has a block the record could name;
            // any other attribute lies inside its node's "Model" block.
            const bool models = FbxWriterBoolOption(IOSettings(), fbx_option::kModel, true);
            // With models off a standalone geometry gets no record either, as WriteObjects then
            // skips the attribute blocks of a scene.
            if (!models || !IsStandaloneGeometry(source)) return true;
        }
    }
    // A destination without a block of its own is replaced by the owner of the block it lies in,
    // so that the record names something the file holds. The source is not replaced.
    if (!IsWrittenAsObject(destination)) destination = GetBlockOwner(destination);
    mFieldFile->FieldWriteBegin("Connect");
    mFieldFile->FieldWriteString("OO");
    mFieldFile->FieldWriteFbxString(ConnectionName(source));
    mFieldFile->FieldWriteFbxString(ConnectionName(destination));
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriterFbx6Impl::WriteConnectOP(FbxDocument* document, FbxObject* source, const FbxProperty& property) {
    FbxObject* owner = property.IsValid() ? property.GetFbxObject() : nullptr;
    if (!source || !owner) return false;
    mFieldFile->FieldWriteBegin("Connect");
    // The tag is "EP" when the source is the document itself and "OP" for other objects.
    mFieldFile->FieldWriteString(source == document ? "EP" : "OP");
    mFieldFile->FieldWriteFbxString(ConnectionName(source));
    mFieldFile->FieldWriteFbxString(ConnectionName(owner));
    // The hierarchical name carries the parents too, which tells apart properties that share a
    // last name under different parents.
    mFieldFile->FieldWriteFbxString(property.GetHierarchicalName());
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriterFbx6Impl::WriteConnectPO(const FbxProperty& source, FbxObject* destination) {
    FbxObject* owner = source.IsValid() ? source.GetFbxObject() : nullptr;
    if (!owner || !destination) return false;
    // An attribute as destination gives way to its first node and is named itself when it is on
    // none. Standalone geometries are replaced as well, unlike in WriteConnectOO.
    if (IsNodeAttribute(destination))
        if (FbxNode* node = static_cast<FbxNodeAttribute*>(destination)->GetNode(0)) destination = node;
    mFieldFile->FieldWriteBegin("Connect");
    mFieldFile->FieldWriteString("PO");
    mFieldFile->FieldWriteFbxString(ConnectionName(owner));
    mFieldFile->FieldWriteFbxString(source.GetHierarchicalName());
    mFieldFile->FieldWriteFbxString(ConnectionName(destination));
    mFieldFile->FieldWriteEnd();
    return true;
}

// Each end takes two values, so the record has five in all: the tag, the source's owner and
// property, then the destination's owner and property. An end that is invalid or has no owner
// drops the whole record.
bool FbxWriterFbx6Impl::WriteConnectPP(const FbxProperty& source, const FbxProperty& destination) {
    FbxObject* sourceOwner = source.IsValid() ? source.GetFbxObject() : nullptr;
    FbxObject* destinationOwner = destination.IsValid() ? destination.GetFbxObject() : nullptr;
    if (!sourceOwner || !destinationOwner) return false;
    mFieldFile->FieldWriteBegin("Connect");
    mFieldFile->FieldWriteString("PP");
    mFieldFile->FieldWriteFbxString(ConnectionName(sourceOwner));
    mFieldFile->FieldWriteFbxString(source.GetHierarchicalName());
    mFieldFile->FieldWriteFbxString(ConnectionName(destinationOwner));
    mFieldFile->FieldWriteFbxString(destination.GetHierarchicalName());
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriterFbx6Impl::WriteConnectOD(FbxDocument* written, FbxObject* object, FbxDocument* document) {
    // An object whose document is the one being written needs no joining back, and that counts as
    // success. The test stands before the one for missing ends, so it holds for a null object too.
    if (written && document == written) return true;
    if (!written || !object || !document) return false;
    mFieldFile->FieldWriteBegin("Connect");
    mFieldFile->FieldWriteString("OD");
    mFieldFile->FieldWriteFbxString(ConnectionName(object));
    mFieldFile->FieldWriteFbxString(ConnectionName(document));
    mFieldFile->FieldWriteEnd();
    return true;
}

}  // namespace orvan
