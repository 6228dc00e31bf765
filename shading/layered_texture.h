#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "shading/texture.h"

namespace orvan {

/// How one layer of a layered texture blends over those beneath it; the
/// numbering of the texture layer elements' blend modes.
enum FbxLayeredTextureBlendMode : int32_t {
    eFbxLayeredBlendTranslucent = 0,
    eFbxLayeredBlendAdditive = 1,
    eFbxLayeredBlendModulate = 2,
    eFbxLayeredBlendModulate2 = 3,
    eFbxLayeredBlendOver = 4,
    eFbxLayeredBlendNormal = 5,
    eFbxLayeredBlendDissolve = 6,
    eFbxLayeredBlendDarken = 7,
    eFbxLayeredBlendColorBurn = 8,
    eFbxLayeredBlendLinearBurn = 9,
    eFbxLayeredBlendDarkerColor = 10,
    eFbxLayeredBlendLighten = 11,
    eFbxLayeredBlendScreen = 12,
    eFbxLayeredBlendColorDodge = 13,
    eFbxLayeredBlendLinearDodge = 14,
    eFbxLayeredBlendLighterColor = 15,
    eFbxLayeredBlendSoftLight = 16,
    eFbxLayeredBlendHardLight = 17,
    eFbxLayeredBlendVividLight = 18,
    eFbxLayeredBlendLinearLight = 19,
    eFbxLayeredBlendPinLight = 20,
    eFbxLayeredBlendHardMix = 21,
    eFbxLayeredBlendDifference = 22,
    eFbxLayeredBlendExclusion = 23,
    eFbxLayeredBlendSubtract = 24,
    eFbxLayeredBlendDivide = 25,
    eFbxLayeredBlendHue = 26,
    eFbxLayeredBlendSaturation = 27,
    eFbxLayeredBlendColor = 28,
    eFbxLayeredBlendLuminosity = 29,
    eFbxLayeredBlendOverlay = 30,
    /// The count of modes, and no mode.
    eFbxLayeredBlendModeCount = 31
};

/// The blend mode and alpha (0 to 1) of one layer.
struct FbxLayeredTextureInput {
    int32_t mBlendMode;
    double mAlpha;
};

/// A stack of textures: each texture source, in connection order, is one
/// layer with its own blend mode and alpha. The inputs follow the sources
/// as they are connected and disconnected from this side.
class FbxLayeredTexture : public FbxTexture {
public:
    static FbxClassId ClassId;

    static FbxLayeredTexture* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxLayeredTexture* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxLayeredTexture(FbxManager* manager, const char* name);
    ~FbxLayeredTexture() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// The texture's copy, then the inputs; the layer textures themselves
    /// stay where they are.
    FbxObject& Copy(const FbxObject& other) override;
    /// A texture joined as a source becomes a normal layer with full alpha;
    /// one about to leave takes its input along.
    bool ConnectNotify(const FbxConnectEvent& event) override;

    /// False for an index outside the inputs or a negative mode; modes have
    /// no upper bound.
    [[nodiscard]] bool SetTextureBlendMode(int index, int mode);
    /// False for an index outside the inputs, `mode` untouched.
    bool GetTextureBlendMode(int index, int& mode) const;
    /// False for an index outside the inputs or an alpha outside 0 to 1 (a
    /// NaN among them).
    [[nodiscard]] bool SetTextureAlpha(int index, double alpha);
    bool GetTextureAlpha(int index, double& alpha) const;
    /// Removes the input, moving the later ones down; nothing for an index
    /// outside the inputs. Always true.
    bool RemoveInput(int index);
    /// Same texture sources in the same order with the same blend modes,
    /// then the texture comparison; alphas do not count.
    bool IsEqual(const FbxLayeredTexture& other) const;

    const FbxArray<FbxLayeredTextureInput>& GetInputs() const { return mInputs; }

private:
    int TextureSourceCount() const;
    FbxObject* TextureSource(int index) const;
    bool IsInput(int index) const { return index >= 0 && index < mInputs.GetCount(); }

    FbxArray<FbxLayeredTextureInput> mInputs;
};

}  // namespace orvan
