#include "scene/library.h"

#include "core/path.h"
#include "io/processor_xref_copy.h"
#include "io/xref_manager.h"
#include "object/clone_manager.h"
#include "object/connected_sources.h"
#include "object/criteria.h"
#include "object/data_type.h"
#include "object/property.h"
#include "scene/class_registry.h"
#include "scene/document_info.h"
#include "scene/localization.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxLibrary::ClassId;

namespace {

constexpr const char* kSystemLibrary = "SystemLibrary";
constexpr const char* kLocalizationPrefix = "LocalizationPrefix";

// The named property of the information object, made (with `type`) when
// `create` and it does not exist yet; invalid without an information object.
FbxProperty InfoProperty(const FbxDocumentInfo* info, const char* name, const FbxDataType& type, bool create) {
    if (!info) return FbxProperty();
    FbxProperty property = info->FindProperty(name, true);
    if (!property.IsValid() && create)
        property = FbxProperty::CreateOnObject(const_cast<FbxDocumentInfo*>(info), type, name, "", true, nullptr);
    return property;
}

// The sources that ImportAssets moves: anything but the global settings
// and plain collections (classes exactly those, not derived ones).
FbxCriteria MovableSources() {
    FbxCriteria kept = FbxCriteria::ObjectTypeStrict(FbxGetKitClassId(kFbxClassCollection));
    const FbxClassId settings = FbxGetKitClassId(kFbxClassGlobalSettings);
    if (settings.IsValid()) kept = kept.Or(FbxCriteria::ObjectTypeStrict(settings));
    return kept.IsValid() ? kept.Not() : FbxCriteria();
}

// The objects that go with an asset: every object but implementations and
// binding tables, which are shared rather than owned by one asset.
FbxCriteria AssetDependents() {
    FbxCriteria criteria = FbxCriteria::ObjectType(FbxObject::ClassId);
    for (FbxKitClass row : {kFbxClassImplementation, kFbxClassBindingTable}) {
        const FbxClassId excluded = FbxGetKitClassId(row);
        if (excluded.IsValid() && criteria.IsValid())
            criteria = FbxCriteria::And(criteria, FbxCriteria::ObjectType(excluded).Not());
    }
    return criteria;
}

// Whether any component of the path is "..", whichever separator it uses.
bool ClimbsUp(const char* path) {
    for (const char* start = path; *start;) {
        const char* end = start;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - start == 2 && start[0] == '.' && start[1] == '.') return true;
        start = *end ? end + 1 : end;
    }
    return false;
}

// The media folder beside the document the assets came from ("scene.fbx"
// gives "scene.fbm"); empty without a URL. The URL is document data, so a
// path that climbs with ".." is refused rather than allowed to make folders
// anywhere the process may write.
FbxString MediaFolderOf(const FbxDocumentInfo* info) {
    if (!info || !info->mSrcDocumentUrl.IsValid()) return FbxString();
    const FbxString url = info->mSrcDocumentUrl.Get();
    if (url.IsEmpty() || ClimbsUp(url)) return FbxString();
    return FbxPathClean(FbxPathChangeExtension(url, ".fbm"));
}

// The copy processor every imported asset passes through, its output folder
// made; null without a media folder (or when it cannot be had), and the
// assets then move without their files.
FbxProcessorXRefCopyUserLibrary* CreateAssetCopier(FbxManager* manager, const FbxDocumentInfo* info) {
    const FbxString folder = MediaFolderOf(info);
    if (folder.IsEmpty() || !manager) return nullptr;
    FbxProcessorXRefCopyUserLibrary* copier = FbxProcessorXRefCopyUserLibrary::Create(manager, "");
    if (!copier) return nullptr;
    copier->OutputDirectory.Set(folder);
    copier->CopyExternalAssets.Set(false);
    FbxPathCreateFolderTree(folder);
    return copier;
}

// The folder of a library's localisation files: where the reference resolver
// finds the first "<prefix>-....xlf" for the library; empty when none.
FbxString LocalizationFolderOf(FbxLibrary* library, const FbxString& prefix) {
    FbxManager* manager = library->GetManager();
    if (!manager || prefix.IsEmpty()) return FbxString();
    FbxString stem = prefix;
    if (stem.Buffer()[stem.GetLen() - 1] != '-') stem += '-';
    FbxString found;
    if (!manager->GetXRefManager()->FindMatchingFile(stem, "xlf", library, found)) return FbxString();
    return FbxPathGetDirectory(found);
}

}  // namespace

FbxLibrary* FbxLibrary::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxLibrary*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxLibrary* FbxLibrary::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxLibrary*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxLibrary::FbxLibrary(FbxManager* manager, const char* name) : FbxDocument(manager, name), mLocalization(nullptr) {}

// Destruct normally did this; a library that never got that far still
// gives its localisation back.
FbxLibrary::~FbxLibrary() { DestroyLocalization(); }

void FbxLibrary::Construct(const FbxObject* from) {
    FbxDocument::Construct(from);
    mLocalization = nullptr;
    if (!GetDocumentInfo()) return;
    SetSystemLibrary(false);
    SetLocalizationPrefix("");
}

void FbxLibrary::Destruct(bool recursive) {
    DestroyLocalization();
    FbxDocument::Destruct(recursive);
}

void FbxLibrary::DestroyLocalization() {
    if (!mLocalization) return;
    if (GetManager()) GetManager()->RemoveLocalization(mLocalization);
    mLocalization->Destroy();
    mLocalization = nullptr;
}

const char* FbxLibrary::Localize(const char* id, const char* defaultText) const {
    // The localisation is made on first use even through a const library.
    FbxLocalization* localization = const_cast<FbxLibrary*>(this)->GetLocalization();
    FbxLocalizationTable* table = localization ? localization->GetCurrentTable() : nullptr;
    if (table && id && table->Has(id)) return table->Lookup(id, defaultText);
    return FbxDocument::Localize(id, defaultText);
}

FbxLibrary* FbxLibrary::GetParentLibrary() const {
    for (int i = 0; i < GetRootProperty().GetDstObjectCount(); ++i) {
        FbxObject* destination = GetRootProperty().GetDstObject(i);
        if (destination && destination->GetClassId().Is(ClassId)) return static_cast<FbxLibrary*>(destination);
    }
    return nullptr;
}

bool FbxLibrary::AddSubLibrary(FbxLibrary* library) { return AddMember(library); }

bool FbxLibrary::RemoveSubLibrary(FbxLibrary* library) { return RemoveMember(library); }

int FbxLibrary::GetSubLibraryCount() const { return GetMemberCount(FbxCriteria::ObjectType(ClassId)); }

FbxLibrary* FbxLibrary::GetSubLibrary(int index) const {
    if (index < 0) return nullptr;
    return static_cast<FbxLibrary*>(GetMember(FbxCriteria::ObjectType(ClassId), index));
}

bool FbxLibrary::IsAsset(const FbxObject* object) {
    if (!object) return false;
    const FbxClassId classId = object->GetRuntimeClassId();
    for (FbxKitClass row : {kFbxClassLight, kFbxClassSurfaceMaterial, kFbxClassTexture}) {
        const FbxClassId asset = FbxGetKitClassId(row);
        if (asset.IsValid() && classId.Is(asset)) return true;
    }
    return false;
}

bool FbxLibrary::AddAsset(FbxObject* object) { return IsAsset(object) && AddMember(object); }

bool FbxLibrary::RemoveAsset(FbxObject* object) { return RemoveMember(object); }

int FbxLibrary::GetAssetCount() const {
    int count = 0;
    for (int i = 0; i < GetMemberCount(); ++i)
        if (IsAsset(GetMember(i))) ++count;
    return count;
}

FbxObject* FbxLibrary::GetAsset(int index) const {
    if (index < 0) return nullptr;
    for (int i = 0; i < GetMemberCount(); ++i) {
        FbxObject* member = GetMember(i);
        if (IsAsset(member) && index-- == 0) return member;
    }
    return nullptr;
}

void FbxLibrary::SetSystemLibrary(bool value) {
    FbxProperty property = InfoProperty(GetDocumentInfo(), kSystemLibrary, FbxDataTypeBool, true);
    if (property.IsValid()) property.Set(value);
}

bool FbxLibrary::IsSystemLibrary() const {
    const FbxProperty property = InfoProperty(GetDocumentInfo(), kSystemLibrary, FbxDataTypeBool, false);
    return property.IsValid() && property.Get<bool>();
}

void FbxLibrary::SetLocalizationPrefix(const char* prefix) {
    FbxProperty property = InfoProperty(GetDocumentInfo(), kLocalizationPrefix, FbxDataTypeKString, true);
    if (property.IsValid()) property.Set(FbxString(prefix));
}

FbxString FbxLibrary::GetLocalizationPrefix() const {
    if (!GetDocumentInfo()) return FbxString();
    const FbxProperty property = InfoProperty(GetDocumentInfo(), kLocalizationPrefix, FbxDataTypeKString, false);
    const FbxString prefix = property.IsValid() ? property.Get<FbxString>() : FbxString();
    return prefix.IsEmpty() ? FbxString("FBXASSET") : prefix;
}

FbxLocalization* FbxLibrary::GetLocalization() {
    if (!mLocalization) {
        mLocalization = FbxLocalization::Create();
        if (!mLocalization) return nullptr;
        // Unlisted, it still serves this library; only the manager's lookups miss it.
        if (GetManager()) (void)GetManager()->AddLocalization(mLocalization);
    }
    const FbxString prefix = GetLocalizationPrefix();
    if (!prefix.IsEmpty() && mLocalization->GetPrefix().IsEmpty()) {
        mLocalization->SetPrefix(FbxPathGetFileName(prefix, true));
        mLocalization->SetFolder(LocalizationFolderOf(this, prefix));
        // Without a folder nothing is scanned: the current folder is never a
        // source of texts.
        if (!mLocalization->GetFolder().IsEmpty()) mLocalization->ScanFolder();
    }
    return mLocalization;
}

bool FbxLibrary::ImportAssets(FbxObject* source) {
    // From itself every member would be joined again and then cut off,
    // leaving the library's assets with no home.
    if (!source || source == this) return false;
    const FbxCriteria movable = MovableSources();
    const FbxCriteria dependents = AssetDependents();
    if (!movable.IsValid() || !dependents.IsValid()) return false;
    FbxProperty& from = source->GetRootProperty();
    const int count = from.GetSrcObjectCountByCriteria(movable);
    if (count == 0) return true;

    FbxObjectSet gathered;
    for (int i = 0; i < count; ++i) {
        FbxObject* object = from.GetSrcObjectByCriteria(movable, i);
        if (!object) continue;
        if (!gathered.Find(object) && !gathered.Insert(object).first) return false;
        if (FbxCollectConnectedSources(gathered, object, dependents, FbxCloneManager::kMaximumDepth) < 0)
            return false;
    }
    FbxProcessorXRefCopyUserLibrary* copier = CreateAssetCopier(GetManager(), GetDocumentInfo());
    for (const auto& node : gathered) {
        FbxObject* object = node.GetKey();
        if (object == this) continue;
        // Copied while the object is still in its own document, against
        // which its references resolve.
        if (copier) copier->ProcessOneObject(object);
        // An object the library refuses stays where it is rather than being
        // taken off its source with no new home.
        if (!IsMember(object) && !AddMember(object)) continue;
        if (from.IsConnectedSrcObject(object)) from.DisconnectSrcObject(object);
    }
    if (copier) copier->Destroy();
    return from.GetSrcObjectCountByCriteria(movable) == 0;
}

FbxObject* FbxLibrary::CloneAsset(FbxObject* object, FbxObject* container) {
    if (!object) return nullptr;
    const FbxCriteria dependents = AssetDependents();
    if (!dependents.IsValid()) return nullptr;
    // Clone type 0: the plain clone every class makes, with clones linked to
    // clones and the rest shared.
    const FbxCloneEntry entry(FbxCloneEntry::kSourceClone, FbxCloneEntry::kDestinationShare, 0);
    FbxCloneManager cloneManager;
    // Within the asset's own document its animation stacks are shared, not
    // duplicated beside the originals.
    cloneManager.DecideSameDocument(object, container);
    FbxObjectMap cloneSet;
    if (!cloneManager.AddDependents(cloneSet, object, entry, dependents, FbxCloneManager::kMaximumDepth))
        return nullptr;
    if (!cloneSet.Find(object) && !cloneSet.Insert(object, entry).first) return nullptr;
    if (!cloneManager.CloneSet(cloneSet, container)) return nullptr;
    const auto* record = cloneSet.Find(object);
    return record ? record->GetValue().mClone : nullptr;
}

void FbxBindLibraryClasses() { FbxBindKitClass(kFbxClassLibrary, &FbxLibrary::ClassId, &FbxAllocateObject<FbxLibrary>); }

}  // namespace orvan
