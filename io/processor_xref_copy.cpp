/*
 * Gathers the files that URL properties refer to into the output folder and rewrites the
 * references to match. In a collection run BeginCollection makes the folder, then ProcessObject
 * walks each object's properties, asks the virtual ShouldProcessProperty about each and hands the
 * accepted ones to CopyPropertyFiles. When tracking is on, the old text is recorded per object
 * before the rewrite, and RevertPropertyChanges can later put it back. The library variant changes
 * only the question of which properties are taken; copying, recording and reverting are shared.
 */
#include "io/processor_xref_copy.h"

#include <cstring>

#include "core/alloc.h"
#include "core/file.h"
#include "core/path.h"
#include "io/xref_manager.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "scene/library.h"
#include "scene/message.h"

namespace orvan {

FbxClassId FbxProcessorXRefCopy::ClassId;
FbxClassId FbxProcessorXRefCopyUserLibrary::ClassId;

namespace {

// The copy of one file lands inside the output folder whatever its
// reference says: a destination that cleaning took out of the folder is
// not inside.
bool LiesInside(const FbxString& path, const FbxString& folder) {
    const int length = folder.GetLen();
    if (length == 0 || path.GetLen() <= length || std::strncmp(path.Buffer(), folder.Buffer(), length) != 0)
        return false;
    const char separator = path.Buffer()[length];
    return separator == '/' || separator == '\\' || folder.Buffer()[length - 1] == '/' ||
           folder.Buffer()[length - 1] == '\\';
}

// Posts through the manager's emitter, which then owns the message; without
// a manager (or an emitter) the message is dropped.
void EmitMessage(FbxObject* object, FbxLogMsg* message) {
    if (!message) return;
    FbxMessageEmitter* emitter = object && object->GetManager() ? object->GetManager()->GetMessageEmitter() : nullptr;
    if (emitter) {
        emitter->Emit(message);
    } else {
        // Nobody else has taken the message, so it has to be destroyed here.
        message->Destroy();
    }
}

}  // namespace

// Only the name takes part, not the old value, so a later change of a property already in the set
// counts as a duplicate. The result of strcmp is reduced to -1, 0 or 1.
int FbxXRefCopyChangeCompare::operator()(const FbxXRefCopyChange& a, const FbxXRefCopyChange& b) const {
    const int order = std::strcmp(a.mProperty.GetNameAsText(), b.mProperty.GetNameAsText());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// ---- FbxProcessorXRefCopy

FbxProcessorXRefCopy* FbxProcessorXRefCopy::Create(FbxManager* manager, const char* name) {
    return FbxCreateProcessor<FbxProcessorXRefCopy>(manager, name);
}

FbxProcessorXRefCopy* FbxProcessorXRefCopy::Create(FbxObject* container, const char* name) {
    return FbxCreateProcessor<FbxProcessorXRefCopy>(container, name);
}

FbxObject* FbxProcessorXRefCopy::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxProcessorXRefCopy>(manager, name, from);
}

FbxProcessorXRefCopy::FbxProcessorXRefCopy(FbxManager* manager, const char* name)
    : FbxProcessor(manager, name), mMissingUrlHandler(nullptr) {}

FbxProcessorXRefCopy::~FbxProcessorXRefCopy() { mChanges.Clear(); }

void FbxProcessorXRefCopy::Construct(const FbxObject* from) {
    FbxProcessor::Construct(from);
    // The handler belongs to a caller, so an object made from another one starts without it.
    mMissingUrlHandler = nullptr;
}

void FbxProcessorXRefCopy::ConstructProperties(bool forceSet) {
    FbxProcessor::ConstructProperties(forceSet);
    OutputDirectory = FbxTypedProperty::InitT<FbxString>(this, "OutputDirectory", FbxDataTypeKString, FbxString(),
                                                         forceSet);
    // By default references are rewritten but not remembered: tracking has to be switched on
    // before the run for RevertPropertyChanges to have anything to restore.
    UpdateProperties = FbxTypedProperty::InitBool(this, "UpdateProperties", FbxDataTypeBool, true, forceSet);
    TrackUpdatedProperties =
        FbxTypedProperty::InitBool(this, "TrackUpdatedProperties", FbxDataTypeBool, false, forceSet);
    ForceCopy = FbxTypedProperty::InitBool(this, "ForceCopy", FbxDataTypeBool, true, forceSet);
    CopyFileTimes = FbxTypedProperty::InitBool(this, "CopyFileTimes", FbxDataTypeBool, true, forceSet);
}

// An empty output folder is refused here, which keeps ProcessCollection from processing any
// member.
bool FbxProcessorXRefCopy::BeginCollection(FbxCollection*) {
    const FbxString folder = OutputDirectory.Get();
    return !folder.IsEmpty() && FbxPathCreateFolderTree(folder) && FbxPathIsDirectory(folder);
}

bool FbxProcessorXRefCopy::EndCollection(FbxCollection*) { return true; }

bool FbxProcessorXRefCopy::ProcessObject(FbxObject* object) {
    if (!object) return false;
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property))
        if (ShouldProcessProperty(object, property)) CopyPropertyFiles(property);
    return true;
}

bool FbxProcessorXRefCopy::ShouldProcessProperty(FbxObject*, const FbxProperty& property) {
    return property.IsValid() && property.GetPropertyDataType() == FbxDataTypeXRefUrl &&
           !property.Get<FbxString>().IsEmpty();
}

bool FbxProcessorXRefCopy::CopyPropertyFiles(const FbxProperty& property) {
    if (!property.IsValid()) return true;
    // A text whose copy was refused memory reads as empty: an output folder
    // read that way would put the copies in the process's working folder,
    // and a shortened destination anywhere else. Such a pass copies and
    // changes nothing from the point it notices.
    const uint64_t failures = FbxAllocationFailureCount();
    const FbxString oldValue = property.Get<FbxString>();
    // Stands in when there is no manager: references then resolve without any search folders.
    FbxXRefManager noFolders;
    const FbxXRefManager& resolver = GetManager() ? *GetManager()->GetXRefManager() : noFolders;
    const FbxString outputFolder = OutputDirectory.Get();
    const FbxString cleanedOutput = FbxPathClean(outputFolder);
    FbxString newValue;
    const int count = FbxXRefManager::GetPropertyUrlCount(property);
    for (int i = 0; i < count; ++i) {
        const bool relative = FbxXRefManager::IsRelativeUrl(property, i);
        FbxString url = FbxXRefManager::GetUrl(property, i);
        // A relative reference is written with '/', which every system reads
        // as a separator; cleaning alone would give '\'.
        if (relative) url.ReplaceChar('\\', '/');
        // A relative "tex\a.png" keeps its subfolder as "tex/a.png", while an absolute
        // "C:/x/a.png" is reduced to "a.png" and lands directly in the output folder.
        FbxString newForm = relative ? url : FbxPathGetFileName(url, true);
        FbxString source;
        if (resolver.ResolvePropertyUrl(property, i, source)) {
            FbxString destination = FbxPathJoin(outputFolder, newForm, true);
            if (!LiesInside(destination, cleanedOutput)) {
                // "../../x" would write beside or above the output folder.
                newForm = FbxPathGetFileName(url, true);
                destination = FbxPathJoin(outputFolder, newForm, true);
            }
            // Checked for each file before anything is written, as the destination may have been
            // built from a shortened text.
            if (FbxAllocationFailureCount() != failures) return false;
            // A file that already sits at its destination is not copied onto itself, though its
            // reference is still rewritten.
            if (destination != FbxPathClean(source) && ShouldCopyFile(destination, source)) {
                // A relative reference may name subfolders, which the copy needs in place:
                // "tex/a.png" requires "tex" under the output folder.
                FbxPathCreateFolderTree(FbxPathGetDirectory(destination));
                if (FbxFileCopyNoFollow(destination, source)) {
                    // Giving the copy its source's time is what lets ShouldCopyFile recognise it
                    // as up to date on a later run without "ForceCopy".
                    if (CopyFileTimes.Get())
                        FbxFileSetModificationTime(destination, FbxFileGetModificationTime(source));
                } else {
                    ReportFailedCopy(property, source, destination);
                }
            }
        } else {
            // An unresolved URL stays in the list as it is, apart from the separators of a
            // relative one, so the others keep their positions.
            newForm = url;
            if (mMissingUrlHandler) mMissingUrlHandler->MissingUrl(newForm, property);
        }
        if (i > 0) newValue += "|";
        newValue += newForm;
    }
    // The joined text may be cut as well, so the property is written only if no allocation failed
    // during the whole pass.
    if (FbxAllocationFailureCount() != failures) return false;
    if (UpdateProperties.Get()) {
        // Recorded before the Set, with the text read at the start of the call.
        if (TrackUpdatedProperties.Get()) RecordChange(property, oldValue);
        // The parameter is const, so the write goes through a second handle to the same property.
        FbxProperty target = property;
        target.Set(newValue);
    }
    return true;
}

// Contents are not read: equal time and size count as unchanged. With "CopyFileTimes" off the
// times normally differ, so the file is copied again on each run.
bool FbxProcessorXRefCopy::ShouldCopyFile(const char* destination, const char* source) const {
    if (ForceCopy.Get() || !FbxPathFileExists(destination)) return true;
    if (FbxFileGetModificationTime(destination) != FbxFileGetModificationTime(source)) return true;
    return FbxFileGetSize(destination) != FbxFileGetSize(source);
}

void FbxProcessorXRefCopy::RecordChange(const FbxProperty& property, const FbxString& oldValue) {
    FbxObject* owner = property.GetFbxObject();
    auto* changes = mChanges.FindOrInsert(owner);
    if (!changes) return;
    ChangeSet& set = changes->GetValue();
    // Changes of an object that was destroyed and whose address a new one
    // took: their handles lead nowhere, and their values were never this
    // object's.
    const uint64_t id = owner ? owner->GetUniqueID() : 0;
    // All changes in one set belong to the same object, so looking at the first id is enough.
    if (set.GetSize() > 0 && set.begin()->GetKey().mObjectId != id) set.Clear();
    // A second change of the same property keeps the first old value.
    set.Insert(FbxXRefCopyChange{property, oldValue, id, property.GetHierarchicalName()});
}

// Only properties are restored; the copied files stay. As the map is not emptied, a second call
// sets the same values again, and a later tracked run still keeps the oldest text of each
// property.
void FbxProcessorXRefCopy::RevertPropertyChanges() {
    FbxManager* manager = GetManager();
    for (const auto& object : mChanges) {
        // An object destroyed since the run is passed over, also when a new
        // one sits at its address; the address is only compared.
        FbxObject* live = manager ? manager->FindListedObject(object.GetKey()) : nullptr;
        for (const auto& change : object.GetValue()) {
            const FbxXRefCopyChange& recorded = change.GetKey();
            // The ids in a set are all the same, so one mismatch rules out the rest of the set
            // too.
            if (!live || live->GetUniqueID() != recorded.mObjectId) break;
            // Looked up afresh by name, because the recorded handle may no longer lead to the
            // property.
            FbxProperty property = live->GetRootProperty().FindHierarchical(recorded.mPropertyName.Buffer(), true);
            if (property.IsValid()) (void)property.Set(recorded.mOldValue);
        }
    }
}

void FbxProcessorXRefCopy::ReportFailedCopy(const FbxProperty& property, const FbxString& source,
                                            const FbxString& destination) {
    FbxObject* owner = property.GetFbxObject();
    FbxLogMsg* message =
        FbxLogMsg::CreateError("{object}.{property}: Unable to copy copy \"{source}\" to \"{dest}\".", nullptr);
    if (!message) return;
    // The attribute names have to match the placeholders in the message text. Until it is emitted
    // the message is still ours, so it is destroyed when one of them cannot be set.
    if (!message->SetAttribute("object", owner ? owner->GetName() : "") ||
        !message->SetAttribute("property", property.GetHierarchicalName()) ||
        !message->SetAttribute("source", source) || !message->SetAttribute("dest", destination)) {
        message->Destroy();
        return;
    }
    // The owner leads to the emitter through its manager; for a property without an owner the
    // processor's own manager is used.
    EmitMessage(owner ? owner : this, message);
}

// ---- FbxProcessorXRefCopyUserLibrary

FbxProcessorXRefCopyUserLibrary* FbxProcessorXRefCopyUserLibrary::Create(FbxManager* manager, const char* name) {
    return FbxCreateProcessor<FbxProcessorXRefCopyUserLibrary>(manager, name);
}

FbxProcessorXRefCopyUserLibrary* FbxProcessorXRefCopyUserLibrary::Create(FbxObject* container, const char* name) {
    return FbxCreateProcessor<FbxProcessorXRefCopyUserLibrary>(container, name);
}

FbxObject* FbxProcessorXRefCopyUserLibrary::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxProcessorXRefCopyUserLibrary>(manager, name, from);
}

FbxProcessorXRefCopyUserLibrary::FbxProcessorXRefCopyUserLibrary(FbxManager* manager, const char* name)
    : FbxProcessorXRefCopy(manager, name) {}

FbxProcessorXRefCopyUserLibrary::~FbxProcessorXRefCopyUserLibrary() = default;

void FbxProcessorXRefCopyUserLibrary::ConstructProperties(bool forceSet) {
    FbxProcessorXRefCopy::ConstructProperties(forceSet);
    // With these defaults relative references are copied, unless they belong to a system library,
    // and absolute ones are left alone.
    CopyAllAssets = FbxTypedProperty::InitBool(this, "CopyAllAssets", FbxDataTypeBool, false, forceSet);
    CopyExternalAssets = FbxTypedProperty::InitBool(this, "CopyExternalAssets", FbxDataTypeBool, true, forceSet);
    CopyAbsoluteUrlAssets =
        FbxTypedProperty::InitBool(this, "CopyAbsoluteUrlAssets", FbxDataTypeBool, false, forceSet);
}

// The first test that decides gives the answer, so the order matters: "CopyAllAssets" overrides
// all the library rules below it, and an absolute path depends on its own switch alone.
bool FbxProcessorXRefCopyUserLibrary::ShouldProcessProperty(FbxObject* object, const FbxProperty& property) {
    if (!object || !FbxProcessorXRefCopy::ShouldProcessProperty(object, property)) return false;
    if (CopyAllAssets.Get()) return true;
    const FbxString value = property.Get<FbxString>();
    if (value.IsEmpty()) return false;
    if (!FbxPathIsRelative(value)) return CopyAbsoluteUrlAssets.Get();
    if (!CopyExternalAssets.Get()) return FbxUrlResolvesInDocument(object->GetDocument(), value);
    if (FbxIsSystemLibrary(object->GetDocument())) return false;
    // An asset inherited from a system library keeps using the library's file.
    const FbxString name = property.GetName();
    const FbxDataType type = property.GetPropertyDataType();
    // Follows the chain of referenced objects for as long as each has a property of this name and
    // type. If the object refers to one in a user library, which refers to one in a system library
    // where "tex/a.png" resolves, the answer is false. A link without the property ends the
    // search, as nothing is inherited past it.
    for (FbxObject* referenced = object->GetReferencedObject(); referenced;
         referenced = referenced->GetReferencedObject()) {
        if (!referenced->GetRootProperty().FindChildOfType(name, type, true).IsValid()) break;
        const FbxDocument* document = referenced->GetDocument();
        if (FbxIsSystemLibrary(document) && FbxUrlResolvesInDocument(document, value)) return false;
    }
    return true;
}

bool FbxIsSystemLibrary(const FbxDocument* document) {
    // A document that is not a library gives a null cast and so counts as no system library.
    const FbxLibrary* library = FbxCast<FbxLibrary>(static_cast<const FbxObject*>(document));
    return library && library->IsSystemLibrary();
}

bool FbxUrlResolvesInDocument(const FbxDocument* document, const char* url) {
    // A fresh resolver rather than the manager's, whose search folders could find the file
    // somewhere unrelated to the document. The resolved path is dropped; only success counts.
    const FbxXRefManager resolver;
    FbxString path;
    return resolver.ResolveDocumentUrl(url, document, path);
}

}  // namespace orvan
