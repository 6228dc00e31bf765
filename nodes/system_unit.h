#pragma once

#include "core/fbx_string.h"

namespace orvan {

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
