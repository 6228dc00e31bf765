/*
 * Checks how documents hold members, nested documents, information, animation stacks and take
 * records, and what remains after copying, clearing or failing. The fixture-based cases work
 * through a manager made fresh by the fixture, and the objects they create are released when that
 * manager is destroyed. Calls are checked by return value and by the state left behind, so a
 * refused call must also leave counts and names as they were. The two memory cases drop the
 * fixture's manager first and count allocations around a manager of their own. The closing case
 * handles take records by themselves, without a manager.
 */
#include "scene/document.h"

#include <gtest/gtest.h>

#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "core/temp_file_peripheral.h"
#include "io/status.h"
#include "object/criteria.h"
#include "scene/class_registry.h"
#include "scene/document_info.h"
#include "scene/manager.h"
#include "scene/take_info.h"
#include "scene/thumbnail.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

/// Agrees or refuses to store and restore content.
class AgreeingPeripheral : public FbxPeripheral {
public:
    bool Clear() override { return true; }
    // Reads mAgree at the time of the call, so a test can turn agreement into refusal between two
    // requests on the same document.
    bool StoreContent(FbxObject*) override { return mAgree; }
    bool RestoreContent(FbxObject*) override { return mAgree; }
    bool CanStore(FbxObject*) override { return true; }
    bool CanRestore(FbxObject*) override { return true; }
    bool mAgree = true;
};

/// Leaves the animation layer class without allocator while it lives.
class UncreatableLayers {
public:
    // Binding the layer class to a null allocator makes layer creation fail while stacks can still
    // be made. The destructor binds the subsystem classes again, so the object has to go out of
    // scope before a later step needs a layer.
    UncreatableLayers() { FbxBindKitClass(kFbxClassAnimLayer, &FbxAnimLayer::ClassId, nullptr); }
    ~UncreatableLayers() { FbxBindSubsystemClasses(); }
};

// Gives a test its own manager and destroys it afterwards. The null check in TearDown matters
// twice: googletest still runs TearDown after a fatal failure in SetUp, and the memory tests
// destroy the manager themselves and set the pointer to null.
class FbxDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }
    // With a container the new document becomes a member of it; without one it is made from the
    // manager and belongs to no document.
    FbxDocument* Doc(const char* name, FbxObject* container = nullptr) {
        return container ? FbxDocument::Create(container, name) : FbxDocument::Create(mManager, name);
    }
    FbxManager* mManager = nullptr;
};

TEST_F(FbxDocumentTest, ATreeOfDocumentsAnswersMembersRootsAndPaths) {
    FbxDocument* a = Doc("A");
    ASSERT_NE(a, nullptr);
    FbxDocument* b = Doc("B", a);
    FbxDocument* c = Doc("C", b);
    ASSERT_TRUE(b && c);
    FbxObject* leaf = FbxObject::Create(c, "leaf");
    ASSERT_NE(leaf, nullptr);

    EXPECT_TRUE(a->IsMember(b));
    // Membership is direct: C sits in B, so A does not count it, and A's member count stays 1 for
    // the whole chain A, B, C, leaf.
    EXPECT_FALSE(a->IsMember(c));
    EXPECT_EQ(a->GetMemberCount(), 1);
    EXPECT_EQ(leaf->GetDocument(), c);
    EXPECT_EQ(c->GetDocument(), b);
    EXPECT_EQ(leaf->GetRootDocument(), a);
    EXPECT_EQ(a->GetRootDocument(), a);
    EXPECT_STREQ(c->GetPathName().Buffer(), "A::B::C");
    EXPECT_STREQ(a->GetPathName().Buffer(), "A");

    FbxArray<FbxObject*> path;
    FbxDocument::GetPathToRootDocument(leaf, path);
    // The path includes both ends and runs upwards from the object: leaf, C, B, A makes four
    // entries, with the root last.
    ASSERT_EQ(path.GetCount(), 4);
    EXPECT_EQ(path[0], leaf);
    EXPECT_EQ(path[1], c);
    EXPECT_EQ(path[3], a);

    // A member twice, the document itself, or one that holds it: refused.
    EXPECT_FALSE(a->AddMember(b));
    // The rule must also hold when the connection is made through the root property, without
    // passing through AddMember.
    EXPECT_FALSE(a->GetRootProperty().ConnectSrcObject(b));
    EXPECT_EQ(a->GetMemberCount(), 1);
    EXPECT_FALSE(a->AddMember(a));
    EXPECT_FALSE(c->AddMember(a));
    EXPECT_FALSE(c->AddMember(b));
    // The same cycle attempted from the other end: A as the source of C would make A a member of a
    // document it already holds.
    EXPECT_FALSE(a->GetRootProperty().ConnectDstObject(c));
    EXPECT_FALSE(c->IsMember(a));
    EXPECT_EQ(a->GetDocument(), nullptr);
    EXPECT_STREQ(c->GetPathName().Buffer(), "A::B::C");

    // Moving C from B into A.
    c->SetDocument(a);
    // Setting a document moves the member instead of adding a second home: B loses C, and the path
    // shortens from A::B::C to A::C.
    EXPECT_EQ(c->GetDocument(), a);
    EXPECT_FALSE(b->IsMember(c));
    EXPECT_STREQ(c->GetPathName().Buffer(), "A::C");
}

TEST_F(FbxDocumentTest, PathNameDropsOnlyTheLeadingNameSpace) {
    FbxDocument* doc = Doc("ns:Doc");
    ASSERT_NE(doc, nullptr);
    // The object's name carries the prefix "ns:" and the name space is set to match, so the path
    // name of "ns:Doc" comes out as "Doc".
    doc->SetNameSpace("ns");
    EXPECT_STREQ(doc->GetPathName().Buffer(), "Doc");
}

TEST_F(FbxDocumentTest, InformationIsOwnedByTheDocumentAndGoesWithClear) {
    // The count is compared with this starting value rather than with zero, so documents the
    // manager lists by itself do not disturb the check.
    const int listed = mManager->GetDocumentCount();
    FbxDocument* doc = Doc("D");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(mManager->GetDocumentCount(), listed + 1);
    FbxDocumentInfo* info = doc->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mUrl.Get().Buffer(), "");
    EXPECT_EQ(info->GetSceneThumbnail(), nullptr);
    EXPECT_TRUE(info->mTitle.IsEmpty());

    FbxObject* member = FbxObject::Create(doc, "m");
    // Clear drops the information object and detaches the members without destroying them: the
    // member pointer is still used below and then reports no document.
    doc->Clear();
    EXPECT_EQ(doc->GetDocumentInfo(), nullptr);
    EXPECT_EQ(doc->GetMemberCount(), 0);
    EXPECT_EQ(member->GetDocument(), nullptr);

    // An information object made through the manager is handed over whole:
    // the manager's teardown must not destroy it a second time.
    FbxDocumentInfo* replacement = FbxDocumentInfo::Create(mManager, "given");
    ASSERT_NE(replacement, nullptr);
    doc->SetDocumentInfo(replacement);
    // The ownership half of this case is exercised in TearDown, when the manager is destroyed with
    // the replacement still attached to the document.
    EXPECT_EQ(doc->GetDocumentInfo(), replacement);
}

TEST_F(FbxDocumentTest, ContentRequestsReportTheirMisuse) {
    FbxDocument* doc = Doc("D");
    ASSERT_NE(doc, nullptr);
    // Starts with an error already set, because a fresh status could not show whether the call
    // wrote success or wrote nothing.
    FbxStatus status(FbxStatus::InvalidFile);
    EXPECT_EQ(doc->UnloadContent(&status), 0);
    EXPECT_EQ(status.GetCode(), FbxStatus::InvalidFile);  // an empty document leaves it alone

    // One member is needed here: for an empty document the missing peripheral goes unreported, as
    // the call above showed.
    ASSERT_NE(FbxObject::Create(doc, "m"), nullptr);
    for (bool load : {false, true}) {
        SCOPED_TRACE(load);
        FbxStatus st;
        EXPECT_EQ(load ? doc->LoadContent(&st) : doc->UnloadContent(&st), 0);
        EXPECT_EQ(st.GetCode(), FbxStatus::UnknownError);
        EXPECT_STREQ(st.GetErrorString(), "There is no Off-load peripheral associated to the Document");
    }

    AgreeingPeripheral peripheral;
    doc->SetPeripheral(&peripheral);
    EXPECT_EQ(doc->GetPeripheral(), &peripheral);
    FbxStatus st;
    // One member accepted by the peripheral gives a result of 1 in both directions. Once the
    // peripheral refuses, the result falls to 0 and the status carries the error.
    EXPECT_EQ(doc->UnloadContent(&st), 1);
    EXPECT_FALSE(st.Error());
    EXPECT_EQ(doc->LoadContent(&st), 1);
    peripheral.mAgree = false;
    EXPECT_EQ(doc->UnloadContent(&st), 0);
    EXPECT_STREQ(st.GetErrorString(), "Failed to off-load one or more objects");
    // The status is optional even on the failing path, where there is an error to report.
    EXPECT_EQ(doc->UnloadContent(nullptr), 0);
}

TEST_F(FbxDocumentTest, AnimationStacksAndTakeRecords) {
    FbxDocument* doc = Doc("D");
    ASSERT_NE(doc, nullptr);
    FbxStatus st;
    ASSERT_TRUE(doc->CreateAnimStack("Take 001", &st));
    EXPECT_FALSE(st.Error());
    // One call adds two members, the stack first and then its base layer "Layer0"; the index order
    // below relies on this.
    ASSERT_EQ(doc->GetMemberCount(), 2);
    FbxAnimStack* stack = dynamic_cast<FbxAnimStack*>(doc->GetMember(0));
    FbxAnimLayer* layer = dynamic_cast<FbxAnimLayer*>(doc->GetMember(1));
    ASSERT_NE(stack, nullptr);
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(stack->GetName(), "Take 001");
    EXPECT_STREQ(layer->GetName(), "Layer0");
    ASSERT_EQ(stack->GetLayerCount(), 1);
    EXPECT_EQ(stack->GetLayer(0), layer);
    // A name already in use is refused before anything is made, so the member count stays at 2.
    EXPECT_FALSE(doc->CreateAnimStack("Take 001", &st));
    EXPECT_STREQ(st.GetErrorString(), "An AnimStack with this name already exists: Take 001");
    EXPECT_EQ(doc->GetMemberCount(), 2);
    // A name is an argument, never a format.
    ASSERT_TRUE(doc->CreateAnimStack("%s%n", &st));

    FbxArray<FbxString*> names;
    // The stale entry proves that filling empties the array first: with two stacks the count must
    // be 2, not 3.
    EXPECT_GE(names.Add(FbxConstructNew<FbxString>("stale")), 0);
    doc->FillAnimStackNameArray(names);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_STREQ(names[0]->Buffer(), "Take 001");
    EXPECT_STREQ(names[1]->Buffer(), "%s%n");
    // The strings in the filled array belong to the caller, who has to delete them along with the
    // entries.
    names.DeleteAndClear();

    FbxTakeInfo take;
    take.mName = "Other";
    // A record is accepted only for a stack that exists under its name; "Other" matches none, so
    // nothing is stored.
    EXPECT_FALSE(doc->SetTakeInfo(take));
    EXPECT_EQ(doc->GetTakeInfoCount(), 0);
    take.mName = "Take 001";
    take.mDescription = "first";
    take.mLocalTimeStart.SetSecondDouble(1.0);
    take.mLocalTimeStop.SetSecondDouble(4.0);
    // The reference span, 0.5 to 5 seconds, differs from the local span, 1 to 4 seconds, at both
    // ends, so mixing up the two would show.
    take.mReferenceTimeStart.SetSecondDouble(0.5);
    take.mReferenceTimeStop.SetSecondDouble(5.0);
    EXPECT_TRUE(doc->SetTakeInfo(take));
    // Storing the record resets the stack of its name from it.
    EXPECT_STREQ(stack->Description.Get().Buffer(), "first");
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStart(), take.mLocalTimeStart);
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStop(), take.mLocalTimeStop);
    EXPECT_EQ(stack->GetReferenceTimeSpan().GetStart(), take.mReferenceTimeStart);
    EXPECT_EQ(stack->GetReferenceTimeSpan().GetStop(), take.mReferenceTimeStop);
    take.mDescription = "second";
    take.mLocalTimeStop.SetSecondDouble(2.0);
    EXPECT_TRUE(doc->SetTakeInfo(take));
    // A second record under the same name replaces the first one, so the count stays 1 while the
    // description and the local stop change.
    ASSERT_EQ(doc->GetTakeInfoCount(), 1);
    EXPECT_STREQ(doc->GetTakeInfo("Take 001")->mDescription.Buffer(), "second");
    EXPECT_STREQ(stack->Description.Get().Buffer(), "second");
    EXPECT_EQ(stack->LocalStop.Get(), take.mLocalTimeStop);
    // Lookup compares whole names: "Take" does not find "Take 001".
    EXPECT_EQ(doc->GetTakeInfo("Take"), nullptr);

    // Copying appends the other's records to those already there.
    FbxDocument* copy = Doc("Copy");
    ASSERT_NE(copy, nullptr);
    copy->Copy(*doc);
    copy->Copy(*doc);
    // The source has one record, so two copies give two of the same name. Unlike SetTakeInfo,
    // copying does not merge by name.
    EXPECT_EQ(copy->GetTakeInfoCount(), 2);

    EXPECT_TRUE(doc->RemoveAnimStack("Take 001"));
    // The first removal took the name away, so repeating it finds nothing; a null name is answered
    // with false as well.
    EXPECT_FALSE(doc->RemoveAnimStack("Take 001"));
    EXPECT_FALSE(doc->RemoveAnimStack(nullptr));
    doc->FillAnimStackNameArray(names);
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_STREQ(names[0]->Buffer(), "%s%n");
    names.DeleteAndClear();
}

TEST_F(FbxDocumentTest, AStackWhoseLayerCannotBeMadeIsReported) {
    FbxDocument* doc = Doc("D");
    ASSERT_NE(doc, nullptr);
    FbxStatus st;
    {
        // The inner scope limits how long layers cannot be made, so the final CreateAnimStack call
        // runs with the normal class bindings back in place.
        UncreatableLayers noLayers;
        EXPECT_FALSE(doc->CreateAnimStack("Take 001", &st));
        EXPECT_STREQ(st.GetErrorString(), "Unable to create the the animation stack: Take 001");
    }
    // The stack made before the failed layer stays.
    ASSERT_EQ(doc->GetMemberCount(), 1);
    EXPECT_NE(dynamic_cast<FbxAnimStack*>(doc->GetMember(0)), nullptr);
    // This attempt fails for a different reason than the first: layers can be made again, but the
    // stack left behind already holds the name.
    EXPECT_FALSE(doc->CreateAnimStack("Take 001", &st));
}

TEST_F(FbxDocumentTest, CopyingIntoAnotherClassChangesNothing) {
    FbxDocument* doc = Doc("D");
    // A collection is not a document, so copying from it must leave the name and information
    // untouched instead of taking over part of them.
    FbxCollection* other = FbxCollection::Create(mManager, "C");
    ASSERT_TRUE(doc && other);
    doc->GetDocumentInfo()->mTitle = "kept";
    doc->mActiveAnimStackName.Set(FbxString("stack"));
    doc->Copy(*other);
    EXPECT_STREQ(doc->GetName(), "D");
    EXPECT_STREQ(doc->GetDocumentInfo()->mTitle.Buffer(), "kept");

    FbxDocument* copy = Doc("E");
    // The counterpart between two documents: both the active stack name and the information are
    // carried over.
    copy->Copy(*doc);
    EXPECT_STREQ(copy->mActiveAnimStackName.Get().Buffer(), "stack");
    EXPECT_STREQ(copy->GetDocumentInfo()->mTitle.Buffer(), "kept");
}

TEST_F(FbxDocumentTest, DocumentsMadeFromOrCopiedFromAnotherShareItsThumbnail) {
    FbxDocument* doc = Doc("D");
    FbxThumbnail* thumbnail = FbxThumbnail::Create(mManager, "t");
    ASSERT_TRUE(doc && thumbnail);
    doc->GetDocumentInfo()->mTitle = "title";
    doc->GetDocumentInfo()->SetSceneThumbnail(thumbnail);

    // Made as a reference of the document: its information starts as a copy.
    FbxDocument* made = static_cast<FbxDocument*>(
        mManager->CreateObjectOfClass(FbxDocument::ClassId, "Made", nullptr, doc));
    ASSERT_NE(made, nullptr);
    // The two documents have separate information objects, but both point to the same thumbnail,
    // which is shared rather than cloned.
    ASSERT_NE(made->GetDocumentInfo(), doc->GetDocumentInfo());
    EXPECT_STREQ(made->GetDocumentInfo()->mTitle.Buffer(), "title");
    EXPECT_EQ(made->GetDocumentInfo()->GetSceneThumbnail(), thumbnail);

    // A copy clears its information first and then takes the other's, the
    // thumbnail included; copying twice leaves one connection.
    FbxDocument* copy = Doc("Copy");
    ASSERT_NE(copy, nullptr);
    FbxThumbnail* own = FbxThumbnail::Create(mManager, "own");
    copy->GetDocumentInfo()->SetSceneThumbnail(own);
    // The source has no author, so this value can disappear only if the copy empties the old
    // information before taking over the new.
    copy->GetDocumentInfo()->mAuthor = "gone";
    copy->Copy(*doc);
    copy->Copy(*doc);
    EXPECT_STREQ(copy->GetDocumentInfo()->mTitle.Buffer(), "title");
    EXPECT_TRUE(copy->GetDocumentInfo()->mAuthor.IsEmpty());
    EXPECT_EQ(copy->GetDocumentInfo()->GetSceneThumbnail(), thumbnail);
    EXPECT_EQ(copy->GetDocumentInfo()->mSceneThumbnail.GetSrcObjectCount(), 1);
    // The replaced thumbnail must also be released from its side, with no destination property
    // left that still refers to it.
    EXPECT_EQ(own->GetRootProperty().GetDstPropertyCount(), 0);

    // From a document without a thumbnail, the copy has none either.
    FbxDocument* plain = Doc("Plain");
    ASSERT_NE(plain, nullptr);
    copy->Copy(*plain);
    EXPECT_EQ(copy->GetDocumentInfo()->GetSceneThumbnail(), nullptr);
}

TEST_F(FbxDocumentTest, SourceObjectsAreThoseOfTheSourceObjectProperty) {
    FbxDocument* doc = Doc("D");
    ASSERT_NE(doc, nullptr);
    FbxObject* source = FbxObject::Create(mManager, "source");
    FbxObject* member = FbxObject::Create(doc, "member");
    ASSERT_TRUE(source && member);
    // Connects the object to the source object property rather than the root property, which is
    // where members are connected.
    ASSERT_TRUE(doc->mSourceObject.ConnectSrcObject(source));
    EXPECT_TRUE(doc->IsSourceObject(source));
    EXPECT_FALSE(doc->IsSourceObject(member));
    EXPECT_FALSE(doc->IsSourceObject(nullptr));
    // Asking for the base class matches the plain source object, while the thumbnail criterion
    // below filters it out and counts 0.
    const FbxCriteria any = FbxCriteria::ObjectType(FbxObject::ClassId);
    EXPECT_EQ(doc->GetSourceObjectCount(any), 1);
    EXPECT_EQ(doc->GetSourceObject(any, 0), source);
    EXPECT_EQ(doc->GetSourceObject(any, 1), nullptr);
    // Indices outside the range give null on both sides: 1 is past the single source and -1 lies
    // before it.
    EXPECT_EQ(doc->GetSourceObject(any, -1), nullptr);
    EXPECT_EQ(doc->GetSourceObjectCount(FbxCriteria::ObjectType(FbxThumbnail::ClassId)), 0);
    // A source of that property is no member.
    EXPECT_FALSE(doc->IsMember(source));
    EXPECT_EQ(doc->GetMemberCount(), 1);
}

TEST_F(FbxDocumentTest, ReferencesBetweenDocuments) {
    FbxDocument* library = Doc("Lib");
    FbxDocument* scene = Doc("Scene");
    FbxDocument* sub = Doc("Sub", scene);
    ASSERT_TRUE(library && scene && sub);
    FbxObject* original = FbxObject::Create(library, "original");
    // The clone is placed in Sub and keeps a reference to the original in Lib. That one link is
    // what the queries below follow in both directions.
    FbxObject* instance = original->Clone(1, sub);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->GetReferencedObject(), original);

    FbxArray<FbxDocument*> documents;
    // Scene itself holds no referencing object; the instance lies in Sub, so the search has to go
    // down into nested documents.
    EXPECT_EQ(scene->GetReferencedDocuments(documents), 1);
    EXPECT_EQ(documents[0], library);
    FbxArray<FbxObject*> objects;
    EXPECT_EQ(scene->GetReferencedObjectsIn(library, objects), 1);
    EXPECT_EQ(objects[0], original);
    EXPECT_EQ(scene->GetReferencedObjectsIn(nullptr, objects), 0);
    // In the other direction the answer is the document that directly holds the instance, Sub and
    // not Scene. The array is reused, and the new result takes the place of Lib at index 0.
    EXPECT_EQ(library->GetReferencingDocuments(documents), 1);
    EXPECT_EQ(documents[0], sub);
    EXPECT_EQ(library->GetReferencingObjects(sub, objects), 1);
    EXPECT_EQ(objects[0], instance);
}

TEST_F(FbxDocumentTest, DocumentsLeaveNothingBehind) {
    // The fixture's manager goes before counting starts, so releasing its memory cannot distort
    // the balance. The null pointer keeps TearDown from destroying it again.
    mManager->Destroy();
    mManager = nullptr;
    testing::CountingAllocator counter;
    {
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxDocument* doc = FbxDocument::Create(manager, "D");
        ASSERT_NE(doc, nullptr);
        EXPECT_NE(FbxDocument::Create(doc, "Sub"), nullptr);
        FbxThumbnail* thumbnail = FbxThumbnail::Create(manager, "t");
        thumbnail->SetSize(FbxThumbnail::e64x64);
        doc->GetDocumentInfo()->SetSceneThumbnail(thumbnail);
        EXPECT_EQ(doc->GetDocumentInfo()->GetSceneThumbnail(), thumbnail);
        FbxDocument* copy = FbxDocument::Create(manager, "E");
        // At teardown two documents now refer to one thumbnail, and it must be released once.
        copy->Copy(*doc);
        manager->Destroy();
    }
    EXPECT_EQ(counter.Live(), 0);
}

TEST_F(FbxDocumentTest, FailedAllocationsLeaveNoLeakAndNoCrash) {
    mManager->Destroy();
    mManager = nullptr;
    testing::CountingAllocator counter;
    // Fails the first allocation, then the second, and so on, repeating the whole sequence with a
    // new manager until a run finishes before the chosen failure is reached.
    for (long n = 1;; ++n) {
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        // Set after the manager exists, so the failures fall on the document work and not on
        // building the manager.
        counter.FailAt(n);
        FbxDocument* doc = FbxDocument::Create(manager, "D");
        FbxDocument* sub = doc ? FbxDocument::Create(doc, "Sub") : nullptr;
        if (doc) {
            FbxTakeInfo take;
            take.mName = "t";
            doc->SetTakeInfo(take);
            FbxDocument* copy = FbxDocument::Create(manager, "E");
            if (copy) copy->Copy(*doc);
            FbxThumbnail* thumbnail = FbxThumbnail::Create(doc, "t");
            if (thumbnail) thumbnail->SetSize(FbxThumbnail::e128x128);
        }
        // Whether a failure struck is read before FailAt(0) ends the injection, and teardown then
        // runs with normal allocation.
        const bool injected = counter.Injected();
        counter.FailAt(0);
        // No failure struck, so n is past the last request of the sequence. The sub-document must
        // then exist, and the loop is done.
        if (!injected) {
            EXPECT_NE(sub, nullptr);
            manager->Destroy();
            break;
        }
        manager->Destroy();
        // Stops a sequence that never gets through. The check comes after Destroy because a failed
        // ASSERT returns at once and would leave the manager behind.
        ASSERT_LT(n, 10000);
    }
    EXPECT_EQ(counter.Live(), 0);
}

// ---- Take records

TEST(FbxTakeInfoTest, CopiesOwnTheirLayers) {
    // Besides showing the defaults, this untouched record is later assigned over the filled one.
    FbxTakeInfo fresh;
    EXPECT_TRUE(fresh.mSelect);
    EXPECT_EQ(fresh.mImportOffsetType, 1);
    EXPECT_EQ(fresh.mCurrentLayer, -1);
    EXPECT_EQ(fresh.mLayerInfoList.GetCount(), 0);

    FbxTakeInfo source;
    source.mName = "take";
    for (int i = 0; i < 3; ++i) {
        // The list stores pointers and the record owns them, which is why the test itself never
        // deletes a layer.
        FbxTakeLayerInfo* layer = FbxConstructNew<FbxTakeLayerInfo>();
        layer->mName = i == 0 ? "a" : i == 1 ? "b" : "c";
        layer->mId = 10 + i;
        EXPECT_GE(source.mLayerInfoList.Add(layer), 0);
    }
    source.mCurrentLayer = 2;
    {
        FbxTakeInfo copy(source);
        ASSERT_EQ(copy.mLayerInfoList.GetCount(), 3);
        // Different addresses with equal contents show a deep copy. The copy dies at the end of
        // this scope, and the source's layers must still be readable after it.
        EXPECT_NE(copy.mLayerInfoList[1], source.mLayerInfoList[1]);
        EXPECT_STREQ(copy.mLayerInfoList[1]->mName.Buffer(), "b");
        EXPECT_EQ(copy.mLayerInfoList[2]->mId, 12);
        EXPECT_EQ(copy.mCurrentLayer, 2);
    }
    EXPECT_STREQ(source.mLayerInfoList[0]->mName.Buffer(), "a");
    FbxTakeInfo& alias = source;
    // Self-assignment must keep the three layers; an assignment that deleted its own list first
    // would have nothing left to copy.
    source = alias;
    EXPECT_EQ(source.mLayerInfoList.GetCount(), 3);
    // Assigning an empty record drops the old layers and also puts the current layer back from 2
    // to -1.
    source = fresh;
    EXPECT_EQ(source.mLayerInfoList.GetCount(), 0);
    EXPECT_EQ(source.mCurrentLayer, -1);
}

}  // namespace
}  // namespace orvan
