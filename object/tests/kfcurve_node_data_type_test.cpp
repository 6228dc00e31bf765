/*
 * Exercises the table of curve node data types: the 47 built-in entries, their component layout,
 * text conversion both ways, equality and registration. Types are reached by name or by table
 * index and compared by pointer, so an alias must yield the same object. Values are passed as
 * plain memory whose layout the type decides, so callers supply large enough buffers. The table
 * outlives each test, so the test that adds types does it in a scope whose end removes them.
 */
#include "object/kfcurve_node_data_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/fbx_time.h"

namespace orvan {
namespace {

// Must list as many names as the count of 47 checked below. "Trigger" is left out because it
// resolves to the type named "Action", so the GetName comparison would fail for it.
const char* const kBuiltInNames[] = {"Number",
                                     "Time",
                                     "Vector",
                                     "Vector4",
                                     "Matrix",
                                     "Real",
                                     "Integer",
                                     "Float",
                                     "Action",
                                     "Intensity",
                                     "Cone angle",
                                     "Fog",
                                     "Shape",
                                     "FieldOfView",
                                     "FieldOfViewX",
                                     "FieldOfViewY",
                                     "OpticalCenterX",
                                     "OpticalCenterY",
                                     "Roll",
                                     "Camera Index",
                                     "TimeWarp",
                                     "Visibility",
                                     "Bool",
                                     "Enum",
                                     "Color",
                                     "ColorAndAlpha",
                                     "Translation UV",
                                     "Scaling UV",
                                     "HSB",
                                     "Translation",
                                     "Scaling",
                                     "Rotation",
                                     "Lcl Translation",
                                     "Lcl Scaling",
                                     "Lcl Rotation",
                                     "Matrix Translation",
                                     "Matrix Scaling",
                                     "Matrix Rotation",
                                     "Matrix Transformation",
                                     "Orientation",
                                     "Look at",
                                     "Quaternion",
                                     "Lcl Quaternion",
                                     "Occlusion",
                                     "Weight",
                                     "IK Reach Translation",
                                     "IK Reach Rotation"};

// The 'X' filler exposes a missing terminator, since the returned string runs up to the first zero
// byte. size is both the real buffer length and the limit given to ToText, so it needs to be at
// least 1.
std::string Text(const KFCurveNodeDataType* type, const void* value, int size = 4096) {
    std::vector<char> buffer(static_cast<size_t>(size), 'X');
    EXPECT_TRUE(type->ToText(buffer.data(), size, value));
    return buffer.data();
}

TEST(CurveNodeDataType, TableHoldsTheBuiltInTypesByName) {
    ASSERT_EQ(KFCurveNodeDataType::GetTypeCount(), 47);
    // Strictly less than zero rules out duplicates as well as wrong order among the sorted names.
    for (int i = 1; i < 47; ++i)
        EXPECT_LT(std::strcmp(KFCurveNodeDataType::GetTypeAt(i - 1)->GetName(),
                              KFCurveNodeDataType::GetTypeAt(i)->GetName()),
                  0);
    EXPECT_EQ(KFCurveNodeDataType::GetTypeAt(47), nullptr);
    for (const char* name : kBuiltInNames) {
        SCOPED_TRACE(name);
        const KFCurveNodeDataType* type = FbxGetDataTypeFromName(name);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->GetName(), name);
        // A root type is its own base, so this limits the hierarchy to one step: Color leads to
        // Vector, and Vector to itself.
        EXPECT_EQ(type->GetBaseType()->GetBaseType(), type->GetBaseType());
    }
    EXPECT_EQ(FbxGetDataTypeFromName("Trigger"), FbxGetDataTypeFromName("Action"));
    EXPECT_EQ(FbxGetDataTypeFromName("trigger"), nullptr);
    EXPECT_EQ(FbxGetDataTypeFromName("number"), nullptr);
    EXPECT_EQ(FbxGetDataTypeFromName(nullptr), nullptr);
    EXPECT_EQ(FbxGetDataTypeFromName("Color")->GetBaseType(), FbxGetDataTypeFromName("Vector"));
    EXPECT_EQ(FbxGetDataTypeFromName("Matrix Scaling")->GetBaseType(), FbxGetDataTypeFromName("Matrix"));
}

TEST(CurveNodeDataType, SizesComponentsAndNames) {
    // Sizes are in bytes, eight per component, so Matrix is 16 * 8 = 128; Time has eight bytes but
    // no components. Past the last named component the name is the text "?", while Number and
    // Matrix give null.
    const struct {
        const char* type;
        int size, count;
        const char* names;  // the names of indices 0..4, blank for null
    } kCases[] = {
        {"Number", 8, 1, "     "},
        {"Time", 8, 0, "?????"},
        {"Lcl Translation", 24, 3, "xyz??"},
        {"Lcl Quaternion", 32, 4, "xyzw?"},
        {"Matrix", 128, 16, "     "},
        {"Color", 24, 3, "rgb??"},
        {"ColorAndAlpha", 32, 4, "rgba?"},
        {"Translation UV", 24, 3, "UV???"},
        {"HSB", 24, 3, "HSB??"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        const KFCurveNodeDataType* type = FbxGetDataTypeFromName(c.type);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetSize(), c.size);
        EXPECT_EQ(type->GetComponentCount(), c.count);
        for (int i = 0; i < 5; ++i) {
            const char* name = type->GetComponentName(i);
            if (c.names[i] == ' ') {
                EXPECT_EQ(name, nullptr);
            } else {
                ASSERT_NE(name, nullptr);
                EXPECT_EQ(std::string(name), std::string(1, c.names[i]));
            }
        }
    }
}

TEST(CurveNodeDataType, EveryTypeReadsBackWhatItWrites) {
    for (int i = 0; i < KFCurveNodeDataType::GetTypeCount(); ++i) {
        const KFCurveNodeDataType* type = KFCurveNodeDataType::GetTypeAt(i);
        SCOPED_TRACE(type->GetName());
        // Sixteen doubles are 128 bytes, enough for the largest type, a matrix.
        double value[16], back[16];
        ASSERT_TRUE(type->InitValue(value));
        // The values run from -2.5 in steps of 1.25, up to 16.25 for k = 15. They need at most two
        // decimals and are exact in binary, so the text loses nothing and a threshold of 0 is
        // fair.
        for (int k = 0; k < type->GetComponentCount(); ++k) value[k] = -2.5 + 1.25 * k;
        // Time has no components, so the loop above wrote nothing and its eight bytes are filled
        // from an FbxTime instead.
        if (type->GetValueType() != FbxGetDataTypeFromName("Number")) {
            FbxTime twoSeconds(2 * 46186158000LL);
            std::memcpy(value, &twoSeconds, sizeof twoSeconds);
        }
        const std::string text = Text(type, value);
        ASSERT_TRUE(type->InitValue(back));
        ASSERT_TRUE(type->FromText(text.c_str(), back)) << text;
        EXPECT_TRUE(type->IsEqual(value, back, 0.0)) << text;
    }
}

TEST(CurveNodeDataType, ExactTexts) {
    const KFCurveNodeDataType* matrix = FbxGetDataTypeFromName("Matrix Transformation");
    double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::string text = Text(matrix, identity);
    EXPECT_EQ(text, "{1.00,0.00,0.00,0.00,0.00,1.00,0.00,0.00,0.00,0.00,1.00,0.00,0.00,0.00,0.00,1.00}");
    double back[16] = {};
    ASSERT_TRUE(matrix->FromText(text.c_str(), back));
    EXPECT_TRUE(matrix->IsEqual(identity, back, 0.0));

    const KFCurveNodeDataType* number = FbxGetDataTypeFromName("Intensity");
    const double pi = 3.14159;
    EXPECT_EQ(Text(number, &pi), "3.14");
    EXPECT_EQ(Text(number, &pi, 3), "3.");  // cut to the buffer, always terminated
    const double huge = 1e300;
    // 301 digits, the point and two decimals make 304 characters.
    EXPECT_EQ(Text(number, &huge).size(), 304u);

    const double v[3] = {1, -2.005, 30};
    // The double nearest to -2.005 lies slightly closer to zero, so it rounds to -2.00, not -2.01.
    EXPECT_EQ(Text(FbxGetDataTypeFromName("Vector"), v), "{1.00,-2.00,30.00}");
    // Six bytes hold five characters and the terminator.
    EXPECT_EQ(Text(FbxGetDataTypeFromName("Vector"), v, 6), "{1.00");
    EXPECT_FALSE(number->ToText(nullptr, 10, &pi));
}

TEST(CurveNodeDataType, BraceReader) {
    // Blanks may precede a number but not a comma or the closing brace, so "{1, 2, 3}" passes and
    // "{1 ,2,3}" fails. The number of values must be exactly three.
    const struct {
        const char* text;
        bool accepted;
    } kCases[] = {{"{1, 2, 3}", true}, {"{1,2,3}", true},   {"{ -1e2,+2,.5}", true},
                  {"{1 ,2,3}", false}, {"(1,2,3)", false},  {"{1,2}", false},
                  {"{1,2,3", false},   {"{1,2,3 }", false}, {"{1,2,3,4}", false},
                  {"{a,2,3}", false},  {"", false}};
    const KFCurveNodeDataType* vector = FbxGetDataTypeFromName("Lcl Rotation");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        double value[3] = {};
        EXPECT_EQ(vector->FromText(c.text, value), c.accepted);
    }
    double value[3] = {};
    ASSERT_TRUE(vector->FromText("{ -1e2,+2,.5}", value));
    EXPECT_EQ(value[0], -100.0);
    EXPECT_EQ(value[1], 2.0);
    EXPECT_EQ(value[2], 0.5);
    // Starting from 1 shows that the call wrote the 0. A single number is read leniently: text
    // without a number still succeeds, unlike "{a,2,3}" above.
    double number = 1;
    EXPECT_TRUE(FbxGetDataTypeFromName("Fog")->FromText("junk", &number));
    EXPECT_EQ(number, 0.0);
}

TEST(CurveNodeDataType, EqualityDiscreteAndValueTypes) {
    const KFCurveNodeDataType* vector = FbxGetDataTypeFromName("Translation");
    const double a[3] = {1, 2, 3}, b[3] = {1.05, 2, 3};
    EXPECT_TRUE(vector->IsEqual(a, b, 0.1));
    EXPECT_FALSE(vector->IsEqual(a, b, 0.01));

    for (const char* name : kBuiltInNames) {
        SCOPED_TRACE(name);
        const KFCurveNodeDataType* type = FbxGetDataTypeFromName(name);
        const bool discrete = !std::strcmp(name, "Bool") || !std::strcmp(name, "Action") ||
                              !std::strcmp(name, "Integer") || !std::strcmp(name, "Enum") ||
                              !std::strcmp(name, "Camera Index") || !std::strcmp(name, "Visibility");
        EXPECT_EQ(type->IsDiscrete(), discrete);
        // The whole name counts: "TimeWarp" holds a Number.
        EXPECT_STREQ(type->GetValueType()->GetName(), !std::strcmp(name, "Time") ? "Time" : "Number");
    }
}

TEST(CurveNodeDataType, RegistrationAndAFullTable) {
    KFCurveNodeDataType plain("Plain", false);
    EXPECT_EQ(FbxGetDataTypeFromName("Plain"), nullptr);
    EXPECT_FALSE(plain.InitValue(nullptr));
    EXPECT_EQ(plain.GetComponentName(0), nullptr);
    EXPECT_EQ(plain.GetBaseType(), &plain);
    {
        // Passing true registers in the constructor, raising the count from 47 to 49.
        KFCurveNodeDataType extra1("Zeta", true), extra2("Alpha Extra", true);
        KFCurveNodeDataType second("Number", false);
        // A second "Number" still takes a slot, the 50th, but Register returns the type Real is
        // based on. Going through Real avoids a lookup by a name that now stands twice in the
        // table.
        EXPECT_EQ(KFCurveNodeDataType::Register(&second), FbxGetDataTypeFromName("Real")->GetBaseType());
        EXPECT_EQ(KFCurveNodeDataType::GetTypeCount(), 50);
        // At 50 entries the table is full, so Register returns null and changes nothing.
        KFCurveNodeDataType overflow("Overflow", false);
        EXPECT_EQ(KFCurveNodeDataType::Register(&overflow), nullptr);
        EXPECT_EQ(KFCurveNodeDataType::GetTypeCount(), 50);
        EXPECT_EQ(FbxGetDataTypeFromName("Overflow"), nullptr);
        EXPECT_EQ(FbxGetDataTypeFromName("Zeta"), &extra1);
        // New types are sorted in, not appended: 'c' precedes 'l', so "Alpha Extra" follows
        // "Action".
        EXPECT_STREQ(KFCurveNodeDataType::GetTypeAt(0)->GetName(), "Action");
        EXPECT_STREQ(KFCurveNodeDataType::GetTypeAt(1)->GetName(), "Alpha Extra");
    }
    // Destroyed types have left the table.
    EXPECT_EQ(KFCurveNodeDataType::GetTypeCount(), 47);
    EXPECT_EQ(FbxGetDataTypeFromName("Zeta"), nullptr);
}

}  // namespace
}  // namespace orvan
