// The "Connections" section: one "C" entry per connection whose ends are
// both written, by the ids the object headers carry.
#include "writers/common/writer_options.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include "core/alloc.h"
#include "geometry/constraint.h"
#include "geometry/control_set_plug.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "object/object.h"
#include "object/property.h"
#include "scene/document.h"
#include "scene/scene.h"

namespace orvan {

namespace {

// Writes the links between objects and properties as "C" entries that name their ends by object
// id. The document and the documents nested in it are listed first; then the members of each are
// visited in turn. For a member only its incoming links are followed, so an entry is produced from
// the destination's side. The entry's code tells whether an object or a property stands at each
// end. Since all entries go to the shared mFieldFile, one must be ended before the next begins.
bool Saved(const FbxObject* object) { return object && object->GetObjectFlags(FbxObject::kSavable); }

// This judges the property alone. Whether its owner is in the file is a separate question, which
// callers put to IsWrittenHere for a source property.
bool Savable(const FbxProperty& property) {
    return property.IsValid() && !property.GetFlag(kFbxPropertyNotSavable);
}

// The constraint type decides, as it does in WriteConstraints, so both places agree on what a
// character is.
bool IsCharacter(FbxObject* object) {
    const FbxConstraint* constraint = FbxCast<FbxConstraint>(object);
    return constraint && constraint->GetConstraintType() == FbxConstraint::eCharacter;
}

}  // namespace

// Fills the list depth first, a parent ahead of the documents nested in it. Null counts as success
// because the recursion passes each source through a cast that gives null for whatever is not a
// document.
bool FbxWriter7Impl::CollectDocuments(FbxArray<FbxDocument*>& documents, FbxDocument* document) {
    if (!document) return true;
    // A document already listed is not entered again, so a broken graph with
    // a cycle of documents still ends.
    if (documents.Find(document) >= 0) return true;
    // The document is listed before its sources are visited; that is what lets the duplicate test
    // above stop a cycle.
    if (documents.Add(document) < 0) {
        // An error already in the status is kept, so the first cause is the one reported.
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    const FbxProperty& root = document->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i)
        if (!CollectDocuments(documents, FbxCast<FbxDocument>(root.GetSrcObject(i)))) return false;
    return true;
}

void FbxWriter7Impl::WriteConnections(FbxDocument* document) {
    if (!document) return;
    const uint64_t failures = FbxAllocationFailureCount();
    SectionBanner(" Object connections");
    mFieldFile->FieldWriteBegin("Connections");
    mFieldFile->FieldWriteBlockBegin();
    FbxArray<FbxDocument*> documents;
    // A list cut short by memory leaves its mark in the status, which fails
    // the body; the connections found so far are still closed properly.
    (void)CollectDocuments(documents, document);
    const bool characters = FbxWriterBoolOption(mIOSettings, fbx_option::kCharacter, true);
    for (int d = 0; d < documents.GetCount(); ++d) {
        FbxDocument* current = documents[d];
        const FbxProperty& root = current->GetRootProperty();
        const int count = root.GetSrcObjectCount();
        // The option changes only the order here. With characters off, a scene takes the other
        // branch and its members go out in plain member order.
        if (FbxCast<FbxScene>(current) && characters) {
            // A scene lists its control-set plugs first, then its characters,
            // then every other member in member order.
            for (int i = 0; i < count; ++i)
                if (FbxObject* plug = root.GetSrcObject(i); FbxIsA<FbxControlSetPlug>(plug))
                    WriteObjectConnections(current, plug);
            for (int i = 0; i < count; ++i)
                if (FbxObject* character = root.GetSrcObject(i); IsCharacter(character))
                    WriteObjectConnections(current, character);
            for (int i = 0; i < count; ++i) {
                FbxObject* object = root.GetSrcObject(i);
                // Leaves out what the two earlier passes took, so a member's connections are not
                // written twice.
                if (object && !FbxIsA<FbxControlSetPlug>(object) && !IsCharacter(object))
                    WriteObjectConnections(current, object);
            }
        } else {
            for (int i = 0; i < count; ++i)
                if (FbxObject* object = root.GetSrcObject(i)) WriteObjectConnections(current, object);
        }
    }
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    ReportRefusedAllocations(failures);
}

// The test is against mDocument, not the document whose members are being visited, so a property's
// source may lie in another nested document of the same tree.
bool FbxWriter7Impl::IsWrittenHere(const FbxObject* object) const {
    return Saved(object) && (object == mDocument || FbxIsInDocumentTree(object, mDocument));
}

// False means only that the document is null or the object is not saved. Results of the single
// entries are not passed on, and an object without links still gives true.
bool FbxWriter7Impl::WriteObjectConnections(FbxDocument* document, FbxObject* object) {
    if (!document || !Saved(object)) return false;
    const FbxProperty& root = object->GetRootProperty();
    if (FbxDocument* subDocument = FbxCast<FbxDocument>(object)) {
        // The sub-document's own members follow when its turn comes.
        WriteDocumentConnection(subDocument, document);
    } else {
        const bool models = FbxWriterBoolOption(mIOSettings, fbx_option::kModel, true);
        const bool isNode = FbxIsA<FbxNode>(object);
        for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
            FbxObject* source = root.GetSrcObject(i);
            // Object links are held to a narrower rule than property links: the source must belong
            // to the very document being visited. A link from an object to itself is dropped.
            if (source == object || !Saved(source) || source->GetDocument() != document) continue;
            // With models switched off, only the link from an attribute to a node is left out; an
            // attribute feeding some other kind of object keeps its entry.
            if (!models && isNode && FbxIsA<FbxNodeAttribute>(source)) continue;
            WriteConnectionOO(source, object);
        }
    }
    // A source of a property, like every source, must be written in this
    // file, or the entry would name an id the file does not hold.
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        // An unsavable property is passed over as a destination, together with everything
        // connected to it.
        if (!Savable(property)) continue;
        for (int i = 0; i < property.GetSrcPropertyCount(); ++i) {
            const FbxProperty source = property.GetSrcProperty(i);
            if (Savable(source) && IsWrittenHere(source.GetFbxObject())) WriteConnectionPP(source, property);
        }
        for (int i = 0; i < property.GetSrcObjectCount(); ++i) {
            FbxObject* source = property.GetSrcObject(i);
            if (IsWrittenHere(source)) WriteConnectionOP(source, property);
        }
    }
    // Properties connected to the object as a whole, on the same terms.
    for (int i = 0; i < root.GetSrcPropertyCount(); ++i) {
        const FbxProperty source = root.GetSrcProperty(i);
        if (Savable(source) && IsWrittenHere(source.GetFbxObject())) WriteConnectionPO(source, object);
    }
    return true;
}

void FbxWriter7Impl::WriteConnectionComment(const FbxObject* source, const FbxObject* destination) {
    // The comment is meant for text files only. Callers invoke it before opening the entry, so it
    // stands above the "C" field and not inside it.
    if (mFieldFile->IsBinary() || !destination) return;
    // A null source leaves the part before the comma empty, which is how the "EP" entry asks for a
    // comment naming just the owner.
    FbxString text = source ? source->GetClassPrefixedName() : FbxString();
    text += ", ";
    text += destination->GetClassPrefixedName();
    mFieldFile->WriteComment("");
    mFieldFile->WriteComment(text.Buffer());
}

// The source's id comes before the destination's: an object with id 5 connected to one with id 9
// gives "OO", 5, 9.
bool FbxWriter7Impl::WriteConnectionOO(FbxObject* source, FbxObject* destination) {
    if (!source || !destination) return false;
    WriteConnectionComment(source, destination);
    mFieldFile->FieldWriteBegin("C");
    mFieldFile->FieldWriteString("OO");
    mFieldFile->FieldWriteLongLong(GetObjectId(source));
    mFieldFile->FieldWriteLongLong(GetObjectId(destination));
    mFieldFile->FieldWriteEnd();
    return true;
}

// The nested document is the source and its parent the destination, the same direction as a member
// object feeding another.
bool FbxWriter7Impl::WriteDocumentConnection(FbxDocument* subDocument, FbxDocument* parent) {
    return WriteConnectionOO(subDocument, parent);
}

bool FbxWriter7Impl::WriteConnectionOP(FbxObject* source, const FbxProperty& destination) {
    FbxObject* owner = destination.IsValid() ? destination.GetFbxObject() : nullptr;
    if (!source || !owner) return false;
    const FbxString name = destination.GetHierarchicalName();
    // An object connected to one of its own properties gets the shorter "EP" form, with one id
    // because both ends share it. For id 7 and a property named Look the values are "EP", 7, Look,
    // where an "OP" entry would carry two ids before the name.
    if (source == owner) {
        WriteConnectionComment(nullptr, owner);
        mFieldFile->FieldWriteBegin("C");
        mFieldFile->FieldWriteString("EP");
        mFieldFile->FieldWriteLongLong(GetObjectId(owner));
        mFieldFile->FieldWriteFbxString(name);
        mFieldFile->FieldWriteEnd();
        return true;
    }
    WriteConnectionComment(source, owner);
    mFieldFile->FieldWriteBegin("C");
    mFieldFile->FieldWriteString("OP");
    mFieldFile->FieldWriteLongLong(GetObjectId(source));
    mFieldFile->FieldWriteLongLong(GetObjectId(owner));
    mFieldFile->FieldWriteFbxString(name);
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteConnectionPO(const FbxProperty& source, FbxObject* destination) {
    // The validity test must come before the owner is asked for, and an invalid property ends in
    // the same refusal as a missing owner. Nothing has been written at that point, so no half
    // entry is left behind.
    FbxObject* owner = source.IsValid() ? source.GetFbxObject() : nullptr;
    if (!owner || !destination) return false;
    WriteConnectionComment(owner, destination);
    mFieldFile->FieldWriteBegin("C");
    // Both ids first, then the property's name: readers take the second and
    // third values of every connection as the source's and destination's ids.
    mFieldFile->FieldWriteString("PO");
    // There is no short form in this direction: a property connected to its own object has the
    // same id written twice.
    mFieldFile->FieldWriteLongLong(GetObjectId(owner));
    mFieldFile->FieldWriteLongLong(GetObjectId(destination));
    mFieldFile->FieldWriteFbxString(source.GetHierarchicalName());
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteConnectionPP(const FbxProperty& source, const FbxProperty& destination) {
    FbxObject* sourceOwner = source.IsValid() ? source.GetFbxObject() : nullptr;
    FbxObject* destinationOwner = destination.IsValid() ? destination.GetFbxObject() : nullptr;
    // Both owners are needed, since a property has no id of its own and is found by its owner's id
    // and its name.
    if (!sourceOwner || !destinationOwner) return false;
    WriteConnectionComment(sourceOwner, destinationOwner);
    mFieldFile->FieldWriteBegin("C");
    mFieldFile->FieldWriteString("PP");
    mFieldFile->FieldWriteLongLong(GetObjectId(sourceOwner));
    mFieldFile->FieldWriteLongLong(GetObjectId(destinationOwner));
    // The names follow in the same order as the ids. Property A of object 5 feeding property B of
    // object 9 gives "PP", 5, 9, A, B; swapping either pair would attach a name to the wrong
    // object.
    mFieldFile->FieldWriteFbxString(source.GetHierarchicalName());
    mFieldFile->FieldWriteFbxString(destination.GetHierarchicalName());
    mFieldFile->FieldWriteEnd();
    return true;
}

}  // namespace orvan
