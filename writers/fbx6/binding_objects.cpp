// FBX 6 blocks of shading implementations, binding tables and operators,
// collections, sub-documents and containers, with the files binding tables
// and containers name embedded on request.
#include "writers/common/allocation_watch.h"
#include "writers/common/document_fields.h"
#include "writers/common/writer_options.h"
#include "writers/fbx6/writer_fbx6_impl.h"

#include <cstring>

#include "caches/cache.h"
#include "core/fbx_string.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/xref_manager.h"
#include "object/property.h"
#include "scene/collection.h"
#include "scene/container.h"
#include "scene/document.h"
#include "scene/manager.h"
#include "shading/binding_operator.h"
#include "shading/binding_table.h"
#include "shading/implementation.h"
#include "writers/common/scene_changes.h"
#include "writers/fbx6/object_loops.h"

namespace orvan {

namespace {


/// Whether the skip list of the options names either property, whose files
/// are then never embedded.
bool IsSkipped(const FbxIOSettings* settings, const FbxProperty& first, const FbxProperty& second) {
    if (!settings) return false;
    const FbxProperty list = settings->GetProperty(fbx_option::kSkipped);
    if (!list.IsValid()) return false;
    const FbxString names[2] = {first.GetHierarchicalName(), second.GetHierarchicalName()};
    for (FbxProperty child = list.GetChild(); child.IsValid(); child = child.GetSibling()) {
        const FbxString text = child.Get<FbxString>();
        if (text == names[0] || text == names[1]) return true;
    }
    return false;
}

/// A block of "Version" 100 and the property list under `fieldName`.
bool WriteVersionedBlock(FbxWriterFbx6Impl& writer, FbxObject* object, const char* fieldName) {
    if (!object || !writer.WriteObjectHeader(object, fieldName)) return false;
    writer.mFieldFile->FieldWriteBlockBegin();
    writer.WriteVersionedProperties(object);
    writer.mFieldFile->FieldWriteBlockEnd();
    writer.mFieldFile->FieldWriteEnd();
    return true;
}

/// Each '|'-separated part of `urls` related to the file's folder, joined
/// as they came: the text names several files, and relating it as one path
/// would name none of them.
FbxString RelatedUrls(FbxFieldFile& file, const FbxString& urls) {
    FbxString related;
    const char* start = urls.Buffer();
    for (;;) {
        const char* bar = std::strchr(start, '|');
        const FbxString part(start, static_cast<size_t>(bar ? bar - start : std::strlen(start)));
        related += file.GetRelativePath(part.Buffer());
        if (!bar) return related;
        related += '|';
        start = bar + 1;
    }
}

}  // namespace

bool FbxWriterFbx6Impl::WriteCache(FbxCache* cache) { return WriteVersionedBlock(*this, cache, "Cache"); }

bool FbxWriterFbx6Impl::WriteImplementation(FbxImplementation* implementation) {
    return WriteVersionedBlock(*this, implementation, "Implementation");
}

bool FbxWriterFbx6Impl::WriteCollection(FbxCollection* collection) {
    return WriteVersionedBlock(*this, collection, "Collection");
}

bool FbxWriterFbx6Impl::WriteDocumentObject(FbxDocument* document) {
    return WriteVersionedBlock(*this, document, "Document");
}

bool FbxWriterFbx6Impl::WriteBindingOperator(FbxBindingOperator* op) {
    if (!op || !WriteObjectHeader(op, "BindingOperator")) return false;
    mFieldFile->FieldWriteBlockBegin();
    WriteVersionedProperties(op);
    FbxWriteBindingEntries(*mFieldFile, *op);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriterFbx6Impl::WriteBindingTable(FbxBindingTable* table) {
    if (!table || !WriteObjectHeader(table, "BindingTable")) return false;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    // A description known only by its absolute name is listed under its name
    // relative to the file as well; the table gets its own value back after
    // its block.
    FbxWriterSceneChanges changes;
    const FbxString relative = table->DescRelativeURL.Get();
    const FbxString absolute = table->DescAbsoluteURL.Get();
    if (relative.IsEmpty() && !absolute.IsEmpty()) {
        const FbxString related = RelatedUrls(file, absolute);
        if (changes.RecordValue(table->DescRelativeURL)) {
            (void)table->DescRelativeURL.Set(related);  // a refused text leaves it empty, as it was
        } else if (!mStatus->Error()) {
            mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        }
    }
    WriteObjectPropertiesWithProgress(table);
    changes.Restore();
    FbxWriteBindingEntries(file, *table);

    bool embedded = true;
    if (IsEmbedding() && !IsSkipped(IOSettings(), table->DescRelativeURL, table->DescAbsoluteURL)) {
        const FbxProperty* urls = &table->DescAbsoluteURL;
        int count = FbxXRefManager::GetPropertyUrlCount(*urls);
        if (count == 0) {
            urls = &table->DescRelativeURL;
            count = FbxXRefManager::GetPropertyUrlCount(*urls);
        }
        file.FieldWriteNamedInt("Version", 100);
        const FbxXRefManager* references = mManager ? mManager->GetXRefManager() : nullptr;
        for (int k = 0; k < count; ++k) {
            file.FieldWriteBegin("File");
            file.FieldWriteBlockBegin();
            FbxString path;
            if (references && references->ResolvePropertyUrl(*urls, k, path)) {
                file.FieldWriteNamedString("Filename", path.Buffer());
                file.FieldWriteNamedString("RelativeFilename", file.GetRelativePath(path.Buffer()));
                file.FieldWriteBegin("Content");
                if (!file.FieldWriteEmbeddedFile(path.Buffer(), path.Buffer())) embedded = false;
                file.FieldWriteEnd();
            } else {
                embedded = false;  // a file that cannot be found is not in the file
            }
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return embedded;
}

void FbxWriterFbx6Impl::WriteContainers(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    const bool embed = IsEmbedding();
    Fbx6ForEachSource<FbxContainer>(document, [this, embed](FbxContainer* container) {
        if (!WriteObjectHeader(container, "Container")) return;
        FbxFieldFile& file = *mFieldFile;
        file.FieldWriteBlockBegin();
        WriteVersionedProperties(container);
        if (embed) FbxWriteContainerContents(file, *container);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    });
}

}  // namespace orvan
