/*
 * Exercises the class registry through a manager: the built-in class table, lookups by name and by
 * file type, the binding of allocators to table rows, classes registered at run time, and the
 * building of prefixed names. The fixture gives each test a manager of its own and ends it
 * afterwards. Class ids are published into statics that the whole process shares and that are
 * emptied when the registry ends, so a test that changes a binding either takes it back or ends
 * the manager and starts a new one.
 */
#include "scene/class_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/status.h"
#include "object/object.h"
#include "scene/manager.h"
#include "scene/message.h"

namespace orvan {
namespace {

// Stands for the curve class the kit would bind: its static id is invalid until a table row is
// bound to it, and GetClassId reports that static, whichever row's allocator built the object.
class Curve : public FbxObject {
public:
    static FbxClassId ClassId;
    Curve(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
};
FbxClassId Curve::ClassId;

class FbxClassRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override {
        // The pointer is null when SetUp failed, and a test that ends the manager itself sets it
        // to null or to a new one, so nothing is destroyed twice.
        if (mManager) mManager->Destroy();
    }

    FbxManager* mManager = nullptr;
};

// A plain TEST, because the fixture would bring a registry to life. With no manager, real rows and
// row numbers just outside the table (-1 and the count) alike answer an invalid id, and binding
// outside the table is refused.
TEST(FbxClassRegistryLifeTest, StaticsAreEmptyOutsideAManagersLife) {
    EXPECT_FALSE(FbxObject::ClassId.IsValid());
    EXPECT_FALSE(FbxGetKitClassId(kFbxClassNode).IsValid());
    EXPECT_FALSE(FbxGetKitClassId(static_cast<FbxKitClass>(-1)).IsValid());
    EXPECT_FALSE(FbxGetKitClassId(kFbxKitClassCount).IsValid());
    EXPECT_FALSE(FbxBindKitClass(kFbxKitClassCount, nullptr, nullptr));
}

TEST_F(FbxClassRegistryTest, EveryClassOfTheTableInNameOrder) {
    EXPECT_EQ(mManager->GetClassCount(), 95);
    int count = 0;
    std::string previous;
    bool curveBeforeBase = false;
    // An invalid id starts the walk and an invalid id ends it; each step asks for the class that
    // follows the given one by name.
    for (FbxClassId id = mManager->NextClass(FbxClassId()); id.IsValid(); id = mManager->NextClass(id)) {
        SCOPED_TRACE(id.GetName());
        // The empty starting value sorts before every class name, so the first comparison holds.
        // The strict order also rules out a name met twice.
        EXPECT_LT(previous, id.GetName());
        // A name sorts before a longer one that begins with it, so FbxAnimCurve must stand
        // directly before FbxAnimCurveBase.
        if (previous == "FbxAnimCurve" && std::strcmp(id.GetName(), "FbxAnimCurveBase") == 0) curveBeforeBase = true;
        previous = id.GetName();
        ++count;
    }
    EXPECT_EQ(count, 95);
    EXPECT_TRUE(curveBeforeBase);
    EXPECT_EQ(previous, "FbxVideo");

    // Every row is registered with the parent the table gives, in table order.
    for (int row = 0; row < kFbxKitClassCount; ++row) {
        const FbxClassId id = FbxGetKitClassId(static_cast<FbxKitClass>(row));
        ASSERT_TRUE(id.IsValid()) << row;
        // A class counts as its own kind here too: the row of FbxObject itself passes this check.
        EXPECT_TRUE(id.Is(FbxObject::ClassId)) << id.GetName();
    }
    EXPECT_EQ(FbxGetKitClassId(kFbxClassObject), FbxObject::ClassId);
    EXPECT_STREQ(FbxGetKitClassId(kFbxClassProcessorShaderDependency).GetName(), "FbxProcessorShaderDependency");
    EXPECT_STREQ(FbxGetKitClassId(kFbxClassThumbnail).GetName(), "FbxThumbnail");
    // Two parents picked from deeper in the tree, which the check against FbxObject above would
    // not tell from a class hung directly under the root.
    EXPECT_EQ(FbxGetKitClassId(kFbxClassSurfacePhong).GetParent(), FbxGetKitClassId(kFbxClassSurfaceLambert));
    EXPECT_EQ(FbxGetKitClassId(kFbxClassDisplayLayer).GetParent(),
              FbxGetKitClassId(kFbxClassCollectionExclusive));
}

TEST_F(FbxClassRegistryTest, LookupsByNameAndByFileType) {
    const FbxClassId mesh = mManager->FindClassByName("FbxMesh");
    ASSERT_TRUE(mesh.IsValid());
    EXPECT_STREQ(mesh.GetFileTypeName(), "Geometry");
    EXPECT_STREQ(mesh.GetFileSubTypeName(), "Mesh");
    EXPECT_STREQ(mesh.GetObjectTypePrefix(), "Geometry::");  // from FbxGeometryBase
    EXPECT_EQ(mesh.GetParent(), mManager->FindClassByName("FbxGeometry"));
    EXPECT_FALSE(mManager->FindClassByName("FbxNoSuchClass").IsValid());
    EXPECT_FALSE(mManager->FindClassByName(nullptr).IsValid());
    // The lookup compares letter case, so a lower-case spelling finds nothing.
    EXPECT_FALSE(mManager->FindClassByName("fbxmesh").IsValid());

    // A null className marks a pair that must find no class. A null subtype and an empty one ask
    // for the same thing, as the two Geometry rows show. "Model" with "Mesh" fails although both
    // words occur in the table, because type and subtype must belong to one class.
    const struct {
        const char* type;
        const char* subType;
        const char* className;
    } kCases[] = {
        {"Model", nullptr, "FbxNode"},
        {"Deformer", "Skin", "FbxSkin"},
        {"Deformer", nullptr, "FbxDeformer"},
        {"Material", nullptr, "FbxSurfaceMaterial"},  // the first of three rows
        {"Geometry", nullptr, "FbxGeometryBase"},
        {"Geometry", "", "FbxGeometryBase"},
        {"AnimationCurve", nullptr, "FbxAnimCurve"},
        {"Pose", "CharacterPose", "FbxCharacterPose"},
        {"Constraint", "Parent-Child", "FbxConstraintParent"},
        {"NodeAttribute", "LodGroup", "FbxLODGroup"},
        {"Video", "Clip", "FbxVideo"},
        {"Object", nullptr, "FbxObject"},
        {"Model", "Mesh", nullptr},
        {"IOSettings", nullptr, nullptr},
    };
    FbxManager* second = FbxManager::Create();
    ASSERT_NE(second, nullptr);
    // Both managers are asked the same questions while both live, so creating the second must
    // neither spoil nor double what the first one finds.
    for (FbxManager* manager : {mManager, second}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(c.type) + "/" + (c.subType ? c.subType : "(null)"));
            const FbxClassId found = manager->FindClassByFileType(c.type, c.subType);
            if (c.className) {
                EXPECT_STREQ(found.GetName(), c.className);
            } else {
                EXPECT_FALSE(found.IsValid());
            }
        }
    }
    second->Destroy();
}

// The column type is what a class says for itself and typeAsked what it says when its parents may
// answer for it: the skeleton has no file type of its own, "" with false, but "NodeAttribute" with
// true. The prefix is a separate text and need not follow the type, as "AnimationEvaluator" and
// "AnimEvaluator::" show.
TEST_F(FbxClassRegistryTest, NamesAndPrefixesOfTheTable) {
    const struct {
        FbxKitClass row;
        const char* type;
        const char* typeAsked;
        const char* subType;
        const char* prefix;
    } kCases[] = {
        {kFbxClassCharacterPose, "Pose", "Pose", "CharacterPose", "Pose::"},
        {kFbxClassPose, "Pose", "Pose", "", "Pose::"},
        {kFbxClassSkin, "Deformer", "Deformer", "Skin", "Deformer::"},
        {kFbxClassLibrary, "", "Document", "", "Document::"},
        {kFbxClassSkeleton, "", "NodeAttribute", "", "NodeAttribute::"},
        {kFbxClassAnimEvalClassic, "AnimationEvaluator", "AnimationEvaluator", "", "AnimEvaluator::"},
        {kFbxClassEnvironment, "KFbxEnvironment", "KFbxEnvironment", "", "KFbxEnvironment::"},
        {kFbxClassIOSettings, "", "Object", "", ""},
        {kFbxClassSurfacePhong, "Material", "Material", "", "Material::"},
    };
    for (const auto& c : kCases) {
        const FbxClassId id = FbxGetKitClassId(c.row);
        SCOPED_TRACE(id.GetName());
        EXPECT_STREQ(id.GetFileTypeName(false), c.type);
        EXPECT_STREQ(id.GetFileTypeName(true), c.typeAsked);
        EXPECT_STREQ(id.GetFileSubTypeName(), c.subType);
        EXPECT_STREQ(id.GetObjectTypePrefix(), c.prefix);
    }
}

TEST_F(FbxClassRegistryTest, RowsWaitForTheirAllocators) {
    // The node row's real binding is taken away for this test and given back
    // at its end, so that the rest of the process sees the kit as it is.
    FbxBindKitClass(kFbxClassNode, nullptr, nullptr);
    // Not bound: no object, and a status that says why.
    FbxStatus status;
    // An unbound row still has a valid class id; only the creation fails, with null and a message
    // naming the class.
    EXPECT_EQ(mManager->CreateObjectOfClass(FbxGetKitClassId(kFbxClassNode), "n", nullptr, nullptr, &status),
              nullptr);
    EXPECT_STREQ(status.GetErrorString(), "Objects of class FbxNode cannot be created");

    // Bound while the registry lives: the static follows, creation works.
    FbxClassId nodeStatic;
    // Binding fills the given static at once because the registry is already alive; no new manager
    // is needed.
    ASSERT_TRUE(FbxBindKitClass(kFbxClassNode, &nodeStatic, &FbxObject::Allocate));
    EXPECT_EQ(nodeStatic, FbxGetKitClassId(kFbxClassNode));
    FbxObject* node = mManager->CreateObjectOfClass(nodeStatic, "n");
    ASSERT_NE(node, nullptr);
    // The allocator builds a plain FbxObject, so the node class is known only as the object's
    // runtime class. Its prefix comes from that class as well, which gives "Model::n".
    EXPECT_EQ(node->GetRuntimeClassId(), nodeStatic);
    EXPECT_TRUE(node->IsRuntimeClass());
    EXPECT_STREQ(node->GetClassPrefixedName().Buffer(), "Model::n");

    // Abstract rows stay uncreatable whatever they are given.
    FbxBindKitClass(kFbxClassAnimCurveBase, nullptr, &FbxObject::Allocate);
    EXPECT_EQ(mManager->CreateObjectOfClass(FbxGetKitClassId(kFbxClassAnimCurveBase), "c"), nullptr);
    // Takes the allocator back, since a binding belongs to the process and not to this test's
    // manager.
    FbxBindKitClass(kFbxClassAnimCurveBase, nullptr, nullptr);

    // The engine-backed curve builds every FbxAnimCurve, and both report
    // the curve's class id.
    FbxClassId engineStatic;
    ASSERT_TRUE(FbxBindKitClass(kFbxClassAnimCurve, &Curve::ClassId, nullptr));
    // Only this row receives an allocator; the FbxAnimCurve row was bound with a static alone.
    // Creating an FbxAnimCurve below therefore works only if it is passed on to this row.
    ASSERT_TRUE(FbxBindKitClass(kFbxClassAnimCurveKFCurve, &engineStatic, &FbxAllocateObject<Curve>));
    // The static bound to the KFCurve row is given the id of FbxAnimCurve, not that of its own
    // row, although the lookup by name further down still finds the row as a class of its own.
    EXPECT_EQ(engineStatic, Curve::ClassId);
    EXPECT_STREQ(Curve::ClassId.GetName(), "FbxAnimCurve");
    FbxObject* curve = mManager->CreateObjectOfClass(Curve::ClassId, "curve");
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetClassId(), Curve::ClassId);
    EXPECT_STREQ(curve->GetClassPrefixedName().Buffer(), "AnimCurve::curve");
    EXPECT_STREQ(mManager->FindClassByName("FbxAnimCurveKFCurve").GetName(), "FbxAnimCurveKFCurve");

    // The end of the registry empties the statics it published; the next
    // registration binds the kit's own classes again.
    mManager->Destroy();
    mManager = nullptr;
    EXPECT_FALSE(nodeStatic.IsValid());
    EXPECT_FALSE(Curve::ClassId.IsValid());
    mManager = FbxManager::Create();
    ASSERT_NE(mManager, nullptr);
    FbxObject* kitNode = mManager->CreateObjectOfClass(FbxGetKitClassId(kFbxClassNode), "n");
    ASSERT_NE(kitNode, nullptr);
    // nodeStatic was emptied and is bound to nothing now, so the difference shows that the new
    // node has a class id from the kit's own binding.
    EXPECT_NE(kitNode->GetClassId(), nodeStatic);
}

TEST_F(FbxClassRegistryTest, ClassesRegisteredAtRunTime) {
    const FbxClassId thing =
        mManager->RegisterClassAtRuntime("Thing", FbxObject::ClassId, &FbxObject::Allocate, "Thing", "Sub");
    ASSERT_TRUE(thing.IsValid());
    // The 95 classes of the table and the new one.
    EXPECT_EQ(mManager->GetClassCount(), 96);
    EXPECT_EQ(mManager->FindClassByName("Thing"), thing);
    EXPECT_EQ(mManager->FindClassByFileType("Thing", "Sub"), thing);

    // A name already taken gives a class of its own that the map does not hold.
    const FbxClassId mesh = mManager->FindClassByName("FbxMesh");
    // A taken name is no failure: the call answers a valid id, and only the name map goes on
    // pointing to the first class.
    const FbxClassId impostor = mManager->RegisterClassAtRuntime("FbxMesh", FbxObject::ClassId, nullptr);
    ASSERT_TRUE(impostor.IsValid());
    EXPECT_NE(impostor, mesh);
    EXPECT_EQ(mManager->FindClassByName("FbxMesh"), mesh);
    // The walk goes through the map, so it cannot go on from a class the map does not hold.
    EXPECT_FALSE(mManager->NextClass(impostor).IsValid());
    EXPECT_TRUE(mManager->AddClassToNameMap(impostor));  // present: kept as it is
    EXPECT_FALSE(mManager->AddClassToNameMap(FbxClassId()));
    mManager->UnregisterClass(impostor);
    EXPECT_EQ(mManager->FindClassByName("FbxMesh"), mesh);  // the registered one stays

    // Unregistering a class takes its objects and its derived classes along.
    const FbxClassId derived = mManager->RegisterClassAtRuntime("Thing2", thing, &FbxObject::Allocate);
    FbxObject* object = mManager->CreateObjectOfClass(derived, "o");
    ASSERT_NE(object, nullptr);
    // Replacing the allocator by null answers the class itself and stops further creation; the
    // object made before is not affected.
    EXPECT_EQ(mManager->OverrideClassAllocator(derived, nullptr), derived);
    EXPECT_EQ(mManager->CreateObjectOfClass(derived, "none"), nullptr);
    // Thing2 derives from Thing and goes with it, so one call brings the count back to the table's
    // 95. The object created above is gone as well and must not be used after this line.
    mManager->UnregisterClass(thing);
    EXPECT_EQ(mManager->GetClassCount(), 95);
    EXPECT_FALSE(mManager->FindClassByName("Thing2").IsValid());
    EXPECT_FALSE(mManager->FindClassByFileType("Thing", "Sub").IsValid());
}

// The id of a class registered under a taken name has one owner, the
// caller: freeing it leaves no registry holding it, so neither a later
// unregistration nor the last manager's tear-down touches it again.
TEST_F(FbxClassRegistryTest, AClassUnderATakenNameIsTheCallersAlone) {
    const FbxClassId first =
        mManager->RegisterClassAtRuntime("Twin", FbxObject::ClassId, &FbxObject::Allocate, "Twin", "One");
    FbxClassId second =
        mManager->RegisterClassAtRuntime("Twin", FbxObject::ClassId, &FbxObject::Allocate, "Twin", "Two");
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    EXPECT_NE(first, second);
    EXPECT_EQ(mManager->FindClassByName("Twin"), first);
    // The file-type lookup does not know the second class either, although the pair "Twin" and
    // "Two" is used by no other class.
    EXPECT_FALSE(mManager->FindClassByFileType("Twin", "Two").IsValid());
    second.Destroy();
    mManager->UnregisterClass(first);
    EXPECT_FALSE(mManager->FindClassByName("Twin").IsValid());
    EXPECT_EQ(mManager->GetClassCount(), 95);
}

// The text up to the first "::" is cut off and the wanted prefix put in front: "A::B::C" loses
// "A::" and becomes "Model::B::C". When nothing is left, as with "Old::", the result is empty and
// gets no prefix. A null prefix acts like an empty one, and a null name like an empty name.
TEST(FbxPrefixedNameTest, Cases) {
    const struct {
        const char* prefix;
        const char* name;
        const char* expected;
    } kCases[] = {
        {"Model::", "Model::Cube", "Model::Cube"}, {"Model::", "Cube", "Model::Cube"},
        {"", "Model::Cube", "Cube"},                {nullptr, "Cube", "Cube"},
        {"Model::", "", ""},                        {"Model::", "Old::", ""},
        {"Model::", "A::B::C", "Model::B::C"},      {"Model::", nullptr, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_STREQ(FbxPrefixedName(c.prefix, c.name).Buffer(), c.expected);
    }
}

}  // namespace
}  // namespace orvan
