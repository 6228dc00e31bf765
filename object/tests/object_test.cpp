/*
 * Exercises the object base class through a real manager: creation, properties that inherit from a
 * page shared by the class, names, copies and clones, destruction, content loading, change events
 * and membership in documents. The fixture registers three small classes with a fresh manager
 * before a test and keeps their ids in statics, which the objects hand back from GetClassId; the
 * ids therefore have to be set before the first creation and to last until the manager is gone.
 * Links are made by connecting a source to a root property or to a value property, and joining a
 * document spreads along those links.
 */
#include "object/object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/temp_file_peripheral.h"
#include "scene/data_type_registry.h"
#include "scene/document.h"
#include "scene/manager.h"

namespace orvan {
namespace {

/// A class with three properties: "Size" (default 1.5), "Url" and "Link" (a
/// reference, which copies leave alone).
class Thing : public FbxObject {
public:
    // Assigned by the fixture, because the id is known only after registration with that test's
    // manager.
    static FbxClassId ClassId;
    static int sForcedConstructions;

    Thing(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    // Runs with forceSet true for the page of the class and with false for an instance. The
    // default must therefore be stored on the forced run even if the property is already there.
    // Setting 1.5 on an instance stores nothing, since it equals the class default.
    void ConstructProperties(bool forceSet) override {
        if (forceSet) ++sForcedConstructions;
        bool found = false;
        FbxProperty size = FbxProperty::CreateOnObject(this, FbxDataTypeNumber, "Size", "", true, &found);
        if (forceSet || !found) size.Set(1.5);
        FbxProperty::CreateOnObject(this, FbxDataTypeUrl, "Url", "", true, &found);
        FbxProperty::CreateOnObject(this, FbxDataTypeReference, "Link", "", true, &found);
    }

    FbxProperty Size() const { return FindProperty("Size"); }
    // A null mPeripheral falls back to the inherited answer, so a test can plug in its own
    // peripheral for a single object.
    FbxPeripheral* GetPeripheral() override { return mPeripheral ? mPeripheral : FbxObject::GetPeripheral(); }

    FbxPeripheral* mPeripheral = nullptr;
};
FbxClassId Thing::ClassId;
int Thing::sForcedConstructions = 0;

/// Hands its carried object the document before joining, as an object
/// whose own parts must be members first does.
class Carrier : public Thing {
public:
    static FbxClassId ClassId;
    Carrier(FbxManager* manager, const char* name) : Thing(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    // The carried object goes first, so it is listed in the document ahead of its carrier. The
    // guards skip it when the carrier is leaving (null document) or when the carried object
    // already has a document, so it is neither taken out again nor moved.
    void SetDocument(FbxDocument* document) override {
        if (document && mCarried && !mCarried->GetDocument()) mCarried->SetDocument(document);
        Thing::SetDocument(document);
    }
    FbxObject* mCarried = nullptr;
};
FbxClassId Carrier::ClassId;

/// A document class of the tests.
class Folder : public FbxDocument {
public:
    static FbxClassId ClassId;
    Folder(FbxManager* manager, const char* name) : FbxDocument(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
};
FbxClassId Folder::ClassId;

/// Agrees or refuses to store, and counts what it was asked.
class CountingPeripheral : public FbxPeripheral {
public:
    bool Clear() override { return true; }
    // The comma operator counts the call and then returns mAgree, so refused requests are counted
    // too.
    bool StoreContent(FbxObject*) override { return ++mStores, mAgree; }
    bool RestoreContent(FbxObject*) override { return ++mRestores, mAgree; }
    bool CanStore(FbxObject*) override { return true; }
    bool CanRestore(FbxObject*) override { return true; }
    bool mAgree = true;
    int mStores = 0, mRestores = 0;
};

class ChangeRecorder : public FbxEventHandler {
public:
    explicit ChangeRecorder(std::vector<std::string>* log) : mLog(log) {}
    // The downcast in FunctionCall relies on receiving just the event type named here.
    int GetHandlerEventType() const override { return FbxObjectPropertyChanged::GetStaticTypeId(); }
    void FunctionCall(const FbxEventBase& event) override {
        mLog->push_back(static_cast<const FbxObjectPropertyChanged&>(event).mProperty.GetNameAsText());
    }
    std::vector<std::string>* mLog;
};

class FbxObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        // Thing has to be registered before Carrier, which passes Thing::ClassId as its parent.
        Thing::ClassId = mManager->RegisterClassAtRuntime("Thing", FbxObject::ClassId, &FbxAllocateObject<Thing>,
                                                          "Thing", nullptr);
        Folder::ClassId = mManager->RegisterClassAtRuntime("Folder", FbxGetKitClassId(kFbxClassDocument),
                                                           &FbxAllocateObject<Folder>, "Folder", nullptr);
        Carrier::ClassId = mManager->RegisterClassAtRuntime("Carrier", Thing::ClassId, &FbxAllocateObject<Carrier>,
                                                            "Carrier", nullptr);
        ASSERT_TRUE(Thing::ClassId.IsValid());
        ASSERT_TRUE(Carrier::ClassId.IsValid());
        ASSERT_TRUE(Folder::ClassId.IsValid());
        Thing::sForcedConstructions = 0;
    }
    // Runs even when SetUp stopped at a failed assertion, hence the null check. The ids are
    // cleared after the manager is destroyed, because objects may still be asked for their class
    // while it goes down.
    void TearDown() override {
        if (mManager) mManager->Destroy();
        Thing::ClassId = FbxClassId();
        Carrier::ClassId = FbxClassId();
        Folder::ClassId = FbxClassId();
    }

    // The cast holds because the class was registered with the allocator for Thing. A failed
    // creation stays null through it.
    Thing* Make(const char* name, FbxObject* container = nullptr, const FbxObject* from = nullptr) {
        return static_cast<Thing*>(mManager->CreateObjectOfClass(Thing::ClassId, name, container, from));
    }
    Folder* MakeFolder(const char* name) {
        return static_cast<Folder*>(mManager->CreateObjectOfClass(Folder::ClassId, name));
    }

    FbxManager* mManager = nullptr;
};

TEST_F(FbxObjectTest, NewObjectsStartAliveWithConsecutiveIds) {
    Thing* first = Make("a");
    Thing* second = Make("b");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->GetUniqueID(), first->GetUniqueID() + 1);
    EXPECT_TRUE(first->GetObjectFlags(FbxObject::kInitialized));
    EXPECT_TRUE(first->GetObjectFlags(FbxObject::kSavable));
    EXPECT_TRUE(first->IsContentLoaded());
    EXPECT_FALSE(first->GetObjectFlags(FbxObject::kSystem | FbxObject::kFlag08));
    // A new object counts as loaded once; the content test below builds on this 1.
    EXPECT_EQ(first->GetContentLoadCount(), 1);
    EXPECT_EQ(first->GetManager(), mManager);
    EXPECT_EQ(first->GetRuntimeClassId(), Thing::ClassId);
    // Registration through RegisterClassAtRuntime does not by itself make a runtime class.
    EXPECT_FALSE(first->IsRuntimeClass());
    EXPECT_STREQ(first->GetRootProperty().GetNameAsText(), "a");
    EXPECT_EQ(first->GetPropertyCount(), 3);
    EXPECT_EQ(first->SetFlag08(true) & FbxObject::kFlag08, FbxObject::kFlag08);
    EXPECT_TRUE(first->GetFlag08());
    EXPECT_EQ(FbxObject::Cast(first), first);
    EXPECT_EQ(FbxObject::Cast(nullptr), nullptr);
    EXPECT_TRUE(first->IsDistinctSameClass(second));
    EXPECT_FALSE(first->IsDistinctSameClass(first));
}

TEST_F(FbxObjectTest, FirstInstanceBuildsTheClassPageAndTheLastTakesItAway) {
    Thing* a = Make("a");
    Thing* b = Make("b");
    ASSERT_TRUE(a && b);
    // One forced run for two instances: the first creation built the page and the second reused
    // it.
    EXPECT_EQ(Thing::sForcedConstructions, 1);
    EXPECT_EQ(Thing::ClassId.GetInstanceCount(), 2);
    ASSERT_TRUE(a->GetClassRootProperty().IsValid());
    EXPECT_STREQ(a->GetClassRootProperty().GetNameAsText(), "Thing");
    // Both read the class default; neither page holds a value of its own.
    EXPECT_EQ(b->Size().Get<double>(), 1.5);
    EXPECT_EQ(a->Size().GetValueInheritType(), eFbxInherit);
    EXPECT_TRUE(a->GetClassRootProperty().FindChild("Size").IsValid());

    a->Size().Set(4.0);
    EXPECT_EQ(b->Size().Get<double>(), 1.5);
    a->ResetPropertiesToClassDefaults();
    EXPECT_EQ(a->Size().Get<double>(), 1.5);

    a->Destroy();
    b->Destroy();
    EXPECT_EQ(Thing::ClassId.GetInstanceCount(), 0);
    // The class stays registered with no instances left, but its page is gone; the next creation
    // has to build it anew, which raises the forced count to 2.
    EXPECT_FALSE(Thing::ClassId.GetClassRootPropertyHandle()->IsValid());
    Thing* c = Make("c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Thing::sForcedConstructions, 2);
    EXPECT_EQ(c->Size().Get<double>(), 1.5);
}

TEST_F(FbxObjectTest, NamesAndNameSpaces) {
    Thing* object = Make("box");
    // SetName leaves the initial name alone, while SetInitialName further down replaces both.
    object->SetName("crate");
    EXPECT_STREQ(object->GetName(), "crate");
    EXPECT_STREQ(object->GetInitialName(), "box");
    object->SetInitialName("bin");
    EXPECT_STREQ(object->GetInitialName(), "bin");
    EXPECT_STREQ(object->GetName(), "bin");

    // The name space is removed once, at the front: from "ns:ans:x" just the leading "ns:" goes,
    // although "ns:" occurs again inside "ans:x" and cutting both would leave "ax". A name equal
    // to the name space becomes empty, and with an empty name space nothing is removed.
    const struct {
        const char* nameSpace;
        const char* name;
        const char* without;
    } kCases[] = {
        {"ns", "ns:box", "box"},       {"ns", "box", "box"},     {"ns", "ns:ans:x", "ans:x"},
        {"", "a:b", "a:b"},            {"ns", "ns", ""},         {"a:b", "a:b:c", "c"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.nameSpace) + " " + c.name);
        object->SetNameSpace(c.nameSpace);
        object->SetName(c.name);
        EXPECT_STREQ(object->GetNameWithoutNameSpace().Buffer(), c.without);
    }

    object->SetNameSpace("outer:mid:inner");
    // The parts come innermost first, so "outer:mid:inner" gives "inner" at index 0 and "outer" at
    // 2.
    FbxArray<FbxString*>* parts = object->GetNameSpaceArray(':');
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->GetCount(), 3);
    EXPECT_STREQ(parts->GetAt(0)->Buffer(), "inner");
    EXPECT_STREQ(parts->GetAt(2)->Buffer(), "outer");
    // The caller owns both the strings and the array. The strings go first, since they are reached
    // through the array.
    FbxArrayDelete(*parts);
    FbxDestroyAndFree(parts);

    // GetNameOnly cuts after the last ':', whereas StripPrefix cuts after the first "::" and keeps
    // later ones.
    EXPECT_STREQ(FbxObject::GetNameOnly("a:b:c").Buffer(), "c");
    EXPECT_STREQ(FbxObject::GetNameOnly("plain").Buffer(), "plain");
    EXPECT_STREQ(FbxObject::StripPrefix("Model::Cube::x").Buffer(), "Cube::x");
    EXPECT_STREQ(FbxObject::StripPrefix(FbxString("Cube")).Buffer(), "Cube");

    Thing::ClassId.SetObjectTypePrefix("Thing::");
    object->SetName("box");
    EXPECT_STREQ(object->GetClassPrefixedName().Buffer(), "Thing::box");
    EXPECT_STREQ(object->GetTypeName(), "");
}

TEST_F(FbxObjectTest, CopyTakesNamesAndValuesOnly) {
    Thing* source = Make("source");
    Thing* target = Make("target");
    source->SetNameSpace("ns");
    source->SetName("renamed");
    source->Size().Set(3.0);
    FbxObject* linked = FbxObject::Create(mManager, "linked");
    EXPECT_TRUE(source->FindProperty("Link").ConnectSrcObject(linked));
    FbxProperty extra = FbxProperty::Create(source->GetRootProperty(), FbxDataTypeInteger, "Extra");
    FbxProperty::Create(extra, FbxDataTypeNumber, "Inner").Set(9.0);
    extra.Set(7);

    const uint64_t id = target->GetUniqueID();
    EXPECT_EQ(&target->Copy(*source), target);
    EXPECT_STREQ(target->GetName(), "renamed");
    // The initial name is copied separately from the current one, which is why it reads "source"
    // and not "renamed".
    EXPECT_STREQ(target->GetInitialName(), "source");
    EXPECT_STREQ(target->GetNameSpace().Buffer(), "");
    EXPECT_EQ(target->GetUniqueID(), id);
    EXPECT_EQ(target->Size().Get<double>(), 3.0);
    EXPECT_EQ(target->FindProperty("Extra").Get<int>(), 7);  // created from the source as template
    EXPECT_EQ(target->FindProperty("Extra").FindChild("Inner").Get<double>(), 9.0);
    EXPECT_EQ(target->FindProperty("Link").GetSrcObjectCount(), 0);
    // Link still has a source on one side alone, so connections do not count in this comparison.
    EXPECT_TRUE(target->HasSamePropertyValues(*source));

    // Another class, or the object itself: nothing changes.
    FbxObject* plain = FbxObject::Create(mManager, "plain");
    // Copy returns its target even when it declines, so the result does not tell whether values
    // were taken.
    EXPECT_EQ(&plain->Copy(*source), plain);
    EXPECT_STREQ(plain->GetName(), "plain");
    EXPECT_FALSE(plain->HasSamePropertyValues(*source));
    source->Copy(*source);
    EXPECT_STREQ(source->GetName(), "renamed");

    target->Size().Set(5.0);
    EXPECT_TRUE(target->DiffersInPropertyValues(*source));
}

TEST_F(FbxObjectTest, ClonesAreCopiesOrReferences) {
    FbxObject* container = FbxObject::Create(mManager, "container");
    Thing* source = Make("source");
    source->Size().Set(2.0);

    FbxObject* copy = source->Clone(0, container);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "source");
    EXPECT_EQ(copy->GetClassId(), Thing::ClassId);
    EXPECT_TRUE(container->GetRootProperty().IsConnectedSrcObject(copy));
    EXPECT_FALSE(copy->IsReferencing());
    source->Size().Set(6.0);
    EXPECT_EQ(static_cast<Thing*>(copy)->Size().Get<double>(), 2.0);

    // Kind 1 makes a reference: both objects know of the link, the source through GetReferencedBy.
    auto* reference = static_cast<Thing*>(source->Clone(1));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetReferencedObject(), source);
    EXPECT_TRUE(source->IsReferenced());
    EXPECT_EQ(source->GetReferencedBy(0), reference);
    EXPECT_EQ(reference->Size().Get<double>(), 6.0);
    // The source's later values show through until the reference has its own.
    source->Size().Set(8.0);
    EXPECT_EQ(reference->Size().Get<double>(), 8.0);
    reference->Size().Set(1.0);
    source->Size().Set(9.0);
    EXPECT_EQ(reference->Size().Get<double>(), 1.0);
    // Destroying the source hands its values down: the reference keeps them.
    source->FindProperty("Url").Set(FbxString("kept"));
    source->Destroy();
    EXPECT_FALSE(reference->IsReferencing());
    EXPECT_STREQ(reference->GetUrl().Buffer(), "kept");

    // A kind of 2 is refused with null.
    EXPECT_EQ(reference->Clone(2), nullptr);
}

TEST_F(FbxObjectTest, DestroyingAnObjectLeavesNoConnectionEnd) {
    Thing* hub = Make("hub");
    Thing* first = Make("first");
    Thing* second = Make("second");
    Thing* feeder = Make("feeder");
    Thing* reader = Make("reader");
    ASSERT_TRUE(first->GetRootProperty().ConnectSrcObject(hub));
    ASSERT_TRUE(second->GetRootProperty().ConnectSrcObject(hub));
    ASSERT_TRUE(hub->GetRootProperty().ConnectSrcObject(feeder));
    ASSERT_TRUE(reader->Size().ConnectSrcProperty(hub->Size()));  // a property-level end
    ASSERT_TRUE(hub->FindProperty("Link").ConnectSrcObject(feeder));
    // Two links lead from feeder to hub, yet this counts one: a link to a root property is an
    // object link.
    ASSERT_EQ(feeder->GetRootProperty().GetDstPropertyCount(), 1);

    hub->Destroy();  // not recursive: the feeder is not the hub's to take
    EXPECT_EQ(first->GetRootProperty().GetSrcObjectCount(), 0);
    EXPECT_EQ(second->GetRootProperty().GetSrcObjectCount(), 0);
    EXPECT_EQ(feeder->GetRootProperty().GetDstObjectCount(), 0);
    EXPECT_EQ(feeder->GetRootProperty().GetDstPropertyCount(), 0);
    EXPECT_EQ(reader->Size().GetSrcPropertyCount(), 0);
    EXPECT_STREQ(feeder->GetName(), "feeder");

    // Recursive: owned sources go along, a cycle of them included.
    Thing* owner = Make("owner");
    Thing* part = Make("part");
    ASSERT_TRUE(owner->GetRootProperty().ConnectSrcObject(part));
    ASSERT_TRUE(part->GetRootProperty().ConnectSrcObject(owner));
    ASSERT_TRUE(part->GetRootProperty().ConnectSrcObject(first));
    // Starts at owner, takes part, then first as a source of part; the link from part back to
    // owner must not destroy owner twice. Seven things were made, hub went earlier and three go
    // here, which leaves 3.
    owner->Destroy(true);
    EXPECT_EQ(mManager->FindClassByName("Thing"), Thing::ClassId);
    EXPECT_EQ(Thing::ClassId.GetInstanceCount(), 3);  // second, feeder, reader
}

TEST_F(FbxObjectTest, UserDataByKey) {
    Thing* object = Make("o");
    int a = 0, b = 0;
    EXPECT_EQ(object->GetUserDataPtr(7), nullptr);
    EXPECT_TRUE(object->SetUserDataPtr(7, &a));
    // A key above 32 bits: cut to 32 it would become 0. The uint64_t is needed because shifting an
    // int by 40 is undefined.
    EXPECT_TRUE(object->SetUserDataPtr(uint64_t{1} << 40, &b));
    EXPECT_TRUE(object->SetUserDataPtr(7, &b));
    EXPECT_EQ(object->GetUserDataPtr(7), &b);
    EXPECT_EQ(object->GetUserDataPtr(uint64_t{1} << 40), &b);
    EXPECT_EQ(object->GetUserDataPtr(8), nullptr);
}

TEST_F(FbxObjectTest, ContentLoadCountsFollowThePeripheral) {
    Thing* object = Make("o");
    // The results read as 0 for nothing loaded or stored, 1 for content actually moved by the
    // peripheral and 2 for content already in the requested state.
    EXPECT_EQ(object->ContentLoad(), 0);  // no peripheral
    EXPECT_EQ(object->ContentUnload(), 0);
    CountingPeripheral peripheral;
    object->mPeripheral = &peripheral;
    // The count goes from 1 to 3 although the content is loaded already and the peripheral is not
    // asked.
    EXPECT_EQ(object->ContentLoad(), 2);
    EXPECT_EQ(object->ContentLoad(), 2);
    EXPECT_EQ(object->GetContentLoadCount(), 3);
    // Two unloads take the count from 3 to 1; content is still in use, so nothing is stored.
    EXPECT_EQ(object->ContentUnload(), 0);
    EXPECT_EQ(object->ContentUnload(), 0);
    peripheral.mAgree = false;
    EXPECT_EQ(object->ContentUnload(), 0);  // count 0, but the peripheral refuses
    EXPECT_TRUE(object->IsContentLoaded());
    peripheral.mAgree = true;
    EXPECT_EQ(object->ContentUnload(), 1);
    EXPECT_FALSE(object->IsContentLoaded());
    EXPECT_EQ(object->ContentUnload(), 2);
    EXPECT_EQ(object->ContentLoad(), 1);
    EXPECT_EQ(peripheral.mRestores, 1);
    EXPECT_EQ(object->GetContentLoadCount(), 1);
    object->ContentDecrementLoadCount();
    // The count is 0 before this second decrement, which must not make it look counted again.
    object->ContentDecrementLoadCount();
    EXPECT_FALSE(object->ContentIsLoadCounted());
}

TEST_F(FbxObjectTest, SetValuesEmitPropertyChanged) {
    Thing* object = Make("o");
    std::vector<std::string> log;
    ASSERT_TRUE(object->GetEventEmitter().AddHandler(FbxConstructNew<ChangeRecorder>(&log)));
    object->Size().Set(1.5);  // the class default: not stored, not announced
    object->Size().Set(3.0);
    EXPECT_TRUE(object->SetUrl("file.fbx"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Size");
    EXPECT_EQ(log[1], "Url");
    EXPECT_STREQ(object->GetUrl().Buffer(), "file.fbx");
    EXPECT_EQ(FbxObjectPropertyChanged::GetStaticTypeId(), FbxRegisterEventType("FbxObjectPropertyChanged"));

    FbxObject* plain = FbxObject::Create(mManager, "plain");
    // A plain FbxObject has no Url property, so setting fails and reading gives an empty string.
    EXPECT_FALSE(plain->SetUrl("x"));
    EXPECT_STREQ(plain->GetUrl().Buffer(), "");
    EXPECT_STREQ(plain->Localize("id", "default"), "default");
    EXPECT_STREQ(plain->Localize("id"), "id");
}

TEST_F(FbxObjectTest, MembersFollowTheirDestinationIntoItsDocument) {
    const int libraries = mManager->GetDocumentCount();  // the manager's own libraries come first
    Folder* folder = MakeFolder("folder");
    Thing* holder = Make("holder");
    Thing* part = Make("part");
    Thing* valuePart = Make("valuePart");
    ASSERT_TRUE(folder && holder && part && valuePart);
    EXPECT_EQ(mManager->GetDocumentCount(), libraries + 1);
    EXPECT_EQ(static_cast<FbxObject*>(mManager->GetDocument(libraries)), folder);
    ASSERT_TRUE(holder->GetRootProperty().ConnectSrcObject(part));
    // Linked to a value property rather than the root, to show that such sources follow into the
    // document as well.
    ASSERT_TRUE(holder->Size().ConnectSrcObject(valuePart));

    // Joining the folder takes the holder's sources along.
    ASSERT_TRUE(folder->GetRootProperty().ConnectSrcObject(holder));
    EXPECT_EQ(holder->GetDocument(), folder);
    EXPECT_EQ(part->GetDocument(), folder);
    EXPECT_EQ(valuePart->GetDocument(), folder);
    EXPECT_EQ(holder->GetRootDocument(), folder);
    EXPECT_EQ(folder->GetRootDocument(), folder);
    EXPECT_EQ(holder->GetScene(), nullptr);

    // A later source of a member joins too; one in another document stays.
    Folder* other = MakeFolder("other");
    Thing* late = Make("late");
    Thing* foreign = Make("foreign");
    EXPECT_TRUE(other->GetRootProperty().ConnectSrcObject(foreign));
    EXPECT_TRUE(holder->GetRootProperty().ConnectSrcObject(late));
    EXPECT_TRUE(holder->GetRootProperty().ConnectSrcObject(foreign));
    EXPECT_EQ(late->GetDocument(), folder);
    EXPECT_EQ(foreign->GetDocument(), other);
    // One membership: the link from holder did not add the folder as a second document.
    EXPECT_EQ(foreign->GetDocument(1), nullptr);

    part->SetDocument(nullptr);
    EXPECT_EQ(part->GetDocument(), nullptr);

    // Documents in documents: the top one answers, and a cycle stays bounded.
    EXPECT_TRUE(other->GetRootProperty().ConnectSrcObject(folder));
    EXPECT_EQ(holder->GetRootDocument(), other);
    (void)folder->GetRootProperty().ConnectSrcObject(other);  // refused or not, the walk below stays bounded
    // With the two folders possibly containing each other there is no single top, so either is
    // accepted; what matters is that the walk ends.
    FbxDocument* top = holder->GetRootDocument();
    EXPECT_TRUE(top == folder || top == other);
    EXPECT_EQ(holder->GetPeripheral(), nullptr);
}

// Members are listed in the order they joined, which is the order files
// write them in: depth first, root-property sources before property
// sources, and what an object hands on itself before the object.
TEST_F(FbxObjectTest, MembersJoinDepthFirstInSourceOrder) {
    Folder* folder = MakeFolder("folder");
    std::vector<Thing*> made;
    for (const char* name : {"holder", "a", "a1", "a11", "a2", "c", "b1", "x", "x1"}) made.push_back(Make(name));
    Carrier* b = static_cast<Carrier*>(mManager->CreateObjectOfClass(Carrier::ClassId, "b"));
    ASSERT_TRUE(folder && b);
    // A name not found in made yields b, so "b" needs no entry of its own.
    auto named = [&](const char* name) {
        for (Thing* thing : made)
            if (std::strcmp(thing->GetName(), name) == 0) return thing;
        return static_cast<Thing*>(b);
    };
    // Holder's property source c is connected before its root sources a and b, yet must be listed
    // after them. a1 hangs below both a and b and is listed once, where the walk first meets it.
    const struct {
        const char* destination;
        bool root;
        const char* source;
    } kLinks[] = {{"holder", false, "c"}, {"holder", true, "a"}, {"holder", true, "b"}, {"a", false, "a2"},
                  {"a", true, "a1"},      {"a1", true, "a11"},   {"b", true, "a1"},    {"b", true, "b1"},
                  {"x", true, "x1"}};
    for (const auto& link : kLinks) {
        Thing* destination = named(link.destination);
        FbxProperty property = link.root ? destination->GetRootProperty() : destination->Size();
        ASSERT_TRUE(property.ConnectSrcObject(named(link.source))) << link.destination << " " << link.source;
    }
    // Set before the join, since Carrier::SetDocument looks at it then. x has no link from the
    // holder's tree and gets in through b alone.
    b->mCarried = named("x");

    ASSERT_TRUE(folder->GetRootProperty().ConnectSrcObject(named("holder")));
    std::vector<std::string> order;
    for (int i = 0; i < folder->GetRootProperty().GetSrcObjectCount(); ++i)
        order.push_back(folder->GetRootProperty().GetSrcObject(i)->GetName());
    // Traced: holder, then a with a1 and a11 below it, then a2 from a's Size. Next b hands over x,
    // which brings x1, before b itself and b1; c comes last as a property source of holder.
    EXPECT_EQ(order, (std::vector<std::string>{"holder", "a", "a1", "a11", "a2", "x", "x1", "b", "b1", "c"}));
}

// Far deeper than the call stack allows: every link joins, none twice.
TEST_F(FbxObjectTest, ADeepChainJoinsADocumentWhole) {
    constexpr int kDepth = 100000;
    Folder* folder = MakeFolder("folder");
    ASSERT_NE(folder, nullptr);
    std::vector<Thing*> chain;
    for (int i = 0; i <= kDepth; ++i) {
        Thing* link = Make("link");
        // The first link has nothing to connect. Later ones take their predecessor as source, so
        // chain.back() is the top and chain.front() the deepest.
        ASSERT_TRUE(link && (chain.empty() || link->GetRootProperty().ConnectSrcObject(chain.back())));
        chain.push_back(link);
    }
    ASSERT_TRUE(folder->GetRootProperty().ConnectSrcObject(chain.back()));
    EXPECT_EQ(folder->GetRootProperty().GetSrcObjectCount(), kDepth + 1);
    EXPECT_EQ(chain.front()->GetDocument(), folder);
    EXPECT_EQ(folder->GetRootProperty().GetSrcObject(kDepth), chain.front());
    // Newest first, which the manager forgets at once.
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) (*link)->Destroy();
}

TEST_F(FbxObjectTest, CreateThroughAContainer) {
    FbxObject* container = FbxObject::Create(mManager, "box");
    FbxObject* inside = FbxObject::Create(container, "inside");
    ASSERT_NE(inside, nullptr);
    EXPECT_TRUE(container->GetRootProperty().IsConnectedSrcObject(inside));
    // The casts pick the overload, since a bare nullptr would fit both.
    EXPECT_EQ(FbxObject::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
    EXPECT_EQ(FbxObject::Create(static_cast<FbxManager*>(nullptr), "x"), nullptr);
    EXPECT_EQ(inside->GetImplementationCount(), 0);
    EXPECT_EQ(inside->GetImplementation(0), nullptr);
    EXPECT_FALSE(inside->SetDefaultImplementation(nullptr));
}

}  // namespace
}  // namespace orvan
