#pragma once

#include "core/fbx_string.h"

namespace orvan {

class FbxNode;
class FbxScene;

/// Which quantities a unit conversion rescales besides the top-level nodes'
/// transforms; everything is on by default.
struct FbxUnitConversionOptions {
    /// Also rescale nodes that do not inherit their parent's scaling.
    bool mAdjustRrsScaling = true;
    bool mScaleLimits = true;
    bool mScaleClusterMatrices = true;
    /// Rescale animated light intensity by the light's decay type.
    bool mScaleLightIntensity = true;
    bool mScalePhotometricSizes = true;
    /// Rescale camera near and far planes.
    bool mScaleClipPlanes = true;
};

/// A unit of length: how many centimetres one unit measures, and a
/// multiplier applied to the scaling of converted nodes (1 for every
/// predefined unit). A plain value; destroying it releases nothing.
class FbxSystemUnit {
public:
    /// The centimetre (1, 1).
    constexpr FbxSystemUnit() : mScaleFactor(1.0), mMultiplier(1.0) {}
    constexpr explicit FbxSystemUnit(double scaleFactor, double multiplier = 1.0)
        : mScaleFactor(scaleFactor), mMultiplier(multiplier) {}

    double GetScaleFactor() const { return mScaleFactor; }
    double GetMultiplier() const { return mMultiplier; }

    /// Both scale factors and both multipliers differ by at most 1e-6.
    bool IsEqual(const FbxSystemUnit& other) const;
    bool IsNotEqual(const FbxSystemUnit& other) const { return !IsEqual(other); }
    bool operator==(const FbxSystemUnit& other) const { return IsEqual(other); }
    bool operator!=(const FbxSystemUnit& other) const { return !IsEqual(other); }

    /// The factor by which a length in this unit is multiplied to express it
    /// in `target`. This unit's scale factor is kept away from zero (a
    /// magnitude of at most 2^-52 becomes +2^-52 when positive, else -2^-52);
    /// the target's is used as it is.
    double GetConversionFactorTo(const FbxSystemUnit& target) const;
    /// The factor from `source` into this unit, with the source's scale
    /// factor kept away from zero the same way.
    double GetConversionFactorFrom(const FbxSystemUnit& source) const;
    /// The factor from a unit of `sourceScale` into one of `targetScale`.
    static double ConversionFactor(double targetScale, double sourceScale);

    /// Rescales the scene from the unit of its global settings into this
    /// one and records both units there. A unit whose scale factor is not a
    /// positive number converts nothing and records nothing.
    void ConvertScene(FbxScene* scene, const FbxUnitConversionOptions& options = FbxUnitConversionOptions()) const;
    /// Rescales the nodes below `root` from `source` into this unit; the
    /// global settings are not touched.
    void ConvertSubtree(FbxNode* root, const FbxSystemUnit& source,
                        const FbxUnitConversionOptions& options = FbxUnitConversionOptions()) const;
    /// The core of both: with `keepTransforms` the top-level nodes keep
    /// their transforms and only the deeper quantities are rescaled.
    void ConvertNodes(FbxNode* root, const FbxSystemUnit& source, bool keepTransforms,
                      const FbxUnitConversionOptions& options = FbxUnitConversionOptions()) const;
    /// Every pose item of the scene becomes S(f, f, f) × X, stored global;
    /// local items stay unless their node is a direct child of the root.
    static void ConvertPoses(FbxScene* scene, double f);
    /// Only for an "Fbx_Root" node under the scene's root: the node's
    /// scaling carries the conversion into this unit, and only the option
    /// steps run on the nodes below it.
    void ConvertSceneThroughRootNode(FbxScene* scene, FbxNode* node,
                                     const FbxUnitConversionOptions& options = FbxUnitConversionOptions()) const;

    /// The short ("cm") or long ("centimeter") name of the predefined unit
    /// this unit equals, else "custom unit".
    FbxString GetUnitName(bool abbreviated = true) const;
    /// "Centimeters" and the like for a predefined unit, else "Custom unit".
    FbxString GetUnitLabelPlural() const;

    /// Millimetre, centimetre, decimetre, metre, kilometre, inch, foot, yard
    /// and mile, in that order, each with multiplier 1.
    static const FbxSystemUnit PredefinedUnits[9];

private:
    double mScaleFactor;
    double mMultiplier;
};

}  // namespace orvan
