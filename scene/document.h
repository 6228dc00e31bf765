#pragma once

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "scene/collection.h"

namespace orvan {

class FbxDocumentInfo;
class FbxPeripheral;
class FbxStatus;
class FbxTakeInfo;

/// A collection that stands for one file's worth of content: its members,
/// an information object it owns, the take records of its animation (owned),
/// the name of the active animation stack and an optional peripheral (not
/// owned) that loads and unloads its members' bulk content. Documents may
/// hold other documents, but never themselves, directly or further down.
class FbxDocument : public FbxCollection {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxDocument* Create(FbxManager* manager, const char* name);
    /// The new document becomes a member of the container; null when the
    /// container is null or has no manager.
    [[nodiscard]] static FbxDocument* Create(FbxObject* container, const char* name);

    FbxDocument(FbxManager* manager, const char* name);
    ~FbxDocument() override;
    FbxClassId GetClassId() const override { return ClassId; }
    /// With another document of exactly this class: names, values, the
    /// peripheral, the active stack name, copies of its take records
    /// (appended) and of its information, whose thumbnail it then shares.
    FbxObject& Copy(const FbxObject& other) override;
    void Compact() override;
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;
    FbxPeripheral* GetPeripheral() override { return mPeripheral; }
    /// Moves the document into `document` (out of the one it is in); null
    /// only takes it out.
    void SetDocument(FbxDocument* document) override;
    /// Refuses a member twice and a document that holds this one (or is it).
    bool ConnectNotify(const FbxConnectEvent& event) override;
    /// Destroys the information object, then disconnects every member.
    void Clear() override;
    /// Whether the object is a source of "SourceObject".
    virtual bool IsSourceObject(const FbxObject* object) const;

    /// Gives every file a texture, light gobo or binding table refers to a
    /// video object, unless it has one; objects that reference another
    /// object are left out. Writers run it before a document is written.
    void CreateVideosForTextures();
    /// Null after Clear.
    FbxDocumentInfo* GetDocumentInfo() const { return mDocumentInfo; }
    /// Destroys the present information and keeps `info` (null allowed),
    /// which the document owns from then on.
    void SetDocumentInfo(FbxDocumentInfo* info);
    void SetPeripheral(FbxPeripheral* peripheral) { mPeripheral = peripheral; }
    /// The names of the containing documents and this one without name
    /// space, joined with "::" ("A::B" for B inside A).
    FbxString GetPathName() const;

    /// The number of members whose content was loaded (unloaded); 0 with the
    /// status untouched for a document without members. Without a
    /// peripheral the status gets code 1 and the reason.
    int LoadContent(FbxStatus* status = nullptr);
    int UnloadContent(FbxStatus* status = nullptr);

    /// A new animation stack `name` with a layer "Layer0", both members of
    /// the document, the layer also of the stack. False, with the status
    /// set, when a stack of that name exists or either cannot be created.
    [[nodiscard]] bool CreateAnimStack(const char* name, FbxStatus* status = nullptr);
    /// Destroys the first stack member of that name; false when none.
    bool RemoveAnimStack(const char* name);
    /// Destroys the strings of `names` and fills it with new strings of the
    /// stack members' names, in member order; the caller owns them.
    void FillAnimStackNameArray(FbxArray<FbxString*>& names) const;
    /// The first take record of that name, or null.
    FbxTakeInfo* GetTakeInfo(const char* name) const;
    /// Stores a copy of the record (over one of the same name, else
    /// appended); false, with nothing changed, when no stack has its name.
    bool SetTakeInfo(const FbxTakeInfo& takeInfo);
    int GetTakeInfoCount() const { return mTakeInfos.GetCount(); }

    int GetSourceObjectCount(const FbxCriteria& criteria) const;
    FbxObject* GetSourceObject(const FbxCriteria& criteria, int index) const;

    /// The documents of the objects the members (and sub-documents' members)
    /// were made as references of, and the document of what this document
    /// references; each once. Answers the count.
    int GetReferencedDocuments(FbxArray<FbxDocument*>& documents) const;
    /// The objects of `document` that members here reference; each once.
    int GetReferencedObjectsIn(const FbxDocument* document, FbxArray<FbxObject*>& objects) const;
    /// Appends the object, its document, that document's document and so on;
    /// the outermost document comes last.
    static void GetPathToRootDocument(const FbxObject* object, FbxArray<FbxObject*>& path, bool clear = true);
    /// The documents of the objects that reference members here, or this
    /// document, this document excepted; each once.
    int GetReferencingDocuments(FbxArray<FbxDocument*>& documents) const;
    /// The objects of `document` that reference members of this document or
    /// the document itself; each once.
    int GetReferencingObjects(const FbxDocument* document, FbxArray<FbxObject*>& objects) const;

    FbxProperty mSourceObject;         // "SourceObject", a reference
    FbxPropertyT<FbxString> mActiveAnimStackName;  // "ActiveAnimStackName"

protected:
    /// Deletes every take record and frees the array.
    void DestroyTakeInfos();

private:
    void DestroyDocumentInfo();
    bool IsInside(const FbxDocument* document) const;
    int ChangeContent(FbxStatus* status, bool load);

    FbxArray<FbxTakeInfo*> mTakeInfos;
    FbxPeripheral* mPeripheral;
    FbxDocumentInfo* mDocumentInfo;
};

/// Binds the classes of collections, documents and the document-level
/// objects to their rows of the class table (allocator and class-id static).
void FbxBindDocumentClasses();

}  // namespace orvan
