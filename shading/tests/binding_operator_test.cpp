/*
 * Checks how binding operators compute values, forwards and in reverse, from the properties of an
 * object. Most tests put typed properties on the fixture's object, add an operator to its
 * implementation with entries that map input names to sources, and evaluate the operator against
 * the object. The value comes back as a type code and an untyped pointer, which a Result holder
 * releases. Further tests cover the function registry, which is shared between managers, and a
 * sweep that makes one allocation after another fail.
 */
#include "shading/binding_operator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/string_pool.h"
#include "nodes/axis_system.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "nodes/system_unit.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/implementation.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// These names tell an entry where to look for its source: among the evaluated object's properties,
// the implementation's constants or its other operators.
constexpr const char* kProperty = "FbxPropertyEntry";
constexpr const char* kConstant = "FbxConstantEntry";
constexpr const char* kOperator = "FbxOperatorEntry";

/// A value handed out by an evaluation, freed when the holder goes.
struct Result {
    // The starting values matter: after a failed evaluation the destructor still runs, with
    // whatever these two fields hold.
    FbxTypeCode type = kFbxTypeUndefined;
    void* value = nullptr;
    // The type code goes along with the pointer because the value itself is untyped. Freeing here
    // also covers evaluations that return false and still hand out a value.
    ~Result() { FbxBindingOperator::FreeEvaluationResult(type, value); }
    template <typename T>
    const T& As() const {
        // An unchecked cast. Tests compare the type first wherever it is in question, since
        // reading through the wrong type is undefined behaviour.
        return *static_cast<const T*>(value);
    }
};

// Gives each test a new manager with one implementation, where operators are added, and one
// object, whose properties serve as their inputs.
class BindingOperatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mImplementation = FbxImplementation::Create(mManager, "impl");
        mObject = FbxObject::Create(mManager, "object");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use both
        // pointers without checking them again.
        ASSERT_TRUE(mImplementation && mObject);
    }
    // The implementation, the object and whatever the test added belong to the manager and are not
    // destroyed one by one.
    void TearDown() override { mManager->Destroy(); }

    // A property of the evaluated object holding `value`.
    template <typename T>
    FbxProperty AddProperty(const char* name, const FbxDataType& type, const T& value, FbxObject* owner = nullptr) {
        // Without an owner the property goes on the fixture's object; a test passes one to build a
        // second object with other inputs.
        FbxProperty property =
            FbxProperty::CreateOnObject(owner ? owner : mObject, type, name, "", true, nullptr);
        EXPECT_TRUE(property.IsValid()) << name;
        property.Set(value, false);
        return property;
    }

    // An operator of the implementation with `inputs` as (destination,
    // source type, source) triples.
    FbxBindingOperator* AddOperator(const char* target, const char* function,
                                    std::initializer_list<std::initializer_list<const char*>> inputs) {
        // EXPECT with an explicit return stands in for ASSERT here, because gtest's fatal
        // assertions only compile in functions that return void.
        FbxBindingOperator* op = mImplementation->AddBindingOperator(target, function);
        EXPECT_NE(op, nullptr);
        if (!op) return nullptr;
        // Reads three strings from each inner list without checking its length, so a shorter list
        // would be read past its end.
        for (const auto& input : inputs) AddInput(*op, input.begin()[0], input.begin()[1], input.begin()[2]);
        return op;
    }

    // Kept apart from AddOperator so that it returns void and can use ASSERT_NE. It also serves
    // operators that were not made through the implementation.
    static void AddInput(FbxBindingOperator& op, const char* destination, const char* type, const char* source) {
        FbxBindingTableEntry* entry = op.AppendEntry();
        ASSERT_NE(entry, nullptr);
        entry->SetDestination(destination);
        entry->SetSource(source);
        entry->SetEntryType(type, true);
    }

    FbxManager* mManager = nullptr;
    FbxImplementation* mImplementation = nullptr;
    FbxObject* mObject = nullptr;
};

// Runs the arithmetic and unit functions over one shared set of properties. "a" is a float and "b"
// an integer, so the first rows also show mixed inputs giving a float: 2.5 + 3 is 5.5 and 2.5 * 3
// is 7.5.
TEST_F(BindingOperatorTest, BuiltInFunctionsGiveTheirValues) {
    const double pi = 3.141592653589793;
    AddProperty("a", FbxDataTypeFloat, 2.5f);
    AddProperty("b", FbxDataTypeInteger, int32_t{3});
    AddProperty("deg", FbxDataTypeFloat, 180.0f);
    FbxDouble3 angles;
    angles.Set(180, 90, 0);
    AddProperty("angles", FbxDataTypeVector, angles);
    AddProperty("one", FbxDataTypeInteger, int32_t{1});
    AddProperty("two", FbxDataTypeInteger, int32_t{2});
    AddProperty("zero", FbxDataTypeFloat, 0.0f);
    // 250 centimetres. MultiplyDistOp works in metres, so with "two" as its factor the expected
    // value is 2.5 * 2 = 5.0, not 500.
    AddProperty("length", FbxDataTypeDistance, FbxDistance(250.0f, FbxSystemUnit(1.0)));

    const struct {
        const char* function;
        std::initializer_list<std::initializer_list<const char*>> inputs;
        FbxTypeCode type;
        double value;
    } kCases[] = {
        {"AddOp", {{"X", kProperty, "a"}, {"Y", kProperty, "b"}}, kFbxTypeFloat, 5.5},
        {"SubstractOp", {{"X", kProperty, "a"}, {"Y", kProperty, "b"}}, kFbxTypeFloat, -0.5},
        {"MultiplyOp", {{"X", kProperty, "a"}, {"Y", kProperty, "b"}}, kFbxTypeFloat, 7.5},
        {"PowerOp", {{"X", kProperty, "two"}, {"Y", kProperty, "b"}}, kFbxTypeFloat, 8.0},
        {"DegreeToRadian", {{"X", kProperty, "deg"}}, kFbxTypeFloat, 3.1415927410125732},
        {"OneOverXOp", {{"X", kProperty, "zero"}}, kFbxTypeFloat, std::numeric_limits<double>::infinity()},
        {"SpotDistributionChooser", {{"X", kProperty, "one"}}, kFbxTypeInteger, 4},
        {"SpotDistributionChooser", {{"X", kProperty, "two"}}, kFbxTypeInteger, 2},
        {"MultiplyDistOp", {{"X", kProperty, "length"}, {"Y", kProperty, "two"}}, kFbxTypeFloat, 5.0},
        {"AssignOp", {{"X", kProperty, "b"}}, kFbxTypeInteger, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.function);
        FbxBindingOperator* op = AddOperator("op", c.function, c.inputs);
        ASSERT_NE(op, nullptr);
        // Declared inside the loop so that each case starts empty and frees its value before the
        // next one runs.
        Result result;
        ASSERT_TRUE(op->Evaluate(mObject, &result.type, &result.value));
        ASSERT_EQ(result.type, c.type);
        // Widening a float to double is exact, so the table has to hold the float's own value.
        // That is why pi is written there as 3.1415927410125732.
        if (c.type == kFbxTypeFloat) { EXPECT_EQ(static_cast<double>(result.As<float>()), c.value); }
        if (c.type == kFbxTypeInteger) { EXPECT_EQ(result.As<int32_t>(), c.value); }
    }

    // The vector form computes in doubles: 180 and 90 degrees give pi and pi / 2 to full double
    // precision, where DegreeToRadian gives a rounded float.
    FbxBindingOperator* vector = AddOperator("op", "VectorDegreeToVectorRadian", {{"X", kProperty, "angles"}});
    Result radians;
    ASSERT_TRUE(vector->Evaluate(mObject, &radians.type, &radians.value));
    ASSERT_EQ(radians.type, kFbxTypeVector);
    EXPECT_EQ(radians.As<FbxDouble3>()[0], pi);
    EXPECT_EQ(radians.As<FbxDouble3>()[1], pi / 2);
    EXPECT_EQ(radians.As<FbxDouble3>()[2], 0.0);

    // A missing input fails: the object lacks "Y".
    FbxObject* lacking = FbxObject::Create(mManager, "lacking");
    AddProperty("a", FbxDataTypeFloat, 2.5f, lacking);
    FbxBindingOperator* add = AddOperator("op", "AddOp", {{"X", kProperty, "a"}, {"Y", kProperty, "b"}});
    Result none;
    EXPECT_FALSE(add->Evaluate(lacking, &none.type, &none.value));
    // A failed evaluation of this kind has to leave the pointer alone, or the holder would free
    // something that was never handed out.
    EXPECT_EQ(none.value, nullptr);
}

// Covers functions whose results have several components, and the spherical conversion in both
// directions.
TEST_F(BindingOperatorTest, MatrixAndSphericalResults) {
    FbxDouble3 t, r, s;
    t.Set(1, 2, 3);
    r.Set(0, 0, 0);
    s.Set(1, 1, 1);
    AddProperty("t", FbxDataTypeVector, t);
    AddProperty("r", FbxDataTypeVector, r);
    AddProperty("s", FbxDataTypeVector, s);
    FbxBindingOperator* trs =
        AddOperator("trs", "TRSToMatrix", {{"T", kProperty, "t"}, {"R", kProperty, "r"}, {"S", kProperty, "s"}});
    Result matrix;
    ASSERT_TRUE(trs->Evaluate(mObject, &matrix.type, &matrix.value));
    ASSERT_EQ(matrix.type, kFbxTypeMatrix);
    const FbxDouble4x4& m = matrix.As<FbxDouble4x4>();
    // With no rotation and unit scale the first three rows are those of the identity, including
    // zeros in the fourth column.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) EXPECT_EQ(m[row][column], row == column ? 1.0 : 0.0);
    // The translation is in the last row, not the last column, so the indices are [3][0] to
    // [3][2].
    EXPECT_EQ(m[3][0], 1.0);
    EXPECT_EQ(m[3][1], 2.0);
    EXPECT_EQ(m[3][2], 3.0);
    // Leaving out "R" fails the whole operator; no identity rotation is assumed in its place.
    FbxBindingOperator* partial = AddOperator("trs", "TRSToMatrix", {{"T", kProperty, "t"}, {"S", kProperty, "s"}});
    Result none;
    EXPECT_FALSE(partial->Evaluate(mObject, &none.type, &none.value));
    EXPECT_EQ(none.value, nullptr);

    // rho 2, theta pi/2 and phi pi/2 lie on the second axis when Z is up.
    const float halfPi = static_cast<float>(3.141592653589793 / 2);
    AddProperty("rho", FbxDataTypeFloat, 2.0f);
    AddProperty("half", FbxDataTypeFloat, halfPi);
    // False selects Z up for the first evaluation; the property is switched to true further down.
    AddProperty("up", FbxDataTypeBool, false);
    FbxBindingOperator* spherical = AddOperator(
        "sph", "SphericalToCartesian",
        {{"rho", kProperty, "rho"}, {"theta", kProperty, "half"}, {"phi", kProperty, "half"}, {"YUp", kProperty, "up"}});
    Result point;
    ASSERT_TRUE(spherical->Evaluate(mObject, &point.type, &point.value));
    const FbxDouble3 p = point.As<FbxDouble3>();
    // A tolerance is needed because halfPi is rounded to float. Its cosine is about -4e-8 instead
    // of 0, and the radius of 2 doubles that, still well below 1e-6.
    EXPECT_NEAR(p[0], 0.0, 1e-6);
    EXPECT_NEAR(p[1], 2.0, 1e-6);
    EXPECT_NEAR(p[2], 0.0, 1e-6);
    // With Y up the same angles point down the third axis.
    FbxProperty up = mObject->FindProperty("up");
    // The same operator is evaluated again after only the property has changed, which shows that
    // inputs are read on every evaluation and not kept.
    up.Set(true, false);
    Result yUp;
    ASSERT_TRUE(spherical->Evaluate(mObject, &yUp.type, &yUp.value));
    EXPECT_NEAR(yUp.As<FbxDouble3>()[0], 0.0, 1e-6);
    EXPECT_NEAR(yUp.As<FbxDouble3>()[1], 0.0, 1e-6);
    EXPECT_NEAR(yUp.As<FbxDouble3>()[2], -2.0, 1e-6);
    // The inverse gives the radius and the two angles measured from the
    // second and the first axis.
    Result back;
    // EvaluateInverse takes the value pointer before the type pointer, the reverse of Evaluate.
    // The point is still the one from the Z up run, near (0, 2, 0), so both angles come back near
    // 0 and not as the pi / 2 that was put in.
    ASSERT_TRUE(spherical->EvaluateInverse(mObject, &p, &back.value, &back.type));
    ASSERT_EQ(back.type, kFbxTypeVector);
    EXPECT_NEAR(back.As<FbxDouble3>()[0], 2.0, 1e-6);
    EXPECT_NEAR(back.As<FbxDouble3>()[1], std::atan2(p[0], p[1]), 1e-6);
    EXPECT_NEAR(back.As<FbxDouble3>()[2], std::atan2(p[2], 2.0), 1e-6);
}

// The function has no inputs; its answer depends on the scene the evaluated object belongs to.
TEST_F(BindingOperatorTest, SceneUpAxisDecidesIsSceneYUp) {
    FbxBindingOperator* op = AddOperator("up", "IsSceneYUp", {});
    Result none;
    // The fixture's object was created straight in the manager, so there is no scene to ask and
    // the evaluation fails.
    EXPECT_FALSE(op->Evaluate(mObject, &none.type, &none.value));
    EXPECT_EQ(none.value, nullptr);
    const struct {
        int up;
        bool yUp;
    } kCases[] = {{3, false}, {2, true}, {1, true}};
    // Of the three up axes only 3 answers false. Axis 1 counts as Y up just as axis 2 does.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.up);
        FbxScene* scene = FbxScene::Create(mManager, "scene");
        ASSERT_NE(scene, nullptr);
        scene->GetGlobalSettings()->SetAxisSystem(FbxAxisSystem(c.up, 1, 0));
        // Creating the object in the scene is what lets the operator reach that scene's global
        // settings.
        FbxObject* member = FbxObject::Create(scene, "member");
        Result result;
        ASSERT_TRUE(op->Evaluate(member, &result.type, &result.value));
        EXPECT_EQ(result.type, kFbxTypeBool);
        EXPECT_EQ(result.As<bool>(), c.yUp);
    }
}

// The switch builds an input name from its number: 2 selects "case_2", while 5 finds no "case_5"
// and falls back to "default". The conditional chooses between two fixed input names.
TEST_F(BindingOperatorTest, SwitchAndConditionalPickTheirEntries) {
    AddProperty("two", FbxDataTypeInteger, int32_t{2});
    AddProperty("five", FbxDataTypeInteger, int32_t{5});
    AddProperty("a", FbxDataTypeKString, FbxString("case two"));
    AddProperty("d", FbxDataTypeKString, FbxString("default"));
    // The predicate compares text by case: "true" takes the first branch and "True" the second.
    // The property names "yes" and "Yes" are likewise two separate properties.
    AddProperty("yes", FbxDataTypeKString, FbxString("true"));
    AddProperty("Yes", FbxDataTypeKString, FbxString("True"));
    const struct {
        const char* what;
        const char* function;
        std::initializer_list<std::initializer_list<const char*>> inputs;
        bool ok;
        const char* value;  // null: nothing handed out
    } kCases[] = {
        {"case 2", "SwitchOperator", {{"switch", kProperty, "two"}, {"case_2", kProperty, "a"}, {"default", kProperty, "d"}},
         true, "case two"},
        {"absent case", "SwitchOperator", {{"switch", kProperty, "five"}, {"case_2", kProperty, "a"}, {"default", kProperty, "d"}},
         true, "default"},
        {"no switch", "SwitchOperator", {{"case_2", kProperty, "a"}, {"default", kProperty, "d"}}, false, nullptr},
        {"true", "ConditionalOperator",
         {{"predicate", kProperty, "yes"}, {"ifTrue", kProperty, "a"}, {"ifFalse", kProperty, "d"}}, true, "case two"},
        {"True", "ConditionalOperator",
         {{"predicate", kProperty, "Yes"}, {"ifTrue", kProperty, "a"}, {"ifFalse", kProperty, "d"}}, true, "default"},
        // A failed predicate still hands out "ifFalse", and says false.
        {"no predicate", "ConditionalOperator", {{"ifTrue", kProperty, "a"}, {"ifFalse", kProperty, "d"}}, false,
         "default"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FbxBindingOperator* op = AddOperator("op", c.function, c.inputs);
        ASSERT_NE(op, nullptr);
        Result result;
        // The return value and the value handed out are checked separately, because a conditional
        // without a predicate returns false and still hands out its "ifFalse" text.
        EXPECT_EQ(op->Evaluate(mObject, &result.type, &result.value), c.ok);
        if (!c.value) {
            EXPECT_EQ(result.value, nullptr);
            continue;
        }
        ASSERT_EQ(result.type, kFbxTypeKString);
        EXPECT_STREQ(result.As<FbxString>().Buffer(), c.value);
    }
}

// Follows an input through each kind of entry, then through the kinds that have to fail.
TEST_F(BindingOperatorTest, InputsComeFromPropertiesConstantsAndOperators) {
    AddProperty("x", FbxDataTypeFloat, 4.0f);
    // Constants are children of the implementation's constants property, not properties of the
    // evaluated object.
    FbxProperty constant = FbxProperty::CreateChild(mImplementation->GetConstantsProperty(), FbxDataTypeFloat,
                                                    "Scale", "", true, nullptr);
    ASSERT_TRUE(constant.IsValid());
    constant.Set(0.5f, false);
    AddOperator("inner", "OneOverXOp", {{"X", kProperty, "x"}});
    // "X" is the result of the operator named "inner", evaluated against the same object: 1 / 4 =
    // 0.25. Times the constant 0.5 that gives 0.125.
    FbxBindingOperator* outer =
        AddOperator("outer", "MultiplyOp", {{"X", kOperator, "inner"}, {"Y", kConstant, "Scale"}});
    Result result;
    ASSERT_TRUE(outer->Evaluate(mObject, &result.type, &result.value));
    EXPECT_EQ(result.As<float>(), 0.125f);

    // A constant that is not there, and operator entries on an operator of
    // no implementation, fail the input.
    FbxBindingOperator* missing = AddOperator("m", "AssignOp", {{"X", kConstant, "Offset"}});
    // Created directly in the manager, so it has no implementation in which the name "inner" could
    // be looked up.
    FbxBindingOperator* loose = FbxBindingOperator::Create(mManager, "loose");
    ASSERT_NE(loose, nullptr);
    // Set by hand because this operator does not pass through AddBindingOperator, which takes the
    // function name as an argument.
    loose->FunctionName.Set(FbxString("AssignOp"));
    AddInput(*loose, "X", kOperator, "inner");
    FbxBindingOperator* unknown = AddOperator("u", "AssignOp", {{"X", "FbxUnknownEntry", "x"}});
    for (FbxBindingOperator* op : {missing, loose, unknown}) {
        SCOPED_TRACE(op->GetName());
        Result none;
        EXPECT_FALSE(op->Evaluate(mObject, &none.type, &none.value));
        EXPECT_EQ(none.value, nullptr);
    }

    // "Reference" itself is refused; "object", of the same code, is read.
    FbxProperty reference = FbxProperty::CreateOnObject(mObject, FbxDataTypeReference, "ref", "", true, nullptr);
    FbxProperty object = FbxProperty::CreateOnObject(mObject, FbxDataTypeObject, "obj", "", true, nullptr);
    ASSERT_TRUE(reference.IsValid() && object.IsValid());
    FbxBindingOperator* refs = AddOperator("r", "AssignOp", {{"X", kProperty, "ref"}, {"Y", kProperty, "obj"}});
    Result read;
    EXPECT_FALSE(refs->EvaluateInput(mObject, "X", &read.type, &read.value));
    ASSERT_TRUE(object.ConnectSrcObject(mImplementation));
    // Reusing the holder is fine because the refused read above handed out nothing. A second
    // successful read into it would lose the first pointer.
    EXPECT_TRUE(refs->EvaluateInput(mObject, "Y", &read.type, &read.value));
    ASSERT_EQ(read.type, kFbxTypeReference);
    // The reference is the connected object itself, compared by address.
    EXPECT_EQ(read.As<FbxReference>(), mImplementation);
    FbxProperty found;
    EXPECT_FALSE(refs->FindInputProperty(mObject, "X", &found));
    // An input fed by another operator has no property behind it, so there is nothing to find. The
    // constant on "Y" does have one.
    EXPECT_FALSE(outer->FindInputProperty(mObject, "X", &found));
    EXPECT_TRUE(outer->FindInputProperty(mObject, "Y", &found));
    EXPECT_TRUE(found == constant);
}

// Reads inputs into variables of a chosen type and checks which conversions are allowed and what
// they do to the value.
TEST_F(BindingOperatorTest, InputConversionsFollowTheTypeTable) {
    AddProperty("digits", FbxDataTypeKString, FbxString("42abc"));
    AddProperty("number", FbxDataTypeNumber, 1.5);
    FbxDouble4 v4;
    v4[0] = 1;
    v4[1] = 2;
    v4[2] = 3;
    v4[3] = 4;
    AddProperty("four", FbxDataTypeVector4, v4);
    FbxBindingOperator* op = AddOperator(
        "c", "AssignOp", {{"text", kProperty, "digits"}, {"number", kProperty, "number"}, {"four", kProperty, "four"}});
    // This and the odd starting values below are markers: a refused conversion has to leave its
    // target unchanged.
    int32_t integer = -1;
    EXPECT_TRUE(op->EvaluateInputAs(mObject, "text", &integer));
    // Only the leading digits of "42abc" count. The same text is refused for a float and for a
    // vector.
    EXPECT_EQ(integer, 42);
    float real = -1.0f;
    FbxDouble3 triple;
    triple.Set(9, 9, 9);
    EXPECT_FALSE(op->EvaluateInputAs(mObject, "text", &real));
    EXPECT_FALSE(op->EvaluateInputAs(mObject, "text", &triple));
    EXPECT_EQ(real, -1.0f);
    EXPECT_EQ(triple[0], 9.0);
    EXPECT_TRUE(op->EvaluateInputAs(mObject, "number", &triple));
    // A single number fills the vector's components, so the third one is 1.5 as well.
    EXPECT_EQ(triple[2], 1.5);
    EXPECT_TRUE(op->EvaluateInputAs(mObject, "four", &triple));
    // Going from four components to three drops the last: (1, 2, 3, 4) becomes (1, 2, 3).
    EXPECT_EQ(triple[2], 3.0);
    FbxDistance distance;
    // A plain number carries no unit and is not turned into a distance.
    EXPECT_FALSE(op->EvaluateInputAs(mObject, "number", &distance));
    EXPECT_FALSE(op->EvaluateInputAs(mObject, "absent", &integer));
}

// Shows when an operator binds to its function: a failed lookup is tried again, a successful one
// is kept.
TEST_F(BindingOperatorTest, FunctionsAreLookedUpOnceAndChainsCannotLoop) {
    AddProperty("x", FbxDataTypeFloat, 2.0f);
    FbxBindingOperator* op = AddOperator("op", "TwiceOp", {{"X", kProperty, "x"}});
    Result none;
    EXPECT_FALSE(op->Evaluate(mObject, &none.type, &none.value));

    // A creator registered later is found by the next evaluation.
    struct Twice : FbxBindingOperator::Function {
        // A function returns its value in memory from FbxTypeAllocate, made for the same type code
        // it reports, since the caller frees it by that code. It returns false before touching the
        // outputs when its input cannot be read.
        bool Evaluate(const FbxBindingOperator* o, const FbxObject* object, FbxTypeCode* type,
                      void** result) const override {
            float x = 0;
            if (!o->EvaluateInputAs(object, "X", &x)) return false;
            *type = kFbxTypeFloat;
            *result = FbxTypeAllocate(kFbxTypeFloat);
            if (!*result) return false;
            *static_cast<float*>(*result) = 2 * x;
            return true;
        }
    };
    struct TwiceCreator : FbxBindingOperator::FunctionCreator {
        const char* GetName() const override { return "TwiceOp"; }
        FbxBindingOperator::Function* NewFunction() const override { return FbxConstructNew<Twice>(); }
    } creator;
    // The registry keeps the creator's address and no copy, as the lookup below confirms. This
    // creator is a local variable, so it has to be unregistered before the test ends.
    ASSERT_TRUE(FbxBindingOperator::RegisterFunctionCreator(&creator));
    Result twice;
    EXPECT_TRUE(op->Evaluate(mObject, &twice.type, &twice.value));
    EXPECT_EQ(twice.As<float>(), 4.0f);
    // A second creator of the name leaves the first; a later name is ignored.
    TwiceCreator other;
    // Registering a second creator under a taken name still returns true, so the return value does
    // not tell whether it was put in place.
    EXPECT_TRUE(FbxBindingOperator::RegisterFunctionCreator(&other));
    EXPECT_EQ(FbxBindingOperator::FindFunctionCreator("TwiceOp"), &creator);
    // The operator already holds its function, so the new name changes nothing: the result stays 2
    // * 2 = 4, where AssignOp would give 2.
    op->FunctionName.Set(FbxString("AssignOp"));
    Result again;
    EXPECT_TRUE(op->Evaluate(mObject, &again.type, &again.value));
    EXPECT_EQ(again.type, kFbxTypeFloat);
    EXPECT_EQ(again.As<float>(), 4.0f);
    FbxBindingOperator::UnregisterFunctionCreator(&creator);
    // The second creator was not kept in reserve, so removing the first leaves the name without
    // any.
    EXPECT_EQ(FbxBindingOperator::FindFunctionCreator("TwiceOp"), nullptr);

    // A -> B -> A fails instead of recursing without end.
    FbxBindingOperator* a = AddOperator("A", "AssignOp", {{"X", kOperator, "B"}});
    AddOperator("B", "AssignOp", {{"X", kOperator, "A"}});
    Result loop;
    EXPECT_FALSE(a->Evaluate(mObject, &loop.type, &loop.value));
    EXPECT_EQ(loop.value, nullptr);
}

// A nested conditional whose predicate failed hands its "ifFalse" value to
// the outer input, which fails and must free it (the sanitizer sees a leak).
TEST_F(BindingOperatorTest, AFailedNestedEvaluationLeaksNothing) {
    AddProperty("d", FbxDataTypeKString, FbxString("fallback"));
    // With no predicate this operator returns false and hands out a copy of "fallback", which the
    // outer operator then has to dispose of.
    AddOperator("inner", "ConditionalOperator", {{"ifFalse", kProperty, "d"}});
    FbxBindingOperator* outer = AddOperator("outer", "AssignOp", {{"X", kOperator, "inner"}});
    Result result;
    EXPECT_FALSE(outer->Evaluate(mObject, &result.type, &result.value));
    EXPECT_EQ(result.value, nullptr);
}

// Passes null for one argument after another. One pair of outputs serves all the calls, so a
// single check at the end shows that none of them wrote a value.
TEST_F(BindingOperatorTest, BadArgumentsFailAndHandOutNothing) {
    // A function that does have an inverse, so the refusals below come from the arguments and not
    // from a missing inverse.
    FbxBindingOperator* op = AddOperator("op", "OneOverXOp", {{"X", kProperty, "x"}});
    FbxTypeCode type = kFbxTypeUndefined;
    void* value = nullptr;
    const float input = 2.0f;
    EXPECT_FALSE(op->Evaluate(nullptr, &type, &value));
    EXPECT_FALSE(op->Evaluate(mObject, nullptr, &value));
    EXPECT_FALSE(op->Evaluate(mObject, &type, nullptr));
    EXPECT_FALSE(op->EvaluateInverse(nullptr, &input, &value, &type));
    EXPECT_FALSE(op->EvaluateInverse(mObject, nullptr, &value, &type));
    EXPECT_FALSE(op->EvaluateInverse(mObject, &input, nullptr, &type));
    EXPECT_FALSE(op->EvaluateInverse(mObject, &input, &value, nullptr));
    EXPECT_FALSE(op->EvaluateInput(mObject, nullptr, &type, &value));
    FbxProperty property;
    EXPECT_FALSE(op->FindInputProperty(nullptr, "X", &property));
    EXPECT_EQ(value, nullptr);
    // Functions without an inverse refuse it.
    FbxBindingOperator* add = AddOperator("add", "AddOp", {});
    EXPECT_FALSE(add->EvaluateInverse(mObject, &input, &value, &type, true));
    EXPECT_EQ(value, nullptr);
}

// An inverse takes a wanted result and computes the input that gives it. The fifth argument
// decides whether that input is also written back to its source.
TEST_F(BindingOperatorTest, InversesHandOutAndWriteTheirInputs) {
    FbxProperty x = AddProperty("x", FbxDataTypeFloat, 1.0f);
    const float four = 4.0f;
    FbxBindingOperator* oneOver = AddOperator("inv", "OneOverXOp", {{"X", kProperty, "x"}});
    Result handed;
    // Solves 1 / x = 4: 0.25 is handed out and also replaces the 1.0 in the property.
    EXPECT_TRUE(oneOver->EvaluateInverse(mObject, &four, &handed.value, &handed.type, true));
    EXPECT_EQ(handed.type, kFbxTypeFloat);
    EXPECT_EQ(handed.As<float>(), 0.25f);
    EXPECT_EQ(x.Get<float>(), 0.25f);
    // Through an operator entry nothing can be written: false, value handed out.
    FbxBindingOperator* through = AddOperator("inv2", "OneOverXOp", {{"X", kOperator, "inv"}});
    Result second;
    // False here only means that the value could not be written. It was still computed, and the
    // caller has to free it.
    EXPECT_FALSE(through->EvaluateInverse(mObject, &four, &second.value, &second.type, true));
    EXPECT_EQ(second.As<float>(), 0.25f);

    const float radians = 3.1415927f;
    FbxBindingOperator* degrees = AddOperator("deg", "DegreeToRadian", {{"X", kProperty, "x"}});
    Result deg;
    EXPECT_TRUE(degrees->EvaluateInverse(mObject, &radians, &deg.value, &deg.type, false));
    // The factor is 180 / pi at float precision. The test repeats the same double product and
    // rounding, so it can compare exactly.
    EXPECT_EQ(deg.As<float>(), static_cast<float>(radians * 57.295780181884766));
    // The last argument was false, so the property keeps the 0.25 from the first inverse.
    EXPECT_EQ(x.Get<float>(), 0.25f);

    // The symbol id of "UVChannel_0"; the text written names that id.
    FbxProperty entry = AddProperty("uv", FbxDataTypeKString, FbxString("map1"));
    FbxBindingOperator* symbol = AddOperator("sym", "SymbolIDOp", {{"StringEntry", kProperty, "uv"}});
    const int32_t zero = 0;
    Result id;
    EXPECT_TRUE(symbol->EvaluateInverse(mObject, &zero, &id.value, &id.type, true));
    ASSERT_EQ(id.type, kFbxTypeInteger);
    EXPECT_EQ(id.As<int32_t>(), FbxSymbol("UVChannel_0", "UVMapName").GetId());
    // The text is built from the symbol's id, not from the 0 passed in, so "map1" becomes
    // "UVChannel_" followed by that id.
    EXPECT_STREQ(entry.Get<FbxString>().Buffer(), ("UVChannel_" + std::to_string(id.As<int32_t>())).c_str());
    Result forward;
    EXPECT_TRUE(symbol->Evaluate(mObject, &forward.type, &forward.value));
    // Evaluating forwards looks up the text just written, so the expected id is that of the new
    // name.
    EXPECT_EQ(forward.As<int32_t>(), FbxSymbol(entry.Get<FbxString>().Buffer(), "UVMapName").GetId());

    FbxProperty predicate = AddProperty("p", FbxDataTypeInteger, int32_t{0});
    FbxBindingOperator* conditional = AddOperator("c", "ConditionalOperator", {{"predicate", kProperty, "p"}});
    const int32_t one = 1;
    Result chosen;
    EXPECT_TRUE(conditional->EvaluateInverse(mObject, &one, &chosen.value, &chosen.type, true));
    EXPECT_EQ(chosen.As<int32_t>(), 1);
    EXPECT_EQ(predicate.Get<int32_t>(), 1);
}

// The inverse of a switch compares the given value with the cases and answers with the number of
// the one that matches.
TEST_F(BindingOperatorTest, SwitchInverseFindsTheMatchingCase) {
    FbxDouble3 red, green;
    red.Set(1, 0, 0);
    green.Set(0, 1, 0);
    AddProperty("c0", FbxDataTypeVector, red);
    AddProperty("c1", FbxDataTypeVector, green);
    // Starts at 7, which matches no case, so the later value of 1 can only come from the inverse.
    FbxProperty selector = AddProperty("s", FbxDataTypeInteger, int32_t{7});
    FbxBindingOperator* op = AddOperator(
        "sw", "SwitchOperator", {{"case_0", kProperty, "c0"}, {"case_1", kProperty, "c1"}, {"switch", kProperty, "s"}});
    Result match;
    EXPECT_TRUE(op->EvaluateInverse(mObject, &green, &match.value, &match.type, true));
    EXPECT_EQ(match.type, kFbxTypeInteger);
    EXPECT_EQ(match.As<int32_t>(), 1);
    EXPECT_EQ(selector.Get<int32_t>(), 1);
    FbxDouble3 blue;
    blue.Set(0, 0, 1);
    Result noMatch;
    EXPECT_TRUE(op->EvaluateInverse(mObject, &blue, &noMatch.value, &noMatch.type, false));
    // No match gives 0 and still returns true, so the result alone does not tell this apart from a
    // match on "case_0".
    EXPECT_EQ(noMatch.As<int32_t>(), 0);
    EXPECT_EQ(selector.Get<int32_t>(), 1);
    FbxBindingOperator* noCases = AddOperator("sw2", "SwitchOperator", {{"switch", kProperty, "s"}});
    Result none;
    // With no case to compare against there is no number to give, and the inverse fails.
    EXPECT_FALSE(noCases->EvaluateInverse(mObject, &blue, &none.value, &none.type));
    EXPECT_EQ(none.value, nullptr);
}

// The last argument says which input the given value stands for, and with it the type that value
// must have: a distance for 0, a float for 1.
TEST_F(BindingOperatorTest, MultiplyDistInverseByIndex) {
    FbxProperty x = AddProperty("x", FbxDataTypeDistance, FbxDistance(1.0f, FbxSystemUnit(1.0)));
    FbxProperty y = AddProperty("y", FbxDataTypeFloat, 3.0f);
    FbxBindingOperator* op = AddOperator("md", "MultiplyDistOp", {{"X", kProperty, "x"}, {"Y", kProperty, "y"}});
    const FbxDistance metre(2.0f, FbxSystemUnit(100.0));
    Result copy;
    // Index 0 copies the distance into "X" together with its unit and resets "Y" from 3 to 1, so
    // the forward product is again 2 metres.
    EXPECT_TRUE(op->EvaluateInverse(mObject, &metre, &copy.value, &copy.type, true, 0));
    EXPECT_EQ(copy.type, kFbxTypeDistance);
    EXPECT_TRUE(copy.As<FbxDistance>() == metre);
    EXPECT_TRUE(x.Get<FbxDistance>() == metre);
    EXPECT_EQ(y.Get<float>(), 1.0f);

    // Index 1: metres into the unit of "X", centimetres here.
    x.Set(FbxDistance(1.0f, FbxSystemUnit(1.0)), false);
    const float metres = 2.5f;
    Result scaled;
    EXPECT_TRUE(op->EvaluateInverse(mObject, &metres, &scaled.value, &scaled.type, true, 1));
    EXPECT_EQ(scaled.type, kFbxTypeFloat);
    // 2.5 metres are 250 centimetres. The number is handed out as a plain float, while "X" stays a
    // distance.
    EXPECT_EQ(scaled.As<float>(), 250.0f);
    EXPECT_EQ(x.Get<FbxDistance>().GetValue(), 250.0);

    Result none;
    // There are two inputs, so index 2 is refused.
    EXPECT_FALSE(op->EvaluateInverse(mObject, &metres, &none.value, &none.type, true, 2));
    EXPECT_EQ(none.value, nullptr);
}

// Here the input is a connection: the operator reads the node joined to the property as its
// source.
TEST_F(BindingOperatorTest, NodePositionReadsTheConnectedNode) {
    FbxNode* node = FbxNode::CreateInManager(mManager, "node");
    ASSERT_NE(node, nullptr);
    FbxDouble3 t;
    t.Set(1, 2, 3);
    node->LclTranslation.Set(t);
    FbxProperty target = FbxProperty::CreateOnObject(mObject, FbxDataTypeObject, "target", "", true, nullptr);
    ASSERT_TRUE(target.ConnectSrcObject(node));
    FbxBindingOperator* op = AddOperator("pos", "NodePosition", {{"NodePosition", kProperty, "target"}});
    Result position;
    ASSERT_TRUE(op->Evaluate(mObject, &position.type, &position.value));
    ASSERT_EQ(position.type, kFbxTypeVector4);
    EXPECT_EQ(position.As<FbxDouble4>()[0], 1.0);
    EXPECT_EQ(position.As<FbxDouble4>()[2], 3.0);
    // The fourth component is 0, not the 1 often used for positions in homogeneous coordinates.
    EXPECT_EQ(position.As<FbxDouble4>()[3], 0.0);
    // "target" is a property of the object. Entered as a constant it is looked for in the
    // implementation, where it does not exist.
    FbxBindingOperator* constant = AddOperator("dir", "NodeDirection", {{"NodeDirection", kConstant, "target"}});
    Result none;
    EXPECT_FALSE(constant->Evaluate(mObject, &none.type, &none.value));
}

// The registry belongs to the process: the first of two managers going
// away leaves the second's operators working.
TEST(BindingOperatorRegistryTest, OutlivesTheFirstOfTwoManagers) {
    FbxManager* first = FbxManager::Create();
    FbxManager* second = FbxManager::Create();
    ASSERT_TRUE(first && second);
    // Has to come before the second manager is used, since the test is about what this leaves
    // behind.
    first->Destroy();
    FbxImplementation* implementation = FbxImplementation::Create(second, "impl");
    FbxObject* object = FbxObject::Create(second, "object");
    ASSERT_TRUE(implementation && object);
    FbxProperty x = FbxProperty::CreateOnObject(object, FbxDataTypeFloat, "x", "", true, nullptr);
    x.Set(90.0f, false);
    FbxBindingOperator* op = implementation->AddBindingOperator("op", "DegreeToRadian");
    ASSERT_NE(op, nullptr);
    FbxBindingTableEntry* entry = op->AppendEntry();
    entry->SetDestination("X");
    entry->SetSource("x");
    entry->SetEntryType("FbxPropertyEntry", true);
    Result result;
    EXPECT_TRUE(op->Evaluate(object, &result.type, &result.value));
    // The result is freed only when the test returns, after this call, so releasing a value must
    // not depend on a living manager.
    second->Destroy();
    // Once the last manager is gone, the built-in creators are gone from the registry too.
    EXPECT_EQ(FbxBindingOperator::FindFunctionCreator("DegreeToRadian"), nullptr);
}

// Repeats the same work and lets the n-th allocation fail, with n growing by one each round, so
// every allocation along the path gets its turn.
TEST(BindingOperatorMemoryTest, FailedAllocationsLeakNothing) {
    for (long n = 1;; ++n) {
        // Made before the manager so that the live count takes in everything the round allocates,
        // and has to be back at 0 after the manager is destroyed.
        testing::CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxImplementation* implementation = FbxImplementation::Create(manager, "impl");
        FbxObject* object = FbxObject::Create(manager, "object");
        ASSERT_TRUE(implementation && object);
        FbxProperty text = FbxProperty::CreateOnObject(object, FbxDataTypeKString, "t", "", true, nullptr);
        // Long enough that copying the text needs its own allocation, which gives the sweep a
        // failure point inside the evaluation.
        text.Set(FbxString("a longer text than fits a small buffer"), false);
        // Armed only after the setup, so the failures fall on adding, filling and evaluating the
        // operator.
        counter.FailAt(n);
        FbxBindingOperator* op = implementation->AddBindingOperator("op", "AssignOp");
        FbxBindingTableEntry* entry = op ? op->AppendEntry() : nullptr;
        if (entry) {
            entry->SetDestination("X");
            entry->SetSource("t");
            entry->SetEntryType("FbxPropertyEntry", true);
        }
        Result result;
        const bool ok = op && entry && op->Evaluate(object, &result.type, &result.value);
        // Read before the counter is switched off, so that cleanup below runs with allocations
        // working normally.
        const bool injected = counter.Injected();
        counter.FailAt(0);
        // An operator that could not be made must not stay behind in the implementation's list.
        if (!op) { EXPECT_EQ(implementation->GetBindingOperatorCount(), 0) << "allocation " << n; }
        // Freed by hand because the holder's destructor runs only at the end of the round, too
        // late for the live count below. Clearing the pointer afterwards prevents a second free.
        FbxBindingOperator::FreeEvaluationResult(result.type, result.value);
        result.value = nullptr;
        manager->Destroy();
        EXPECT_EQ(counter.Live(), 0) << "allocation " << n;
        // When n is larger than the number of allocations nothing fails. That round has to
        // succeed, and it ends the loop.
        if (!injected) {
            EXPECT_TRUE(ok);
            break;
        }
    }
}

}  // namespace
}  // namespace orvan
