#include "geometry/layer_container.h"

#include "core/alloc.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"

namespace orvan {

FbxClassId FbxLayerContainer::ClassId;

FbxLayerContainer* FbxLayerContainer::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxLayerContainer*>(CreateOfClass(ClassId, manager, name));
}

FbxLayerContainer* FbxLayerContainer::Create(FbxObject* container, const char* name) {
    return static_cast<FbxLayerContainer*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxLayerContainer::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxLayerContainer>(manager, name, from);
}

FbxLayerContainer::FbxLayerContainer(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}

FbxLayerContainer::~FbxLayerContainer() {
    // Destruct normally cleared them; an object that never got that far
    // still gives back what it holds.
    ClearLayers();
}

void FbxLayerContainer::Destruct(bool recursive) {
    ClearLayers();
    FbxNodeAttribute::Destruct(recursive);
}

FbxLayer* FbxLayerContainer::GetLayer(int index) {
    return index >= 0 && index < mLayers.GetCount() ? mLayers[index] : nullptr;
}

const FbxLayer* FbxLayerContainer::GetLayer(int index) const {
    return index >= 0 && index < mLayers.GetCount() ? mLayers[index] : nullptr;
}

int FbxLayerContainer::CreateLayer() {
    if (!mLayers.Reserve(mLayers.GetCount() + 1)) return -1;
    FbxLayer* layer = FbxConstructNew<FbxLayer>(this);
    if (!layer) return -1;
    return mLayers.Add(layer);
}

void FbxLayerContainer::ClearLayers() {
    for (int i = 0; i < mLayers.GetCount(); ++i) FbxDestroyAndFree(mLayers[i]);
    mLayers.Clear();
    // Elements no slot holds any more are still this container's.
    while (mOwnedElements.GetCount() > 0) {
        FbxLayerElement* element = mOwnedElements.RemoveLast();
        element->Clear();
        element->Destroy();
    }
    mOwnedElements.Clear();
}

void FbxLayerContainer::CopyLayers(const FbxLayerContainer& other) {
    if (&other == this) return;
    ClearLayers();
    for (int i = 0; i < other.mLayers.GetCount(); ++i) {
        const int index = CreateLayer();
        if (index < 0) return;
        mLayers[index]->CopyFrom(*other.mLayers[i]);
    }
}

int FbxLayerContainer::AddOwnedElement(FbxLayerElement* element) {
    if (!element) return -1;
    return mOwnedElements.Add(element);
}

void FbxLayerContainer::RemoveOwnedElement(FbxLayerElement* element) {
    if (!element) return;
    const int index = mOwnedElements.Find(element);
    if (index >= 0) mOwnedElements.RemoveAt(index);
}

}  // namespace orvan
