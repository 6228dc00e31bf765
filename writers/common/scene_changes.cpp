// The record of the changes a writer makes to the host's scene, and the
// kinds of change every writer uses.
#include "writers/common/scene_changes.h"

#include <cstring>

#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_stack.h"
#include "core/fbx_string.h"
#include "core/vector.h"
#include "nodes/node.h"
#include "object/object.h"
#include "object/property_page.h"
#include "scene/scene.h"

namespace orvan {

namespace {

/// The block of a change starts at its most derived object.
void FreeChange(FbxSceneChange* change) {
    if (!change) return;
    void* block = dynamic_cast<void*>(change);
    change->~FbxSceneChange();
    FbxFree(block);
}

class NameChange : public FbxSceneChange {
public:
    explicit NameChange(FbxObject* object) : mObject(object) {}
    /// Copies the name and name space; false when a failed allocation cut
    /// either short, since it would be put back short.
    bool Keep() {
        const uint64_t failures = FbxAllocationFailureCount();
        mName = mObject->GetName();
        mNameSpace = mObject->GetNameSpace();
        return FbxAllocationFailureCount() == failures;
    }
    void Undo() override {
        mObject->SwapName(mName);
        mObject->SwapNameSpace(mNameSpace);
    }
    bool ChangedNothing() const override {
        const FbxString nameSpace = mObject->GetNameSpace();
        return std::strcmp(mObject->GetName(), mName.Buffer()) == 0 &&
               std::strcmp(nameSpace.Buffer(), mNameSpace.Buffer()) == 0;
    }

private:
    FbxObject* mObject;
    FbxString mName;
    FbxString mNameSpace;
};

class PostRotationChange : public FbxSceneChange {
public:
    explicit PostRotationChange(FbxNode* node)
        : mNode(node), mPostRotation(node->GetPostRotation(eFbxSourcePivot)), mActive(node->GetRotationActive()) {}
    void Undo() override {
        mNode->SetRotationActive(mActive);
        mNode->SetPostRotation(eFbxSourcePivot, mPostRotation);
    }

private:
    FbxNode* mNode;
    FbxVector4 mPostRotation;
    bool mActive;
};

class CreatedObject : public FbxSceneChange {
public:
    void Undo() override {
        if (!mObject) return;
        // The scene keeps the stack it last evaluated; it had none before
        // the write made this one.
        FbxScene* scene = FbxCast<FbxAnimStack>(mObject) ? mObject->GetScene() : nullptr;
        mObject->Destroy();
        if (scene) scene->SetCurrentAnimStack(nullptr);
    }
    bool TakeCreated(FbxObject* object) override {
        if (mObject) return false;
        mObject = object;
        return true;
    }

private:
    FbxObject* mObject = nullptr;
};

class HiddenProperty : public FbxSceneChange {
public:
    explicit HiddenProperty(const FbxProperty& property) : mProperty(property) {}
    void Undo() override {
        if (mProperty.IsValid()) mProperty.ModifyFlag(kFbxPropertyNotSavable, false);
    }

private:
    FbxProperty mProperty;
};

class ValueChange : public FbxSceneChange {
public:
    explicit ValueChange(const FbxProperty& property) : mProperty(property) {}
    ~ValueChange() override {
        if (mValue) mValue->Release();
    }
    /// Copies the value now, before it is changed; false when memory runs out.
    bool Keep() {
        mInherit = mProperty.GetValueInheritType();
        mValue = FbxPropertyValue::Create(mProperty.GetType(), nullptr);
        if (!mValue) return false;
        mValue->AddRef();
        return !mValue->GetStorage() || mProperty.Get(mValue->GetStorage(), mProperty.GetType());
    }
    void Undo() override {
        if (!mProperty.IsValid() || !mValue) return;
        if (mValue->GetStorage()) (void)mProperty.Set(mValue->GetStorage(), mProperty.GetType(), false);
        // Setting made the value the property's own; one taken from above
        // before goes back to following it.
        (void)mProperty.SetValueInheritType(mInherit);
    }

private:
    FbxProperty mProperty;
    FbxPropertyValue* mValue = nullptr;
    FbxInheritType mInherit = eFbxOverride;
};

class UnsavedObject : public FbxSceneChange {
public:
    explicit UnsavedObject(FbxObject* object) : mObject(object) {}
    void Undo() override { mObject->SetObjectFlags(FbxObject::kSavable, true); }

private:
    FbxObject* mObject;
};

class AddedProperty : public FbxSceneChange {
public:
    explicit AddedProperty(const FbxProperty& property) : mProperty(property) {}
    void Undo() override {
        if (!mProperty.IsValid()) return;
        // Left behind, the animation copied onto it would be written,
        // unattached, by every later save, one more set each time. Found
        // through the property's own connections: a search by layer could
        // need memory.
        for (int i = mProperty.GetSrcObjectCount() - 1; i >= 0; --i)
            if (FbxAnimCurveNode* node = FbxCast<FbxAnimCurveNode>(mProperty.GetSrcObject(i)))
                FbxDestroyCurveNodeAndCurves(node);
        mProperty.Destroy();
    }

private:
    FbxProperty mProperty;
};

}  // namespace

FbxWriterSceneChanges::~FbxWriterSceneChanges() { Restore(); }

bool FbxWriterSceneChanges::MakeRoom() {
    const int count = mChanges.GetCount();
    if (count < mChanges.GetCapacity()) return true;
    // Some writers record a change for every object of a large scene.
    const int64_t doubled = count < 8 ? 8 : int64_t{count} * 2;
    return count < INT32_MAX && mChanges.Reserve(doubled > INT32_MAX ? INT32_MAX : static_cast<int>(doubled));
}

void FbxWriterSceneChanges::DropLast() { FreeChange(mChanges.RemoveLast()); }

bool FbxWriterSceneChanges::RecordName(FbxObject* object) {
    NameChange* change = object ? Record<NameChange>(object) : nullptr;
    if (!change) return false;
    if (change->Keep()) return true;
    DropLast();
    return false;
}

bool FbxWriterSceneChanges::RecordNames(FbxScene& scene) {
    const FbxProperty& root = scene.GetRootProperty();
    const int count = root.GetSrcObjectCount();
    const int first = mChanges.GetCount();
    bool recorded = mChanges.Reserve(first + count + 1) && RecordName(&scene);
    for (int i = 0; recorded && i < count; ++i) {
        FbxObject* object = root.GetSrcObject(i);
        recorded = !object || RecordName(object);
    }
    if (recorded) return true;
    while (mChanges.GetCount() > first) DropLast();
    return false;
}

void FbxWriterSceneChanges::DropUnchangedNames() {
    for (int i = mChanges.GetCount() - 1; i >= 0; --i)
        if (mChanges[i]->ChangedNothing()) FreeChange(mChanges.RemoveAt(i));
}

bool FbxWriterSceneChanges::RecordPostRotation(FbxNode* node) {
    return node && Record<PostRotationChange>(node);
}

bool FbxWriterSceneChanges::ReserveCreated() { return Record<CreatedObject>() != nullptr; }

void FbxWriterSceneChanges::Created(FbxObject* object) {
    for (int i = mChanges.GetCount() - 1; i >= 0; --i)
        if (mChanges[i]->TakeCreated(object)) return;
}

bool FbxWriterSceneChanges::HideProperty(const FbxProperty& property) {
    if (!property.IsValid() || property.GetFlag(kFbxPropertyNotSavable)) return true;
    if (!Record<HiddenProperty>(property)) return false;
    FbxProperty(property).ModifyFlag(kFbxPropertyNotSavable, true);
    return true;
}

bool FbxWriterSceneChanges::RecordValue(const FbxProperty& property) {
    ValueChange* change = property.IsValid() ? Record<ValueChange>(property) : nullptr;
    if (!change) return false;
    if (change->Keep()) return true;
    DropLast();
    return false;
}

bool FbxWriterSceneChanges::UnsaveObject(FbxObject* object) {
    // Only objects that were savable get the flag back afterwards.
    if (!object || !object->GetObjectFlags(FbxObject::kSavable)) return true;
    if (!Record<UnsavedObject>(object)) return false;
    object->SetObjectFlags(FbxObject::kSavable, false);
    return true;
}

bool FbxWriterSceneChanges::RecordAddedProperty(FbxProperty& property) {
    if (Record<AddedProperty>(property)) return true;
    property.Destroy();
    return false;
}

void FbxWriterSceneChanges::Restore() {
    while (mChanges.GetCount() > 0) {
        FbxSceneChange* change = mChanges.RemoveLast();
        change->Undo();
        FreeChange(change);
    }
}

}  // namespace orvan
