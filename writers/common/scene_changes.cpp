#include "writers/common/scene_changes.h"

#include <cstring>

#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "nodes/node.h"
#include "object/object.h"
#include "scene/scene.h"

namespace orvan {

FbxWriterSceneChanges::~FbxWriterSceneChanges() {
    Restore();
}

FbxWriterSceneChanges::Change* FbxWriterSceneChanges::Add(Change::Kind kind, FbxObject* object) {
    if (!mChanges.Reserve(mChanges.GetCount() + 1)) return nullptr;
    Change* change =
        FbxConstructNew<Change>(Change{kind, object, FbxString(), FbxString(), FbxVector4(), false});
    if (change) (void)mChanges.Add(change);  // room was reserved
    return change;
}

bool FbxWriterSceneChanges::RecordName(FbxObject* object) {
    const uint64_t failures = FbxAllocationFailureCount();
    Change* change = object ? Add(Change::kName, object) : nullptr;
    if (!change) return false;
    change->mName = object->GetName();
    change->mNameSpace = object->GetNameSpace();
    // A name copied short by a failed allocation would be put back short.
    if (FbxAllocationFailureCount() == failures) return true;
    FbxDestroyAndFree(mChanges.RemoveLast());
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
    while (mChanges.GetCount() > first) FbxDestroyAndFree(mChanges.RemoveLast());
    return false;
}

void FbxWriterSceneChanges::DropUnchangedNames() {
    for (int i = mChanges.GetCount() - 1; i >= 0; --i) {
        Change* change = mChanges[i];
        if (change->mKind != Change::kName) continue;
        const FbxString nameSpace = change->mObject->GetNameSpace();
        if (std::strcmp(change->mObject->GetName(), change->mName.Buffer()) != 0 ||
            std::strcmp(nameSpace.Buffer(), change->mNameSpace.Buffer()) != 0)
            continue;
        FbxDestroyAndFree(mChanges.RemoveAt(i));
    }
}

bool FbxWriterSceneChanges::RecordPostRotation(FbxNode* node) {
    Change* change = node ? Add(Change::kPostRotation, node) : nullptr;
    if (!change) return false;
    change->mVector = node->GetPostRotation(eFbxSourcePivot);
    change->mFlag = node->GetRotationActive();
    return true;
}

bool FbxWriterSceneChanges::ReserveCreated() {
    return Add(Change::kCreated, nullptr) != nullptr;
}

void FbxWriterSceneChanges::Created(FbxObject* object) {
    for (int i = mChanges.GetCount() - 1; i >= 0; --i) {
        if (mChanges[i]->mKind == Change::kCreated && !mChanges[i]->mObject) {
            mChanges[i]->mObject = object;
            return;
        }
    }
}

void FbxWriterSceneChanges::Restore() {
    while (mChanges.GetCount() > 0) {
        Change* change = mChanges.RemoveLast();
        FbxObject* object = change->mObject;
        switch (change->mKind) {
            case Change::kName:
                object->SwapName(change->mName);
                object->SwapNameSpace(change->mNameSpace);
                break;
            case Change::kPostRotation:
                static_cast<FbxNode*>(object)->SetRotationActive(change->mFlag);
                static_cast<FbxNode*>(object)->SetPostRotation(eFbxSourcePivot, change->mVector);
                break;
            case Change::kCreated: {
                // The scene keeps the stack it last evaluated; it had none
                // before the write made this one.
                FbxScene* scene = FbxCast<FbxAnimStack>(object) ? object->GetScene() : nullptr;
                if (object) object->Destroy();
                if (scene) scene->SetCurrentAnimStack(nullptr);
                break;
            }
        }
        FbxDestroyAndFree(change);
    }
}

}  // namespace orvan
