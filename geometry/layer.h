#pragma once

#include "core/fbx_array.h"
#include "geometry/layer_element.h"

namespace orvan {

class FbxLayerElementUserData;
class FbxStream;

/// One layer of a geometry: a slot per element kind 1 to 13 and, per texture
/// channel, a texture slot and a UV slot. The kind-6 slot and the diffuse
/// channel's UV slot hold the same element whenever either is filled by
/// SetUVs, CreateLayerElementOfType or CopyFrom. The elements belong to the
/// owner's list of owned elements; Clear destroys them.
class FbxLayer {
public:
    explicit FbxLayer(FbxLayerContainer* owner);
    /// Destroys no element: the container's list of owned elements does.
    virtual ~FbxLayer();
    FbxLayer(const FbxLayer&) = delete;
    FbxLayer& operator=(const FbxLayer&) = delete;

    FbxLayerContainer* GetOwner() const { return mOwner; }

    // ---- Slots of kinds 1 to 13 (kind 6 through GetLayerElementOfType)

    FbxLayerElementNormal* GetNormals() const { return static_cast<FbxLayerElementNormal*>(mElements[1]); }
    FbxLayerElementBinormal* GetBinormals() const { return static_cast<FbxLayerElementBinormal*>(mElements[2]); }
    FbxLayerElementTangent* GetTangents() const { return static_cast<FbxLayerElementTangent*>(mElements[3]); }
    FbxLayerElementMaterial* GetMaterials() const { return static_cast<FbxLayerElementMaterial*>(mElements[4]); }
    FbxLayerElementPolygonGroup* GetPolygonGroups() const {
        return static_cast<FbxLayerElementPolygonGroup*>(mElements[5]);
    }
    FbxLayerElementVertexColor* GetVertexColors() const {
        return static_cast<FbxLayerElementVertexColor*>(mElements[7]);
    }
    FbxLayerElementSmoothing* GetSmoothing() const { return static_cast<FbxLayerElementSmoothing*>(mElements[8]); }
    FbxLayerElementCrease* GetVertexCrease() const { return static_cast<FbxLayerElementCrease*>(mElements[9]); }
    FbxLayerElementCrease* GetEdgeCrease() const { return static_cast<FbxLayerElementCrease*>(mElements[10]); }
    FbxLayerElementHole* GetHole() const { return static_cast<FbxLayerElementHole*>(mElements[11]); }
    FbxLayerElementUserData* GetUserData() const;
    FbxLayerElementVisibility* GetVisibility() const {
        return static_cast<FbxLayerElementVisibility*>(mElements[13]);
    }
    /// The setters store as they are: the former element is not destroyed
    /// and the new one's owner does not change.
    void SetNormals(FbxLayerElementNormal* element) { mElements[1] = element; }
    void SetBinormals(FbxLayerElementBinormal* element) { mElements[2] = element; }
    void SetTangents(FbxLayerElementTangent* element) { mElements[3] = element; }
    void SetMaterials(FbxLayerElementMaterial* element) { mElements[4] = element; }
    void SetPolygonGroups(FbxLayerElementPolygonGroup* element) { mElements[5] = element; }
    void SetVertexColors(FbxLayerElementVertexColor* element) { mElements[7] = element; }
    void SetSmoothing(FbxLayerElementSmoothing* element) { mElements[8] = element; }
    void SetVertexCrease(FbxLayerElementCrease* element) { mElements[9] = element; }
    void SetEdgeCrease(FbxLayerElementCrease* element) { mElements[10] = element; }
    void SetHole(FbxLayerElementHole* element) { mElements[11] = element; }
    void SetUserData(FbxLayerElementUserData* element);
    void SetVisibility(FbxLayerElementVisibility* element) { mElements[13] = element; }

    // ---- Texture channels (types 14 to 30)

    /// Null outside 14..30.
    FbxLayerElementUV* GetUVs(int channel = eFbxLayerElementTextureDiffuse) const;
    FbxLayerElementTexture* GetTextures(int channel) const;
    /// Stores in the channel's UV slot, for channel 14 also in the kind-6 slot.
    void SetUVs(FbxLayerElementUV* element, int channel = eFbxLayerElementTextureDiffuse);
    /// Stores in the channel's texture slot and gives the element the
    /// channel's data type.
    void SetTextures(int channel, FbxLayerElementTexture* element);
    int GetUVSetCount() const;
    /// The channels whose UV slot is filled, in channel order.
    FbxArray<int> GetUVSetChannels() const;
    FbxArray<FbxLayerElementUV*> GetUVSets() const;

    // ---- By type

    /// Kinds 1 to 13: the slot; 14 to 30: the UV slot with `isUV`, else the
    /// texture slot; null otherwise.
    FbxLayerElement* GetLayerElementOfType(int type, bool isUV = false) const;
    /// Stores where GetLayerElementOfType reads; channel 14 is not mirrored
    /// into the kind-6 slot.
    void SetLayerElementOfType(FbxLayerElement* element, int type, bool isUV = false);
    /// Creates an unnamed element of the kind owned by the layer's owner and
    /// stores it (the slot's former element is not destroyed). Kind 12 makes
    /// nothing and answers the current user-data slot; null for other types
    /// or when memory runs out.
    FbxLayerElement* CreateLayerElementOfType(int type, bool isUV = false);

    // ---- Whole layer

    /// Empties and destroys every element and empties every slot.
    void Clear();
    /// Replaces the content with copies of the other's elements. False when
    /// memory ran out (the copy is then partial).
    [[nodiscard]] bool CopyFrom(const FbxLayer& other);
    virtual int MemoryUsage() const;
    /// One record per slot: the type, a presence byte and the element's own
    /// record. Only meaningful in this process.
    [[nodiscard]] bool ContentWriteTo(FbxStream& stream) const;
    /// Reads the records into the slots, creating missing elements. A present
    /// record that cannot be read into its slot (another type, or user data
    /// with no element to take it) fails the read, as does a short read.
    [[nodiscard]] bool ContentReadFrom(FbxStream& stream);

private:
    FbxLayerContainer* mOwner;
    FbxLayerElement* mElements[kFbxLayerElementLastNonTexture + 1];
    FbxLayerElementUV* mUVs[kFbxTextureChannelCount];
    FbxLayerElementTexture* mTextures[kFbxTextureChannelCount];
};

}  // namespace orvan
