#pragma once

#include <string>
#include <vector>

#include "core/string_pool.h"
#include "object/criteria.h"
#include "object/object.h"

namespace orvan::testing {

/// An object of a test class: its page instances the class page it is given
/// (or is a root page of its own), and it records every notification in a
/// shared log as "name:kind[:direction]". One notification kind or event
/// kind can be refused.
class FakeObject : public FbxObject {
public:
    FakeObject(const char* name, const FbxClassId& classId, const FbxPropertyHandle& classRoot,
               std::vector<std::string>* log)
        : FbxObject(nullptr, name), mClassId(classId), mLog(log) {
        FbxPropertyHandle root = classRoot.IsValid() ? FbxPropertyHandle::CreateInstancePage(classRoot)
                                                     : FbxPropertyHandle::CreateRootPage();
        root.SetOwnerObject(this);
        mRootProperty = FbxProperty(root);
        SetObjectFlags(kInitialized, true);
    }
    ~FakeObject() override {
        FbxPropertyHandle root = mRootProperty.GetHandle();
        root.DestroyProperty();
    }

    FbxClassId GetClassId() const override { return mClassId; }

    bool ConnectNotify(const FbxConnectEvent& event) override {
        if (mLog)
            mLog->push_back(std::string(GetName()) + ":" + std::to_string(event.mKind) + ":" +
                            std::to_string(event.mDirection));
        return event.mKind != mRefusedEvent;
    }
    bool PropertyNotify(int kind, FbxProperty&) override {
        if (mLog) mLog->push_back(std::string(GetName()) + ":" + std::to_string(kind));
        return kind != mRefusedNotification;
    }

    int mRefusedEvent = -1;
    int mRefusedNotification = -1;

private:
    FbxClassId mClassId;
    std::vector<std::string>* mLog;
};

/// A string pool, the FbxObject class id and two classes below it (Mesh and
/// Camera, and Skinned below Mesh) for the length of a test; the criteria
/// cache is emptied afterwards.
class ObjectWorld {
public:
    ObjectWorld()
        : mOwnPool(FbxStringPool::Create() != nullptr), mSavedObjectClass(FbxObject::ClassId) {
        FbxObject::ClassId = FbxClassId("FbxObject", FbxClassId(), nullptr);
        mMesh = FbxClassId("FbxMesh", FbxObject::ClassId, nullptr);
        mSkinned = FbxClassId("FbxSkinnedMesh", mMesh, nullptr);
        mCamera = FbxClassId("FbxCamera", FbxObject::ClassId, nullptr);
    }
    ~ObjectWorld() {
        FbxCriteriaRegistry::Destroy();
        for (FbxClassId* id : {&mCamera, &mSkinned, &mMesh, &FbxObject::ClassId}) id->Destroy();
        FbxObject::ClassId = mSavedObjectClass;
        if (mOwnPool) FbxStringPool::Destroy();
    }
    ObjectWorld(const ObjectWorld&) = delete;
    ObjectWorld& operator=(const ObjectWorld&) = delete;

    FbxClassId mMesh, mSkinned, mCamera;

private:
    bool mOwnPool;
    FbxClassId mSavedObjectClass;
};

}  // namespace orvan::testing
