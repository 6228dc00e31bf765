/*
 * Builds the properties that describe a document, and copies, empties and tears down that
 * description. ConstructProperties makes or finds the properties and keeps handles to them in the
 * members; Clear and the thumbnail methods work through those handles and skip an invalid one, so
 * they have an effect only once construction has run. The six free texts are plain strings outside
 * the property system, which is why Copy and Clear treat them by hand. The thumbnail is a link to
 * a separate object, so replacing it changes connections and destroys nothing.
 */
#include "scene/document_info.h"

#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "scene/thumbnail.h"

namespace orvan {

// Starts out empty; binding the document classes has to fill it before Create can name its class.
FbxClassId FbxDocumentInfo::ClassId;

namespace {

// A child of `parent` made the way FbxTypedProperty makes direct properties:
// an existing child of that name is kept, its default stored only when new
// or forced, and it ends static.
template <typename T>
FbxPropertyT<T> InitChild(const FbxProperty& parent, const char* name, const FbxDataType& dataType, const T& value,
                          bool force) {
    bool found = false;
    FbxProperty property = FbxProperty::CreateChild(parent, dataType, name, "", true, &found);
    if (property.IsValid()) {
        // For a "FileName" child that already holds "a.fbx", a run with force false leaves the
        // text alone, while force true puts the empty default back.
        if (!found || force) property.Set(value, false);
        property.ModifyFlag(kFbxPropertyStatic, true);
    }
    // If no child could be made, the handle returned is invalid, which Clear tests for before it
    // writes.
    return FbxPropertyT<T>(property);
}

}  // namespace

FbxDocumentInfo* FbxDocumentInfo::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxDocumentInfo*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxDocumentInfo* FbxDocumentInfo::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxDocumentInfo*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

void FbxDocumentInfo::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    const FbxString empty;
    const FbxDateTime zero;
    mUrl = FbxTypedProperty::InitT(this, "DocumentUrl", FbxDataTypeUrl, empty, forceSet);
    mSrcDocumentUrl = FbxTypedProperty::InitT(this, "SrcDocumentUrl", FbxDataTypeUrl, empty, forceSet);

    // The compound has to exist before its children, because InitChild hangs them on this handle.
    // Both compounds use child names such as "ApplicationName"; the different parents keep them
    // apart.
    mOriginal = FbxProperty::CreateOnObject(this, FbxDataTypeCompound, "Original", "", true, nullptr);
    mOriginalApplicationVendor = InitChild(mOriginal, "ApplicationVendor", FbxDataTypeKString, empty, forceSet);
    mOriginalApplicationName = InitChild(mOriginal, "ApplicationName", FbxDataTypeKString, empty, forceSet);
    mOriginalApplicationVersion = InitChild(mOriginal, "ApplicationVersion", FbxDataTypeKString, empty, forceSet);
    mOriginalDateTimeGMT = InitChild(mOriginal, "DateTime_GMT", FbxDataTypeDateTime, zero, forceSet);
    mOriginalFileName = InitChild(mOriginal, "FileName", FbxDataTypeKString, empty, forceSet);

    mLastSaved = FbxProperty::CreateOnObject(this, FbxDataTypeCompound, "LastSaved", "", true, nullptr);
    mLastSavedApplicationVendor = InitChild(mLastSaved, "ApplicationVendor", FbxDataTypeKString, empty, forceSet);
    mLastSavedApplicationName = InitChild(mLastSaved, "ApplicationName", FbxDataTypeKString, empty, forceSet);
    mLastSavedApplicationVersion = InitChild(mLastSaved, "ApplicationVersion", FbxDataTypeKString, empty, forceSet);
    mLastSavedDateTimeGMT = InitChild(mLastSaved, "DateTime_GMT", FbxDataTypeDateTime, zero, forceSet);

    mEmbeddedUrl =
        FbxTypedProperty::InitT(this, "DocumentEmbeddedUrl", FbxDataTypeUrl, empty, forceSet, kFbxPropertyNotSavable);
    mSceneThumbnail = FbxTypedProperty::Init(this, "SceneThumbnail", FbxDataTypeObject, nullptr, kFbxTypeReference,
                                             forceSet, kFbxPropertyNotSavable);
}

void FbxDocumentInfo::Destruct(bool recursive) {
    // Goes before the base teardown, since emptying the values and unlinking the thumbnail need
    // the properties still in place.
    Clear();
    FbxObject::Destruct(recursive);
}

FbxObject& FbxDocumentInfo::Copy(const FbxObject& other) {
    // Guards the cast below, which is valid only for an object of this class. A refused source
    // leaves this object as it was, and the caller gets no sign of it.
    if (!IsDistinctSameClass(&other)) return *this;
    FbxObject::Copy(other);
    const FbxDocumentInfo& source = static_cast<const FbxDocumentInfo&>(other);
    mTitle = source.mTitle;
    mSubject = source.mSubject;
    mAuthor = source.mAuthor;
    mKeywords = source.mKeywords;
    mRevision = source.mRevision;
    mComment = source.mComment;
    return *this;
}

FbxThumbnail* FbxDocumentInfo::GetSceneThumbnail() {
    if (!mSceneThumbnail.IsValid() || !FbxThumbnail::ClassId.IsValid()) return nullptr;
    mSceneThumbnail.NotifyGet();
    // Looking at the first source is enough for links made by SetSceneThumbnail, which disconnects
    // the old ones before it adds one.
    FbxObject* source = mSceneThumbnail.GetSrcObject(0);
    // The property accepts any object type, so the source must pass both the kit's class test and
    // the C++ cast; failing either gives null.
    if (!source || !source->IsRuntime(FbxThumbnail::ClassId)) return nullptr;
    return dynamic_cast<FbxThumbnail*>(source);
}

void FbxDocumentInfo::SetSceneThumbnail(FbxThumbnail* thumbnail) {
    // A refused change leaves the present thumbnail connected, also when the call comes from
    // Clear.
    if (!mSceneThumbnail.IsValid() || !mSceneThumbnail.NotifyBeginSet()) return;
    // The old link goes first, so a connection that then fails leaves the property empty instead
    // of restoring the previous thumbnail. The override and the closing notification follow only a
    // successful connection, not a plain emptying.
    mSceneThumbnail.DisconnectAllSrcObject();
    if (thumbnail && mSceneThumbnail.ConnectSrcObject(thumbnail)) {
        mSceneThumbnail.SetValueInheritType(eFbxOverride);
        mSceneThumbnail.NotifySetDone();
    }
}

void FbxDocumentInfo::Clear() {
    mTitle = FbxString();
    mSubject = FbxString();
    mAuthor = FbxString();
    mKeywords = FbxString();
    mRevision = FbxString();
    mComment = FbxString();
    SetSceneThumbnail(nullptr);
    const FbxString empty;
    const FbxDateTime zero;
    for (FbxPropertyT<FbxString>* text :
         {&mOriginalApplicationName, &mOriginalApplicationVendor, &mOriginalApplicationVersion, &mOriginalFileName,
          &mLastSavedApplicationName, &mLastSavedApplicationVendor, &mLastSavedApplicationVersion, &mEmbeddedUrl})
        if (text->IsValid()) text->FbxProperty::Set(empty, true);
    // A default-made date is also what ConstructProperties stores, so a cleared date equals that
    // of a new object.
    for (FbxPropertyT<FbxDateTime>* date : {&mOriginalDateTimeGMT, &mLastSavedDateTimeGMT})
        if (date->IsValid()) date->FbxProperty::Set(zero, true);
}

}  // namespace orvan
