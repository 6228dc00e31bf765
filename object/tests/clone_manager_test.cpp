/*
 * Exercises the cloning of whole groups of connected objects. A request starts at one object,
 * takes in the objects it depends on, makes one clone of each and links the clones as the
 * originals are linked; a set maps each original to its clone. Destinations outside that set are
 * shared rather than cloned, and the container passed in decides whether the clone counts as
 * staying in the same document. Most tests build a small graph, clone it, then compare the clones,
 * the originals and the number of live instances. Hooks and class bindings are global, so small
 * guard objects install and remove them around a test.
 */
#include "object/clone_manager.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/node.h"
#include "object/criteria.h"
#include "object/data_type.h"
#include "object/property.h"
#include "scene/class_registry.h"
#include "scene/document.h"
#include "scene/manager.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

int PlainObjects() { return FbxObject::ClassId.GetInstanceCount(); }

bool Link(FbxObject* source, FbxObject* destination) {
    // The link is made on the root properties: after Link(m1, root), m1 is a source of root and
    // root is a destination of m1. Dependencies are followed from an object to its sources.
    return destination->GetRootProperty().ConnectSrcObject(source);
}

FbxObject* DestinationNamed(const FbxObject* object, const char* name) {
    for (int i = 0; i < object->GetRootProperty().GetDstObjectCount(); ++i) {
        FbxObject* destination = object->GetRootProperty().GetDstObject(i);
        // The first destination with this name wins, so a test needs distinct names among the
        // destinations it looks through.
        if (std::strcmp(destination->GetName(), name) == 0) return destination;
    }
    return nullptr;
}

/// An object whose clone cannot be made.
class RefusingObject : public FbxObject {
public:
    RefusingObject(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    // The object itself can be created and linked normally; only the request to clone it fails,
    // which puts the failure in the middle of a larger clone.
    FbxObject* Clone(int, FbxObject*, FbxObjectMap*) const override { return nullptr; }
};

/// Gives classes of the table that have no implementation yet plain objects
/// for the length of a test, and puts the real bindings back afterwards.
class StandInRows {
public:
    explicit StandInRows(std::initializer_list<FbxKitClass> rows) : mRows(rows) {
        // The binding has to be in place before a test creates objects of these classes, so the
        // guard is declared ahead of the first MakeOf.
        for (FbxKitClass row : mRows) FbxBindKitClass(row, nullptr, &FbxAllocateObject<FbxObject>);
    }
    ~StandInRows() {
        // Rows are emptied before the subsystem classes are bound again, so a row that this call
        // does not fill is left without the plain allocator.
        for (FbxKitClass row : mRows) FbxBindKitClass(row, nullptr, nullptr);
        FbxBindSubsystemClasses();
    }

private:
    std::vector<FbxKitClass> mRows;
};

class CloneManager : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mDocument = FbxDocument::Create(mManager, "Doc");
        ASSERT_NE(mDocument, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, and then the manager may be
        // null.
        if (mManager) mManager->Destroy();
    }
    FbxObject* Make(const char* name) {
        FbxObject* object = FbxObject::Create(mManager, name);
        // Membership matters to the results: the document becomes a destination of the object, and
        // it is what the container is compared with when a clone is asked for.
        if (object) mDocument->AddMember(object);
        return object;
    }
    FbxObject* MakeOf(FbxKitClass row, const char* name) {
        // The document is passed as the container here, so there is no separate AddMember call.
        // The class must have an allocator bound, or there is nothing to create.
        return mManager->CreateObjectOfClass(FbxGetKitClassId(row), name, mDocument);
    }

    FbxManager* mManager = nullptr;
    FbxDocument* mDocument = nullptr;
};

TEST_F(CloneManager, ASharedSourceIsClonedOnceAndTheOriginalIsUntouched) {
    FbxObject* root = Make("R");
    FbxObject* m1 = Make("M1");
    FbxObject* m2 = Make("M2");
    FbxObject* shared = Make("S");
    ASSERT_TRUE(root && m1 && m2 && shared);
    // The links form a diamond: S feeds both M1 and M2, and both feed R. A walk from R therefore
    // reaches S twice.
    ASSERT_TRUE(Link(m1, root) && Link(m2, root) && Link(shared, m1) && Link(shared, m2));
    FbxProperty weight = FbxProperty::CreateOnObject(m1, FbxDataTypeNumber, "Weight", "", true, nullptr);
    ASSERT_TRUE(weight.Set(2.5));
    const int before = PlainObjects();
    // Taken before cloning so that the end of the test can show that S gained no destination: its
    // clone feeds the cloned M1 and M2, and S itself is linked to nothing new.
    const int sharedDestinations = shared->GetRootProperty().GetDstObjectCount();

    FbxCloneManager cloneManager;
    FbxObject* clone = cloneManager.Clone(root, mDocument);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, root);
    EXPECT_TRUE(cloneManager.IsSameDocument());
    // Four clones for R, M1, M2 and S. Cloning S once for each path would give five.
    EXPECT_EQ(PlainObjects(), before + 4);
    EXPECT_STREQ(clone->GetName(), "R");
    ASSERT_EQ(clone->GetRootProperty().GetSrcObjectCount(), 2);
    FbxObject* m1Clone = clone->GetRootProperty().GetSrcObject(0);
    FbxObject* m2Clone = clone->GetRootProperty().GetSrcObject(1);
    ASSERT_TRUE(m1Clone && m2Clone);
    EXPECT_STREQ(m1Clone->GetName(), "M1");
    EXPECT_STREQ(m2Clone->GetName(), "M2");
    EXPECT_NE(m1Clone, m1);
    EXPECT_NE(m2Clone, m2);
    EXPECT_EQ(m1Clone->FindProperty("Weight").Get<double>(), 2.5);
    ASSERT_EQ(m1Clone->GetRootProperty().GetSrcObjectCount(), 1);
    FbxObject* sharedClone = m1Clone->GetRootProperty().GetSrcObject(0);
    EXPECT_NE(sharedClone, shared);
    EXPECT_STREQ(sharedClone->GetName(), "S");
    ASSERT_EQ(m2Clone->GetRootProperty().GetSrcObjectCount(), 1);
    // Both branches must lead to the same clone of S, which keeps the diamond a diamond instead of
    // turning it into a tree.
    EXPECT_EQ(m2Clone->GetRootProperty().GetSrcObject(0), sharedClone);
    // The document the originals live in is a destination outside the set.
    EXPECT_TRUE(mDocument->IsMember(m1Clone));
    EXPECT_TRUE(mDocument->IsMember(sharedClone));

    // The originals keep their sources in the same order, and no clone has slipped in among them.
    ASSERT_EQ(root->GetRootProperty().GetSrcObjectCount(), 2);
    EXPECT_EQ(root->GetRootProperty().GetSrcObject(0), m1);
    EXPECT_EQ(root->GetRootProperty().GetSrcObject(1), m2);
    EXPECT_EQ(m1->GetRootProperty().GetSrcObject(0), shared);
    EXPECT_EQ(shared->GetRootProperty().GetDstObjectCount(), sharedDestinations);
}

TEST_F(CloneManager, AHierarchyComesOutAsAHierarchy) {
    FbxNode* parent = FbxNode::CreateInManager(mManager, "P");
    FbxNode* child = FbxNode::CreateInManager(mManager, "C");
    FbxNode* grandChild = FbxNode::CreateInManager(mManager, "G");
    ASSERT_TRUE(parent && child && grandChild);
    ASSERT_TRUE(parent->AddChild(child));
    ASSERT_TRUE(child->AddChild(grandChild));

    FbxCloneManager cloneManager;
    // No container is given here. The cast relies on the clone of a node being a node as well.
    FbxNode* clone = static_cast<FbxNode*>(cloneManager.Clone(parent));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetChildCount(), 1);
    FbxNode* childClone = clone->GetChild(0);
    ASSERT_NE(childClone, child);
    EXPECT_STREQ(childClone->GetName(), "C");
    // The parent link must lead to the cloned parent. If it led to P, the clone would hang half in
    // the old hierarchy.
    EXPECT_EQ(childClone->GetParent(), clone);
    ASSERT_EQ(childClone->GetChildCount(), 1);
    EXPECT_NE(childClone->GetChild(0), grandChild);
    EXPECT_STREQ(childClone->GetChild(0)->GetName(), "G");

    ASSERT_EQ(parent->GetChildCount(), 1);
    EXPECT_EQ(parent->GetChild(0), child);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(child->GetChild(0), grandChild);
}

TEST_F(CloneManager, OutsideDestinationsAreSharedAndPropertyLinksFollowTheClones) {
    FbxObject* object = Make("X");
    FbxObject* user = Make("Y");
    FbxObject* feeder = Make("F");
    ASSERT_TRUE(object && user && feeder);
    // Y is a destination of X, not something X depends on, so the walk from X does not clone it.
    ASSERT_TRUE(Link(object, user));
    FbxProperty in = FbxProperty::CreateOnObject(object, FbxDataTypeNumber, "In", "", true, nullptr);
    FbxProperty out = FbxProperty::CreateOnObject(feeder, FbxDataTypeNumber, "Out", "", true, nullptr);
    ASSERT_TRUE(in.IsValid() && out.IsValid());
    ASSERT_TRUE(in.ConnectSrcProperty(out));
    // The flag is set on the original property only, so finding it on the clone's "In" later shows
    // that flags are carried over with the property.
    ASSERT_TRUE(in.ModifyFlag(0x08, true));

    FbxCloneManager cloneManager;
    FbxObject* clone = cloneManager.Clone(object, mDocument);
    ASSERT_NE(clone, nullptr);
    // Y is outside the set: the clone joins it beside the original.
    ASSERT_EQ(user->GetRootProperty().GetSrcObjectCount(), 2);
    EXPECT_EQ(user->GetRootProperty().GetSrcObject(0), object);
    EXPECT_EQ(user->GetRootProperty().GetSrcObject(1), clone);
    // F came along as the owner of a source property; the clone's "In" is
    // fed by F's clone, the original's still by F.
    const FbxProperty cloneIn = clone->FindProperty("In");
    ASSERT_EQ(cloneIn.GetSrcPropertyCount(), 1);
    FbxObject* feederClone = cloneIn.GetSrcProperty(0).GetFbxObject();
    ASSERT_NE(feederClone, nullptr);
    EXPECT_NE(feederClone, feeder);
    EXPECT_STREQ(feederClone->GetName(), "F");
    EXPECT_STREQ(cloneIn.GetSrcProperty(0).GetNameAsText(), "Out");
    EXPECT_TRUE(cloneIn.GetFlag(0x08));
    ASSERT_EQ(in.GetSrcPropertyCount(), 1);
    EXPECT_EQ(in.GetSrcProperty(0).GetFbxObject(), feeder);
    // "Out" on the original F still feeds one property. A second destination would mean that the
    // clone's "In" had been connected to F instead of to its clone.
    EXPECT_EQ(out.GetDstPropertyCount(), 1);
}

TEST_F(CloneManager, TheContainerDecidesWhetherTheCloneStaysInTheDocument) {
    FbxDocument* other = FbxDocument::Create(mManager, "Other");
    FbxObject* object = Make("O");
    FbxObject* neighbour = Make("Neighbour");  // another object of the same document
    FbxObject* stranger = FbxObject::Create(mManager, "Stranger");
    FbxObject* loose = FbxObject::Create(mManager, "Loose");  // in no document
    ASSERT_TRUE(other && object && neighbour && stranger && loose);
    ASSERT_TRUE(other->AddMember(stranger));
    const struct {
        const char* label;
        FbxObject* container;
        bool same;
    } kCases[] = {{"none", nullptr, true},           {"its document", mDocument, true},
                  {"another document", other, false}, {"an object beside it", neighbour, true},
                  {"an object elsewhere", stranger, false}, {"an object in no document", loose, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        // A new manager for each row keeps the answer of one case from leaking into the next. The
        // decision is called directly, without cloning anything.
        FbxCloneManager cloneManager;
        cloneManager.DecideSameDocument(object, c.container);
        EXPECT_EQ(cloneManager.IsSameDocument(), c.same);
    }
}

TEST_F(CloneManager, WhatAGeometryBringsAlongIsLeftOut) {
    StandInRows rows({kFbxClassDeformer, kFbxClassSkin, kFbxClassCluster, kFbxClassBlendShape,
                      kFbxClassBlendShapeChannel, kFbxClassShape, kFbxClassGeometry});
    FbxObject* geometry = MakeOf(kFbxClassGeometry, "G");
    FbxObject* skin = MakeOf(kFbxClassSkin, "K");
    FbxObject* cluster = MakeOf(kFbxClassCluster, "Cl");
    FbxObject* blendShape = MakeOf(kFbxClassBlendShape, "B");
    FbxObject* channel = MakeOf(kFbxClassBlendShapeChannel, "Ch");
    FbxObject* shape = MakeOf(kFbxClassShape, "Sh");
    FbxObject* lonely = MakeOf(kFbxClassDeformer, "D");
    FbxObject* loneChannel = MakeOf(kFbxClassBlendShapeChannel, "Ch2");
    FbxObject* plain = Make("O");
    ASSERT_TRUE(geometry && skin && cluster && blendShape && channel && shape && lonely && loneChannel && plain);
    // Two chains end at the geometry: cluster to skin to geometry, and shape to channel to blend
    // shape to geometry. "D" and "Ch2" stay unlinked on purpose.
    ASSERT_TRUE(Link(skin, geometry) && Link(cluster, skin) && Link(blendShape, geometry) &&
                Link(channel, blendShape) && Link(shape, channel));

    FbxCloneManager cloneManager;
    const struct {
        FbxObject* object;
        // The class alone does not make a dependency; the object must also lead to a geometry,
        // directly or through its chain. That is why the channel "Ch" counts and the unlinked
        // channel "Ch2" does not. The geometry itself and null are no dependencies either.
        bool dependency;
    } kCases[] = {{skin, true},    {cluster, true},      {blendShape, true}, {channel, true}, {shape, true},
                  {lonely, false}, {loneChannel, false}, {geometry, false},  {plain, false},  {nullptr, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.object ? c.object->GetName() : "null");
        EXPECT_EQ(cloneManager.IsGeometryDependency(c.object), c.dependency);
    }

    const int before = PlainObjects();
    FbxObject* clone = cloneManager.Clone(geometry, mDocument);
    ASSERT_NE(clone, nullptr);
    // Only the geometry is cloned. Its five dependencies are skipped, so the clone has no sources
    // while the original keeps its two, the skin and the blend shape.
    EXPECT_EQ(PlainObjects(), before + 1);
    EXPECT_EQ(clone->GetRootProperty().GetSrcObjectCount(), 0);
    EXPECT_EQ(geometry->GetRootProperty().GetSrcObjectCount(), 2);
}

TEST_F(CloneManager, AnotherDocumentAlsoGetsTheLayerAndStackOfACurveNode) {
    StandInRows rows({kFbxClassAnimCurveNode, kFbxClassAnimLayer, kFbxClassAnimStack});
    FbxObject* object = Make("O");
    FbxObject* curveNode = MakeOf(kFbxClassAnimCurveNode, "CN");
    FbxObject* layer = MakeOf(kFbxClassAnimLayer, "L");
    FbxObject* stack = MakeOf(kFbxClassAnimStack, "St");
    ASSERT_TRUE(object && curveNode && layer && stack);
    FbxProperty animated = FbxProperty::CreateOnObject(object, FbxDataTypeNumber, "V", "", true, nullptr);
    ASSERT_TRUE(animated.ConnectSrcObject(curveNode));
    // The curve node is a source of the object's property, whereas the layer and the stack are
    // destinations further on. Following sources alone would not reach those two.
    ASSERT_TRUE(Link(curveNode, layer) && Link(layer, stack));
    const FbxClassId layerId = FbxGetKitClassId(kFbxClassAnimLayer);

    {
        SCOPED_TRACE("same document");
        const int before = PlainObjects();
        FbxCloneManager cloneManager;
        FbxObject* clone = cloneManager.Clone(object, mDocument);
        ASSERT_NE(clone, nullptr);
        EXPECT_TRUE(cloneManager.IsSameDocument());
        // Two clones, the object and its curve node. The layer stays shared, so the cloned curve
        // node joins the original layer.
        EXPECT_EQ(PlainObjects(), before + 2);
        FbxObject* curveClone = clone->FindProperty("V").GetSrcObject(0);
        ASSERT_NE(curveClone, nullptr);
        EXPECT_NE(curveClone, curveNode);
        EXPECT_EQ(curveClone->GetRootProperty().GetDstObjectOfClass(layerId), layer);
    }
    {
        SCOPED_TRACE("other document");
        FbxDocument* other = FbxDocument::Create(mManager, "Other");
        ASSERT_NE(other, nullptr);
        // Counted after the new document exists, so only the clones show up in the difference.
        const int before = PlainObjects();
        FbxCloneManager cloneManager;
        FbxObject* clone = cloneManager.Clone(object, other);
        ASSERT_NE(clone, nullptr);
        EXPECT_FALSE(cloneManager.IsSameDocument());
        // Four clones: object, curve node, layer and stack. The original layer belongs to the
        // first document and cannot serve the clone in the other one.
        EXPECT_EQ(PlainObjects(), before + 4);
        EXPECT_TRUE(other->IsMember(clone));
        FbxObject* curveClone = clone->FindProperty("V").GetSrcObject(0);
        ASSERT_NE(curveClone, nullptr);
        // The stand-ins' clones are plain objects: found by name.
        FbxObject* layerClone = DestinationNamed(curveClone, "L");
        ASSERT_NE(layerClone, nullptr);
        EXPECT_NE(layerClone, layer);
        FbxObject* stackClone = DestinationNamed(layerClone, "St");
        ASSERT_NE(stackClone, nullptr);
        EXPECT_NE(stackClone, stack);
        // This count depends on the block above having run first, since its cloned curve node is
        // still linked to the layer. The request for the other document must add no third source.
        EXPECT_EQ(layer->GetRootProperty().GetSrcObjectCount(), 2);  // CN and the same-document clone
    }
}

// The hooks are plain functions without a context argument, so this record is how a test tells
// them what to answer and learns how they were called.
struct HookLog {
    FbxObject* mLinked = nullptr;
    int mRemaps = 0;
    bool mRemapAnswer = true;
    const FbxObjectMap* mSet = nullptr;
};
HookLog gHookLog;

// Gives the same answer whichever object is asked about; null, the default, means there is no
// linked object.
FbxObject* LinkedObjectOf(FbxObject*) { return gHookLog.mLinked; }

bool RemapLayers(const FbxObject&, FbxObject&, const FbxObjectMap& set) {
    ++gHookLog.mRemaps;
    // Only the address is kept, to be compared later. It must not be read through once the request
    // is over, because the set may be gone by then.
    gHookLog.mSet = &set;
    return gHookLog.mRemapAnswer;
}

/// Installs the test's hooks and takes them out again.
class TestHooks {
public:
    TestHooks() {
        // Starting from a fresh record means that a test has to fill in its answers after this
        // guard is built, not before.
        gHookLog = HookLog();
        FbxSetCloneManagerHooks({&LinkedObjectOf, &RemapLayers});
    }
    // The hooks are global, so leaving them installed would let later tests run into this record.
    ~TestHooks() { FbxSetCloneManagerHooks({nullptr, nullptr}); }
};

TEST_F(CloneManager, ACharacterBoundToTheObjectComesAlongWithItsLinkedObject) {
    StandInRows rows({kFbxClassCharacter});
    TestHooks hooks;
    FbxObject* object = Make("O");
    FbxObject* character = MakeOf(kFbxClassCharacter, "Char");
    gHookLog.mLinked = Make("Hips");
    ASSERT_TRUE(object && character && gHookLog.mLinked);
    FbxProperty link = FbxProperty::CreateOnObject(character, FbxDataTypeNumber, "HipsLink", "", true, nullptr);
    // The object is a source of the character's property, so the character is a destination and a
    // walk along the object's sources would miss it. This is the indirect dependency the test is
    // about.
    ASSERT_TRUE(link.ConnectSrcObject(object));

    FbxCloneManager cloneManager;
    FbxObjectMap set;
    FbxArray<FbxObject*> list;
    ASSERT_TRUE(cloneManager.LookForIndirectDependencies(object, set, list));
    // The order is part of the check: the linked object comes before the character.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0], gHookLog.mLinked);
    EXPECT_EQ(list[1], character);

    // Passing a set of its own lets the test look up the clone of each original afterwards,
    // including those that cannot be reached from the returned clone's sources.
    FbxObject* clone = cloneManager.CloneWithSet(object, &set, mDocument);
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(set.Find(character) && set.Find(gHookLog.mLinked));
    FbxObject* characterClone = set.Find(character)->GetValue().mClone;
    ASSERT_NE(characterClone, nullptr);
    // The clone's link property holds the object's clone, not the object.
    const FbxProperty cloneLink = characterClone->FindProperty("HipsLink");
    ASSERT_EQ(cloneLink.GetSrcObjectCount(), 1);
    EXPECT_EQ(cloneLink.GetSrcObject(0), clone);
    // The original link still has the object as its one source, so the new clone was not added to
    // it.
    EXPECT_EQ(link.GetSrcObjectCount(), 1);
}

TEST_F(CloneManager, LayerContainersHaveTheirReferencesRemapped) {
    StandInRows rows({kFbxClassLayerContainer});
    TestHooks hooks;
    FbxObject* container = MakeOf(kFbxClassLayerContainer, "Mesh");
    FbxObject* plain = Make("Plain");
    // The container is a source of the plain object, so cloning the plain object brings it along.
    ASSERT_TRUE(container && plain && Link(container, plain));

    FbxCloneManager cloneManager;
    FbxObjectMap set;
    ASSERT_NE(cloneManager.CloneWithSet(plain, &set, mDocument), nullptr);
    EXPECT_EQ(gHookLog.mRemaps, 1);  // the container only
    // The hook gets the caller's own set, not a copy, and can therefore look up the clone of any
    // original in it.
    EXPECT_EQ(gHookLog.mSet, &set);

    gHookLog.mRemapAnswer = false;
    // A hook that answers false fails the whole request, even though the objects themselves could
    // be cloned.
    EXPECT_EQ(cloneManager.Clone(plain, mDocument), nullptr);
}

TEST_F(CloneManager, AFailedCloneAnswersNullNotTheOriginal) {
    FbxBindKitClass(kFbxClassGenericNode, nullptr, &FbxAllocateObject<RefusingObject>);
    FbxObject* refusing = MakeOf(kFbxClassGenericNode, "No");
    // The binding is needed only while the one object is created. The object keeps its overridden
    // Clone after the row has been restored.
    FbxBindKitClass(kFbxClassGenericNode, nullptr, nullptr);
    FbxBindSubsystemClasses();
    FbxObject* root = Make("R");
    ASSERT_TRUE(root && refusing);
    ASSERT_TRUE(Link(refusing, root));

    FbxCloneManager cloneManager;
    // One source that cannot be cloned makes the whole request fail. The caller gets null and not
    // the original, which could be mistaken for a clone and changed.
    EXPECT_EQ(cloneManager.Clone(root, mDocument), nullptr);
    EXPECT_EQ(cloneManager.Clone(nullptr, mDocument), nullptr);
    FbxObjectMap set;
    EXPECT_EQ(cloneManager.CloneWithSet(root, &set, mDocument), nullptr);
    // The caller's set keeps what was made.
    ASSERT_TRUE(set.Find(root));
    EXPECT_NE(set.Find(root)->GetValue().mClone, nullptr);
    ASSERT_TRUE(set.Find(refusing));
    // The failed object has an entry with a null clone, so finding an original in the set does not
    // prove that it was cloned.
    EXPECT_EQ(set.Find(refusing)->GetValue().mClone, nullptr);
}

TEST(CloneManagerMemory, EveryFailedRequestEndsCleanly) {
    // Declared before the manager exists, so that the allocations of the manager and its objects
    // are counted and the final balance can come out at zero.
    testing::CountingAllocator counting;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxObject* root = FbxObject::Create(manager, "R");
    FbxObject* m1 = FbxObject::Create(manager, "M1");
    FbxObject* m2 = FbxObject::Create(manager, "M2");
    FbxObject* shared = FbxObject::Create(manager, "S");
    ASSERT_TRUE(root && m1 && m2 && shared);
    ASSERT_TRUE(Link(m1, root) && Link(m2, root) && Link(shared, m1) && Link(shared, m2));
    // Each round makes a later request for memory fail: the first, then the second, and so on. The
    // loop ends at the first round that finishes before its turn to fail comes.
    for (long n = 1;; ++n) {
        FbxCloneManager cloneManager;
        // The failure is armed only around the clone call. The manager is built before it and the
        // checks run after it is switched off, so neither can use up the injected failure.
        counting.FailAt(n);
        FbxObject* clone = cloneManager.Clone(root);
        const bool injected = counting.Injected();
        counting.FailAt(0);
        EXPECT_NE(clone, root) << "request " << n;
        // A round may still return a clone despite the injected failure, but then the clone must
        // be complete, with both of its sources.
        if (clone) {
            EXPECT_EQ(clone->GetRootProperty().GetSrcObjectCount(), 2) << "request " << n;
        }
        if (!injected) {
            ASSERT_NE(clone, nullptr);
            EXPECT_EQ(clone->GetRootProperty().GetSrcObjectCount(), 2);
            EXPECT_GT(n, 10);  // the clone did run into injected failures
            break;
        }
    }
    manager->Destroy();
    // Clones from the successful rounds and whatever the failed ones left behind must all be
    // released along with the manager. Anything still live here is a leak on one of the failure
    // paths.
    EXPECT_EQ(counting.Live(), 0);
}

}  // namespace
}  // namespace orvan
