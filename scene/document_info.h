#pragma once

#include "core/fbx_string.h"
#include "object/object.h"

namespace orvan {

class FbxThumbnail;

/// The descriptive data of a document: where it came from and is stored,
/// which application made and last saved it, six free texts and a thumbnail.
/// Its document owns it; the thumbnail stays an object of the manager.
class FbxDocumentInfo : public FbxObject {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxDocumentInfo* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxDocumentInfo* Create(FbxObject* container, const char* name);

    FbxDocumentInfo(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    /// With another information object: names, property values (not the
    /// thumbnail connection) and the six texts.
    FbxObject& Copy(const FbxObject& other) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;

    /// The source of "SceneThumbnail" when it is a thumbnail, else null.
    FbxThumbnail* GetSceneThumbnail();
    /// Replaces the source of "SceneThumbnail"; null only empties it.
    void SetSceneThumbnail(FbxThumbnail* thumbnail);
    /// Empties the six texts, the thumbnail, the "Original" and "LastSaved"
    /// children and "DocumentEmbeddedUrl"; the two document URLs stay.
    void Clear();

    FbxPropertyT<FbxString> mUrl;             // "DocumentUrl"
    FbxPropertyT<FbxString> mSrcDocumentUrl;  // "SrcDocumentUrl"
    FbxProperty mOriginal;                     // "Original", compound
    FbxPropertyT<FbxString> mOriginalApplicationVendor;
    FbxPropertyT<FbxString> mOriginalApplicationName;
    FbxPropertyT<FbxString> mOriginalApplicationVersion;
    FbxPropertyT<FbxDateTime> mOriginalDateTimeGMT;
    FbxPropertyT<FbxString> mOriginalFileName;
    FbxProperty mLastSaved;  // "LastSaved", compound
    FbxPropertyT<FbxString> mLastSavedApplicationVendor;
    FbxPropertyT<FbxString> mLastSavedApplicationName;
    FbxPropertyT<FbxString> mLastSavedApplicationVersion;
    FbxPropertyT<FbxDateTime> mLastSavedDateTimeGMT;
    FbxPropertyT<FbxString> mEmbeddedUrl;  // "DocumentEmbeddedUrl", not savable
    FbxProperty mSceneThumbnail;           // "SceneThumbnail", a reference, not savable

    FbxString mTitle;
    FbxString mSubject;
    FbxString mAuthor;
    FbxString mKeywords;
    FbxString mRevision;
    FbxString mComment;
};

}  // namespace orvan
