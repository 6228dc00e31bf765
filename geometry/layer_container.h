#pragma once

#include "core/fbx_array.h"
#include "nodes/node_attribute.h"

namespace orvan {

class FbxLayer;
class FbxLayerElement;

/// The node attribute that holds layers of per-component data. It owns its
/// layers and keeps a list of every layer element it owns, so that clearing
/// the layers also destroys elements no layer slot holds any more.
class FbxLayerContainer : public FbxNodeAttribute {
public:
    static FbxClassId ClassId;

    static FbxLayerContainer* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxLayerContainer* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxLayerContainer(FbxManager* manager, const char* name);
    ~FbxLayerContainer() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// ClearLayers, then the object's own destruction.
    void Destruct(bool recursive) override;

    // ---- Layers

    int GetLayerCount() const { return mLayers.GetCount(); }
    /// Null outside 0..count-1.
    FbxLayer* GetLayer(int index);
    const FbxLayer* GetLayer(int index) const;
    /// Appends an empty layer owned by this container; its index, or -1 when
    /// memory runs out.
    int CreateLayer();
    /// Destroys every layer, then empties and destroys every element still
    /// listed as owned.
    void ClearLayers();
    /// ClearLayers, then a copy of each of the other's layers, in order.
    void CopyLayers(const FbxLayerContainer& other);

    // ---- Owned elements

    /// Appends the element (no duplicate check); its position, or -1 for
    /// null or when the list cannot grow.
    int AddOwnedElement(FbxLayerElement* element);
    /// Removes the first entry equal to the element; nothing when absent.
    void RemoveOwnedElement(FbxLayerElement* element);
    int GetOwnedElementCount() const { return mOwnedElements.GetCount(); }
    FbxLayerElement* GetOwnedElement(int index) const {
        return index >= 0 && index < mOwnedElements.GetCount() ? mOwnedElements[index] : nullptr;
    }

protected:
    FbxArray<FbxLayer*> mLayers;
    FbxArray<FbxLayerElement*> mOwnedElements;
};

}  // namespace orvan
