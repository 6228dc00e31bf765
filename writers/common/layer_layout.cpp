/*
 * Takes a snapshot of a geometry's layers and puts it back after a write has changed them in
 * place. Keep copies each slot's pointer into one flat array and lists the elements the geometry
 * owns; Undo relies on both, so it does nothing unless Keep succeeded. Undo restores the slots,
 * then removes added layers, then destroys the elements missing from the list.
 */
#include "writers/common/layer_layout.h"

#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"

namespace orvan {

namespace {

constexpr int kSlotsPerLayer = (kFbxLayerElementLastNonTexture + 1) + 2 * kFbxTextureChannelCount;

// Slots run through the non-texture types, then the texture channels with the uv flag, then the
// same channels without it; SetSlot must number them alike. With n channels, texture slot n + 2
// gives uv false and channel offset 2.
FbxLayerElement* SlotOf(const FbxLayer& layer, int slot) {
    if (slot <= kFbxLayerElementLastNonTexture) return layer.GetLayerElementOfType(slot);
    slot -= kFbxLayerElementLastNonTexture + 1;
    const bool uv = slot < kFbxTextureChannelCount;
    return layer.GetLayerElementOfType(kFbxTextureChannelFirst + slot % kFbxTextureChannelCount, uv);
}

void SetSlot(FbxLayer& layer, int slot, FbxLayerElement* element) {
    if (slot <= kFbxLayerElementLastNonTexture) {
        layer.SetLayerElementOfType(element, slot);
        return;
    }
    slot -= kFbxLayerElementLastNonTexture + 1;
    const bool uv = slot < kFbxTextureChannelCount;
    layer.SetLayerElementOfType(element, kFbxTextureChannelFirst + slot % kFbxTextureChannelCount, uv);
}

}  // namespace

bool FbxLayerLayout::Keep() {
    mLayerCount = mGeometry.GetLayerCount();
    if (!mSlots.Resize(mLayerCount * kSlotsPerLayer) || !mOwned.Resize(mGeometry.GetOwnedElementCount())) return false;
    mKept = true;
    for (int l = 0; l < mLayerCount; ++l) {
        const FbxLayer* layer = mGeometry.GetLayer(l);
        for (int s = 0; s < kSlotsPerLayer; ++s) mSlots[l * kSlotsPerLayer + s] = layer ? SlotOf(*layer, s) : nullptr;
    }
    for (int i = 0; i < mOwned.GetCount(); ++i) mOwned[i] = mGeometry.GetOwnedElement(i);
    return true;
}

void FbxLayerLayout::Undo() {
    if (!mKept) return;  // nothing was changed
    for (int l = 0; l < mGeometry.GetLayerCount(); ++l) {
        FbxLayer* layer = mGeometry.GetLayer(l);
        for (int s = 0; layer && s < kSlotsPerLayer; ++s) {
            // An added layer has no row in the snapshot, so its slots are all cleared.
            FbxLayerElement* kept = l < mLayerCount ? mSlots[l * kSlotsPerLayer + s] : nullptr;
            if (SlotOf(*layer, s) != kept) SetSlot(*layer, s, kept);
        }
    }
    // Emptied first, the added layers take none of the host's elements with
    // them.
    mGeometry.RemoveLayersFrom(mLayerCount);
    // Backwards, so that an element leaving the list shifts no index still to be visited.
    for (int i = mGeometry.GetOwnedElementCount() - 1; i >= 0; --i) {
        FbxLayerElement* element = mGeometry.GetOwnedElement(i);
        if (element && mOwned.Find(element) < 0) element->Destroy();
    }
}

}  // namespace orvan
