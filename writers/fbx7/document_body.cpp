// The body of an FBX 7 document: the header, the sections in their fixed
// order with their banners, and the temporary collapse of outside objects.
#include "writers/common/reference_list.h"
#include "writers/common/writer_options.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include <cstring>

#include "core/alloc.h"
#include "io/fbx/field_file.h"
#include "io/io_file_header_info.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "object/property.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/scene.h"
#include "shading/implementation.h"

namespace orvan {

namespace {

using namespace fbx_option;

}  // namespace

// Writes an FBX 7 body through one field file. WriteBody opens with the header, then emits
// documents, references, definitions, objects, connections and takes, and skips the later sections
// once one has failed. The scene, document, field file, object ids and reference list are shared
// by those steps, so WriteBody prepares them before any section runs. Objects referenced from
// outside the document are first moved under a temporary "Externals" document and moved back at
// the end; mMovedObjects and mMirrorDocuments record what has to be undone.
FbxWriter7Impl::FbxWriter7Impl(FbxManager* manager, FbxExporter* exporter, FbxWriter7* writer, FbxStatus* status)
    : mManager(manager), mStatus(status), mExporter(exporter), mWriter(writer) {}

// The reference list stays filled after WriteBody returns, so the last one is released here.
FbxWriter7Impl::~FbxWriter7Impl() { ClearReferences(); }

void FbxWriter7Impl::ClearReferences() { FbxClearReferences(mReferences); }

// A negative id from the table is a failure. It goes into the status unless an earlier error is
// there already, and the caller goes on writing with 0 until the next SectionFailed check stops
// the body.
int64_t FbxWriter7Impl::GetObjectId(const FbxObject* object) {
    const FbxObject* root = mScene ? reinterpret_cast<const FbxObject*>(mScene->GetRootNode()) : nullptr;
    const int64_t id = mObjectIds.Get(object, root);
    if (id < 0 && !mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    return id < 0 ? 0 : id;
}

// Without a writer, or with one that names no export version, the number is that of FBX201400.
int FbxWriter7Impl::GetTargetVersionNumber() const {
    const FbxString name = mWriter ? mWriter->GetFileExportVersion() : FbxString();
    return FbxFileVersionFromName(name.IsEmpty() ? "FBX201400" : name.Buffer());
}

// A null field file counts as no write failure, so then the status alone decides.
bool FbxWriter7Impl::SectionFailed() {
    return FbxWriterPartFailed(*mStatus, mFieldFile && mFieldFile->HasWriteFailed(), kFbx7WriteFailedText);
}

// Needs mFieldFile, so WriteBody calls it after choosing between the lent file and its own.
// Defaults are compression on, minimum size 1024 and level 1.
void FbxWriter7Impl::ReadCompressionOptions() {
    const FbxIOSettings* s = mIOSettings;
    mFieldFile->SetCompressArrays(FbxWriterBoolOption(s, kCompress, true));
    mFieldFile->SetCompressMinSize(FbxWriterIntOption(s, kCompressMinSize, 1024));
    mFieldFile->SetCompressLevel(FbxWriterIntOption(s, kCompressLevel, 1));
}

void FbxWriter7Impl::SectionBanner(const char* title, bool takes) {
    static const char kDashes[] = "------------------------------------------------------------------";
    static_assert(sizeof kDashes == 67, "66 dashes");
    if (takes) {
        mFieldFile->WriteComment(title);
        // Skipping 14 of the 66 dashes leaves a rule of 52. The assert above counts 67 because of
        // the terminating zero, and keeps this sum right if the string is edited.
        mFieldFile->WriteComment(kDashes + 14);
        mFieldFile->WriteComment("");
        return;
    }
    mFieldFile->WriteComment("");
    mFieldFile->WriteComment(title);
    mFieldFile->WriteComment(kDashes);
    mFieldFile->WriteComment("");
}

bool FbxWriter7Impl::WriteHeader(FbxDocument* document) {
    if (mFieldFile->WriteHeader()) {
        FbxIOFileHeaderInfo info;
        info.mFileVersion = 7400;
        mFieldFile->WriteHeaderExtensionBegin();
        mFieldFile->WriteHeaderExtension(&info);
        // Scene information is part of the header extension, so it has to come before the
        // extension is ended.
        if (document->GetDocumentInfo()) WriteSceneInfo(document->GetDocumentInfo());
        mFieldFile->WriteHeaderExtensionEnd();
        mFieldFile->BeginEncryptedContent();
        int major = 0, minor = 0, revision = 0;
        FbxSplitFileVersion(mFieldFile->GetSectionVersion(0), major, minor, revision);
        // Versions with a nonzero minor or revision part get the settings here: 7.4.0 would, 7.0.0
        // would not. A document that is not a scene has none to give.
        if ((minor > 0 || revision > 0) && mScene) WriteGlobalSettings(mScene->GetGlobalSettings());
    }
    return !FbxWriterPartFailed(*mStatus, mFieldFile->HasWriteFailed(), kFbx7HeaderFailedText);
}

void FbxWriter7Impl::WritePassword() {
    // Without settings no password field is written. With them the enable option defaults to true,
    // so a non-empty password is enough.
    if (!mIOSettings || !FbxWriterBoolOption(mIOSettings, kPasswordEnable, true)) return;
    const FbxString password = mIOSettings->GetStringProp(kPassword, FbxString());
    if (!password.IsEmpty()) mFieldFile->WritePasswordField(password.Buffer());
}

// After a failed step the later sections are skipped, but the code at the end still runs, so moved
// objects go home and a lent field file is given up. The two early returns come before anything in
// the document has changed.
bool FbxWriter7::WriteBody(FbxDocument* document, FbxFieldFile* fieldFile) {
    if (!document) {
        mStatus->SetCode(FbxStatus::UnknownError, "Invalid document handle");
        return false;
    }
    FbxWriter7Impl& d = *mImpl;
    // Null for a document that is not a scene; the scene-only steps here and in WriteHeader test
    // for that.
    d.mScene = FbxCast<FbxScene>(document);
    d.mDocument = document;
    FbxFieldFile* ownFile = d.mFieldFile;
    if (fieldFile) {
        d.mFieldFile = fieldFile;
    } else if (!d.mFieldFile) {
        mStatus->SetCode(FbxStatus::UnknownError, "File not created");
        return false;
    }
    // Ids tie the sections of one body together, so they are kept through the whole write and
    // start afresh for the next.
    d.mObjectIds.Clear();
    d.ReadCompressionOptions();
    bool ok = d.WriteHeader(document);
    const bool collapse = FbxWriterBoolOption(d.mIOSettings, kCollapse, true);
    // Runs ahead of the sections that list documents, references and objects, so that those find
    // the outside objects in their temporary place.
    if (ok && collapse) {
        ok = d.CollapseExternals(document);
        // The collapse fails only when its documents or records cannot be
        // made; the caller must still learn why.
        if (!ok && !mStatus->Error()) mStatus->SetCodeDefaultText(FbxStatus::InsufficientMemory);
    }
    if (d.mScene) {
        d.mScene->ConnectMaterialsToNodes();
        d.mScene->ConnectTexturesToNodes();
    }
    document->CreateVideosForTextures();
    // A section after which the status holds a code fails the body; a
    // failed write says so in the writer's words, any other failure keeps
    // the code and text set where it happened.
    if (ok) {
        ok = d.WriteDocumentsDescription(document);
        if (d.SectionFailed()) ok = false;
    }
    // Drops the names of an earlier write, so that the next step fills an empty list and no header
    // picks up an old name.
    d.ClearReferences();
    if (ok) {
        ok = d.WriteDocumentReferences(document);
        if (d.SectionFailed()) ok = false;
    }
    if (ok) {
        d.WriteDefinitions(document);
        if (d.SectionFailed()) {
            ok = false;
        } else {
            d.WriteObjects(document);
            // The scene's arrays lent to the file layer are read by now, so
            // that whatever changes the scene after this may do so.
            d.mFieldFile->FieldReleaseKeptArrays();
            if (d.SectionFailed()) ok = false;
            if (d.mCancelled) ok = false;
        }
    }
    d.WritePassword();
    if (ok) {
        d.WriteConnections(document);
        if (d.SectionFailed()) ok = false;
    }
    if (ok && FbxWriterBoolOption(d.mIOSettings, kAnimation, true)) {
        d.WriteTakes(document);
        if (d.SectionFailed()) ok = false;
    }
    // A lent file is not closed here; the writer only takes back its former pointer. Its own file
    // gets the closing section, and a failure that shows up only then still turns the result to
    // false.
    if (fieldFile) {
        d.mFieldFile = ownFile;
    } else {
        d.mFieldFile->ProjectCloseSection();
        if (ok && d.SectionFailed()) ok = false;
    }
    // Also needed after a collapse that failed halfway, since the moves made so far are recorded.
    // It must wait until the last section has read the moved objects.
    if (collapse) d.RestoreExternals();
    d.mObjectIds.Clear();
    return ok;
}

// ---- Collapse of outside objects

bool FbxWriter7Impl::CollapseExternals(FbxDocument* document) {
    // An existing Externals document means an earlier collapse has not been undone yet.
    if (!document || mExternals) return false;
    mExternals = FbxDocument::Create(document, "Externals");
    if (!mExternals) return false;
    const bool result = CollapseDocumentReferences(document);
    // Nothing had to move, so the empty document is removed at once and does not reach the file.
    if (mMovedObjects.GetCount() == 0) {
        mExternals->Destroy(true);
        mExternals = nullptr;
    }
    return result;
}

// Walks the objects of the document and, depth first, of its sub-documents. A referenced original
// outside the tree moves into the mirror of its own document. On false, the moves already made
// stay in mMovedObjects for RestoreExternals.
bool FbxWriter7Impl::CollapseDocumentReferences(FbxDocument* document) {
    for (int i = 0; i < document->GetRootProperty().GetSrcObjectCount(); ++i) {
        FbxObject* object = document->GetRootProperty().GetSrcObject(i);
        if (!object) continue;
        FbxObject* referenced = object->GetReferencedObject();
        if (referenced && !FbxIsInDocumentTree(referenced, document)) {
            FbxDocument* mirror = GetMirrorDocument(referenced->GetDocument());
            if (!mirror || !MoveObjectToDocument(referenced, mirror)) return false;
        }
        FbxDocument* child = FbxCast<FbxDocument>(object);
        // Externals hangs below the exported document itself and is left out, so the walk does not
        // enter the mirrors.
        if (child && child != mExternals && !CollapseDocumentReferences(child)) return false;
    }
    return MoveExternalObjects(document);
}

// Finds or creates the mirror of an outside document and keeps the nesting: for B inside A, A is
// mirrored under Externals first, then B under A's mirror. Objects of one document share one
// mirror.
FbxDocument* FbxWriter7Impl::GetMirrorDocument(FbxDocument* outside) {
    if (!mExternals || !outside) return nullptr;
    FbxDocument* exported = mExternals->GetDocument();
    if (!exported) return nullptr;
    int index = -1;
    const uintptr_t known = mMirrorDocuments.Find(reinterpret_cast<uintptr_t>(outside), &index);
    // The index tells whether an entry exists; it stays -1 when nothing was found.
    if (index >= 0) return reinterpret_cast<FbxDocument*>(known);
    FbxDocument* parent = mExternals;
    if (FbxDocument* above = outside->GetDocument()) {
        parent = GetMirrorDocument(above);
        if (!parent) return nullptr;
    }
    FbxDocument* mirror = FbxDocument::Create(parent, outside->GetName());
    if (!mirror) return nullptr;
    if (!mMirrorDocuments.Add(reinterpret_cast<uintptr_t>(outside), reinterpret_cast<uintptr_t>(mirror))) {
        mirror->Destroy(true);
        return nullptr;
    }
    FbxDocumentInfo* mirrorInfo = mirror->GetDocumentInfo();
    FbxDocumentInfo* exportedInfo = exported->GetDocumentInfo();
    if (mirrorInfo && exportedInfo) {
        for (FbxPropertyT<FbxString>* url : {&mirrorInfo->mSrcDocumentUrl, &mirrorInfo->mUrl}) {
            // The copies must be made before the two Set calls below, which replace both urls with
            // those of the exported document.
            const FbxString name = FbxString("Original_") + url->GetName();
            FbxProperty copy = FbxProperty::Create(mirrorInfo->GetRootProperty(), url->GetPropertyDataType(),
                                                   name.Buffer());
            if (copy.IsValid()) copy.Set(url->Get());
        }
        mirrorInfo->mSrcDocumentUrl.Set(exportedInfo->mSrcDocumentUrl.Get());
        mirrorInfo->mUrl.Set(exportedInfo->mUrl.Get());
    }
    return mirror;
}

bool FbxWriter7Impl::MoveObjectToDocument(FbxObject* object, FbxDocument* target) {
    if (!object) return true;
    FbxDocument* own = object->GetDocument();
    // This also ends the recursion on cycles: an object enters the target before its connections
    // are followed, so meeting it again stops here.
    if (own == target) return true;
    // Recorded before the move, so that a failed Add cannot leave a moved object with no way home.
    // An object without a document is stored with 0.
    if (!mMovedObjects.Add(reinterpret_cast<uintptr_t>(object), reinterpret_cast<uintptr_t>(own))) return false;
    object->SetDocument(nullptr);
    object->SetDocument(target);
    if (!MoveObjectToDocument(object->GetReferencedObject(), target)) return false;
    for (int i = 0; i < object->GetRootProperty().GetSrcObjectCount(); ++i)
        if (!MoveObjectToDocument(object->GetRootProperty().GetSrcObject(i), target)) return false;
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
        for (int i = 0; i < p.GetSrcObjectCount(); ++i)
            if (!MoveObjectToDocument(p.GetSrcObject(i), target)) return false;
    return true;
}

bool FbxWriter7Impl::MoveExternalObjects(FbxDocument* document) {
    // Shading implementations of moved objects go along with them: into the
    // mirror of their own document, or into the Externals document.
    FbxArray<FbxObject*> implementations;
    // Collecting and moving are separate loops because MoveObjectToDocument adds to mMovedObjects,
    // the list walked here. AddIfAbsent keeps an implementation that is both default and listed
    // from appearing twice.
    for (int i = 0; i < mMovedObjects.GetCount(); ++i) {
        uintptr_t key = 0;
        mMovedObjects.GetAt(i, &key);
        const FbxObject* moved = reinterpret_cast<const FbxObject*>(key);
        FbxObject* own = moved->GetDefaultImplementation();
        if (own && !FbxIsInDocumentTree(own, document) && implementations.AddIfAbsent(own) < 0) return false;
        for (int k = 0; k < moved->GetImplementationCount(); ++k) {
            FbxObject* implementation = moved->GetImplementation(k);
            if (implementation && !FbxIsInDocumentTree(implementation, document) &&
                implementations.AddIfAbsent(implementation) < 0)
                return false;
        }
    }
    for (int i = 0; i < implementations.GetCount(); ++i) {
        FbxObject* implementation = implementations[i];
        FbxDocument* home = implementation->GetDocument();
        FbxDocument* target = home ? GetMirrorDocument(home) : mExternals;
        if (!target || !MoveObjectToDocument(implementation, target)) return false;
    }
    return true;
}

void FbxWriter7Impl::RestoreExternals() {
    for (int i = 0; i < mMovedObjects.GetCount(); ++i) {
        uintptr_t key = 0;
        const uintptr_t home = mMovedObjects.GetAt(i, &key);
        FbxObject* object = reinterpret_cast<FbxObject*>(key);
        object->SetDocument(nullptr);
        if (home) object->SetDocument(reinterpret_cast<FbxDocument*>(home));
    }
    mMovedObjects.Clear();
    mMirrorDocuments.Clear();
    // Destroyed only after the loop has taken the moved objects out of it and its mirrors. Those
    // recorded with 0 stay without a document, as they were.
    if (mExternals) mExternals->Destroy(true);
    mExternals = nullptr;
}

}  // namespace orvan
