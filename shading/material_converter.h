#pragma once

#include <cstdint>
#include <cstring>

#include "core/fbx_array.h"
// kFbxMaterialChannelCount and kFbxMaterialChannelNames: the material
// property of texture channel k (layer element type 14 + k).
#include "scene/kit_setup.h"
#include "shading/hash_map.h"

namespace orvan {

class FbxGeometry;
class FbxLayer;
class FbxLayerElementMaterial;
class FbxLayerElementTexture;
class FbxLayerElementUV;
class FbxLayeredTexture;
class FbxManager;
class FbxMesh;
class FbxNode;
class FbxObject;
class FbxScene;
class FbxSurfaceMaterial;
class FbxTexture;


/// The material and textures one polygon shows in one layer. Compared and
/// hashed as raw bytes, so every instance starts zero-filled: the padding a
/// 64-bit build puts after the index must never reach the hash.
struct FbxMaterialTextureKey {
    FbxMaterialTextureKey() {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        mMaterialIndex = 0;
        for (int32_t& mode : mBlendModes) mode = 5;
    }
    FbxMaterialTextureKey(const FbxMaterialTextureKey& other) {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(*this));
    }
    FbxMaterialTextureKey& operator=(const FbxMaterialTextureKey& other) {
        if (this != &other) std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(*this));
        return *this;
    }
    bool operator==(const FbxMaterialTextureKey& other) const {
        return std::memcmp(static_cast<const void*>(this), static_cast<const void*>(&other), sizeof(*this)) == 0;
    }

    FbxSurfaceMaterial* mMaterial;
    int32_t mMaterialIndex;
    FbxTexture* mTextures[kFbxMaterialChannelCount];
    int32_t mBlendModes[kFbxMaterialChannelCount];
};

struct FbxMaterialTextureKeyTraits {
    static uint32_t Hash(const FbxMaterialTextureKey& key) { return FbxHashBytes(&key, sizeof(key)); }
    static bool Equal(const FbxMaterialTextureKey& a, const FbxMaterialTextureKey& b) { return a == b; }
};

/// Layered textures are equal when their sources, blend modes and texture
/// settings are; the hash covers the source pointers in connection order.
struct FbxLayeredTextureKeyTraits {
    static uint32_t Hash(FbxLayeredTexture* const& texture);
    static bool Equal(FbxLayeredTexture* const& a, FbxLayeredTexture* const& b);
};

/// A texture and the blend mode (texture layer element numbering) a
/// material channel contributes.
struct FbxBlendedTexture {
    FbxTexture* mTexture;
    int32_t mBlendMode;
};

/// A UV element held aside while textures are assigned to layers.
struct FbxPooledUVElement {
    FbxLayerElementUV* mElement;
    bool mUsed;
};

/// Moves a scene's textures between their two forms: connected to material
/// channel properties, and held in texture layer elements beside the UV sets
/// (the form older file formats store). Writers make one conversion before
/// writing and the reverse one after. Every object the converter creates
/// belongs to the manager and stays after the converter is gone.
class FbxMaterialConverter {
public:
    using MaterialMap = FbxHashMap<FbxMaterialTextureKey, FbxSurfaceMaterial*, FbxMaterialTextureKeyTraits>;
    using LayeredTextureMap = FbxHashMap<FbxLayeredTexture*, int32_t, FbxLayeredTextureKeyTraits>;
    using CombinationMap = FbxHashMap<FbxMaterialTextureKey, int32_t, FbxMaterialTextureKeyTraits>;

    /// A texture that left a material channel for a layer element.
    struct MovedTexture {
        FbxSurfaceMaterial* mMaterial;
        int32_t mChannel;
        FbxObject* mTexture;
        bool operator==(const MovedTexture& other) const {
            return mMaterial == other.mMaterial && mChannel == other.mChannel && mTexture == other.mTexture;
        }
    };

    /// `defaultMaterial` may be null: "DefaultMaterial" is then made on
    /// first need. Without memory for the maps both conversions answer false.
    FbxMaterialConverter(FbxManager* manager, FbxSurfaceMaterial* defaultMaterial = nullptr);
    /// Frees the maps; the default material stays with the manager.
    ~FbxMaterialConverter();
    FbxMaterialConverter(const FbxMaterialConverter&) = delete;
    FbxMaterialConverter& operator=(const FbxMaterialConverter&) = delete;

    /// Connection form to layer form; true when every node with a geometry
    /// was converted. Channels lose only the textures that went into layer
    /// elements.
    [[nodiscard]] bool AssignTexturesToLayerElements(FbxScene* scene);
    /// Layer form to connection form; true when every node with a geometry
    /// was converted. A material index keeps the object it named before
    /// whenever that object can carry the index's textures, so handles the
    /// host holds stay valid.
    [[nodiscard]] bool ConnectTexturesToMaterials(FbxScene* scene);

    // ---- Steps, public for the writers and for tests

    [[nodiscard]] bool AssignNodeTexturesToLayerElements(FbxNode* node);
    /// The same into `geometry`, a copy of the node's geometry a writer made
    /// for its output: the node, its geometry and its materials (which keep
    /// their textures) do not change.
    [[nodiscard]] bool AssignNodeTexturesToGeometry(FbxNode* node, FbxGeometry* geometry);
    /// The same, appending to `moved` what the channels would give up had
    /// the node's own geometry been converted (nothing when it fails).
    /// `validated`: ValidateLayerMapping of the node and geometry answered
    /// true, and the layers have not changed since, so it is not made again.
    [[nodiscard]] bool AssignNodeTexturesToGeometry(FbxNode* node, FbxGeometry* geometry,
                                                    FbxArray<MovedTexture>& moved, bool validated = false);
    /// Whether a material of the node holds a texture on one of its channels.
    static bool HasChannelTextures(const FbxNode* node);
    [[nodiscard]] bool ConnectNodeTexturesToMaterials(FbxNode* node);
    /// Whether the geometry's layers can be converted; short by-polygon
    /// texture index arrays are padded with -1 on the way, even when a later
    /// check fails.
    [[nodiscard]] bool ValidateLayerMapping(FbxNode* node, FbxGeometry* geometry);
    static bool HasTextureElements(const FbxGeometry* geometry);
    /// Whether the element's material list is already the node's materials
    /// in node order, as a conversion leaves it (it then leaves the list
    /// alone). Read without changing the node.
    static bool ListsNodeMaterials(FbxLayerElementMaterial* element, FbxNode* node);
    static bool HasPerPolygonMapping(const FbxGeometry* geometry);
    /// Every "AllSame" material and texture element becomes "ByPolygon" with
    /// its first index in every entry; false when an index array cannot grow.
    [[nodiscard]] static bool ExpandAllSameToByPolygon(FbxMesh* mesh);
    /// Names unnamed UV sets "UVSet0", "UVSet1", ... and gives each texture
    /// of a texture element the name of its channel's UV set.
    static void NameUVSets(FbxGeometry* geometry);
    /// The layer that takes texture `texture` of `channel` for polygon `p`;
    /// a new layer when none fits, null when it cannot be made.
    static FbxLayer* FindLayerForTexture(FbxTexture* texture, int channel, int blendMode, FbxGeometry* geometry,
                                         int polygon, int firstLayer);
    /// Index-to-direct, "AllSame" for one polygon else "ByPolygon", `count`
    /// indices of -1, the blend mode; false when the indices cannot be had.
    [[nodiscard]] static bool InitTextureElement(FbxLayerElementTexture* element, int count, int blendMode);
    /// Appends the plain textures under `layered`, nested layered textures
    /// expanded in place; each layered texture is walked once, so a cycle of
    /// them ends. False when the list cannot grow.
    [[nodiscard]] static bool CollectLayeredTextures(FbxArray<FbxBlendedTexture>& list, FbxLayeredTexture* layered);
    FbxSurfaceMaterial* GetPolygonMaterial(int polygon, FbxLayer* layer, FbxNode* node);
    static int GetPolygonMaterialIndex(int polygon, FbxLayer* layer, FbxNode* node);
    static void GetPolygonTextures(int polygon, FbxLayer* layer, FbxMaterialTextureKey& key);
    /// Connects the texture to channel k of the material (nothing outside
    /// 0..16) and to the material's scene when it is in none.
    static void ConnectTextureToChannel(FbxSurfaceMaterial* material, FbxTexture* texture, int channel);

private:
    struct Maps;

    bool AssignNode(FbxNode* node, FbxArray<MovedTexture>& moved);
    bool AssignGeometry(FbxNode* node, FbxGeometry* geometry, FbxArray<MovedTexture>& moved, bool validated = false);
    bool MergeLayerKey(FbxMaterialTextureKey& last, const FbxMaterialTextureKey& key, int& counter);
    bool RebuildNodeMaterials(FbxNode* node, FbxGeometry* geometry, const CombinationMap& combinations);
    void ConnectToReusedChannel(FbxSurfaceMaterial* material, FbxTexture* texture, int channel);

    FbxManager* mManager;
    FbxSurfaceMaterial* mDefaultMaterial;
    Maps* mMaps;
    /// Layered textures this conversion made; only these are destroyed as
    /// duplicates (a texture element may still hold any other).
    FbxArray<FbxLayeredTexture*> mCreatedLayered;
    /// Former materials that already carry the textures of one combination.
    FbxArray<FbxSurfaceMaterial*> mReusedMaterials;
};

/// Position in `pool` of the first UV element named as the texture's
/// "UVSet", -1 when none.
int FindUVElementForTexture(const FbxArray<FbxPooledUVElement>& pool, FbxTexture* texture);
/// Layered-texture blend modes from and to texture element blend modes:
/// 0 to 30 stay, anything else is "Normal" (5).
int ConvertToLayeredTextureBlendMode(int mode);
int ConvertFromLayeredTextureBlendMode(int mode);

}  // namespace orvan
