#include "nodes/system_unit.h"

#include <cmath>

namespace orvan {
namespace {

constexpr double kScaleGuard = 2.220446049250313e-16;  // 2^-52
constexpr double kUnitTolerance = 1e-6;

struct UnitNames {
    const char* shortName;
    const char* longName;
    const char* pluralLabel;
};

// Same order as FbxSystemUnit::PredefinedUnits.
constexpr UnitNames kUnitNames[9] = {
    {"mm", "millimeter", "Millimeters"},
    {"cm", "centimeter", "Centimeters"},
    {"dm", "decimeter", "Decimeters"},
    {"m", "meter", "Meters"},
    {"km", "kilometer", "Kilometers"},
    {"in", "inch", "Inches"},
    {"ft", "foot", "Feet"},
    {"yd", "yard", "Yards"},
    {"mi", "mile", "Miles"},
};

// Units are named by the first match in this order (indices into the table);
// the tolerance is far below the gaps between units, so the order only
// matters for exotic multipliers.
constexpr int kNamingOrder[9] = {0, 1, 3, 4, 5, 6, 7, 8, 2};

// Index into the predefined table of the unit equal to `unit`, or -1.
int FindPredefined(const FbxSystemUnit& unit) {
    for (int index : kNamingOrder)
        if (unit.IsEqual(FbxSystemUnit::PredefinedUnits[index])) return index;
    return -1;
}

}  // namespace

const FbxSystemUnit FbxSystemUnit::PredefinedUnits[9] = {
    FbxSystemUnit(0.1),   FbxSystemUnit(1.0),      FbxSystemUnit(10.0),
    FbxSystemUnit(100.0), FbxSystemUnit(100000.0), FbxSystemUnit(2.54),
    FbxSystemUnit(30.48), FbxSystemUnit(91.44),    FbxSystemUnit(160934.4),
};

bool FbxSystemUnit::IsEqual(const FbxSystemUnit& other) const {
    return std::fabs(mScaleFactor - other.mScaleFactor) <= kUnitTolerance &&
           std::fabs(mMultiplier - other.mMultiplier) <= kUnitTolerance;
}

double FbxSystemUnit::ConversionFactor(double targetScale, double sourceScale) {
    if (std::fabs(sourceScale) <= kScaleGuard) sourceScale = sourceScale > 0.0 ? kScaleGuard : -kScaleGuard;
    return sourceScale / targetScale;
}

double FbxSystemUnit::GetConversionFactorTo(const FbxSystemUnit& target) const {
    return ConversionFactor(target.mScaleFactor, mScaleFactor);
}

double FbxSystemUnit::GetConversionFactorFrom(const FbxSystemUnit& source) const {
    return ConversionFactor(mScaleFactor, source.mScaleFactor);
}

FbxString FbxSystemUnit::GetUnitName(bool abbreviated) const {
    const int index = FindPredefined(*this);
    if (index < 0) return FbxString("custom unit");
    return FbxString(abbreviated ? kUnitNames[index].shortName : kUnitNames[index].longName);
}

FbxString FbxSystemUnit::GetUnitLabelPlural() const {
    const int index = FindPredefined(*this);
    return FbxString(index < 0 ? "Custom unit" : kUnitNames[index].pluralLabel);
}

}  // namespace orvan
