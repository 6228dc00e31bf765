#include "nodes/system_unit.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(FbxSystemUnitTest, PredefinedTableNamesAndLabels) {
    const struct {
        double scale;
        const char* shortName;
        const char* longName;
        const char* plural;
    } kRows[] = {
        {0.1, "mm", "millimeter", "Millimeters"},
        {1.0, "cm", "centimeter", "Centimeters"},
        {10.0, "dm", "decimeter", "Decimeters"},
        {100.0, "m", "meter", "Meters"},
        {100000.0, "km", "kilometer", "Kilometers"},
        {2.54, "in", "inch", "Inches"},
        {30.48, "ft", "foot", "Feet"},
        {91.44, "yd", "yard", "Yards"},
        {160934.4, "mi", "mile", "Miles"},
    };
    int index = 0;
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.shortName);
        const FbxSystemUnit& unit = FbxSystemUnit::PredefinedUnits[index++];
        EXPECT_EQ(unit.GetScaleFactor(), row.scale);
        EXPECT_EQ(unit.GetMultiplier(), 1.0);
        EXPECT_STREQ(unit.GetUnitName(true), row.shortName);
        EXPECT_STREQ(unit.GetUnitName(false), row.longName);
        EXPECT_STREQ(unit.GetUnitLabelPlural(), row.plural);
    }
}

TEST(FbxSystemUnitTest, NamesMatchWithinTolerance) {
    EXPECT_STREQ(FbxSystemUnit(100.0000005, 1.0).GetUnitName(true), "m");
    EXPECT_STREQ(FbxSystemUnit(100.0000005, 1.0).GetUnitLabelPlural(), "Meters");
    EXPECT_STREQ(FbxSystemUnit(100.00001, 1.0).GetUnitName(true), "custom unit");
    EXPECT_STREQ(FbxSystemUnit(100.0, 2.0).GetUnitName(false), "custom unit");
    EXPECT_STREQ(FbxSystemUnit(100.0, 2.0).GetUnitLabelPlural(), "Custom unit");
    EXPECT_TRUE(FbxSystemUnit(2.54, 1.0).IsEqual(FbxSystemUnit(2.5400009, 1.0000009)));
    EXPECT_FALSE(FbxSystemUnit(2.54, 1.0).IsEqual(FbxSystemUnit(2.54, 1.000002)));
    EXPECT_TRUE(FbxSystemUnit().IsEqual(FbxSystemUnit(1.0, 1.0)));
}

TEST(FbxSystemUnitTest, ConversionFactorGuardsOnlyTheDividend) {
    const FbxSystemUnit cm(1.0);
    EXPECT_EQ(FbxSystemUnit(100.0).GetConversionFactorTo(cm), 100.0);
    EXPECT_EQ(FbxSystemUnit(2.54).GetConversionFactorTo(cm), 2.54);
    EXPECT_EQ(cm.GetConversionFactorTo(FbxSystemUnit(2.54)), 1.0 / 2.54);
    EXPECT_EQ(FbxSystemUnit(0.0).GetConversionFactorTo(cm), -2.220446049250313e-16);
    EXPECT_EQ(FbxSystemUnit(1e-20).GetConversionFactorTo(cm), 2.220446049250313e-16);
    EXPECT_EQ(FbxSystemUnit(-1e-20).GetConversionFactorTo(cm), -2.220446049250313e-16);
}

}  // namespace
}  // namespace orvan
