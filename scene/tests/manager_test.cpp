/*
 * Exercises the manager's life cycle and its bookkeeping of objects, documents, system objects,
 * the default evaluator and the message emitter. Class ids, data types, the string pool and the
 * curve engine are shared between managers, so the life tests watch them appear with the first
 * manager and go with the last. Tests on one manager use a fixture that destroys it afterwards,
 * along with whatever they left in it. The memory tests make the first, second, third and later
 * allocation fail in turn until a run passes without a failure, checking the state after each
 * round. Probe classes stand in for kit classes where a rule depends on the class id alone.
 */
#include "scene/manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "animation/curves/kfcurve_engine.h"
#include "animation/evaluation/anim_eval_state.h"
#include "animation/evaluation/anim_evaluator.h"
#include "core/string_pool.h"
#include "core/temp_file_peripheral.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/object.h"
#include "scene/data_type_registry.h"
#include "scene/document.h"
#include "scene/message.h"
#include "testing/counting_alloc.h"

namespace orvan {

/// Reads the manager's object list for the tests.
class FbxManagerInspector {
public:
    // Hands out the list itself and not a copy, so a held reference shows later changes to the
    // list.
    static const FbxArray<FbxObject*>& Objects(const FbxManager& manager) { return manager.mObjects; }
};

namespace {

/// An object of any kit class the tests bind it to: its class is the one the
/// manager gives it at creation.
class Probe : public FbxObject {
public:
    Probe(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// A document the tests can allocate. Bound to the scene row, it lets an object carry the scene's
// class id and be listed among the manager's documents.
class Paper : public FbxDocument {
public:
    Paper(FbxManager* manager, const char* name) : FbxDocument(manager, name) {}
};

/// Binds a probe allocator to kit rows for the length of a test; the kit's
/// own bindings come back afterwards.
class ProbeBindings {
public:
    // The allocator makes probes unless another is named; binding the scene row needs one that
    // makes documents.
    ProbeBindings(std::initializer_list<FbxKitClass> rows, FbxObjectCreateProc allocator = &FbxAllocateObject<Probe>)
        : mRows(rows) {
        for (FbxKitClass row : mRows) FbxBindKitClass(row, nullptr, allocator);
    }
    // The rows are emptied before the kit binds its own again, so no probe allocator is left on
    // them. In a fixture test this runs before TearDown, so the probes themselves are destroyed
    // after the bindings are back.
    ~ProbeBindings() {
        for (FbxKitClass row : mRows) FbxBindKitClass(row, nullptr, nullptr);
        FbxBindSubsystemClasses();
    }

private:
    std::vector<FbxKitClass> mRows;
};

class MessageCounter : public FbxMessageSink {
public:
    int Handle(FbxMessage*) override { return ++mCount; }
    int mCount = 0;
};

TEST(FbxManagerLifeTest, TwoManagersInEitherOrderShareTheRegistriesAndFreeEverything) {
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "first destroyed first" : "second destroyed first");
        // Made before either manager, so the count of zero at the end covers everything the two of
        // them took.
        testing::CountingAllocator counter;
        EXPECT_FALSE(FbxObject::ClassId.IsValid());
        FbxManager* first = FbxManager::Create();
        ASSERT_NE(first, nullptr);
        // These ids are kept to compare with the second manager's and with the survivor's: a
        // registry rebuilt along the way would give different ones.
        const FbxClassId mesh = first->FindClassByName("FbxMesh");
        const FbxDataType vector = first->FindDataType("Vector");
        EXPECT_EQ(first->GetClassCount(), 95);
        EXPECT_EQ(first->GetDataTypeCount(), 112);

        FbxManager* second = FbxManager::Create();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetClassCount(), 95);  // nothing registered twice
        EXPECT_EQ(second->GetDataTypeCount(), 112);
        EXPECT_EQ(second->FindClassByName("FbxMesh"), mesh);
        EXPECT_EQ(second->FindClassByFileType("Geometry", "Mesh"), mesh);
        ASSERT_NE(FbxObject::Create(second, "kept"), nullptr);  // destroyed with its manager

        FbxManager* survivor = firstGoesFirst ? second : first;
        (firstGoesFirst ? first : second)->Destroy();
        // The registries must outlast whichever manager goes first. The curve engine count shows
        // the same rule, being 1 with one manager left and 0 after the last.
        EXPECT_EQ(survivor->FindClassByName("FbxMesh"), mesh);
        EXPECT_EQ(survivor->FindDataType("Vector"), vector);
        EXPECT_STREQ(vector.GetName(), "Vector");
        EXPECT_EQ(KFCurveEngineGetStartCount(), 1);
        ASSERT_NE(FbxStringPool::Get(), nullptr);
        // Creating an object now proves that the class binding still works, beyond the ids still
        // being found.
        FbxObject* late = FbxObject::Create(survivor, "late");
        ASSERT_NE(late, nullptr);
        EXPECT_EQ(late->GetClassId(), FbxObject::ClassId);
        survivor->Destroy();

        // Everything the two managers took is back, and nothing reaches the
        // old registrations any more.
        EXPECT_EQ(counter.Live(), 0);
        EXPECT_FALSE(FbxObject::ClassId.IsValid());
        EXPECT_FALSE(FbxGetKitClassId(kFbxClassMesh).IsValid());
        EXPECT_FALSE(FbxDataTypeVector.IsValid());
        EXPECT_FALSE(FbxDataTypeLclTranslation.IsValid());
        EXPECT_EQ(FbxStringPool::Get(), nullptr);
        EXPECT_EQ(FbxGetTempFilePeripheral(), nullptr);
        EXPECT_EQ(KFCurveEngineGetStartCount(), 0);
    }
}

// Round n fails the n-th allocation made during Create. Once n is larger than the number of
// allocations nothing is injected, Create has to succeed, and the loop ends.
TEST(FbxManagerLifeTest, AFailedAllocationGivesNoManagerAndLeavesNothing) {
    testing::CountingAllocator counter;
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        counter.FailAt(n);
        FbxManager* manager = FbxManager::Create();
        // Read while the failure is still armed. FailAt(0) then switches it off, so that the
        // checks and the clean-up can allocate normally.
        const bool injected = counter.Injected();
        counter.FailAt(0);
        // A failure the start-up can live with (a pool reserve) still gives
        // complete registries; any other gives no manager.
        if (manager) {
            EXPECT_EQ(manager->GetClassCount(), 95);
            EXPECT_EQ(manager->GetDataTypeCount(), 112);
            manager->Destroy();
        }
        // A fatal check, because anything left over would carry into all later rounds and make
        // their counts meaningless.
        ASSERT_EQ(counter.Live(), 0);
        ASSERT_EQ(FbxStringPool::Get(), nullptr);
        if (!injected) {
            EXPECT_NE(manager, nullptr);
            break;
        }
    }
}

class FbxManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped at its ASSERT, so the pointer can be null here.
        if (mManager) mManager->Destroy();
    }

    // Goes through the class id of the kit row, so the object is made by whatever allocator is
    // bound to that row at the time.
    FbxObject* Make(FbxKitClass row, const char* name) {
        return mManager->CreateObjectOfClass(FbxGetKitClassId(row), name);
    }

    FbxManager* mManager = nullptr;
};

TEST_F(FbxManagerTest, VersionTexts) {
    EXPECT_STREQ(FbxManager::GetVersionText(false), "2015.1");
    EXPECT_STREQ(FbxManager::GetVersionText(true), "2015.1 Release (228957)");
    // The revision starts at -1 so that an output left unwritten shows: 7, 4 and 0 give 740, while
    // 7, 4 and -1 would give 739.
    int major = 0, minor = 0, revision = -1;
    FbxManager::GetFileFormatVersion(major, minor, revision);
    EXPECT_EQ(major * 100 + minor * 10 + revision, 740);
}

TEST_F(FbxManagerTest, ClassesThatCannotBeCreatedFailWithAStatus) {
    FbxStatus status;
    EXPECT_EQ(mManager->CreateObjectOfClass(FbxClassId(), "x", nullptr, nullptr, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::InvalidParameter);
    // Cleared between the cases so that a code left by one call cannot pass for the result of the
    // next.
    status.Clear();
    // This class is registered, unlike the invalid id above, but has no way to make objects. The
    // error text names the class so that the two refusals can be told apart.
    EXPECT_EQ(mManager->CreateObjectOfClass(FbxGetKitClassId(kFbxClassBindingTableBase), "b", nullptr, nullptr,
                                            &status),
              nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::InvalidParameter);
    EXPECT_STREQ(status.GetErrorString(), "Objects of class FbxBindingTableBase cannot be created");

    testing::CountingAllocator counter;
    // Fails the very first allocation of the creation. The empty list checked below shows that a
    // half-made object is not left registered.
    counter.FailAt(1);
    status.Clear();
    EXPECT_EQ(mManager->CreateObjectOfClass(FbxObject::ClassId, "o", nullptr, nullptr, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::InsufficientMemory);
    counter.FailAt(0);
    EXPECT_EQ(FbxManagerInspector::Objects(*mManager).GetCount(), 0);
}

TEST_F(FbxManagerTest, DocumentsAreListedApart) {
    const FbxClassId paper = mManager->RegisterClassAtRuntime("Paper", FbxGetKitClassId(kFbxClassDocument),
                                                              &FbxAllocateObject<Paper>);
    const int libraries = mManager->GetDocumentCount();  // the manager's own libraries come first
    FbxObject* document = mManager->CreateObjectOfClass(paper, "sheet");
    FbxObject* object = FbxObject::Create(mManager, "object");
    ASSERT_TRUE(document && object);
    EXPECT_EQ(mManager->GetDocumentCount(), libraries + 1);
    // The libraries take indices 0 to libraries - 1, so the new document lands at index libraries;
    // with three of them, that is index 3.
    EXPECT_EQ(static_cast<FbxObject*>(mManager->GetDocument(libraries)), document);
    EXPECT_EQ(mManager->GetDocument(libraries + 1), nullptr);
    EXPECT_EQ(mManager->GetDocument(-1), nullptr);
    // Only the plain object is counted here: neither the sheet nor the libraries appear in the
    // object list.
    EXPECT_EQ(FbxManagerInspector::Objects(*mManager).GetCount(), 1);
    document->Destroy();
    EXPECT_EQ(mManager->GetDocumentCount(), libraries);
}

TEST_F(FbxManagerTest, UnregisteringTakesTheFirstEntryAndKeepsTheOrder) {
    FbxObject* a = FbxObject::Create(mManager, "a");
    FbxObject* b = FbxObject::Create(mManager, "b");
    FbxObject* c = FbxObject::Create(mManager, "c");
    ASSERT_TRUE(a && b && c && mManager->RegisterObject(b));  // b listed twice: a b c b
    auto names = [&] {
        std::string listed;
        const FbxArray<FbxObject*>& objects = FbxManagerInspector::Objects(*mManager);
        for (int i = 0; i < objects.GetCount(); ++i) listed += objects[i]->GetName();
        return listed;
    };
    ASSERT_EQ(names(), "abcb");
    // Takes the b at index 1 and closes the gap, so "abcb" becomes "acb". Taking the newest entry
    // instead would have given "abc".
    mManager->UnregisterObject(b);
    EXPECT_EQ(names(), "acb");
    mManager->UnregisterObject(b);
    EXPECT_EQ(names(), "ac");
    mManager->UnregisterObject(b);  // no longer listed: nothing
    mManager->UnregisterObject(c);  // the newest, listed once
    EXPECT_EQ(names(), "a");
    // Registering appends at the end, which here restores "ac".
    ASSERT_TRUE(mManager->RegisterObject(c));
    EXPECT_EQ(names(), "ac");
    mManager->UnregisterObject(a);
    EXPECT_EQ(names(), "c");
    // Neither a nor b is listed any more, so the manager would not reach them at its end and they
    // are destroyed by hand. c is still listed and goes with the manager.
    a->Destroy();
    b->Destroy();
}

TEST_F(FbxManagerTest, DeferredRemovalLeavesTheRestInAddressOrder) {
    mManager->EndDeferredRemoval();  // without a begin: nothing
    FbxObject* objects[6];
    for (int i = 0; i < 6; ++i) objects[i] = FbxObject::Create(mManager, std::to_string(i).c_str());
    mManager->BeginDeferredRemoval();
    // Until the end call the list still holds the pointers of the two destroyed objects, so the
    // test reads its count and does not look at the entries.
    objects[1]->Destroy();
    objects[4]->Destroy();
    EXPECT_EQ(FbxManagerInspector::Objects(*mManager).GetCount(), 6);  // still listed until the end
    mManager->EndDeferredRemoval();
    const FbxArray<FbxObject*>& listed = FbxManagerInspector::Objects(*mManager);
    ASSERT_EQ(listed.GetCount(), 4);
    // Creation order need not be address order, so the survivors are checked pair by pair for
    // rising addresses and then looked up one at a time.
    for (int i = 1; i < listed.GetCount(); ++i)
        EXPECT_LT(reinterpret_cast<uintptr_t>(listed[i - 1]), reinterpret_cast<uintptr_t>(listed[i]));
    for (int i : {0, 2, 3, 5}) EXPECT_GE(listed.Find(objects[i]), 0) << i;
    // The first end call closed the deferral, so a second one must leave the list alone.
    mManager->EndDeferredRemoval();
    EXPECT_EQ(FbxManagerInspector::Objects(*mManager).GetCount(), 4);
}

TEST_F(FbxManagerTest, ClearObjectsKeepsTheSystemObjects) {
    ProbeBindings scenes({kFbxClassScene}, &FbxAllocateObject<Paper>);
    const int libraries = mManager->GetDocumentCount();
    FbxObject* scene = Make(kFbxClassScene, "scene");
    FbxObject* a = FbxObject::Create(mManager, "a");
    FbxObject* b = FbxObject::Create(mManager, "b");
    FbxObject* c = FbxObject::Create(mManager, "c");
    FbxObject* d = FbxObject::Create(mManager, "d");
    FbxObject* e = FbxObject::Create(mManager, "e");
    ASSERT_TRUE(scene && a && b && c && d && e);
    // There are two ways to be kept: b is put on the system list, while d gets the flag alone.
    // Both survive the clear, but the system object count afterwards is 1, for b.
    ASSERT_TRUE(mManager->AddSystemObject(b));
    d->SetObjectFlags(FbxObject::kSystem, true);
    e->SetObjectFlags(FbxObject::kSystem, true);
    // A kept object that goes with its owner (a scene) must not come back.
    ASSERT_TRUE(scene->GetRootProperty().ConnectSrcObject(e));
    c->Destroy();
    EXPECT_TRUE(mManager->ClearObjects());
    EXPECT_EQ(mManager->GetDocumentCount(), libraries);  // the libraries are the manager's own
    const FbxArray<FbxObject*>& listed = FbxManagerInspector::Objects(*mManager);
    // Of a to e, c was destroyed beforehand, a is ordinary and e went with the scene, which leaves
    // b and d.
    ASSERT_EQ(listed.GetCount(), 2);
    EXPECT_EQ(listed[0], d);  // the kept ones come back last first
    EXPECT_EQ(listed[1], b);
    EXPECT_STREQ(b->GetName(), "b");
    EXPECT_EQ(mManager->GetSystemObjectCount(), 1);
    EXPECT_EQ(mManager->GetSystemObject(0), b);
    EXPECT_EQ(mManager->GetSystemObject(1), nullptr);
    EXPECT_TRUE(mManager->ClearSystemFlag(b));
    EXPECT_FALSE(b->GetObjectFlags(FbxObject::kSystem));
    b->Destroy();
    EXPECT_EQ(mManager->GetSystemObjectCount(), 0);  // a destroyed object leaves the list
}

TEST_F(FbxManagerTest, TheDefaultEvaluatorServesLooseNodesAndSurvivesClearObjects) {
    FbxAnimEvaluator* evaluator = mManager->GetDefaultEvaluator();
    ASSERT_NE(evaluator, nullptr);
    EXPECT_STREQ(evaluator->GetName(), "FbxKitDefaultEvaluator");
    EXPECT_TRUE(evaluator->GetObjectFlags(FbxObject::kSystem));
    EXPECT_EQ(mManager->GetDefaultEvaluator(), evaluator);  // made once

    // A node in no scene is evaluated by it, from its own property values.
    FbxNode* loose = FbxNode::CreateInManager(mManager, "loose");
    ASSERT_NE(loose, nullptr);
    loose->LclTranslation.Set(FbxDouble3{1.0, 2.0, 3.0});
    EXPECT_EQ(loose->GetEvaluator(), evaluator);
    const FbxTime second(FbxTime::kTicksPerSecond);
    // The node has no parent and no animation, so its global translation is simply the value set
    // on the property.
    const FbxVector4 t = loose->EvaluateGlobalTransform(second).GetT();
    EXPECT_DOUBLE_EQ(t[0], 1.0);
    EXPECT_DOUBLE_EQ(t[1], 2.0);
    EXPECT_DOUBLE_EQ(t[2], 3.0);
    // Evaluating left one node entry in the state for this time. The same count is read again
    // after the clear, when the node is gone and its entry must be too.
    EXPECT_EQ(evaluator->GetEvalState(second)->GetNodeEntryCount(), 1);

    // ClearObjects keeps it (a system object) with its cache emptied.
    EXPECT_TRUE(mManager->ClearObjects());
    EXPECT_EQ(mManager->GetDefaultEvaluator(), evaluator);
    EXPECT_EQ(evaluator->GetEvalState(second)->GetNodeEntryCount(), 0);

    // Destroyed by hand, it is forgotten and the next request makes another.
    evaluator->Destroy();
    FbxAnimEvaluator* again = mManager->GetDefaultEvaluator();
    // The new evaluator is checked by name and not by comparing pointers, since the allocator may
    // hand out the old address again.
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->GetName(), "FbxKitDefaultEvaluator");
}

TEST_F(FbxManagerTest, DestroyObjectsOfClassTakesDerivedClassesInEveryManager) {
    const FbxClassId base = mManager->RegisterClassAtRuntime("Base", FbxObject::ClassId, &FbxObject::Allocate);
    const FbxClassId derived = mManager->RegisterClassAtRuntime("Derived", base, &FbxObject::Allocate);
    FbxManager* other = FbxManager::Create();
    ASSERT_NE(other, nullptr);
    // The class was registered through the other manager, yet its id works here because the
    // registry is shared.
    FbxObject* inOther = other->CreateObjectOfClass(derived, "elsewhere");
    FbxObject* owner = mManager->CreateObjectOfClass(base, "owner");
    FbxObject* owned = mManager->CreateObjectOfClass(derived, "owned");
    FbxObject* bystander = FbxObject::Create(mManager, "bystander");
    ASSERT_TRUE(inOther && owner && owned && bystander);
    // The bystander hangs on an object that is about to go but is not of the class itself. It must
    // survive, with the connection to its owner taken away.
    EXPECT_TRUE(owner->GetRootProperty().ConnectSrcObject(bystander));
    mManager->DestroyObjectsOfClass(base);
    EXPECT_EQ(FbxManagerInspector::Objects(*mManager).GetCount(), 1);
    EXPECT_EQ(FbxManagerInspector::Objects(*other).GetCount(), 0);
    EXPECT_EQ(bystander->GetRootProperty().GetDstObjectCount(), 0);
    other->Destroy();
}

// Under failing allocations each of these either does all it says or
// answers failure with nothing changed: an object made in a container is in
// it, the system objects survive, every object of the class goes, the sinks
// stay with an emitter.
TEST_F(FbxManagerTest, UnderFailingMemoryEachOperationIsWholeOrReportsFailure) {
    // Made after the fixture's manager, so just the failure injection is used here and not the
    // live count.
    testing::CountingAllocator counting;
    FbxDocument* container = FbxDocument::Create(mManager, "Container");
    ASSERT_NE(container, nullptr);
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        FbxStatus status;
        counting.FailAt(n);
        FbxObject* made = mManager->CreateObjectOfClass(FbxObject::ClassId, "made", container, nullptr, &status);
        const bool injected = counting.Injected();
        counting.FailAt(0);
        if (made) {
            // An object that was made must also be in its container; a creation that could not add
            // it has to undo itself and report failure, leaving the container empty.
            EXPECT_TRUE(container->IsMember(made));
            made->Destroy();
        } else {
            EXPECT_EQ(status.GetCode(), FbxStatus::InsufficientMemory);
            EXPECT_EQ(container->GetMemberCount(), 0);
        }
        if (!injected) {
            EXPECT_NE(made, nullptr);
            break;
        }
    }

    MessageCounter sink;
    ASSERT_NE(mManager->GetMessageEmitter(), nullptr);
    ASSERT_TRUE(mManager->GetMessageEmitter()->AddSink(&sink));
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        counting.FailAt(n);
        const bool ok = mManager->SetMessageEmitter(nullptr);
        const bool injected = counting.Injected();
        counting.FailAt(0);
        // A refusal is acceptable when an allocation was made to fail; without an injected failure
        // the swap has to succeed.
        if (!ok) {
            EXPECT_TRUE(injected);
        }
        // Holds after success and failure alike: there is an emitter, new or old, and the sink is
        // in it exactly once.
        ASSERT_NE(mManager->GetMessageEmitter(), nullptr);
        ASSERT_EQ(mManager->GetMessageEmitter()->GetSinkCount(), 1);
        EXPECT_EQ(mManager->GetMessageEmitter()->GetSink(0), &sink);
        if (!injected) break;
    }

    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Each round makes its own three objects, because a clear that succeeds destroys two of
        // them.
        FbxObject* kept = FbxObject::Create(mManager, "kept");
        FbxObject* first = FbxObject::Create(mManager, "first");
        FbxObject* second = FbxObject::Create(mManager, "second");
        ASSERT_TRUE(kept && first && second);
        kept->SetObjectFlags(FbxObject::kSystem, true);
        const int before = FbxManagerInspector::Objects(*mManager).GetCount();
        counting.FailAt(n);
        const bool cleared = mManager->ClearObjects();
        const bool injected = counting.Injected();
        counting.FailAt(0);
        const FbxArray<FbxObject*>& listed = FbxManagerInspector::Objects(*mManager);
        if (cleared) {
            ASSERT_EQ(listed.GetCount(), 1);
            EXPECT_EQ(listed[0], kept);
        } else {
            EXPECT_EQ(listed.GetCount(), before);
        }
        kept->Destroy();
        // After a clear that succeeded these two pointers are dead, so they are destroyed by hand
        // just when the clear reported failure. The next round thus starts from an empty list
        // either way.
        if (!cleared) {
            first->Destroy();
            second->Destroy();
        }
        if (!injected) {
            EXPECT_TRUE(cleared);
            break;
        }
    }

    const FbxClassId doomedClass = mManager->RegisterClassAtRuntime("Doomed", FbxObject::ClassId, &FbxObject::Allocate);
    ASSERT_TRUE(doomedClass.IsValid());
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        for (const char* name : {"a", "b", "c"}) ASSERT_NE(mManager->CreateObjectOfClass(doomedClass, name), nullptr);
        counting.FailAt(n);
        // This call returns nothing, so its outcome is read from the list: a failed allocation may
        // not leave a single object of the class behind.
        mManager->DestroyObjectsOfClass(doomedClass);
        const bool injected = counting.Injected();
        counting.FailAt(0);
        const FbxArray<FbxObject*>& listed = FbxManagerInspector::Objects(*mManager);
        for (int i = 0; i < listed.GetCount(); ++i) EXPECT_FALSE(listed[i]->IsRuntime(doomedClass));
        if (!injected) break;
    }
}

TEST_F(FbxManagerTest, WhichSourcesGoWithTheirOwner) {
    ProbeBindings scenes({kFbxClassScene}, &FbxAllocateObject<Paper>);
    // These rows all make plain probes, which have none of the behaviour of real nodes or meshes,
    // so the answers below can come only from class ids and connections.
    ProbeBindings bindings({kFbxClassNode, kFbxClassMesh, kFbxClassSkin, kFbxClassCluster,
                            kFbxClassConstraintAim, kFbxClassSurfaceMaterial, kFbxClassGeometryWeightedMap,
                            kFbxClassFileTexture});
    FbxObject* scene = Make(kFbxClassScene, "scene");
    FbxObject* node = Make(kFbxClassNode, "node");
    FbxObject* otherNode = Make(kFbxClassNode, "other node");
    FbxObject* mesh = Make(kFbxClassMesh, "mesh");
    FbxObject* skin = Make(kFbxClassSkin, "skin");
    FbxObject* cluster = Make(kFbxClassCluster, "cluster");
    FbxObject* aim = Make(kFbxClassConstraintAim, "aim");
    FbxObject* material = Make(kFbxClassSurfaceMaterial, "material");
    FbxObject* weights = Make(kFbxClassGeometryWeightedMap, "weights");
    FbxObject* texture = Make(kFbxClassFileTexture, "texture");
    ASSERT_TRUE(scene && node && otherNode && mesh && skin && cluster && aim && material && weights && texture);
    ASSERT_EQ(mManager->GetDocumentCount(), 1 + 3);  // the scene and the manager's three libraries
    // Without this connection the mesh would be an attribute of no node; the second case below
    // needs it to have exactly one.
    EXPECT_TRUE(node->GetRootProperty().ConnectSrcObject(mesh));

    const struct {
        const char* what;
        FbxObject* owner;
        FbxObject* source;
        bool defaultAnswer;
        bool expected;
    } kCases[] = {
        {"scene takes anything", scene, material, false, true},
        {"node, attribute of one node", node, mesh, false, true},
        {"node, constraint", node, aim, false, true},
        {"node, deformer", node, skin, false, true},
        {"node, other: no fall-through", node, material, true, false},
        {"node, cluster is no deformer", node, cluster, true, false},
        {"geometry, deformer", mesh, skin, false, true},
        {"geometry, weighted map", mesh, weights, false, true},
        {"geometry, other", mesh, texture, true, true},
        {"skin, cluster", skin, cluster, false, true},
        {"anything else: the default", material, texture, true, true},
        {"anything else: the default (false)", material, texture, false, false},
        {"null owner", nullptr, texture, true, false},
        {"null source", material, nullptr, true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mManager->CanDestroySourceObject(c.owner, c.source, c.defaultAnswer), c.expected);
    }
    EXPECT_TRUE(otherNode->GetRootProperty().ConnectSrcObject(mesh));  // shared by two nodes: neither owns it
    // The default is true here, so the false answer comes from the sharing itself.
    EXPECT_FALSE(mManager->CanDestroySourceObject(node, mesh, true));
    node->Destroy();
    EXPECT_STREQ(mesh->GetName(), "mesh");
    // With the first node gone the mesh has one node left, and that node now owns it.
    EXPECT_TRUE(mManager->CanDestroySourceObject(otherNode, mesh, false));
    otherNode->Destroy();
    // Find compares pointers and does not look into the objects, so it can be asked about the
    // destroyed mesh.
    EXPECT_EQ(FbxManagerInspector::Objects(*mManager).Find(mesh), -1);  // went with its last node
}

TEST_F(FbxManagerTest, MessageEmitterAndLocalisation) {
    FbxMessageEmitter* emitter = mManager->GetMessageEmitter();
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(mManager->GetMessageEmitter(), emitter);
    MessageCounter sink;
    ASSERT_TRUE(emitter->AddSink(&sink));
    EXPECT_TRUE(mManager->SetMessageEmitter(nullptr));  // a fresh default one, the sink moved over
    ASSERT_NE(mManager->GetMessageEmitter(), nullptr);
    ASSERT_EQ(mManager->GetMessageEmitter()->GetSinkCount(), 1);
    EXPECT_EQ(mManager->GetMessageEmitter()->GetSink(0), &sink);

    // With no localization added, the text falls back to the default, and to the id when no
    // default is given.
    EXPECT_STREQ(mManager->Localize("id", "default"), "default");
    EXPECT_STREQ(mManager->Localize("id"), "id");
    // There is no localization to switch, so choosing even English is refused.
    EXPECT_FALSE(mManager->SetLocalizationLanguage("en"));
    EXPECT_FALSE(mManager->AddLocalization(nullptr));
    EXPECT_FALSE(mManager->RemoveLocalization(nullptr));
}

}  // namespace
}  // namespace orvan
