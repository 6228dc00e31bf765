/*
 * Keeps the layers of a geometry and the elements behind them, and finds layers by the kind of
 * element they hold. mLayers owns the layers and mOwnedElements owns the elements, while a layer
 * slot merely points at an element. Searches by type share one test, LayerHolds, so counts, n-th
 * lookups and positions agree. Connecting to a node hooks the material elements to that node's
 * materials, and joining a document takes the referenced textures along. For clones,
 * FbxRemapLayerReferences walks both containers side by side and swaps material and texture
 * pointers.
 */
#include "geometry/layer_container.h"

#include "core/alloc.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "nodes/node.h"
#include "object/clone_manager.h"
#include "object/criteria.h"
#include "scene/class_registry.h"
#include "scene/manager.h"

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

FbxLayerContainer::FbxLayerContainer(FbxManager* manager, const char* name)
    : FbxNodeAttribute(manager, name) {}

FbxLayerContainer::~FbxLayerContainer() {
    // Destruct normally cleared them; an object that never got that far
    // still gives back what it holds.
    ClearLayers();
}

FbxObject& FbxLayerContainer::Copy(const FbxObject& other) {
    // Keeping the object itself out matters as much as the class: the cast below relies on the
    // class, and copying starts by clearing this container's layers.
    if (!IsDistinctSameClass(&other)) return *this;
    FbxNodeAttribute::Copy(other);
    CopyLayers(static_cast<const FbxLayerContainer&>(other));
    return *this;
}

// The layers go first, while the base part is still whole: an element being destroyed calls back
// into its owner to leave the list of owned elements.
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

// Room is reserved before the layer is built, so a list that cannot grow is noticed while there is
// no new layer to give back.
int FbxLayerContainer::CreateLayer() {
    if (!mLayers.Reserve(mLayers.GetCount() + 1)) return -1;
    FbxLayer* layer = FbxConstructNew<FbxLayer>(this);
    if (!layer) return -1;
    return mLayers.Add(layer);
}

void FbxLayerContainer::RemoveLayersFrom(int count) {
    if (count < 0) return;
    while (mLayers.GetCount() > count) {
        FbxLayer* layer = mLayers.RemoveLast();
        // Unlike in ClearLayers, the layer has to destroy its own elements here, because
        // mOwnedElements also lists those of the layers that stay.
        layer->Clear();
        FbxDestroyAndFree(layer);
    }
}

void FbxLayerContainer::ClearLayers() {
    // Freeing a layer destroys no element; the loop over the owned list does. An element held by
    // two slots, such as the kind-6 slot and the diffuse UV slot, is therefore destroyed once.
    for (int i = 0; i < mLayers.GetCount(); ++i) FbxDestroyAndFree(mLayers[i]);
    mLayers.Clear();
    // Elements no slot holds any more are still this container's.
    while (mOwnedElements.GetCount() > 0) {
        // The element leaves the list before it is destroyed, so the RemoveOwnedElement call
        // inside Destroy does not change the list under this loop.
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
        // Out of memory a layer is copied as far as it goes; the copy keeps
        // every layer, so layer indices still match the other's.
        (void)mLayers[index]->CopyFrom(*other.mLayers[i]);
    }
}

int FbxLayerContainer::GetLayerCountOfType(int type, bool isUV) const {
    int count = 0;
    for (int i = 0; i < mLayers.GetCount(); ++i)
        if (GetLayerTypedIndex(i, type, isUV) >= 0) ++count;
    return count;
}

namespace {

// Kinds 1 to 13 are read from their slot whatever isUV says, so without the channel check a
// question about UV sets of type 1 would count the normals.
bool LayerHolds(const FbxLayer* layer, int type, bool isUV) {
    if (!layer) return false;
    // Only the texture channels have UV sets of their own.
    if (isUV && !FbxIsTextureChannel(type)) return false;
    return layer->GetLayerElementOfType(type, isUV) != nullptr;
}

}  // namespace

int FbxLayerContainer::GetLayerIndexOfType(int n, int type, bool isUV) const {
    if (n < 0) return -1;
    // n is counted down only at layers that hold the element. With layers 0, 2 and 3 holding it
    // and n = 1, layer 0 takes n to 0, layer 1 is passed over and layer 2 is the answer.
    for (int i = 0; i < mLayers.GetCount(); ++i)
        if (LayerHolds(mLayers[i], type, isUV) && n-- == 0) return i;
    return -1;
}

// The inverse of GetLayerIndexOfType: if layers 0, 2 and 3 hold the element, global index 3 gives
// 2 and global index 1 gives -1.
int FbxLayerContainer::GetLayerTypedIndex(int globalIndex, int type, bool isUV) const {
    if (globalIndex < 0 || globalIndex >= mLayers.GetCount() || !LayerHolds(mLayers[globalIndex], type, isUV))
        return -1;
    int position = 0;
    for (int i = 0; i < globalIndex; ++i)
        if (LayerHolds(mLayers[i], type, isUV)) ++position;
    return position;
}

FbxLayer* FbxLayerContainer::GetLayerOfType(int n, int type, bool isUV) {
    return GetLayer(GetLayerIndexOfType(n, type, isUV));
}

const FbxLayer* FbxLayerContainer::GetLayerOfType(int n, int type, bool isUV) const {
    return GetLayer(GetLayerIndexOfType(n, type, isUV));
}

bool FbxLayerContainer::ConvertMaterialDirectToIndexToDirect(int layerIndex) {
    FbxLayer* layer = GetLayer(layerIndex);
    FbxLayerElementMaterial* materials = layer ? layer->GetElementType4() : nullptr;
    if (!materials || materials->GetReferenceMode() != FbxLayerElement::eDirect) return false;
    const int count = materials->GetDirectArray().RawCount();
    FbxLayerElementArrayTemplate<int>& indices = materials->GetIndexArray();
    // The mode changes last, once the index array has its full size; if it cannot grow, the
    // element stays direct. Three direct materials get the indices 0, 1, 2.
    indices.SetCount(count);
    if (indices.GetStatus() != eFbxLayerArraySuccess) return false;
    for (int i = 0; i < count; ++i) indices.SetAt(i, i);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    return true;
}

namespace {

FbxCriteria TextureCriteria() {
    return FbxCriteria::ObjectType(FbxGetKitClassId(kFbxClassTexture));
}

}  // namespace

FbxObject* FbxLayerContainer::GetLayerElementObject(int index, int layerIndex, int channel) const {
    const FbxLayer* layer = GetLayer(layerIndex);
    FbxLayerElementTexture* textures = layer ? layer->GetTextures(channel) : nullptr;
    if (!textures) return nullptr;
    // For an index-only element, index selects directly among the textures connected to the first
    // node; the element's own index array is not consulted.
    if (textures->GetReferenceMode() == FbxLayerElement::eIndex) {
        FbxNode* node = GetNode(0);
        return node ? node->GetRootProperty().GetSrcObjectByCriteria(TextureCriteria(), index) : nullptr;
    }
    if (index < 0 || index >= textures->GetDirectArray().RawCount()) return nullptr;
    return reinterpret_cast<FbxObject*>(textures->GetDirectArray().GetAt(index));
}

int FbxLayerContainer::GetLayerElementObjectCount(int layerIndex, int channel) const {
    const FbxLayer* layer = GetLayer(layerIndex);
    FbxLayerElementTexture* textures = layer ? layer->GetTextures(channel) : nullptr;
    if (!textures) return 0;
    if (textures->GetReferenceMode() != FbxLayerElement::eIndex) return textures->GetDirectArray().RawCount();
    FbxNode* node = GetNode(0);
    if (!node) return 0;
    FbxLayerElementArrayTemplate<int>& indices = textures->GetIndexArray();
    // Counts different index values, not entries, and caps the result at the number of textures on
    // the node. Indices 0, 0, 2, 1 give three distinct values; with two textures on the node the
    // answer is 2.
    FbxArray<int> distinct;
    for (int i = 0; i < indices.RawCount(); ++i) {
        const int value = indices.GetAt(i);
        if (distinct.Find(value) < 0 && distinct.Add(value) < 0) break;
    }
    const int available = node->GetRootProperty().GetSrcObjectCountByCriteria(TextureCriteria());
    return distinct.GetCount() < available ? distinct.GetCount() : available;
}

int FbxLayerContainer::GetNodeMaterialCount(int ignored, FbxNode* node) const {
    (void)ignored;
    if (!node) node = GetNode(0);
    return node ? node->GetMaterialCount() : 0;
}

FbxSurfaceMaterial* FbxLayerContainer::GetNodeMaterial(int index, int ignored, FbxNode* node) const {
    (void)ignored;
    if (!node) node = GetNode(0);
    return node ? node->GetMaterial(index) : nullptr;
}

void FbxLayerContainer::SetDocument(FbxDocument* document) {
    FbxDocument* current = GetDocument();
    if (document == current || (document && current)) return;
    if (!document) {
        FbxNodeAttribute::SetDocument(nullptr);
        return;
    }
    FbxManager* manager = GetManager();
    for (int i = 0; i < mLayers.GetCount(); ++i) {
        for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel) {
            FbxLayerElementTexture* textures = mLayers[i]->GetTextures(channel);
            if (!textures) continue;
            const FbxLayerElement::ReferenceInformationType mode = textures->GetReferenceMode();
            // The direct array is walked even for an index-only element, so the mode is switched
            // for the duration and put back below. Otherwise the count would be 0 and those
            // textures would be left behind.
            if (mode == FbxLayerElement::eIndex) textures->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            const int count = textures->GetReferenceMode() == FbxLayerElement::eIndex
                                  ? 0
                                  : textures->GetDirectArray().RawCount();
            FbxTexture** lent =
                count > 0 ? textures->GetDirectArray().GetLocked(eFbxLayerArrayReadLock) : nullptr;
            for (int t = 0; lent && t < count; ++t) {
                // Only textures that are still objects of this manager move.
                FbxObject* texture = manager ? manager->FindListedObject(lent[t]) : nullptr;
                if (texture) texture->SetDocument(document);
            }
            if (lent) textures->GetDirectArray().Release(&lent);
            textures->SetReferenceMode(mode);
        }
    }
    FbxNodeAttribute::SetDocument(document);
}

bool FbxLayerContainer::ConnectNotify(const FbxConnectEvent& event) {
    const bool result = FbxNodeAttribute::ConnectNotify(event);
    if (!result || event.mKind != FbxConnectEvent::eConnected || event.mDirection != FbxConnectEvent::eSrc)
        return result;
    if (!event.mSrc || !event.mDst || *event.mSrc != mRootProperty || event.mDst->GetHandle().GetIndex() != 0)
        return result;
    FbxObject* node = event.mDst->GetFbxObject();
    if (!node || !node->IsRuntime(FbxGetKitClassId(kFbxClassNode))) return result;
    for (int i = 0; i < GetLayerCountOfType(eFbxLayerElementMaterial); ++i) {
        FbxLayer* layer = GetLayer(GetLayerIndexOfType(i, eFbxLayerElementMaterial));
        FbxLayerElementMaterial* materials = layer ? layer->GetElementType4() : nullptr;
        if (!materials) continue;
        // With no container set, the mirror storage has no node to read from, so the count below
        // tells what the element itself holds, not what a node would supply.
        materials->SetOwner(nullptr, 0);
        const bool empty = materials->GetDirectArray().RawCount() == 0;
        materials->SetOwner(this, GetNodeCount() - 1);
        // An element that came in empty is cleared with the mirror off, so clearing cannot rewrite
        // the node's connections. A later lock can fill it from the node.
        if (empty) {
            materials->SetOwner(nullptr, 0);
            materials->GetDirectArray().Clear();
        }
        // Instance 0 is the final state: from here on the array mirrors the container's first
        // node, whichever node was just connected.
        materials->SetOwner(this, 0);
    }
    return result;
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

namespace {

/// Replaces each reference of `target` by the clone of the reference at the
/// same place in `source`; false when the counts differ.
template <typename T>
bool RemapReferences(FbxLayerElementArrayTemplate<T*>& source, FbxLayerElementArrayTemplate<T*>* target,
                     const FbxObjectMap& set) {
    // An empty source succeeds before the target is looked at, so a clone may lack an element
    // whose original refers to nothing.
    const int count = source.RawCount();
    if (count == 0) return true;
    if (!target || target->RawCount() != count) return false;
    for (int i = 0; i < count; ++i) {
        FbxObject* original = reinterpret_cast<FbxObject*>(source.GetAt(i));
        const auto* record = original ? set.Find(original) : nullptr;
        if (!record || !record->GetValue().mClone) continue;
        target->SetAt(i, reinterpret_cast<T*>(record->GetValue().mClone));
    }
    return true;
}

}  // namespace

bool FbxRemapLayerReferences(const FbxObject& original, FbxObject& clone, const FbxObjectMap& set) {
    const auto* from = FbxCast<FbxLayerContainer>(&original);
    auto* to = FbxCast<FbxLayerContainer>(&clone);
    // An object without layers of its own has nothing to remap.
    if (!from) return true;
    if (!to) return from->GetLayerCount() == 0;
    // A mismatch is remembered but does not stop the walk, so references whose counts do match are
    // still remapped.
    bool ok = true;
    for (int i = 0; i < from->GetLayerCount(); ++i) {
        const FbxLayer* layer = from->GetLayer(i);
        FbxLayer* cloned = to->GetLayer(i);
        if (FbxLayerElementMaterial* materials = layer->GetElementType4()) {
            FbxLayerElementMaterial* target = cloned ? cloned->GetElementType4() : nullptr;
            if (!RemapReferences(materials->GetDirectArray(), target ? &target->GetDirectArray() : nullptr,
                                 set))
                ok = false;
        }
        // Every texture channel of every layer: a texture on a later layer
        // must not keep pointing at the original.
        for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel) {
            FbxLayerElementTexture* textures = layer->GetTextures(channel);
            if (!textures) continue;
            FbxLayerElementTexture* target = cloned ? cloned->GetTextures(channel) : nullptr;
            if (!RemapReferences(textures->GetDirectArray(), target ? &target->GetDirectArray() : nullptr,
                                 set))
                ok = false;
        }
    }
    return ok;
}

}  // namespace orvan
