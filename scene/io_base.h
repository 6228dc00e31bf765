#pragma once

#include "core/fbx_string.h"
#include "io/status.h"
#include "object/object.h"

namespace orvan {

/// The base of importer and exporter objects: a file name and the status of
/// the last operation. Such objects are never written to files.
class FbxIOBase : public FbxObject {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxIOBase* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxIOBase* Create(FbxObject* container, const char* name);

    FbxIOBase(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    /// The base construction, then the savable flag is cleared.
    void Construct(const FbxObject* from) override;

    /// Keeps the file name and clears the status; true.
    virtual bool Initialize(const char* fileName);
    virtual FbxString GetFileName() const { return mFilename; }
    FbxStatus& GetStatus() { return mStatus; }
    const FbxStatus& GetStatus() const { return mStatus; }

protected:
    FbxStatus mStatus;
    FbxString mFilename;
};

/// An object that may say it provides lighting, through a dynamic bool
/// property "ProvidesLighting" that a reader or the user adds.
class FbxEnvironment : public FbxObject {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxEnvironment* Create(FbxManager* manager, const char* name);
    [[nodiscard]] static FbxEnvironment* Create(FbxObject* container, const char* name);

    FbxEnvironment(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    /// The value of "ProvidesLighting" (exact name), false without it.
    bool ProvidesLighting() const;
};

/// A plain object whose data lives in dynamic properties.
class FbxObjectMetaData : public FbxObject {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxObjectMetaData* Create(FbxManager* manager, const char* name);
    [[nodiscard]] static FbxObjectMetaData* Create(FbxObject* container, const char* name);

    FbxObjectMetaData(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    /// The destination objects that the criteria accepts.
    int GetDstObjectCount(const FbxCriteria& criteria) const {
        return mRootProperty.GetDstObjectCountByCriteria(criteria);
    }
};

/// The description of a reference from one scene to another file.
class FbxSceneReference : public FbxObject {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxSceneReference* Create(FbxManager* manager, const char* name);
    [[nodiscard]] static FbxSceneReference* Create(FbxObject* container, const char* name);

    FbxSceneReference(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;

    FbxPropertyT<FbxString> mReferenceFilePath;
    FbxPropertyT<FbxString> mReferenceNameSpace;
    FbxPropertyT<FbxString> mReferenceNodeName;
    FbxPropertyT<int32_t> mReferenceDepth;
    FbxPropertyT<bool> mIsLoaded;
    FbxPropertyT<bool> mIsLocked;
    FbxPropertyT<bool> mIsOriginalProxy;
    FbxPropertyT<bool> mIsActiveProxy;
    FbxPropertyT<FbxString> mProxyManagerName;
    FbxPropertyT<FbxString> mProxyTag;
};

}  // namespace orvan
