/*
 * Exercises the constraint classes through their public calls and checks what those calls leave
 * behind in properties and connections. A constraint keeps its references as source objects of its
 * properties, and the weight of each source in a property of its own, found through the node's
 * name. The tests therefore link nodes to a constraint, then read the result back both through the
 * getters and through the raw properties. Null arguments, unknown nodes, renames and refused
 * changes get the same treatment, since the getters answer these with fallbacks rather than
 * errors. All objects live in one manager per test.
 */
#include "geometry/constraint.h"

#include <gtest/gtest.h>

#include <string>

#include "geometry/character.h"
#include "geometry/constraint_aim.h"
#include "geometry/constraint_parent.h"
#include "geometry/constraint_position.h"
#include "geometry/constraint_single_chain_ik.h"
#include "nodes/node.h"
#include "nodes/tests/property_dump.h"
#include "scene/manager.h"

namespace orvan {
namespace {

// The tests put their constraints and nodes into this manager and leave the cleanup to TearDown,
// so no object pointer may be kept beyond one test.
class ConstraintTest : public ::testing::Test {
protected:
    void SetUp() override { mManager = FbxManager::Create(); }
    void TearDown() override { mManager->Destroy(); }
    FbxManager* mManager = nullptr;
};

// The four components, for exact comparisons with a readable failure.
std::string Text(const FbxVector4& v) {
    // The fourth component is part of the text, so a test also notices when a setter stores it or
    // a getter returns something other than 1.
    return testing::ShortestNumber(v[0]) + "," + testing::ShortestNumber(v[1]) + "," +
           testing::ShortestNumber(v[2]) + "," + testing::ShortestNumber(v[3]);
}

// One row per property, in the order of creation: name, type, value and flags, with "-" as the
// value of an object reference. Each dumped constraint must start with these three rows, and
// because the whole text is compared, a reordered property fails just like a missing one.
const char kBase[] = "Active|Bool|1|1|\nLock|Bool|0|1|\nWeight|Weight|100|3|\n";
// The rows that position, rotation and scale constraints share. Each of the three adds one vector
// row after them, so the common block must stay free of anything specific to one kind.
const char kAxes[] =
    "Constrained Object|object|-|1|\nSource|object|-|1|\nAffectX|Bool|1|1|\nAffectY|Bool|1|1|\n"
    "AffectZ|Bool|1|1|\n";

TEST_F(ConstraintTest, EachKindHasItsPropertiesInCreationOrderAndItsRow) {
    // A new constraint class needs a row here. The own column lists only what follows the base
    // rows, so the plain base constraint and the custom one leave it empty.
    const struct {
        FbxConstraint* constraint;
        FbxConstraint::EType type;
        const char* subType;
        std::string own;
    } kCases[] = {
        {FbxConstraint::Create(mManager, "base"), FbxConstraint::eUnknown, "Constraint", ""},
        {FbxConstraintPosition::Create(mManager, "position"), FbxConstraint::ePosition,
         "Position From Positions", std::string(kAxes) + "Translation|Vector|0,0,0|3|\n"},
        {FbxConstraintRotation::Create(mManager, "rotation"), FbxConstraint::eRotation,
         "Rotation From Rotations", std::string(kAxes) + "Rotation|Vector|0,0,0|3|\n"},
        {FbxConstraintScale::Create(mManager, "scale"), FbxConstraint::eScale, "Scale From Scales",
         std::string(kAxes) + "Scaling|Vector|0,0,0|3|\n"},
        {FbxConstraintParent::Create(mManager, "parent"), FbxConstraint::eParent, "Parent-Child",
         "Constrained object (Child)|object|-|1|\nSource (Parent)|object|-|1|\n"
         "AffectTranslationX|Bool|1|1|\nAffectTranslationY|Bool|1|1|\nAffectTranslationZ|Bool|1|1|\n"
         "AffectRotationX|Bool|1|1|\nAffectRotationY|Bool|1|1|\nAffectRotationZ|Bool|1|1|\n"
         "AffectScalingX|Bool|0|1|\nAffectScalingY|Bool|0|1|\nAffectScalingZ|Bool|0|1|\n"},
        {FbxConstraintSingleChainIK::Create(mManager, "ik"), FbxConstraint::eSingleChainIK, "Single Chain IK",
         "First Joint|object|-|1|\nEnd Joint|object|-|1|\nEffector|object|-|1|\nPole Vector "
         "Object|object|-|1|\n"
         "SolverType|Enum|0|1|\nPoleVectorType|Enum|0|1|\nEvaluateTSAnim|Enum|0|1|\n"
         "PoleVector|Vector|0,1,0|3|\nTwist|Number|0|3|\n"},
        {FbxConstraintAim::Create(mManager, "aim"), FbxConstraint::eAim, "Aim",
         "Constrained Object|object|-|1|\nAim At Object|object|-|1|\nWorld Up Object|object|-|1|\n"
         "WorldUpType|Enum|4|1|\nRotationOffset|Vector|0,0,0|3|\nWorldUpVector|Vector|0,1,0|3|\n"
         "UpVector|Vector|0,1,0|3|\nAimVector|Vector|1,0,0|3|\nAffectX|Bool|1|1|\nAffectY|Bool|1|1|\n"
         "AffectZ|Bool|1|1|\n"},
        {FbxConstraintCustom::Create(mManager, "custom"), FbxConstraint::eCustom, "Custom", ""},
        {FbxCharacter::Create(mManager, "character"), FbxConstraint::eCharacter, "Character", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.subType);
        // A fatal check, because the lines below dereference the pointer.
        ASSERT_NE(c.constraint, nullptr);
        EXPECT_EQ(c.constraint->GetConstraintType(), c.type);
        const FbxClassId classId = c.constraint->GetRuntimeClassId();
        EXPECT_TRUE(classId.Is(FbxConstraint::ClassId));
        // The file type name is "Constraint" for every kind, so only the subtype name tells the
        // kinds apart.
        EXPECT_STREQ(classId.GetFileTypeName(true), "Constraint");
        EXPECT_STREQ(classId.GetFileSubTypeName(), c.subType);
        EXPECT_STREQ(classId.GetObjectTypePrefix(), "Constraint::");
        // The empty own column of the character row is not an expectation: its properties are not
        // compared here.
        if (c.type != FbxConstraint::eCharacter) {
            EXPECT_EQ(testing::DumpProperties(*c.constraint), kBase + c.own);
        }
        // Without sources, index 0 is already out of range and yields null. This holds for the
        // plain base constraint too, so callers can ask any kind without knowing its type.
        EXPECT_EQ(c.constraint->GetConstraintSourceCount(), 0);
        EXPECT_EQ(c.constraint->GetConstraintSource(0), nullptr);
        EXPECT_EQ(c.constraint->GetConstrainedObject(), nullptr);
    }
}

TEST_F(ConstraintTest, ContainerCreationJoinsTheContainer) {
    FbxObject* container = FbxObject::Create(mManager, "container");
    FbxConstraintAim* aim = FbxConstraintAim::Create(container, "aim");
    ASSERT_NE(aim, nullptr);
    // Passing an object instead of the manager also connects the new constraint as a source of
    // that object's root property.
    EXPECT_TRUE(container->GetRootProperty().IsConnectedSrcObject(aim));
    // The casts choose the overload: a bare nullptr would fit the manager and the object version
    // equally well and would not compile.
    EXPECT_EQ(FbxConstraintAim::Create(static_cast<FbxObject*>(nullptr), "aim"), nullptr);
    EXPECT_EQ(FbxCharacter::Create(static_cast<FbxManager*>(nullptr), "c"), nullptr);
}

TEST_F(ConstraintTest, SourcesGetWeightPropertiesNamedAfterTheirCurrentName) {
    FbxConstraintPosition* position = FbxConstraintPosition::Create(mManager, "position");
    FbxNode* cube = FbxNode::CreateInManager(mManager, "Cube");
    // The prefix before the colon is part of the name and stays in the property name, giving
    // "ns:Sphere.Weight".
    FbxNode* spaced = FbxNode::CreateInManager(mManager, "ns:Sphere");
    ASSERT_TRUE(position && cube && spaced);

    position->AddConstraintSource(cube, 25.0);
    position->AddConstraintSource(spaced, 50.0);
    ASSERT_EQ(position->GetConstraintSourceCount(), 2);
    EXPECT_EQ(position->GetConstraintSource(0), cube);
    // Valid indices are 0 and 1 here; an index equal to the count gives null.
    EXPECT_EQ(position->GetConstraintSource(2), nullptr);
    const FbxProperty weight = position->FindProperty("Cube.Weight");
    ASSERT_TRUE(weight.IsValid());
    EXPECT_EQ(weight.Get<double>(), 25.0);
    EXPECT_STREQ(weight.GetPropertyDataType().GetName(), "Number");
    // Only the low seven flag bits are compared, so higher bits may be set without failing the
    // test.
    EXPECT_EQ(weight.GetFlags() & 0x7Fu, kFbxPropertyAnimatable);
    EXPECT_EQ(weight.GetLabel(), FbxString(""));
    EXPECT_EQ(position->GetSourceWeight(spaced), 50.0);
    EXPECT_TRUE(position->FindProperty("ns:Sphere.Weight").IsValid());
    EXPECT_EQ(FbxConstraint::GetWeightPropertyName(spaced), FbxString("ns:Sphere.Weight"));

    // Removing keeps the weight property; adding again reuses it.
    const int properties = position->GetPropertyCount();
    // The count was taken while both weight properties existed, so finding it unchanged after
    // removing and adding Cube shows that no second "Cube.Weight" was made. In between, 25 stays
    // readable although Cube is no source any more, and adding it again overwrites that value with
    // 75.
    EXPECT_TRUE(position->RemoveConstraintSource(cube));
    EXPECT_EQ(position->GetConstraintSourceCount(), 1);
    EXPECT_EQ(position->GetSourceWeight(cube), 25.0);
    position->AddConstraintSource(cube, 75.0);
    EXPECT_EQ(position->GetPropertyCount(), properties);
    EXPECT_EQ(position->GetSourceWeight(cube), 75.0);
    EXPECT_EQ(position->GetConstraintSourceCount(), 2);
}

TEST_F(ConstraintTest, NullAndUnknownSourcesChangeNothing) {
    FbxConstraintPosition* position = FbxConstraintPosition::Create(mManager, "position");
    FbxNode* stranger = FbxNode::CreateInManager(mManager, "stranger");
    ASSERT_TRUE(position && stranger);
    const int properties = position->GetPropertyCount();
    position->AddConstraintSource(nullptr, 10.0);
    position->SetSourceWeight(nullptr, 10.0);
    EXPECT_FALSE(position->RemoveConstraintSource(nullptr));
    EXPECT_EQ(position->GetPropertyCount(), properties);
    EXPECT_EQ(position->GetConstraintSourceCount(), 0);
    // A node without a weight property, and null as well, reads as 100, so this result does not
    // prove that the node is a source.
    EXPECT_EQ(position->GetSourceWeight(stranger), 100.0);
    EXPECT_EQ(position->GetSourceWeight(nullptr), 100.0);
    // Removing a node that was never added answers true, while null answers false. The result must
    // not be taken as a sign that the node had been a source.
    EXPECT_TRUE(position->RemoveConstraintSource(stranger));
    EXPECT_EQ(FbxConstraint::GetWeightPropertyName(nullptr), FbxString(""));
    // The lookup is case-sensitive.
    position->SetSourceWeight(stranger, 5.0);
    stranger->SetName("STRANGER");
    EXPECT_EQ(position->GetSourceWeight(stranger), 100.0);
}

TEST_F(ConstraintTest, ParentSourcesOwnTheirOffsets) {
    FbxConstraintParent* parent = FbxConstraintParent::Create(mManager, "parent");
    FbxNode* hand = FbxNode::CreateInManager(mManager, "Hand");
    ASSERT_TRUE(parent && hand);
    parent->AddConstraintSource(hand, 40.0);
    EXPECT_EQ(parent->GetConstraintSourceCount(), 1);
    EXPECT_EQ(parent->GetSourceWeight(hand), 40.0);
    // Besides its weight, a parent source brings two offset properties, named by the same pattern
    // of node name, dot and suffix.
    for (const char* name : {"Hand.Offset T", "Hand.Offset R"}) {
        SCOPED_TRACE(name);
        const FbxProperty offset = parent->FindProperty(name);
        ASSERT_TRUE(offset.IsValid());
        // Both offsets have the data type "Translation", the rotation offset included, so the type
        // cannot be used to tell them apart.
        EXPECT_STREQ(offset.GetPropertyDataType().GetName(), "Translation");
        EXPECT_EQ(offset.GetFlags() & 0x7Fu, kFbxPropertyAnimatable);
    }
    EXPECT_EQ(Text(parent->GetTranslationOffset(hand)), "0,0,0,1");
    EXPECT_EQ(Text(parent->GetRotationOffset(hand)), "0,0,0,1");

    // The fourth component is not kept: 9 here and 0 in the next line both read back as 1.
    parent->SetTranslationOffset(hand, FbxVector4(1, 2, 3, 9));
    parent->SetRotationOffset(hand, FbxVector4(10, 20, 30, 0));
    EXPECT_EQ(Text(parent->GetTranslationOffset(hand)), "1,2,3,1");
    EXPECT_EQ(Text(parent->GetRotationOffset(hand)), "10,20,30,1");

    // The getters read under the initial name, the setters write under the
    // current one: after a rename the setters find nothing.
    hand->SetName("Palm");
    // The write looks for "Palm.Offset T", which does not exist, so 7,7,7 is dropped without a
    // signal, and the getter still finds 1,2,3 under "Hand.Offset T".
    parent->SetTranslationOffset(hand, FbxVector4(7, 7, 7, 1));
    EXPECT_EQ(Text(parent->GetTranslationOffset(hand)), "1,2,3,1");
    EXPECT_EQ(Text(parent->GetTranslationOffset(nullptr)), "0,0,0,1");
    parent->SetRotationOffset(nullptr, FbxVector4(1, 1, 1, 1));
    parent->AddConstraintSource(nullptr, 1.0);
    EXPECT_EQ(parent->GetConstraintSourceCount(), 1);
}

TEST_F(ConstraintTest, ASingleReferenceHoldsOnlyTheLastObject) {
    FbxConstraintAim* aim = FbxConstraintAim::Create(mManager, "aim");
    FbxNode* first = FbxNode::CreateInManager(mManager, "first");
    FbxNode* second = FbxNode::CreateInManager(mManager, "second");
    ASSERT_TRUE(aim && first && second);
    EXPECT_TRUE(aim->SetConstrainedObject(first));
    // The second call replaces the first node instead of adding to it, which is why the property
    // has one source object and not two.
    EXPECT_TRUE(aim->SetConstrainedObject(second));
    EXPECT_EQ(aim->ConstrainedObject.GetSrcObjectCount(), 1);
    EXPECT_EQ(aim->GetConstrainedObject(), second);
    EXPECT_EQ(aim->ConstrainedObject.GetValueInheritType(), eFbxOverride);
    // The same node may fill several roles at once: here it is the world up object and, two calls
    // later, a weighted source.
    EXPECT_TRUE(aim->SetWorldUpObject(first));
    EXPECT_EQ(aim->GetWorldUpObject(), first);
    aim->AddConstraintSource(first, 30.0);
    EXPECT_EQ(aim->GetConstraintSource(0), first);
    EXPECT_EQ(aim->GetSourceWeight(first), 30.0);

    // Null empties the reference and answers false.
    EXPECT_FALSE(aim->SetConstrainedObject(nullptr));
    EXPECT_EQ(aim->GetConstrainedObject(), nullptr);
    EXPECT_EQ(aim->ConstrainedObject.GetSrcObjectCount(), 0);
}

/// An aim constraint whose owner refuses every change of its properties.
class RefusingAim : public FbxConstraintAim {
public:
    RefusingAim(FbxManager* manager, const char* name) : FbxConstraintAim(manager, name) {}
    // Answering false to the notification sent before a change vetoes that change. Everything else
    // goes on to the base class, so its own handling still runs.
    bool PropertyNotify(int kind, FbxProperty& property) override {
        if (mRefuse && kind == kFbxPropertyNotifyAboutToSet) return false;
        return FbxConstraintAim::PropertyNotify(kind, property);
    }
    // Off at first, so that a test can put an object in place before the refusal starts.
    bool mRefuse = false;
};

TEST_F(ConstraintTest, ARefusedReferenceChangeAnswersFalseAndKeepsTheObject) {
    auto* aim = static_cast<RefusingAim*>(FbxAllocateObject<RefusingAim>(*mManager, "refusing", nullptr));
    FbxNode* kept = FbxNode::CreateInManager(mManager, "kept");
    FbxNode* other = FbxNode::CreateInManager(mManager, "other");
    ASSERT_TRUE(aim && kept && other);
    ASSERT_TRUE(aim->SetConstrainedObject(kept));
    aim->mRefuse = true;
    EXPECT_FALSE(aim->SetConstrainedObject(other));
    EXPECT_FALSE(aim->SetWorldUpObject(other));
    // Emptying the reference passes through the same veto. False is also the answer when null does
    // empty it, so only reading the reference back tells the two apart.
    EXPECT_FALSE(aim->SetConstrainedObject(nullptr));
    // The old object survives the refused replacement and the refused clearing; a setter that
    // dropped it before asking would fail here.
    EXPECT_EQ(aim->GetConstrainedObject(), kept);
    EXPECT_EQ(aim->GetWorldUpObject(), nullptr);
    aim->Destroy();
}

TEST_F(ConstraintTest, SingleChainIKKeepsJointsAndWeightedPoleVectors) {
    FbxConstraintSingleChainIK* ik = FbxConstraintSingleChainIK::Create(mManager, "ik");
    FbxNode* joint = FbxNode::CreateInManager(mManager, "joint");
    FbxNode* end = FbxNode::CreateInManager(mManager, "end");
    FbxNode* pole = FbxNode::CreateInManager(mManager, "pole");
    ASSERT_TRUE(ik && joint && end && pole);
    EXPECT_TRUE(ik->SetFirstJointObject(joint));
    EXPECT_TRUE(ik->SetEndJointObject(end));
    EXPECT_TRUE(ik->SetEffectorObject(pole));
    // Null clears the effector and answers false, as with the references of the aim constraint.
    EXPECT_FALSE(ik->SetEffectorObject(nullptr));
    EXPECT_EQ(ik->GetFirstJointObject(), joint);
    EXPECT_EQ(ik->GetEndJointObject(), end);
    EXPECT_EQ(ik->GetEffectorObject(), nullptr);
    // Pole vector objects form a weighted list rather than a single reference. Null is ignored, so
    // the count stays at 1 after the next call.
    ik->AddPoleVectorObject(pole, 12.5);
    ik->AddPoleVectorObject(nullptr, 1.0);
    EXPECT_EQ(ik->GetPoleVectorObjectCount(), 1);
    EXPECT_EQ(ik->GetPoleVectorObject(0), pole);
    EXPECT_EQ(ik->GetPoleVectorObject(1), nullptr);
    EXPECT_EQ(ik->GetPoleVectorObjectWeight(pole), 12.5);
    // The joint is no pole vector object, so its weight is the fallback 100.
    EXPECT_EQ(ik->GetPoleVectorObjectWeight(joint), 100.0);
    // Its joints are no constraint sources.
    EXPECT_EQ(ik->GetConstraintSourceCount(), 0);
    EXPECT_EQ(ik->GetConstrainedObject(), nullptr);
}

}  // namespace
}  // namespace orvan
