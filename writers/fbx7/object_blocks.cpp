// Object fields: the header of every object, its "Properties70" block with
// one "P" entry per property, blob values in "BinaryData" pieces, and the
// array writers of the object writers.
#include "core/fbx_string.h"
#include "writers/common/chunk_sources.h"
#include "writers/common/property_fields.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include <cstring>

#include "core/alloc.h"
#include "io/fbx/field_file.h"
#include "io/progress.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/object.h"
#include "object/property.h"
#include "scene/document.h"
#include "writers/common/pivot_properties.h"

namespace orvan {

namespace {

/// "L" or "M" and the hex digit of four flag bits; the letter alone when all
/// four are set, nothing when none is.
void AppendMaskLetters(char*& out, char letter, uint32_t bits) {
    if (bits == 0) return;
    *out++ = letter;
    if (bits != 0xF) *out++ = "0123456789abcdef"[bits];
}

constexpr uint32_t kLockAndMuteBits = kFbxPropertyLockedAll | kFbxPropertyMutedAll;


bool IsWritable(const FbxProperty& property) {
    return property.IsValid() && !property.GetFlag(kFbxPropertyNotSavable);
}

}  // namespace

bool FbxWriter7Impl::WriteObjectHeader(FbxObject* object, const char* fieldName, const char* subclassName) {
    if (!object || !fieldName || !*fieldName || !subclassName) return false;
    // The reference name is looked up before anything is written: a header
    // that cannot be finished must not leave a half-written field behind,
    // which would make every later field of the file fail.
    const char* referenceName = nullptr;
    if (FbxObject* referenced = object->GetReferencedObject()) {
        referenceName = FindReferenceName(referenced);
        if (!referenceName) return false;
    }
    const uint64_t failures = FbxAllocationFailureCount();
    mFieldFile->FieldWriteBegin(fieldName);
    mFieldFile->FieldWriteLongLong(GetObjectId(object));
    mFieldFile->FieldWriteFbxString(object->GetClassPrefixedName());
    mFieldFile->FieldWriteString(subclassName);
    if (referenceName) {
        mFieldFile->FieldWriteString("ReferenceTo");
        mFieldFile->FieldWriteString(referenceName);
    }
    FbxDocument* document = object->GetDocument();
    if (document && document != mDocument) {
        mFieldFile->FieldWriteString("Doc");
        mFieldFile->FieldWriteLongLong(GetObjectId(document));
    }
    ReportRefusedAllocations(failures);
    return true;
}

bool FbxWriter7Impl::WriteObjectHeaderDefault(FbxObject* object, const char* fieldName) {
    if (!object || !fieldName || !*fieldName) return false;
    return WriteObjectHeader(object, fieldName, object->GetTypeName());
}

bool FbxWriter7Impl::WriteGenericObject(FbxObject* object, const char* fieldName) {
    if (!WriteObjectHeaderDefault(object, fieldName)) return false;
    mFieldFile->FieldWriteBlockBegin();
    ProgressStep(object);
    WriteProperties(object);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

void FbxWriter7Impl::ProgressStep(const FbxObject* object) {
    if (!mProgress || mProgressSuspended) return;
    mProgress->Update(1.0f, object ? object->GetName() : "");
    mCancelled = mProgress->IsCanceled();
}

void FbxWriter7Impl::WritePropertiesWithProgress(FbxObject* object) {
    if (!object) return;
    ProgressStep(object);
    WriteProperties(object);
}

void FbxWriter7Impl::WritePropertiesWithProgress(FbxNode* node) {
    if (!node) return;
    // The refresh is taken back with the save's other changes; without a
    // record of the values before, the node is written as it stands and the
    // save reports the refused memory.
    if (!FbxRefreshPropertiesFromPivotSet(mSceneChanges, *node)) ReportOutOfMemory();
    WritePropertiesWithProgress(static_cast<FbxObject*>(node));
}

void FbxWriter7Impl::WriteProperties(FbxObject* object) {
    if (!object) return;
    const FbxObject* referenced = object->GetReferencedObject();
    const FbxWriter7Definition* definition = mDefinitions.Find(FbxWriter7TypeName(object));
    const bool skipDefaults = definition && definition->mTemplate;
    bool opened = false;
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        // Checked here as well as in WriteProperty, so that an object whose
        // properties are all unsavable gets no empty block.
        if (!IsWritable(property)) continue;
        if (FbxEqualsReferencedProperty(referenced, property)) continue;
        // The template in Definitions already holds a value nobody changed,
        // unless the property's locks or mutes differ from the class's.
        if (skipDefaults && property.IsValueOwnedInChain() && (property.GetFlags() & kLockAndMuteBits) == 0)
            continue;
        if (!opened) {
            mFieldFile->FieldWriteBegin("Properties70");
            mFieldFile->FieldWriteBlockBegin();
            opened = true;
        }
        WriteProperty(property);
    }
    if (opened) {
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
}

void FbxWriter7Impl::WriteProperty(FbxProperty& property) {
    if (!IsWritable(property)) return;
    const uint64_t failures = FbxAllocationFailureCount();
    FbxFieldFile& file = *mFieldFile;
    const uint32_t flags = property.GetFlags();

    file.FieldWriteBegin("P");
    file.FieldWriteFbxString(property.GetHierarchicalName());
    const char* typeName = FbxPropertyTypeName(property);
    const char* label = property.GetPropertyDataType().GetName();
    file.FieldWriteString(typeName);
    file.FieldWriteString(FbxEqualsNoCase(label, typeName) ? "" : label);

    char letters[9];
    char* out = letters;
    FbxAppendPropertyFlagLetters(out, flags);
    AppendMaskLetters(out, 'L', (flags & kFbxPropertyLockedAll) >> 7);
    AppendMaskLetters(out, 'M', (flags & kFbxPropertyMutedAll) >> 11);
    *out = '\0';
    file.FieldWriteString(letters);

    FbxWritePropertyValue(file, *mStatus, property);
    file.FieldWriteEnd();
    ReportRefusedAllocations(failures);
}

bool FbxWriter7Impl::WriteBinaryData(FbxChunkSource& source) { return FbxWriteBinaryData(*mFieldFile, *mStatus, source); }

}  // namespace orvan
