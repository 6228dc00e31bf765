/*
 * Declares a scene object that keeps the facts about one referenced file in typed properties:
 * where it is, how it is named, its depth, its load and lock state and its proxy data.
 */
#pragma once

#include "core/fbx_string.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

/// The description of a reference from one scene to another file.
class FbxSceneReference : public FbxObject {
public:
    // Shared by all instances and returned by GetClassId.
    static FbxClassId ClassId;

    static FbxSceneReference* Create(FbxManager* manager, const char* name);
    static FbxSceneReference* Create(FbxObject* container, const char* name);

    // Only forwards to the base, so the property members start out default constructed.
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
