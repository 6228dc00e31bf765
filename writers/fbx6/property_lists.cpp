// The property list of an FBX 6 object block: one "Property" field per
// savable property, a node's inline attribute's properties after its own.
#include "writers/common/allocation_watch.h"
#include "writers/common/property_fields.h"
#include "writers/fbx6/writer_fbx6_impl.h"

#include "core/alloc.h"
#include "core/fbx_string.h"
#include "io/fbx/field_file.h"
#include "io/progress.h"
#include "io/status.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "object/object.h"
#include "object/property.h"
#include "writers/common/pivot_properties.h"
#include "writers/common/scene_changes.h"

namespace orvan {

namespace {

// Shared by the list loop and by WriteProperty, so that a direct call to the latter obeys the same
// rule.
bool Fbx6IsWritable(const FbxProperty& property) {
    return property.IsValid() && !property.GetFlag(kFbxPropertyNotSavable);
}

}  // namespace

// Writes name, type, flag letters and value in that order, with a label between type and flags in
// the 70 form.
void FbxWriterFbx6Impl::WriteProperty(const FbxProperty& property, bool fromAttribute) {
    if (!Fbx6IsWritable(property)) return;
    // Taken before the first string is built and compared at the end, so that allocations refused
    // while writing this property reach the status.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Property");
    file.FieldWriteFbxString(property.GetHierarchicalName());
    const char* typeName = FbxPropertyTypeName(property);
    file.FieldWriteString(typeName);
    if (mProperties70) {
        const char* label = property.GetPropertyDataType().GetName();
        // The label is left blank when it matches the type name regardless of case, for example
        // "double" against "Double". The empty string is still written, so that the flags keep
        // their position.
        file.FieldWriteString(FbxEqualsNoCase(label, typeName) ? "" : label);
    }
    // Six bytes hold five letters and the terminator. As N may be added, the flags themselves can
    // use at most four; a further flag letter needs a larger array.
    char letters[6];
    char* out = letters;
    FbxAppendPropertyFlagLetters(out, property.GetFlags());
    if (fromAttribute) *out++ = 'N';
    *out = '\0';
    file.FieldWriteString(letters);
    FbxWritePropertyValue(file, *mStatus, property);
    file.FieldWriteEnd();
    FbxWriterReportRefusedAllocations(mStatus, failures);
}

void FbxWriterFbx6Impl::WritePropertyList(FbxObject* object) {
    if (!object) return;
    const FbxObject* referenced = object->GetReferencedObject();
    FbxNodeAttribute* attribute = nullptr;
    if (FbxNode* node = FbxCast<FbxNode>(object)) {
        attribute = node->GetNodeAttribute();
        // Standalone geometry is not inlined, so its properties stay out of the node's list.
        if (IsStandaloneGeometry(attribute)) attribute = nullptr;
    }
    // The same switch decides whether WriteProperty adds the label, so the list name and the field
    // layout change together.
    mFieldFile->FieldWriteBegin(mProperties70 ? "Properties70" : "Properties60");
    mFieldFile->FieldWriteBlockBegin();
    // The order matters: index 1 is the attribute, and that index is what marks its properties
    // with N. For objects that are not nodes the slot stays null and is skipped.
    FbxObject* owners[2] = {object, attribute};
    for (int k = 0; k < 2; ++k) {
        if (!owners[k]) continue;
        for (FbxProperty property = owners[k]->GetFirstProperty(); property.IsValid();
             property = owners[k]->GetNextProperty(property)) {
            if (!Fbx6IsWritable(property)) continue;
            if (FbxEqualsReferencedProperty(referenced, property)) continue;
            // Definitions' templates hold the values nobody changed.
            if (mPropertyTemplates && property.IsValueOwnedInChain()) continue;
            WriteProperty(property, k == 1);
        }
    }
    // The block is closed even if every property was skipped, which leaves an empty list rather
    // than none.
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
}

void FbxWriterFbx6Impl::ProgressStep(const FbxObject* object) {
    // Without a progress object, or while progress is paused, the step is dropped and not made up
    // later.
    if (!mProgress || mProgressPaused) return;
    mProgress->Update(1.0f, object ? object->GetName() : "");
}

void FbxWriterFbx6Impl::WriteObjectPropertiesWithProgress(FbxObject* object) {
    ProgressStep(object);
    WritePropertyList(object);
}

void FbxWriterFbx6Impl::WriteNodeProperties(FbxNode* node) {
    if (!node) return;
    // Without a record of the values before, the node is written as it
    // stands and the save reports the refused memory.
    if (!FbxRefreshPropertiesFromPivotSet(mSceneChanges, *node)) ReportOutOfMemory();
    WriteObjectPropertiesWithProgress(node);
}

}  // namespace orvan
