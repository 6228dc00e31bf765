/*
 * Checks the node attributes that carry little data of their own: the base attribute, skeleton,
 * null and marker. New objects are compared as text with a golden table; the other tests change a
 * type or copy an object and look at what follows in names, flags and properties. For skeletons
 * the type decides whether a colour may be set and saved, and for markers it decides which dynamic
 * properties exist. The last test shares one attribute between two nodes.
 */
#include "nodes/node_attribute.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/string_list.h"
#include "nodes/marker.h"
#include "nodes/node.h"
#include "nodes/null.h"
#include "nodes/skeleton.h"
#include "nodes/tests/property_dump.h"
#include "scene/manager.h"

namespace orvan {
namespace {

using testing::TypeFlags;

/// The class and type name, then one line per property.
std::string Dump(const FbxObject& object) {
    // The header line separates the objects once several dumps are joined into one string, and it
    // brings the class and type names into the comparison.
    std::ostringstream out;
    out << "[" << object.GetRuntimeClassId().GetName() << "] type name \"" << object.GetTypeName() << "\"\n";
    return out.str() + testing::DumpProperties(object);
}

std::string AttributeGolden(const char* name) { return testing::ReadGolden(name); }

class NodeAttributeTest : public ::testing::Test {
protected:
    void SetUp() override { mManager = FbxManager::Create(); }
    void TearDown() override { mManager->Destroy(); }
    FbxManager* mManager = nullptr;
};

TEST_F(NodeAttributeTest, NewAttributesMatchGoldenTable) {
    std::string dump;
    for (int round = 0; round < 2; ++round) {  // the second object takes the class values
        dump += Dump(*FbxNodeAttribute::Create(mManager, "base"));
        dump += Dump(*FbxSkeleton::Create(mManager, "bone"));
        dump += Dump(*FbxNull::Create(mManager, "null"));
        dump += Dump(*FbxMarker::Create(mManager, "marker"));
    }
    // Both rounds must give the same text, so the golden table is expected twice in a row.
    EXPECT_EQ(dump, AttributeGolden("new_attributes.txt") + AttributeGolden("new_attributes.txt"));
    FbxNull* null = FbxNull::Create(mManager, "n");
    EXPECT_EQ(null->GetAttributeType(), eFbxAttributeNull);
    EXPECT_EQ(TypeFlags(*null), "Null");
    EXPECT_STREQ(null->GetClassPrefixedName().Buffer(), "NodeAttribute::n");
    // The cast selects the overload that takes an object; with a null one, creation returns null.
    EXPECT_EQ(FbxNull::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
    // No node holds this attribute yet, so the count is zero and position 0 is already out of
    // range.
    EXPECT_EQ(null->GetNodeCount(), 0);
    EXPECT_EQ(null->GetNode(0), nullptr);
    EXPECT_EQ(null->GetNode(-1), nullptr);
}

TEST_F(NodeAttributeTest, SkeletonTypesNameFlagAndColour) {
    const struct {
        FbxSkeletonType type;
        const char* name;
        const char* flags;
        // One column drives four checks: the not-savable flag, the result of setting the colour,
        // whether it counts as set, and the colour read back.
        bool savableColor;
    } kCases[] = {{eFbxSkeletonRoot, "Root", "Null,Skeleton,Root", false},
                  {eFbxSkeletonLimb, "Limb", "Skeleton", true},
                  {eFbxSkeletonLimbNode, "LimbNode", "Skeleton", true},
                  {eFbxSkeletonEffector, "Root", "Null,Skeleton,Root", false},
                  {static_cast<FbxSkeletonType>(9), "", "", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        FbxSkeleton* bone = FbxSkeleton::Create(mManager, "bone");
        // A new skeleton counts as having no type set, and any call to SetSkeletonType changes
        // that, even one with the unknown value 9.
        EXPECT_FALSE(bone->GetSkeletonTypeIsSet());
        bone->SetSkeletonType(c.type);
        EXPECT_TRUE(bone->GetSkeletonTypeIsSet());
        EXPECT_STREQ(bone->GetTypeName(), c.name);
        EXPECT_EQ(TypeFlags(*bone), c.flags);
        EXPECT_EQ(bone->Color.GetFlag(kFbxPropertyNotSavable), !c.savableColor);
        // A type without a savable colour refuses the new one, and the getter then still gives the
        // default of 0.8 in each channel.
        EXPECT_EQ(bone->SetLimbNodeColor(FbxColor(0.1, 0.2, 0.3)), c.savableColor);
        EXPECT_EQ(bone->GetLimbNodeColorIsSet(), c.savableColor);
        EXPECT_EQ(bone->GetLimbNodeColor(),
                  c.savableColor ? FbxColor(0.1, 0.2, 0.3) : FbxColor(0.8, 0.8, 0.8));
    }
}

// The first copy goes from limb to limb and carries length, colour and type. The second overwrites
// a limb with a root whose type was never set, and the third passes an object of another class.
TEST_F(NodeAttributeTest, SkeletonCopyTakesTheLimbLengthOfALimbOnly) {
    FbxSkeleton* limb = FbxSkeleton::Create(mManager, "limb");
    limb->SetSkeletonType(eFbxSkeletonLimb);
    limb->LimbLength.Set(7.0);
    limb->SetLimbNodeColor(FbxColor(0.0, 1.0, 0.0));
    FbxSkeleton* copy = FbxSkeleton::Create(mManager, "copy");
    copy->Copy(*limb);
    EXPECT_EQ(copy->GetSkeletonType(), eFbxSkeletonLimb);
    EXPECT_EQ(copy->LimbLength.Get(), 7.0);
    EXPECT_EQ(copy->GetLimbNodeColor(), FbxColor(0.0, 1.0, 0.0));
    EXPECT_TRUE(copy->GetLimbNodeColorIsSet());
    EXPECT_FALSE(copy->Color.GetFlag(kFbxPropertyNotSavable));

    FbxSkeleton* root = FbxSkeleton::Create(mManager, "root");
    FbxSkeleton* fromRoot = FbxSkeleton::Create(mManager, "fromRoot");
    fromRoot->SetSkeletonType(eFbxSkeletonLimb);
    fromRoot->LimbLength.Set(5.0);
    // The target gives up its limb type and its length of 5.0, ending at 1.0. The colour turns not
    // savable again, so the property flag has to follow the copied type.
    fromRoot->Copy(*root);
    EXPECT_EQ(fromRoot->GetSkeletonType(), eFbxSkeletonRoot);
    EXPECT_EQ(fromRoot->LimbLength.Get(), 1.0);
    EXPECT_TRUE(fromRoot->Color.GetFlag(kFbxPropertyNotSavable));

    FbxSkeleton* other = FbxSkeleton::Create(mManager, "other");
    other->SetSkeletonType(eFbxSkeletonLimbNode);
    // A source that is no skeleton changes nothing here: both the name and the type of the target
    // stay.
    other->Copy(*FbxNull::Create(mManager, "null"));
    EXPECT_STREQ(other->GetName(), "other");
    EXPECT_EQ(other->GetSkeletonType(), eFbxSkeletonLimbNode);
}

TEST_F(NodeAttributeTest, MarkerTypeChangesSwapTheDynamicProperties) {
    FbxMarker* marker = FbxMarker::Create(mManager, "m");
    EXPECT_STREQ(marker->GetTypeName(), "Marker");
    EXPECT_EQ(TypeFlags(*marker), "Marker");
    // Changing the type creates the IK properties, which is why they are looked up only after this
    // call.
    marker->SetType(eFbxMarkerIKEffector);
    EXPECT_STREQ(marker->GetTypeName(), "IKEffector");
    ASSERT_TRUE(marker->GetIKPull().IsValid());
    EXPECT_TRUE(marker->GetIKPull().GetFlag(kFbxPropertyAnimatable));
    EXPECT_STREQ(marker->GetIKReachTranslation().GetPropertyDataType().GetName(), "IK Reach Translation");
    marker->SetDefaultIKPull(0.5);
    EXPECT_EQ(marker->GetDefaultIKPull(), 0.5);
    EXPECT_FALSE(marker->GetOcclusion().IsValid());

    // The swap works in both directions at once: the four IK properties are removed and the
    // occlusion property appears with a default of 0.0.
    marker->SetType(eFbxMarkerOptical);
    EXPECT_FALSE(marker->GetIKReachTranslation().IsValid());
    EXPECT_FALSE(marker->GetIKReachRotation().IsValid());
    EXPECT_FALSE(marker->GetIKPull().IsValid());
    EXPECT_FALSE(marker->GetIKPullHips().IsValid());
    ASSERT_TRUE(marker->GetOcclusion().IsValid());
    EXPECT_EQ(marker->GetDefaultOcclusion(), 0.0);
    marker->SetDefaultOcclusion(0.25);
    const int count = marker->GetPropertyCount();
    // Setting the type it already has must not rebuild the properties. Otherwise the 0.25 set
    // above would fall back to 0.0.
    marker->SetType(eFbxMarkerOptical);
    EXPECT_EQ(marker->GetPropertyCount(), count);
    EXPECT_EQ(marker->GetDefaultOcclusion(), 0.25);
    // Without the property behind it the getter answers 0.0 instead of failing.
    EXPECT_EQ(marker->GetDefaultIKPull(), 0.0);
    marker->SetDefaultIKPull(3.0);  // ignored for an optical marker
    EXPECT_FALSE(marker->GetIKPull().IsValid());

    // A type value outside the known ones falls back to the plain type name.
    marker->SetType(static_cast<FbxMarkerType>(11));
    EXPECT_STREQ(marker->GetTypeName(), "Marker");
    marker->Reset();
    EXPECT_EQ(marker->GetType(), eFbxMarkerStandard);
    EXPECT_EQ(marker->GetColor(), FbxColor(1.0, 0.0, 0.0));
}

TEST_F(NodeAttributeTest, NullCopyAndAttributeNodes) {
    FbxNull* source = FbxNull::Create(mManager, "source");
    source->Size.Set(5.0);
    source->Look.Set(eFbxNullLookNone);
    FbxNull* copy = FbxNull::Create(mManager, "copy");
    copy->Copy(*source);
    EXPECT_EQ(copy->Size.Get(), 5.0);
    EXPECT_EQ(copy->Look.Get(), eFbxNullLookNone);
    copy->Reset();
    // Compares with the class's own default rather than a literal, after the copied 5.0 has been
    // dropped.
    EXPECT_EQ(copy->Size.Get(), copy->GetSizeDefaultValue());

    FbxNode* first = FbxNode::CreateInManager(mManager, "first");
    FbxNode* second = FbxNode::CreateInManager(mManager, "second");
    ASSERT_TRUE(first->AddNodeAttribute(source));
    ASSERT_TRUE(second->AddNodeAttribute(source));  // an instanced attribute
    // Nodes are numbered in the order in which they took the attribute, and the position equal to
    // the count gives null.
    EXPECT_EQ(source->GetNodeCount(), 2);
    EXPECT_EQ(source->GetNode(0), first);
    EXPECT_EQ(source->GetNode(1), second);
    EXPECT_EQ(source->GetNode(2), nullptr);
}

}  // namespace
}  // namespace orvan
