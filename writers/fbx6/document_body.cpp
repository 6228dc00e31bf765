// The body of an FBX 6 document: the sections in their fixed order with
// their banners, the description, the references, the object types and
// "Definitions", and the "Summary" in a section of its own.
#include "writers/common/allocation_watch.h"
#include "writers/common/document_fields.h"
#include "writers/common/reference_list.h"
#include "writers/common/writer_options.h"
#include "writers/fbx6/writer_fbx6_impl.h"

#include <algorithm>
#include <cstring>

#include "core/alloc.h"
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
#include "geometry/boundary.h"
#include "geometry/pose.h"
#include "geometry/skin.h"
#include "geometry/vertex_cache_deformer.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/progress.h"
#include "io/status.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "object/criteria.h"
#include "object/object.h"
#include "scene/collection.h"
#include "scene/container.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "scene/selection_set.h"
#include "scene/take_info.h"
#include "scene/thumbnail.h"
#include "shading/binding_table.h"
#include "shading/implementation.h"
#include "shading/layered_texture.h"
#include "shading/surface_material.h"
#include "shading/texture.h"
#include "shading/video.h"

namespace orvan {

namespace {

using namespace fbx_option;

/// The file type name of the object's class, an ancestor's when its own is empty.
const char* Fbx6FileTypeName(const FbxObject* object) { return object->GetRuntimeClassId().GetFileTypeName(true); }

/// Nested "Document" blocks for the document and each one holding it, the
/// outermost innermost, each named without name space.
void Fbx6WriteDocumentPath(FbxFieldFile& file, const FbxDocument* document) {
    // The path is filled by GetPathToRootDocument in its own order. Every step opens one field and
    // one block and leaves both open, so each later document lands inside the one before it.
    FbxArray<FbxObject*> path;
    FbxDocument::GetPathToRootDocument(document, path);
    for (int i = 0; i < path.GetCount(); ++i) {
        file.FieldWriteBegin("Document");
        file.FieldWriteFbxString(path[i]->GetNameWithoutNameSpace());
        file.FieldWriteBlockBegin();
    }
    // One block end and one field end for each document opened above. A path of two documents
    // gives Document { Document { } }, so both loops have to run over the same unchanged path.
    for (int i = 0; i < path.GetCount(); ++i) {
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

/// Whether the password option asks for a password field.
bool Fbx6PasswordProtected(const FbxIOSettings* settings, FbxString* password) {
    // The enable option counts as on when it is not set, so the password text decides then.
    // Without settings there is no password.
    if (!settings || !FbxWriterBoolOption(settings, kPasswordEnable, true)) return false;
    const FbxString text = settings->GetStringProp(kPassword, FbxString());
    // The text is handed out even when it is empty, and the return value tells whether to use it.
    // A caller that only needs the answer, like WriteSummary, passes null.
    if (password) *password = text;
    return !text.IsEmpty();
}

}  // namespace

// The status must not be null, since SectionFailed dereferences it without a test. The manager may
// be null, and WriteDefinitions then counts no plugins. The destructor deletes none of the three.
FbxWriterFbx6Impl::FbxWriterFbx6Impl(FbxManager* manager, FbxWriterFbx6* writer, FbxStatus* status)
    : mManager(manager), mStatus(status), mWriter(writer) {}

// Whatever mSceneChanges still holds is restored here at the latest, so the scene has to be alive
// when the writer is destroyed.
FbxWriterFbx6Impl::~FbxWriterFbx6Impl() {
    ClearReferences();
    ClearTimeWarps();
    mSceneChanges.Restore();
}

// Joins the two places an error can show: the shared status and the field file's own write
// failure. A missing file counts as no write failure. WriteDocument asks after each section, so
// that nothing more is added to a body that has already failed.
bool FbxWriterFbx6Impl::SectionFailed() {
    return FbxWriterPartFailed(*mStatus, mFieldFile && mFieldFile->HasWriteFailed(), kFbx6WriteFailedText);
}

// Titles bring their own leading space, as in " Object definitions". The field file is used
// without a test, so a banner may only be written once WriteDocument has made sure that there is
// one.
void FbxWriterFbx6Impl::SectionBanner(const char* title) {
    static const char kDashes[] = "------------------------------------------------------------------";
    // sizeof counts the terminating zero as well: 66 dashes and 1 zero make 67.
    static_assert(sizeof kDashes == 67, "66 dashes");
    mFieldFile->WriteComment("");
    mFieldFile->WriteComment(title);
    mFieldFile->WriteComment(kDashes);
    mFieldFile->WriteComment("");
}

// WriteDocument calls it before it lists references, and the destructor calls it again, so that
// the entries of one body do not answer for the next.
void FbxWriterFbx6Impl::ClearReferences() { FbxClearReferences(mReferences); }

// Searches the list that WriteReferences fills. Asked before that section is written, it finds
// nothing of the current document, because WriteDocument empties the list first.
const char* FbxWriterFbx6Impl::FindReferenceName(const FbxObject* object) const {
    return FbxFindReferenceName(mReferences, object);
}

// Writes one body, either into the caller's field file or into the writer's own. Each section runs
// only while ok holds, but the clean-up at the end runs after a failure too. False means that the
// status or the field file reported an error, or that there was no document or no file.
bool FbxWriterFbx6Impl::WriteDocument(FbxDocument* document, FbxFieldFile* fieldFile) {
    if (!document) {
        mStatus->SetCode(FbxStatus::UnknownError, "Invalid document handle");
        return false;
    }
    // Has its counterpart in RestoreExternalObjects at the end. Do not return between the two, or
    // the collected objects would keep what was changed on them for this body.
    CollectExternalObjects(document, true);
    bool ok = true;
    // Kept so that a body written into a passed file can give the writer its own file back
    // afterwards.
    FbxFieldFile* ownFile = mFieldFile;
    if (fieldFile) {
        mFieldFile = fieldFile;
    } else if (!mFieldFile) {
        mStatus->SetCode(FbxStatus::UnknownError, "File not created");
        ok = false;
    }
    // Null for a document that is not a scene. The steps that connect materials and textures, the
    // version 5 settings and the summary are skipped then.
    FbxScene* scene = FbxCast<FbxScene>(document);
    // Without a file nothing is written, and nothing of the scene changes.
    if (ok) {
        if (scene) {
            scene->ConnectMaterialsToNodes();
            // What the fitting joined is passed over, once: a later body
            // without a fitting looks at every geometry.
            std::sort(mJoinedGeometries.GetArray(), mJoinedGeometries.GetArray() + mJoinedGeometries.GetCount());
            scene->ConnectTexturesToNodes(mJoinedGeometries);
            mJoinedGeometries.Clear();
        }
        // Has to come before CountObjectTypes, so that videos created here can be counted in
        // "Definitions" like those that were there before.
        document->CreateVideosForTextures();
        ok = WriteDescription(document);
    }
    // Done even when ok is already false, so that no entry of an earlier body stays behind.
    ClearReferences();
    if (ok) ok = WriteReferences(document);
    FbxObjectTypeTable table;
    if (ok) {
        // AddObjectType drops the result of table.Add, so a refused entry shows only as a rise of
        // this counter. It must be read before the counting starts.
        const uint64_t failures = FbxAllocationFailureCount();
        CountObjectTypes(document, table);
        // The progress runs over the number of counted objects, so the total has to be set before
        // WriteObjects begins.
        if (mProgress) mProgress->SetTotal(static_cast<float>(table.GetTotal()));
        FlagGenericObjectTypes(table);
        // A type that could not be counted must not pass for a whole file.
        FbxWriterReportRefusedAllocations(mStatus, failures);
        // A refusal reported just above is first looked at after this section: "Definitions" is
        // still written then, but the objects are not.
        WriteDefinitions(document, table);
        ok = !SectionFailed();
        if (ok) {
            WriteObjects(document, table);
            ok = !SectionFailed();
        }
        if (ok) {
            WritePassword();
            ok = !SectionFailed();
        }
        if (ok) {
            WriteConnections(document);
            ok = !SectionFailed();
        }
    }
    if (ok && FbxWriterBoolOption(IOSettings(), kAnimation, true)) {
        (void)WriteTakes(document);  // the status tells
        // The result of WriteTakes is dropped on purpose, and the status and the file decide, as
        // they do for the other sections.
        ok = !SectionFailed();
    }
    if (ok && scene && FbxWriterBoolOption(IOSettings(), kGlobalSettings, true)) {
        WriteVersion5(scene);
        ok = !SectionFailed();
    }
    // A passed file belongs to the caller: its section stays open and gets no summary. Only the
    // writer's own file is closed below.
    if (fieldFile) {
        mFieldFile = ownFile;
    } else if (mFieldFile) {
        // The body's section is closed even after a failure. It must be closed before
        // WriteSummary, which creates a section of its own.
        mFieldFile->ProjectCloseSection();
        // A failed body gets no later section; a summary that fails to be
        // written fails the save like any other section.
        if (ok && scene) (void)WriteSummary(scene, 0);  // ASCII files have none
        // WriteSummary also returns false when no section could be created for it, which is no
        // error by itself, so success is judged by SectionFailed instead.
        if (ok) ok = !SectionFailed();
    }
    RestoreExternalObjects(document);
    return ok;
}

bool FbxWriterFbx6Impl::WriteDescription(FbxDocument* document) {
    const uint64_t failures = FbxAllocationFailureCount();
    SectionBanner(" Document Description");
    mFieldFile->FieldWriteBegin("Document");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedString("Name", document->GetName());
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    FbxWriterReportRefusedAllocations(mStatus, failures);
    return !SectionFailed();
}

// Besides writing the section it fills mReferences, which FindReferenceName searches later. It
// therefore has to run before any section that asks for a reference name, and after the list was
// cleared.
bool FbxWriterFbx6Impl::WriteReferences(FbxDocument* document) {
    const uint64_t failures = FbxAllocationFailureCount();
    SectionBanner(" Document References");
    mFieldFile->FieldWriteBegin("References");
    mFieldFile->FieldWriteBlockBegin();
    FbxArray<FbxDocument*> referenced;
    document->GetReferencedDocuments(referenced);
    FbxWriteFilePathUrls(*mFieldFile, referenced, &Fbx6WriteDocumentPath);
    // The lambda captures nothing. The field file travels as the untyped context and is cast back
    // inside, so the last argument must remain an FbxFieldFile pointer.
    FbxListReferences(
        *document, referenced, mReferences, *mStatus,
        [](void* context, const FbxWriterReference& entry, FbxDocument& outside, bool internal) {
            FbxFieldFile& file = *static_cast<FbxFieldFile*>(context);
            file.FieldWriteBegin("Reference");
            file.FieldWriteFbxString(entry.mName);
            file.FieldWriteString(internal ? "Internal" : "External");
            file.FieldWriteBlockBegin();
            file.FieldWriteBegin("Object");
            file.FieldWriteFbxString(entry.mObject->GetClassPrefixedName());
            // The block is left empty on purpose: the object is only named here, and the path of
            // the document that holds it follows beside it.
            file.FieldWriteBlockBegin();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            Fbx6WriteDocumentPath(file, &outside);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        },
        mFieldFile);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    FbxWriterReportRefusedAllocations(mStatus, failures);
    return !SectionFailed();
}

// A character constraint is counted as "Character" while the character option is on, and under its
// class's file type name when it is off. The class id and the runtime flag come from the object
// itself in both cases.
void FbxWriterFbx6Impl::AddObjectType(FbxObjectTypeTable& table, FbxObject* object) {
    const bool characters = FbxWriterBoolOption(IOSettings(), kCharacter, true);
    const FbxConstraint* constraint = FbxCast<FbxConstraint>(object);
    const bool character = constraint && constraint->GetConstraintType() == FbxConstraint::eCharacter;
    const char* name = character && characters ? "Character" : Fbx6FileTypeName(object);
    // A refusal is seen by the caller's count of refused allocations.
    (void)table.Add(name, object->GetRuntimeClassId(), object->IsRuntimeClass());
}

// The table built here feeds the progress total, the counts in "Definitions" and WriteObjects, so
// a change to the filter below shows in all three.
void FbxWriterFbx6Impl::CountObjectTypes(FbxDocument* document, FbxObjectTypeTable& table) {
    const FbxScene* scene = FbxCast<FbxScene>(document);
    const FbxObject* root = scene ? scene->GetRootNode() : nullptr;
    if (FbxDocumentInfo* info = document->GetDocumentInfo()) AddObjectType(table, info);
    const FbxProperty& sources = document->GetRootProperty();
    for (int i = 0; i < sources.GetSrcObjectCount(); ++i) {
        FbxObject* object = sources.GetSrcObject(i);
        // The scene's root node is left out, and so are objects that are not savable or that are
        // written inside another object, such as the attributes that go into their nodes.
        if (!object || object == root || !object->GetObjectFlags(FbxObject::kSavable) || !IsWrittenAsObject(object))
            continue;
        AddObjectType(table, object);
    }
    static const char* const kFirst[] = {"Model", "Material", "Texture", "Video"};
    for (int i = 0; i < 4; ++i) table.MoveTo(kFirst[i], i);
    // Each type is moved to the end in turn, so those present finish in the order of this list,
    // with "Folder" behind the others.
    for (const char* last : {"Constraint", "TimelineX", "TimelineXTrack", "Clip", "Folder"}) table.MoveTo(last, -1);
}

// Decides for each counted type whether the generic writer takes it. A class matches through its
// ancestors too, so a class derived from FbxGeometry needs no entry of its own to count as
// dedicated.
void FbxWriterFbx6Impl::FlagGenericObjectTypes(FbxObjectTypeTable& table) {
    // Classes with a writer of their own, tested in this order after the
    // exclusive collections, which the generic writer takes. Cache objects
    // join the list with the cache library.
    const FbxClassId* const dedicated[] = {
        &FbxSurfaceMaterial::ClassId, &FbxVideo::ClassId,        &FbxTexture::ClassId,
        &FbxImplementation::ClassId,  &FbxBindingTable::ClassId, &FbxLayeredTexture::ClassId,
        &FbxCollection::ClassId,      &FbxThumbnail::ClassId,
        &FbxDocument::ClassId,        &FbxGeometry::ClassId,     &FbxMesh::ClassId,
        &FbxNurbs::ClassId,           &FbxPatch::ClassId,        &FbxNurbsCurve::ClassId,
        &FbxBoundary::ClassId,        &FbxNurbsSurface::ClassId, &FbxGeometryWeightedMap::ClassId,
        &FbxSkin::ClassId,            &FbxCluster::ClassId,      &FbxVertexCacheDeformer::ClassId,
        &FbxConstraint::ClassId,      &FbxNode::ClassId,         &FbxCharacter::ClassId,
        &FbxCharacterPose::ClassId,   &FbxControlSetPlug::ClassId, &FbxPose::ClassId,
        &FbxNodeAttribute::ClassId,   &FbxLayerContainer::ClassId, &FbxGenericNode::ClassId,
        &FbxGlobalSettings::ClassId,  &FbxContainer::ClassId,    &FbxSelectionNode::ClassId};
    for (int i = 0; i < table.GetCount(); ++i) {
        FbxObjectTypeEntry* entry = table.GetEntry(i);
        // Must be tested before the list. FbxCollection is in it, and an exclusive collection
        // would match there and lose its generic flag.
        if (entry->mClassId.Is(FbxCollectionExclusive::ClassId)) {
            entry->mGeneric = true;
            continue;
        }
        // The first match ends the search. A type that matches nothing keeps the flag it already
        // had in the table.
        for (const FbxClassId* id : dedicated)
            if (entry->mClassId.Is(*id)) {
                entry->mGeneric = false;
                break;
            }
    }
}

// Returns nothing. Refused allocations go to the status, and the caller finds them with
// SectionFailed.
void FbxWriterFbx6Impl::WriteDefinitions(FbxDocument* document, const FbxObjectTypeTable& table) {
    const uint64_t failures = FbxAllocationFailureCount();
    SectionBanner(" Object definitions");
    mFieldFile->FieldWriteBegin("Definitions");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    const int plugins = mManager ? mManager->GetPluginCount() : 0;
    // All plugins share one extra definition, so they add one to the count however many there are:
    // 12 objects and 3 plugins give 13, and without plugins it stays 12.
    mFieldFile->FieldWriteNamedInt("Count", plugins > 0 ? table.GetTotal() + 1 : table.GetTotal());
    // Shared by all the entries of the loop, so that the templates of the node attributes follow
    // the first node template and are not repeated after another one.
    bool nodeTemplateDone = false;
    for (int i = 0; i < table.GetCount(); ++i) {
        const FbxObjectTypeEntry& entry = *table.GetEntry(i);
        mFieldFile->FieldWriteBegin("ObjectType");
        mFieldFile->FieldWriteFbxString(entry.mTypeName);
        mFieldFile->FieldWriteBlockBegin();
        mFieldFile->FieldWriteNamedInt("Count", entry.mCount);
        if (mPropertyTemplates) WritePropertyTemplate(entry.mClassId, document, &nodeTemplateDone);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
    if (plugins > 0) FbxWritePluginTypeDefinition(*mFieldFile, plugins);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    FbxWriterReportRefusedAllocations(mStatus, failures);
}

// Writes no field when the option is off or the password is empty. "PasswordProtection" in the
// summary uses the same test, so the two agree as long as the settings do not change in between.
void FbxWriterFbx6Impl::WritePassword() {
    FbxString password;
    if (Fbx6PasswordProtected(IOSettings(), &password)) (void)mFieldFile->WritePasswordField(password.Buffer());
}

void FbxWriterFbx6Impl::WriteVersion5(FbxScene* scene) {
    static const char kDashes[] = "------------------------------------------------------------------";
    // SectionBanner is not used here, because it would put an empty comment line before the title.
    mFieldFile->WriteComment("Version 5 settings");
    mFieldFile->WriteComment(kDashes);
    mFieldFile->WriteComment("");
    const uint64_t failures = FbxAllocationFailureCount();
    mFieldFile->FieldWriteBegin("Version5");
    mFieldFile->FieldWriteBlockBegin();
    WriteVersion5Settings(scene);
    WriteSettings(scene);
    WriteRendererSetting(scene);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    // A name that memory refused would pass for the scene's own.
    FbxWriterReportRefusedAllocations(mStatus, failures);
}

// False means that nothing was written, because there was no scene or no section could be created.
// True says only that the section was gone through; failed writes and refused allocations have to
// be asked from SectionFailed.
bool FbxWriterFbx6Impl::WriteSummary(FbxScene* scene, int mediaCount) {
    if (!scene || !mFieldFile->ProjectCreateSection(false)) return false;
    const uint64_t failures = FbxAllocationFailureCount();
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Summary");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 101);

    // One node with the marker name is enough to make the scene a template, and the loop stops at
    // the first it finds.
    bool isTemplate = false;
    for (int i = 0; i < scene->GetNodeCount() && !isTemplate; ++i) {
        const FbxNode* node = scene->GetNode(i);
        if (!node) continue;
        const FbxString name = node->GetClassPrefixedName();
        // Cuts off the class prefix and any name space by taking what follows the last colon:
        // "Model::~fbxexport~" leaves "~fbxexport~". A name without a colon is compared whole.
        const char* colon = std::strrchr(name.Buffer(), ':');
        isTemplate = std::strcmp(colon ? colon + 1 : name.Buffer(), "~fbxexport~") == 0;
    }
    FbxIOSettings* settings = IOSettings();
    // The result replaces whatever the settings held before and is read back for the field.
    // Without settings the local result is written directly.
    if (settings) settings->SetBoolProp(kTemplate, isTemplate);
    file.FieldWriteNamedBool("Template", settings ? settings->GetBoolProp(kTemplate, false) : isTemplate);
    file.FieldWriteNamedBool("PasswordProtection", Fbx6PasswordProtected(settings, nullptr));

    file.FieldWriteBegin("ContentCount");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Version", "100");
    const FbxNode* root = scene->GetRootNode();
    // Counts all descendants and not only the direct children. The root itself is not included,
    // just as CountObjectTypes leaves it out.
    file.FieldWriteNamedInt("Model", root ? root->GetChildCount(true) : 0);
    file.FieldWriteNamedInt("Device", 0);
    file.FieldWriteNamedInt("Character", scene->GetSourceObjectCount(FbxCriteria::ObjectType(FbxCharacter::ClassId)));
    file.FieldWriteNamedInt("Actor", 0);
    file.FieldWriteNamedInt("Constraint",
                            scene->GetSourceObjectCount(FbxCriteria::ObjectType(FbxConstraint::ClassId)));
    file.FieldWriteNamedInt("Media", mediaCount);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    WriteSceneInfo(scene->GetDocumentInfo());
    FbxThumbnail* thumbnail = scene->GetDocumentInfo() ? scene->GetDocumentInfo()->GetSceneThumbnail() : nullptr;

    file.FieldWriteBegin("Takes");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 101);
    file.FieldWriteNamedFbxString("Current", scene->mActiveAnimStackName.Get());
    FbxArray<FbxString*> names;
    scene->FillAnimStackNameArray(names);
    for (int i = 0; i < names.GetCount(); ++i) {
        const FbxString& name = *names[i];
        // "Default" is never looked up and so gets no entry. Names without take information, and
        // takes that are not selected, are passed over as well.
        const FbxTakeInfo* take = name == "Default" ? nullptr : scene->GetTakeInfo(name.Buffer());
        if (!take || !take->mSelect) continue;
        file.FieldWriteBegin("Take");
        file.FieldWriteFbxString(name);
        file.FieldWriteBlockBegin();
        if (!take->mDescription.IsEmpty()) file.FieldWriteNamedFbxString("Comments", take->mDescription);
        file.FieldWriteNamedTimeSpan("LocalTime", take->mLocalTimeStart, take->mLocalTimeStop);
        file.FieldWriteNamedTimeSpan("ReferenceTime", take->mReferenceTimeStart, take->mReferenceTimeStop);
        // The scene has one thumbnail, so every take written here repeats the same image.
        if (thumbnail) WriteThumbnail(thumbnail);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    // The array holds pointers to strings that are deleted here. The loop above must not return
    // early, and no reference to a name may be used after this.
    names.DeleteAndClear();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();

    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    // Closes the section created at the top, not the body's, which WriteDocument has closed
    // already.
    file.ProjectCloseSection();
    FbxWriterReportRefusedAllocations(mStatus, failures);
    return true;
}

}  // namespace orvan
