#pragma once

#include "core/fbx_array.h"
#include "nodes/node_attribute.h"

namespace orvan {

class FbxLayer;
class FbxLayerElement;
class FbxNode;
class FbxSurfaceMaterial;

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
    /// With another object of exactly this class: names, property values,
    /// then copies of its layers.
    FbxObject& Copy(const FbxObject& other) override;
    /// ClearLayers, then the object's own destruction.
    void Destruct(bool recursive) override;
    /// Joins a document only from none (and leaves it for none); the
    /// textures of the texture elements join it too.
    void SetDocument(FbxDocument* document) override;
    /// Attached to a node as its attribute, the material elements are pointed
    /// at that node's materials.
    bool ConnectNotify(const FbxConnectEvent& event) override;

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
    /// Destroys the layers from index `count` on, with the elements they
    /// hold, to take back a change that appended them; nothing for a count
    /// outside 0..layer count.
    void RemoveLayersFrom(int count);
    /// ClearLayers, then a copy of each of the other's layers, in order.
    void CopyLayers(const FbxLayerContainer& other);
    /// Layers holding an element of the type; with `isUV` only the UV sets
    /// of the texture channels count.
    int GetLayerCountOfType(int type, bool isUV = false) const;
    /// The index of the n-th layer holding the element, or -1.
    int GetLayerIndexOfType(int n, int type, bool isUV = false) const;
    /// The position of layer `globalIndex` among the layers holding the
    /// element, or -1.
    int GetLayerTypedIndex(int globalIndex, int type, bool isUV = false) const;
    FbxLayer* GetLayerOfType(int n, int type, bool isUV = false);
    const FbxLayer* GetLayerOfType(int n, int type, bool isUV = false) const;
    /// A direct material element of the layer becomes index-to-direct with
    /// the indices 0, 1, ...; false when there is none.
    bool ConvertMaterialDirectToIndexToDirect(int layerIndex);
    /// The index-th texture of a texture channel of a layer: from the direct
    /// array, or for an index-only element from the first node's textures.
    FbxObject* GetLayerElementObject(int index, int layerIndex, int channel) const;
    int GetLayerElementObjectCount(int layerIndex, int channel) const;
    /// The materials of `node`, or of the container's first node when null.
    int GetNodeMaterialCount(int ignored, FbxNode* node = nullptr) const;
    FbxSurfaceMaterial* GetNodeMaterial(int index, int ignored, FbxNode* node = nullptr) const;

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

/// The clone manager's remap of layer references: in the layers of `clone`,
/// every material and texture reference becomes the clone that `set` records
/// for the original's reference at the same place (references outside the
/// set stay). False when a clone's layers do not match the original's.
bool FbxRemapLayerReferences(const FbxObject& original, FbxObject& clone, const FbxObjectMap& set);

}  // namespace orvan
