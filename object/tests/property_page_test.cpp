/*
 * Checks property pages, which store definitions, values, flags and connections level by level,
 * through the pages directly and then through handles that pair a page with an id. The tests link
 * pages into chains, write at one level and read at another, and so pin down what is shared, what
 * is overridden and what is inherited. An id means the same property all along a chain, so tests
 * take an id from one page and hand it to the next. Pages are made and destroyed by hand, and the
 * string pool has to exist before the first of them. Some tests refuse a chosen allocation and
 * check what is left behind.
 */
#include "object/property_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fbx_string.h"
#include "core/string_pool.h"
#include "object/property_handle.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// These are separate bits of one flags word, so tests can combine and mask them: animatable with
// hidden gives 0x22, and all three give 0x62.
constexpr uint32_t kAnimatable = 0x02;
constexpr uint32_t kHidden = 0x20;
constexpr uint32_t kNotSavable = 0x40;

// Names are interned; a pool must exist for them, as it does under a manager.
class PropertyPageTest : public ::testing::Test {
protected:
    // Remembers whether Create handed over a pool, so that TearDown destroys a pool just when this
    // fixture obtained one.
    void SetUp() override { mOwnPool = FbxStringPool::Create() != nullptr; }
    void TearDown() override {
        if (mOwnPool) FbxStringPool::Destroy();
    }

    // Uses EXPECT because the function returns a value, while a fatal ASSERT can stand in void
    // functions alone. A failed read is therefore reported but the calling test goes on.
    static double ValueOf(const FbxPropertyPage* page, int32_t id) {
        double value = -1.0;
        EXPECT_TRUE(page->GetValue(id, &value, kFbxTypeNumber));
        return value;
    }
    // Stores without the comparison that SetChecked asks for. The last argument, false, is what
    // separates the two, so use this one to force a local value into being.
    static void Set(FbxPropertyPage* page, int32_t id, double value) {
        EXPECT_TRUE(page->SetValue(id, &value, kFbxTypeNumber, false));
    }

    bool mOwnPool = false;
};

TEST_F(PropertyPageTest, RootPageHoldsOnlyItsRootProperty) {
    FbxPropertyPage* page = FbxPropertyPage::CreateRoot("Root", kFbxTypeNumber);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetIdLimit(), 1);
    // Passing -1 starts a walk over the ids. The root property, id 0, is not part of that walk, so
    // a page holding nothing else ends at once with -1.
    EXPECT_EQ(page->GetNextId(-1), -1);
    EXPECT_EQ(page->GetParent(0), -1);
    EXPECT_STREQ(page->GetName(0), "Root");
    EXPECT_EQ(page->GetType(0), kFbxTypeNumber);
    EXPECT_EQ(page->GetChild(0), -1);
    FbxPropertyPage::Destroy(page);
}

// Class page, an object's instance page and a reference instance of it.
class PageChainTest : public PropertyPageTest {
protected:
    // Builds the chain reference to instance to class. The base SetUp goes first because the names
    // given to the pages need the pool. The value 1.5 and the animatable bit are set on the class
    // alone, so both lower pages start with no entry of their own for Size.
    void SetUp() override {
        PropertyPageTest::SetUp();
        mClass = FbxPropertyPage::CreateRoot("FbxThing", kFbxTypeUndefined);
        ASSERT_NE(mClass, nullptr);
        mId = mClass->AddProperty(0, "Size", kFbxTypeNumber);
        // The root property took id 0, so the first one added gets 1. Tests below count on this,
        // for instance when they expect the next property to be 2.
        ASSERT_EQ(mId, 1);
        Set(mClass, mId, 1.5);
        ASSERT_TRUE(mClass->ChangeFlags(mId, kAnimatable, true, true));
        mInstance = FbxPropertyPage::CreateInstance(mClass);
        // The parent is the instance, not the class, which makes a chain of three levels. A lookup
        // on the reference passes through the instance before it reaches the class.
        mReference = FbxPropertyPage::CreateInstance(mInstance);
        ASSERT_TRUE(mInstance && mReference);
    }
    // Goes from the end of the chain up to the class, so no page has to take over items from a
    // page it instances. The pool goes last, after the pages whose names live in it.
    void TearDown() override {
        FbxPropertyPage::Destroy(mReference);
        FbxPropertyPage::Destroy(mInstance);
        FbxPropertyPage::Destroy(mClass);
        PropertyPageTest::TearDown();
    }
    // Stores with the comparison switched on. The result says whether anything changed: true when
    // a local value was stored or dropped, false when the inherited value already matched.
    bool SetChecked(FbxPropertyPage* page, double value) {
        return page->SetValue(mId, &value, kFbxTypeNumber, true);
    }

    // TearDown passes whatever these three hold to Destroy. A test that destroys one of the pages
    // itself must set the member to null afterwards, or the page would be destroyed twice.
    FbxPropertyPage* mClass = nullptr;
    FbxPropertyPage* mInstance = nullptr;
    FbxPropertyPage* mReference = nullptr;
    int32_t mId = -1;
};

TEST_F(PageChainTest, InstanceSharesTheClassDefinition) {
    EXPECT_STREQ(mInstance->GetName(mId), "Size");
    // The label belongs to the shared definition, so writing it through the instance changes the
    // class page, and the reference sees it as well. No override comes of it, which is why the
    // instance still has no local entry afterwards.
    EXPECT_TRUE(mInstance->SetLabel(mId, "Size label"));
    EXPECT_STREQ(mClass->GetLabel(mId), "Size label");
    EXPECT_STREQ(mReference->GetLabel(mId), "Size label");
    EXPECT_EQ(mInstance->GetLocalEntry(mId), nullptr);
    // The limit is one past the highest id visible through the chain. Ids 0 and 1 are visible
    // here, hence 2, although the instance itself holds neither.
    EXPECT_EQ(mInstance->GetIdLimit(), 2);
    EXPECT_EQ(mReference->GetNextId(-1), mId);
}

TEST_F(PageChainTest, SetWithCompareOverridesAndRevertsToTheClassValue) {
    // 2.0 differs from the inherited 1.5, so the instance gets a value of its own and the class
    // keeps 1.5.
    EXPECT_TRUE(SetChecked(mInstance, 2.0));
    EXPECT_EQ(ValueOf(mInstance, mId), 2.0);
    EXPECT_EQ(ValueOf(mClass, mId), 1.5);
    EXPECT_FALSE(mInstance->IsValueInherited(mId, false));

    EXPECT_TRUE(SetChecked(mInstance, 1.5));  // equal to the class: the local value goes
    EXPECT_TRUE(mInstance->IsValueInherited(mId, false));
    // The entry held nothing but the value. Once that is dropped, the entry goes too, and the page
    // is back to storing nothing for this id.
    EXPECT_EQ(mInstance->GetLocalEntry(mId), nullptr);
    EXPECT_FALSE(SetChecked(mInstance, 1.5));  // already inherited and equal: nothing to do
    EXPECT_EQ(mInstance->GetLocalEntry(mId), nullptr);
}

TEST_F(PageChainTest, ReferenceInstanceReadsThroughUntilItOverrides) {
    // A read takes the value of the nearest level that has one. The reference has none yet, so it
    // gets the instance's 4.0 instead of the class's 1.5.
    Set(mInstance, mId, 4.0);
    EXPECT_EQ(ValueOf(mReference, mId), 4.0);
    Set(mReference, mId, 3.0);
    // The reference now has its own 3.0, which hides this later change. The 5.0 comes into view
    // further down, when the reference goes back to inheriting.
    Set(mInstance, mId, 5.0);
    EXPECT_EQ(ValueOf(mReference, mId), 3.0);
    // With true the question is whether the value seen is that of the topmost page; with false it
    // is whether the page does without a value of its own. The two answers differ once a middle
    // level overrides, as the checks below show.
    EXPECT_FALSE(mReference->IsValueInherited(mId, true));

    EXPECT_TRUE(mReference->SetValueInherited(mId, eFbxInherit));
    EXPECT_EQ(ValueOf(mReference, mId), 5.0);
    // The value now seen is the instance's, not the topmost one.
    EXPECT_FALSE(mReference->IsValueInherited(mId, true));
    EXPECT_TRUE(mReference->IsValueInherited(mId, false));
    double top = 0.0;
    // Skips the levels between and reads the class page, so it gives 1.5 while an ordinary read on
    // the reference gives 5.0.
    EXPECT_TRUE(mReference->GetTopValue(mId, &top, kFbxTypeNumber));
    EXPECT_EQ(top, 1.5);
    // eFbxDeleted is not a state that can be asked for here, and the request is refused.
    EXPECT_FALSE(mReference->SetValueInherited(mId, eFbxDeleted));
    // Switching to override copies the value seen at that moment into the page. The reading stays
    // 5.0, but it is now the reference's own and no longer counts as inherited.
    EXPECT_TRUE(mReference->SetValueInherited(mId, eFbxOverride));
    EXPECT_EQ(ValueOf(mReference, mId), 5.0);
    EXPECT_FALSE(mReference->IsValueInherited(mId, false));
}

TEST_F(PageChainTest, FlagsOverrideAndInherit) {
    // The mask tells which bits a level decides for itself. The class has nothing above it to ask,
    // so its mask covers all flags.
    EXPECT_EQ(mClass->GetLocalFlags(mId)->mMask, kFbxPropertyFlagsAll);
    // Asking for what the class already has stores nothing.
    EXPECT_TRUE(mInstance->ChangeFlags(mId, kAnimatable, true, true));
    EXPECT_EQ(mInstance->GetLocalEntry(mId), nullptr);
    // Clearing it overrides the bit at the instance level only.
    EXPECT_TRUE(mInstance->ChangeFlags(mId, kAnimatable, false, true));
    ASSERT_NE(mInstance->GetLocalEntry(mId), nullptr);
    // Just the one bit is decided here. The others keep coming from the class, so a later change
    // to them there would still reach this page.
    EXPECT_EQ(mInstance->GetLocalEntry(mId)->mFlags.mMask, kAnimatable);
    EXPECT_EQ(mInstance->GetFlags(mId) & kAnimatable, 0u);
    EXPECT_EQ(mReference->GetFlags(mId) & kAnimatable, 0u);
    EXPECT_EQ(mClass->GetFlags(mId) & kAnimatable, kAnimatable);
    EXPECT_FALSE(mInstance->IsFlagInherited(kAnimatable, false, mId));
    // The reference has no record of its own, so the bit it sees, cleared by the instance, counts
    // as inherited.
    EXPECT_TRUE(mReference->IsFlagInherited(kAnimatable, false, mId));
    // Two overriding records in the chain above the reference.
    EXPECT_FALSE(mReference->IsFlagInherited(kAnimatable, true, mId));
    // The instance decides animatable but not hidden. For hidden the class record is the one that
    // decides, so even the stricter question, asked with true, is answered yes.
    EXPECT_TRUE(mReference->IsFlagInherited(kHidden, true, mId));
    // Setting it back to the class value drops the override and the entry.
    EXPECT_TRUE(mInstance->ChangeFlags(mId, kAnimatable, true, true));
    EXPECT_EQ(mInstance->GetLocalEntry(mId), nullptr);
    EXPECT_TRUE(mInstance->IsFlagInherited(kAnimatable, true, mId));
}

TEST_F(PageChainTest, ClearingAnOverrideAboveDoesNotLoseTheRequest) {
    // The instance has an entry that decides no flag; the reference clears a
    // bit the class sets. Comparing with the instance's raw word would drop it.
    Set(mInstance, mId, 2.0);
    Set(mReference, mId, 3.0);
    // An entry made for a value alone has an empty flag mask. The bits of its flags word say
    // nothing until the mask covers them.
    ASSERT_EQ(mInstance->GetLocalEntry(mId)->mFlags.mMask, 0u);
    // The request is compared with the resolved flag. The class gives the bit as set and the
    // request is to clear it, so the two differ and the reference records an override.
    EXPECT_TRUE(mReference->ChangeFlags(mId, kAnimatable, false, true));
    EXPECT_EQ(mReference->GetFlags(mId) & kAnimatable, 0u);
}

TEST_F(PageChainTest, FlagsInheritanceModes) {
    // Override mode takes over the bits named in the mask, with the values they have at that
    // moment. The class has animatable set and hidden clear, so the mask becomes 0x22 and the
    // values 0x02.
    EXPECT_TRUE(mInstance->SetFlagsInheritance(eFbxOverride, kAnimatable | kHidden, mId));
    const FbxPropertyPageEntry* entry = mInstance->GetLocalEntry(mId);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mFlags.mMask, kAnimatable | kHidden);
    EXPECT_EQ(entry->mFlags.mValues, kAnimatable);  // the inherited values, copied
    // The instance holds a copy of the bit by now, so clearing it on the class does not reach the
    // instance.
    EXPECT_TRUE(mClass->ChangeFlags(mId, kAnimatable, false, true));
    EXPECT_EQ(mInstance->GetFlags(mId) & kAnimatable, kAnimatable);

    EXPECT_TRUE(mInstance->SetFlagsInheritance(eFbxInherit, kAnimatable | kHidden, mId));
    // Giving both bits back empties the mask. With no value held either, the entry is removed, and
    // the next read sees the bit the class cleared meanwhile.
    EXPECT_EQ(mInstance->GetLocalEntry(mId), nullptr);
    EXPECT_EQ(mInstance->GetFlags(mId) & kAnimatable, 0u);
    EXPECT_TRUE(mInstance->SetFlagsInheritance(eFbxInherit, kHidden, mId));  // inherited record: still true
    EXPECT_FALSE(mClass->SetFlagsInheritance(eFbxOverride, kHidden, mId));   // nothing above the class
    // As with values, the deleted state is refused as a mode for flags.
    EXPECT_FALSE(mInstance->SetFlagsInheritance(eFbxDeleted, kHidden, mId));
}

TEST_F(PageChainTest, NewPropertyStartsWithEveryFlagClearedAtItsLevel) {
    // Hides the class's root property to show that flags pass down a chain of pages and not down
    // the property tree. Extra becomes a child of that root, yet starts with no flag set.
    ASSERT_TRUE(mClass->ChangeFlags(0, kHidden, true, true));
    const int32_t id = mInstance->AddProperty(0, "Extra", kFbxTypeInteger);
    ASSERT_EQ(id, 2);
    // The instance is the top level for a property added there. Its mask therefore covers all
    // flags, just as the class page's does for Size.
    EXPECT_EQ(mInstance->GetLocalEntry(id)->mFlags.mMask, kFbxPropertyFlagsAll);
    EXPECT_EQ(mInstance->GetFlags(id), 0u);
    // Lookups go up the chain. The class cannot see what an instance added, while the reference,
    // one level further down, can.
    EXPECT_EQ(mClass->FindEntry(id), nullptr);
    EXPECT_EQ(mReference->GetParent(id), 0);
    // Ids are shared along the chain: the class's next property gets the next id.
    EXPECT_EQ(mClass->AddProperty(0, "Later", kFbxTypeInteger), 3);
}

TEST_F(PageChainTest, DestroyingTheClassPageLeavesInstancesTheirOwnCopies) {
    // The class gets one item of several kinds before it goes: enum texts, a label, a limit and a
    // flag. The checks after the destruction look for them on the instance, along with the default
    // value.
    const int32_t mode = mClass->AddProperty(0, "Mode", kFbxTypeEnum);
    ASSERT_EQ(mClass->AddEnumValue(mode, "Off"), 0);
    ASSERT_EQ(mClass->AddEnumValue(mode, "On"), 1);
    ASSERT_TRUE(mClass->SetLabel(mId, "Size label"));
    const double minimum = 0.25;
    ASSERT_TRUE(mClass->SetLimit(mId, 0, &minimum, kFbxTypeNumber));
    ASSERT_TRUE(mClass->ChangeFlags(mId, kNotSavable, true, true));
    ASSERT_TRUE(mInstance->ChangeFlags(mId, kHidden, true, true));  // the instance's own override
    Set(mReference, mId, 7.0);

    FbxPropertyPage::Destroy(mClass);
    // TearDown will pass this member to Destroy again, so it must not keep pointing at the page
    // that is gone.
    mClass = nullptr;

    EXPECT_EQ(mInstance->GetInstanceOf(), nullptr);
    // The instance becomes the top of the chain. The reference stays linked to it, so it needs no
    // copies of its own.
    EXPECT_EQ(mReference->GetInstanceOf(), mInstance);
    FbxPropertyPage* holder = nullptr;
    // GetInfo also reports which page holds the definition. This was the class page, and is now
    // the instance, which took the definition over.
    ASSERT_NE(mInstance->GetInfo(mId, &holder), nullptr);
    EXPECT_EQ(holder, mInstance);
    EXPECT_STREQ(mInstance->GetName(mId), "Size");
    EXPECT_STREQ(mInstance->GetLabel(mId), "Size label");
    double limit = 0.0;
    EXPECT_TRUE(mInstance->GetLimit(mId, 0, &limit, kFbxTypeNumber));
    EXPECT_EQ(limit, 0.25);
    EXPECT_EQ(ValueOf(mInstance, mId), 1.5);
    EXPECT_EQ(ValueOf(mReference, mId), 7.0);
    // Before the destruction the mask held just the hidden bit. With nothing left above to inherit
    // from, the instance has to decide all flags.
    EXPECT_EQ(mInstance->GetLocalEntry(mId)->mFlags.mMask, kFbxPropertyFlagsAll);
    // The inherited bits and the local override are merged: 0x02 and 0x40 came from the class,
    // 0x20 was the instance's own, which gives 0x62.
    EXPECT_EQ(mInstance->GetFlags(mId), kAnimatable | kHidden | kNotSavable);
    EXPECT_EQ(mReference->GetFlags(mId), kAnimatable | kHidden | kNotSavable);
    EXPECT_STREQ(mInstance->GetName(0), "FbxThing");
    EXPECT_EQ(mInstance->GetEnumCount(mode), 2);
    EXPECT_STREQ(mReference->GetEnumValue(mode, 1), "On");
    // Size has id 1 and Mode has 2, so the next one is 3. Numbering goes on from the ids in use
    // although the class page is gone.
    EXPECT_EQ(mInstance->AddProperty(0, "After", kFbxTypeBool), mode + 1);
}

// An instance page answers "not mine" for most ids without a tree walk; ids
// 64 apart share that answer, so each must still find only its own entry,
// through overrides, reverts and the class page handing its items down.
TEST_F(PageChainTest, IdsSixtyFourApartKeepTheirOwnEntries) {
    // Fills the class with ids 1 to 140, enough for three ids that lie 64 apart. Apart from Size,
    // which keeps 1.5, the value of a property is its own id, so a lookup that lands on the wrong
    // entry shows up as a wrong number.
    std::vector<int32_t> ids{mId};
    while (ids.size() < 140) {
        const int32_t id = mClass->AddProperty(0, ("P" + std::to_string(ids.size())).c_str(), kFbxTypeNumber);
        ASSERT_GE(id, 0);
        Set(mClass, id, static_cast<double>(id));
        ids.push_back(id);
    }
    // These are ids 4, 68 and 132, which leave the same remainder when divided by 64.
    const int32_t low = ids[3], high = ids[3] + 64, higher = ids[3] + 128;
    ASSERT_LT(higher, mClass->GetIdLimit());
    Set(mInstance, high, -2.0);
    // The override of 68 makes the shared answer positive for 4 as well. The lookup must then go
    // on to find that 4 has no local entry, and fall back to the class value.
    EXPECT_EQ(mInstance->GetLocalEntry(low), nullptr);
    EXPECT_NE(mInstance->GetLocalEntry(high), nullptr);
    EXPECT_EQ(ValueOf(mInstance, low), static_cast<double>(low));
    EXPECT_EQ(ValueOf(mInstance, high), -2.0);
    EXPECT_EQ(ValueOf(mReference, higher), static_cast<double>(higher));

    Set(mInstance, low, -1.0);
    // Takes away one of two entries that share an answer. The other must stay reachable, so
    // reading 4 still has to give -1.0, while 68 goes back to the class value 68.
    mInstance->RevertValue(high, eFbxInherit);
    EXPECT_EQ(ValueOf(mInstance, low), -1.0);
    EXPECT_EQ(ValueOf(mInstance, high), static_cast<double>(high));
    EXPECT_EQ(ValueOf(mReference, low), -1.0);

    FbxPropertyPage::Destroy(mClass);
    mClass = nullptr;
    // The instance now holds all 140 properties itself. The earlier override of 4 must win over
    // the class value handed down, and the reference reads the same numbers through the instance.
    for (const int32_t id : ids) {
        const double expected = id == low ? -1.0 : id == mId ? 1.5 : static_cast<double>(id);
        EXPECT_EQ(ValueOf(mInstance, id), expected) << id;
        EXPECT_EQ(ValueOf(mReference, id), expected) << id;
    }
}

TEST_F(PageChainTest, PushToInstanceOfMovesWhatTheInstanceBuilt) {
    // A second instance of the same class, next to mInstance. That way the test can tell what
    // stays private to one instance from what reaches the others through the class.
    FbxPropertyPage* object = FbxPropertyPage::CreateInstance(mClass);
    ASSERT_NE(object, nullptr);
    const int32_t id = object->AddProperty(0, "Built", kFbxTypeNumber);
    Set(object, id, 9.0);
    ASSERT_TRUE(object->ChangeFlags(id, kHidden, true, false));
    // Moves the definition, value and flags up to the class page under the same id. The instance
    // keeps no entry, so from here on it reads Built like any inherited property.
    object->PushToInstanceOf();
    EXPECT_EQ(object->GetLocalEntry(id), nullptr);
    EXPECT_STREQ(mClass->GetName(id), "Built");
    EXPECT_EQ(ValueOf(mClass, id), 9.0);
    EXPECT_EQ(mClass->GetFlags(id), kHidden);
    EXPECT_EQ(ValueOf(mInstance, id), 9.0);  // every other instance sees it too
    EXPECT_EQ(mClass->GetParent(id), 0);
    // The fixture does not know this page, so the test has to destroy it before TearDown destroys
    // the class.
    FbxPropertyPage::Destroy(object);
}

TEST_F(PropertyPageTest, NavigationCoversTheChainInIdOrder) {
    FbxPropertyPage* page = FbxPropertyPage::CreateRoot();
    // The finished tree has a (1) and c (3) under the root, and b (2) and d (4) under a. d exists
    // on the instance alone, so walks must join the two pages.
    const int32_t a = page->AddProperty(0, "a", kFbxTypeNumber);
    const int32_t b = page->AddProperty(a, "b", kFbxTypeNumber);
    const int32_t c = page->AddProperty(0, "c", kFbxTypeNumber);
    FbxPropertyPage* instance = FbxPropertyPage::CreateInstance(page);
    const int32_t d = instance->AddProperty(a, "d", kFbxTypeNumber);
    EXPECT_EQ(instance->GetChild(0), a);
    EXPECT_EQ(instance->GetSibling(a), c);
    EXPECT_EQ(instance->GetSibling(c), -1);
    EXPECT_EQ(instance->GetChild(a), b);
    // b comes from the root page and d from the instance, yet they are siblings in ascending id
    // order. Asked of the root page, b has no sibling, since d is not visible there.
    EXPECT_EQ(instance->GetSibling(b), d);
    EXPECT_EQ(page->GetSibling(b), -1);
    EXPECT_EQ(instance->GetChild(-1), -1);
    EXPECT_EQ(instance->GetFirstDescendant(a), b);
    // The first argument bounds the walk and the second is the position in it. Below a the walk
    // gives b, then d, then -1, and does not run on to c.
    EXPECT_EQ(instance->GetNextDescendant(a, b), d);
    EXPECT_EQ(instance->GetNextDescendant(a, d), -1);
    // The list includes 0 itself: a property counts as a descendant of itself here.
    for (int32_t id : {0, a, b, c, d}) EXPECT_TRUE(instance->IsDescendantOf(id, 0)) << id;
    EXPECT_FALSE(instance->IsDescendantOf(c, a));
    EXPECT_TRUE(instance->IsDescendantOf(d, a));
    FbxPropertyPage::Destroy(instance);
    FbxPropertyPage::Destroy(page);
}

TEST_F(PropertyPageTest, FindByNameWithTheIndexOpenOrClosed) {
    FbxPropertyPage* page = FbxPropertyPage::CreateRoot();
    const int32_t a = page->AddProperty(0, "Translation", kFbxTypeVector);
    const int32_t b = page->AddProperty(a, "X", kFbxTypeNumber);
    FbxPropertyPage* instance = FbxPropertyPage::CreateInstance(page);
    // The last argument asks for case-sensitive matching. With false the lower-case spelling finds
    // Translation, with true it does not.
    EXPECT_EQ(instance->FindByName(0, "translation", nullptr, false), a);
    EXPECT_EQ(instance->FindByName(0, "translation", nullptr, true), -1);
    // The path is split at the separator and followed one name at a time. A missing first part
    // gives -1, and so does a null separator.
    EXPECT_EQ(instance->FindByNameHierarchical(0, "Translation|X", nullptr, true, "|"), b);
    EXPECT_EQ(instance->FindByNameHierarchical(0, "Missing|X", nullptr, true, "|"), -1);
    EXPECT_EQ(instance->FindByNameHierarchical(0, "Translation|X", nullptr, true, nullptr), -1);

    ASSERT_TRUE(instance->BeginNameIndex());
    ASSERT_TRUE(instance->BeginNameIndex());  // nested openings only count
    // Added while the index is open, so the property has to go into the index at once for the
    // lookup of Rotation below to find it.
    const int32_t c = instance->AddProperty(0, "Rotation", kFbxTypeVector);
    // This property lives on the page above. The index opened on the instance covers the names of
    // the whole chain.
    EXPECT_EQ(instance->FindByName(0, "Translation", nullptr, false), a);
    EXPECT_EQ(instance->FindByName(0, "translation", nullptr, false), -1);  // the index is exact
    EXPECT_EQ(instance->FindByName(0, "Rotation", nullptr, true), c);
    // Two openings need two closings. After the first the index is still in use, so the lower-case
    // name is still not found. After the second, lookups ignore case again.
    instance->EndNameIndex();
    EXPECT_EQ(instance->FindByName(0, "rotation", nullptr, false), -1);
    instance->EndNameIndex();
    EXPECT_FALSE(instance->IsNameIndexOpen());
    EXPECT_EQ(instance->FindByName(0, "rotation", nullptr, false), c);
    FbxPropertyPage::Destroy(instance);
    FbxPropertyPage::Destroy(page);
}

// An opening that memory refuses leaves the index closed; the next opening
// fills it (its lookups are exact) and closes it again.
TEST_F(PropertyPageTest, ARefusedIndexOpeningLeavesTheIndexClosed) {
    FbxPropertyPage* page = FbxPropertyPage::CreateRoot();
    ASSERT_NE(page, nullptr);
    const int32_t a = page->AddProperty(0, "Translation", kFbxTypeVector);
    ASSERT_GE(page->AddProperty(a, "X", kFbxTypeNumber), 0);
    // Each round refuses the next allocation in turn. The loop ends with the first round in which
    // no refusal took place, so by then the opening has been tried with every one of its requests
    // failing.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Declared outside the inner block because the counter ends with it. The opening and the
        // lookups that follow then run with ordinary memory.
        bool opened = false, injected = false;
        {
            testing::CountingAllocator counter;
            counter.FailAt(n);
            opened = page->BeginNameIndex();
            injected = counter.Injected();
        }
        EXPECT_EQ(page->IsNameIndexOpen(), opened);
        // Closes what was opened and nothing more. A closing without an opening would upset the
        // count of nested openings.
        if (opened) page->EndNameIndex();
        ASSERT_TRUE(page->BeginNameIndex());
        // The lower-case name serves as a probe. Not finding it shows that the exact index
        // answered, and finding it after the closing shows that the index is out of use again.
        EXPECT_EQ(page->FindByName(0, "translation", nullptr, false), -1);
        page->EndNameIndex();
        EXPECT_FALSE(page->IsNameIndexOpen());
        EXPECT_EQ(page->FindByName(0, "translation", nullptr, false), a);
        if (!injected) break;
    }
    FbxPropertyPage::Destroy(page);
}

TEST_F(PropertyPageTest, CompoundTypePageChildrenAreCopied) {
    FbxPropertyPage* type = FbxPropertyPage::CreateRoot("Pair", kFbxTypeUndefined);
    const int32_t first = type->AddProperty(0, "First", kFbxTypeInteger);
    const int32_t second = type->AddProperty(0, "Second", kFbxTypeNumber);
    const int32_t seven = 7;
    ASSERT_TRUE(type->SetValue(first, &seven, kFbxTypeInteger, false));
    FbxPropertyPage* other = FbxPropertyPage::CreateRoot();
    // Gives the second child a connection record, so the copy made below has something that must
    // not be taken over as it stands.
    ASSERT_TRUE(type->ConnectSource(second, other, 0, 0));

    FbxPropertyPage* page = FbxPropertyPage::CreateRoot();
    // The two pads shift the numbering. The children have ids 1 and 2 on the type page but come
    // out as 4 and 5 here, so an id copied without translation would be noticed.
    EXPECT_GE(page->AddProperty(0, "Pad1", kFbxTypeBool), 0);
    EXPECT_GE(page->AddProperty(0, "Pad2", kFbxTypeBool), 0);
    const int32_t pair = page->AddProperty(0, "Pair", type);
    ASSERT_EQ(pair, 3);
    EXPECT_EQ(page->GetTypePage(pair), type);
    const int32_t copyFirst = page->GetChild(pair);
    const int32_t copySecond = page->GetSibling(copyFirst);
    EXPECT_STREQ(page->GetName(copyFirst), "First");
    EXPECT_STREQ(page->GetName(copySecond), "Second");
    int32_t value = 0;
    EXPECT_TRUE(page->GetValue(copyFirst, &value, kFbxTypeInteger));
    EXPECT_EQ(value, 7);
    // Here the type page is part of the match: the same name with another type page gives -1.
    EXPECT_EQ(page->FindByName(0, "Pair", type, true), pair);
    EXPECT_EQ(page->FindByName(0, "Pair", other, true), -1);
    // The copy's connection record belongs to the copy (its new id), with no connections.
    const FbxPropertyPageEntry* entry = page->GetLocalEntry(copySecond);
    ASSERT_NE(entry->mConnect, nullptr);
    EXPECT_EQ(entry->mConnect->GetPropertyId(), copySecond);
    EXPECT_EQ(entry->mConnect->GetPage(), page);
    EXPECT_EQ(page->GetSourceCount(copySecond, nullptr), 0);
    // The page goes before the type page that its Pair property refers to.
    FbxPropertyPage::Destroy(page);
    FbxPropertyPage::Destroy(other);
    FbxPropertyPage::Destroy(type);
}

TEST_F(PropertyPageTest, EnumTextsAndLimits) {
    FbxPropertyPage* page = FbxPropertyPage::CreateRoot();
    const int32_t mode = page->AddProperty(0, "Mode", kFbxTypeEnum);
    const int32_t size = page->AddProperty(0, "Size", kFbxTypeNumber);
    const int32_t text = page->AddProperty(0, "Text", kFbxTypeKString);
    EXPECT_EQ(page->GetEnumCount(mode), 0);
    // The list runs through A; then A, a; then A, A, a after the insertion; then A, A, B after the
    // replacement; and ends as A, B. Adding returns the new index, or -1 for a text already there,
    // and the comparison heeds case.
    EXPECT_EQ(page->AddEnumValue(mode, "A"), 0);
    EXPECT_EQ(page->AddEnumValue(mode, "A"), -1);
    EXPECT_EQ(page->AddEnumValue(mode, "a"), 1);
    EXPECT_TRUE(page->InsertEnumValue(mode, 0, "A"));  // no duplicate test
    EXPECT_TRUE(page->SetEnumValue(mode, 2, "B"));
    EXPECT_FALSE(page->RemoveEnumValue(mode, 3));
    EXPECT_TRUE(page->RemoveEnumValue(mode, 0));
    EXPECT_EQ(page->GetEnumCount(mode), 2);
    EXPECT_STREQ(page->GetEnumValue(mode, 1), "B");
    // An index past the end, or a property that is no enum, gives null. An id that does not exist
    // gives an empty text instead, so callers meet both kinds of answer.
    EXPECT_EQ(page->GetEnumValue(mode, 2), nullptr);
    EXPECT_EQ(page->AddEnumValue(size, "A"), -1);
    EXPECT_EQ(page->GetEnumValue(size, 0), nullptr);
    EXPECT_STREQ(page->GetEnumValue(99, 0), "");

    EXPECT_FALSE(page->HasLimit(size, 2));
    const int32_t maximum = 10;
    // The limit is converted to the type of the property, so the integer 10 can be read back as
    // the double 10.0. Limits sit in numbered slots: slot 0 was not set and has nothing to read,
    // and slot 4 is refused.
    EXPECT_TRUE(page->SetLimit(size, 2, &maximum, kFbxTypeInteger));
    double read = 0.0;
    EXPECT_TRUE(page->GetLimit(size, 2, &read, kFbxTypeNumber));
    EXPECT_EQ(read, 10.0);
    EXPECT_FALSE(page->GetLimit(size, 0, &read, kFbxTypeNumber));
    EXPECT_FALSE(page->SetLimit(size, 4, &maximum, kFbxTypeInteger));
    // A text limit is a constructed text that the conversion can write into.
    const FbxString limitText("zz");
    EXPECT_TRUE(page->SetLimit(text, 0, &limitText, kFbxTypeKString));
    FbxString readText;
    EXPECT_TRUE(page->GetLimit(text, 0, &readText, kFbxTypeKString));
    EXPECT_STREQ(readText.Buffer(), "zz");
    FbxPropertyPage::Destroy(page);
}

TEST_F(PropertyPageTest, ConnectionsAreMadeOnTheAskingPages) {
    FbxPropertyPage* classPage = FbxPropertyPage::CreateRoot();
    const int32_t id = classPage->AddProperty(0, "In", kFbxTypeNumber);
    FbxPropertyPage* a = FbxPropertyPage::CreateInstance(classPage);
    FbxPropertyPage* b = FbxPropertyPage::CreateInstance(classPage);
    // Joins property id of page a, as destination, to the root property of page b, as source. Both
    // pages get a local entry for the record, and the class page they share stays without one.
    ASSERT_TRUE(a->ConnectSource(id, b, 0, 0));
    ASSERT_NE(a->GetLocalEntry(id), nullptr);
    ASSERT_NE(b->GetLocalEntry(0), nullptr);
    EXPECT_EQ(classPage->GetLocalEntry(id)->mConnect, nullptr);
    EXPECT_EQ(a->GetSourceCount(id, nullptr), 1);
    EXPECT_EQ(b->GetDestinationCount(0, nullptr), 1);
    FbxPropertyPage* page = nullptr;
    int32_t other = -1;
    EXPECT_TRUE(a->GetSource(id, 0, nullptr, &page, &other));
    EXPECT_EQ(page, b);
    EXPECT_EQ(other, 0);
    // One source is connected, so index 0 is the last valid one.
    EXPECT_FALSE(a->GetSource(id, 1, nullptr, &page, &other));
    EXPECT_TRUE(a->IsConnectedSource(id, b, 0));
    // Both ends keep the connection, so it can be queried from either side with the roles swapped.
    EXPECT_TRUE(b->IsConnectedDestination(0, a, id));
    // The class page holds no record of its own for the id: no connection there.
    EXPECT_FALSE(classPage->IsConnectedSource(id, b, 0));
    EXPECT_EQ(classPage->GetSourceCount(id, nullptr), 0);
    EXPECT_FALSE(a->ConnectSource(99, b, 0, 0));
    // Destroying a page disconnects its properties from the other ends.
    FbxPropertyPage::Destroy(b);
    EXPECT_EQ(a->GetSourceCount(id, nullptr), 0);
    // No such connection exists, and asking to remove it answers false.
    EXPECT_TRUE(a->DisconnectSource(id, a, id) == false);
    FbxPropertyPage::Destroy(a);
    FbxPropertyPage::Destroy(classPage);
}

TEST_F(PropertyPageTest, FailedAllocationsLeaveNoLeakAndNoHalfBuiltChain) {
    // Names are interned before counting: the pool keeps its texts for good.
    for (const char* name : {"", "Root", "Size", "Mode", "Off"}) FbxStringSymbol symbol(name);
    // Refuses one request after another until a round passes without a refusal. This covers the
    // failure paths of all the calls in the body.
    for (long n = 1;; ++n) {
        testing::CountingAllocator counter;
        counter.FailAt(n);
        FbxPropertyPage* root = FbxPropertyPage::CreateRoot("Root", kFbxTypeUndefined);
        if (root) {
            // After a refused addition the id is -1, and the calls below are still made with it.
            // They have to turn it down without leaving anything allocated.
            const int32_t size = root->AddProperty(0, "Size", kFbxTypeNumber);
            const int32_t mode = root->AddProperty(0, "Mode", kFbxTypeEnum);
            root->AddEnumValue(mode, "Off");
            FbxPropertyPage* instance = FbxPropertyPage::CreateInstance(root);
            if (instance) {
                const double value = 2.0;
                instance->SetValue(size, &value, kFbxTypeNumber, true);
                instance->ChangeFlags(size, kHidden, true, true);
                instance->ConnectSource(size, root, mode, 0);
            }
            // The root goes before its instance on purpose of the order: the instance then has to
            // take over the root's items, and that handover is exercised under failing memory too.
            FbxPropertyPage::Destroy(root);
            FbxPropertyPage::Destroy(instance);
        }
        EXPECT_EQ(counter.Live(), 0) << "failing request " << n;
        if (!counter.Injected()) break;
    }
}

// With the name index open, a property comes back findable by name and with
// every child of its compound type, or not at all (-1, no id used).
TEST_F(PropertyPageTest, APropertyAddedUnderFailingMemoryIsWholeOrAbsent) {
    for (const char* name : {"", "Pair", "First", "Second", "Pad", "P"}) FbxStringSymbol symbol(name);
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Starts before the pages are made so that the final live count covers them. Refusals are
        // switched on just around the two additions, so the preparation cannot fail and the checks
        // can allocate freely.
        testing::CountingAllocator counter;
        FbxPropertyPage* type = FbxPropertyPage::CreateRoot("Pair", kFbxTypeUndefined);
        FbxPropertyPage* page = FbxPropertyPage::CreateRoot();
        ASSERT_TRUE(type && page);
        ASSERT_GE(type->AddProperty(0, "First", kFbxTypeInteger), 0);
        ASSERT_GE(type->AddProperty(0, "Second", kFbxTypeNumber), 0);
        ASSERT_GE(page->AddProperty(0, "Pad", kFbxTypeBool), 0);
        // With the index open an addition has to enter the name there as well, which is one more
        // step that can fail after the property itself has been made.
        ASSERT_TRUE(page->BeginNameIndex());
        const int32_t limit = page->GetIdLimit();
        counter.FailAt(n);
        const int32_t plain = page->AddProperty(0, "P", kFbxTypeNumber);
        const int32_t pair = page->AddProperty(0, "Pair", type);
        const bool injected = counter.Injected();
        counter.FailAt(0);
        if (plain >= 0) {
            // The new property takes the first free id. Pad has id 1, so the limit is 2 and P
            // becomes 2.
            EXPECT_EQ(plain, limit);
            EXPECT_EQ(page->FindByName(0, "P", nullptr, true), plain);
        } else {
            EXPECT_EQ(page->FindByName(0, "P", nullptr, true), -1);
        }
        if (pair >= 0) {
            EXPECT_EQ(page->FindByName(0, "Pair", type, true), pair);
            const int32_t first = page->GetChild(pair);
            ASSERT_NE(first, -1);
            EXPECT_STREQ(page->GetName(first), "First");
            EXPECT_STREQ(page->GetName(page->GetSibling(first)), "Second");
            EXPECT_EQ(page->GetSibling(page->GetSibling(first)), -1);
        } else {
            EXPECT_EQ(page->FindByName(0, "Pair", nullptr, true), -1);
        }
        // Ids are used only by what was made.
        EXPECT_EQ(page->GetIdLimit(), limit + (plain >= 0 ? 1 : 0) + (pair >= 0 ? 3 : 0));
        page->EndNameIndex();
        FbxPropertyPage::Destroy(page);
        FbxPropertyPage::Destroy(type);
        EXPECT_EQ(counter.Live(), 0);
        if (!injected) {
            // Without a refusal both additions have to succeed. Otherwise the loop could end on a
            // round that proved nothing.
            EXPECT_TRUE(plain >= 0 && pair >= 0);
            break;
        }
    }
}

TEST_F(PropertyPageTest, ThirtyTwoEntriesComeFromTheFirstChunk) {
    FbxStringSymbol name("p");  // interned before counting
    // Made before the counter starts, so the first chunk of entries, which comes with the root, is
    // not part of the counts below.
    FbxPropertyPage* page = FbxPropertyPage::CreateRoot("Root", kFbxTypeNumber);
    ASSERT_NE(page, nullptr);
    testing::CountingAllocator counter;
    // Each property takes its definition, value holder (with its value) and
    // entry; the root and the next 31 entries fit the page's first chunk.
    std::vector<long> requests;
    for (int i = 1; i <= 32; ++i) {
        // Read after the vector took its previous element, so growth of the vector itself does not
        // enter the difference.
        const long before = counter.Requests();
        ASSERT_EQ(page->AddProperty(0, "p", kFbxTypeNumber), i);
        requests.push_back(counter.Requests() - before);
    }
    // Indices 1 to 30 stand for properties 2 to 31. With the root they make 32 entries, and index
    // 31 is the property that no longer fits.
    for (int i = 1; i < 31; ++i) EXPECT_EQ(requests[i], requests[0]) << "property " << i + 1;
    EXPECT_EQ(requests[0], 3);
    // The 33rd entry needs a chunk: one block for its header and records.
    EXPECT_EQ(requests[31], requests[0] + 1);
    FbxPropertyPage::Destroy(page);
}

// ---- The handle layer

TEST_F(PropertyPageTest, InvalidHandleAnswersNeutralValues) {
    // A default handle refers to no property. Its calls answer with an empty text, -1, false or
    // another invalid handle, so chained calls need no check in between.
    FbxPropertyHandle invalid;
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_STREQ(invalid.GetName(), "");
    EXPECT_STREQ(invalid.GetLabel(), "");
    EXPECT_EQ(invalid.GetType(), kFbxTypeUndefined);
    EXPECT_EQ(invalid.AddEnumValue("x"), -1);
    EXPECT_FALSE(invalid.GetParent().IsValid());
    EXPECT_FALSE(invalid.GetChild().IsValid());
    EXPECT_FALSE(invalid.GetSibling().IsValid());
    EXPECT_FALSE(invalid.GetFirstDescendent().IsValid());
    EXPECT_FALSE(invalid.Find("x", false).IsValid());
    EXPECT_FALSE(invalid.Add("x", FbxPropertyHandle()).IsValid());
    double value = 0.0;
    EXPECT_FALSE(invalid.SetValue(&value, kFbxTypeNumber, false));
    EXPECT_FALSE(invalid.GetValue(&value, kFbxTypeNumber));
    EXPECT_FALSE(invalid.DestroyProperty());
    EXPECT_EQ(invalid.GetSrcCount(nullptr), 0);
    EXPECT_FALSE(FbxPropertyHandle::CreateInstancePage(invalid).IsValid());
}

TEST_F(PropertyPageTest, HandleSetValueCheckEqualAgainstTheClassDefault) {
    FbxPropertyHandle classRoot = FbxPropertyHandle::CreateNamedRootPage("FbxThing", kFbxTypeUndefined);
    // A data type is itself a root page seen through a handle. Passing it to Add ties the new
    // property to that type.
    FbxPropertyHandle number = FbxPropertyHandle::CreateNamedRootPage("Number", kFbxTypeNumber);
    FbxPropertyHandle size = classRoot.Add("Size", number);
    const double defaultValue = 1.0, other = 2.0;
    ASSERT_TRUE(size.SetValue(&defaultValue, kFbxTypeNumber, false));
    EXPECT_EQ(size.GetDataType(), number);
    EXPECT_EQ(size.GetType(), kFbxTypeNumber);

    FbxPropertyHandle instanceRoot = FbxPropertyHandle::CreateInstancePage(classRoot);
    FbxPropertyHandle instanceSize = instanceRoot.Find("size", false);
    ASSERT_TRUE(instanceSize.IsValid());
    EXPECT_FALSE(instanceRoot.Find("size", true).IsValid());
    // The value equals what the class gives, so nothing is stored and the property stays
    // inherited.
    EXPECT_FALSE(instanceSize.SetValue(&defaultValue, kFbxTypeNumber, true));
    EXPECT_EQ(instanceSize.GetValueInheritType(false), eFbxInherit);
    EXPECT_TRUE(instanceSize.SetValue(&other, kFbxTypeNumber, true));
    EXPECT_EQ(instanceSize.GetValueInheritType(false), eFbxOverride);
    // Here the answer is true although the value equals the class default, because the local 2.0
    // has to be dropped.
    EXPECT_TRUE(instanceSize.SetValue(&defaultValue, kFbxTypeNumber, true));
    EXPECT_EQ(instanceSize.GetValueInheritType(true), eFbxInherit);
    double read = 0.0;
    EXPECT_TRUE(instanceSize.GetDefaultValue(&read, kFbxTypeNumber));
    EXPECT_EQ(read, 1.0);

    // Added to the class after the instance was made. The instance finds them all the same, since
    // it looks through to the class page.
    FbxPropertyHandle b = size.Add("B", number);
    FbxPropertyHandle c = b.Add("C", number);
    // A handle found through the instance carries the instance's page with the index given by the
    // class, which is why the expected handle is put together from the two.
    EXPECT_EQ(instanceRoot.FindHierarchical("Size|B|C", "|", true), FbxPropertyHandle(instanceRoot.GetPage(), c.GetIndex()));
    EXPECT_FALSE(instanceRoot.FindHierarchical("Size|X|C", "|", true).IsValid());
    EXPECT_TRUE(FbxPropertyHandle(instanceRoot.GetPage(), c.GetIndex()).IsDescendentOf(instanceRoot));
    EXPECT_TRUE(instanceRoot.Find("Size", number, true).IsValid());
    EXPECT_FALSE(instanceRoot.Find("Size", classRoot, true).IsValid());

    // Destroying a root property takes its page with it and leaves the handle invalid. The
    // instance goes first, then the class, and last the type the class used.
    EXPECT_TRUE(instanceRoot.DestroyProperty());
    EXPECT_FALSE(instanceRoot.IsValid());
    EXPECT_TRUE(classRoot.DestroyProperty());
    EXPECT_TRUE(number.DestroyProperty());
}

TEST_F(PropertyPageTest, HandleOrderIsPageThenIndex) {
    // These addresses stand for pages that do not exist. They may be compared but not followed,
    // which suffices since the order looks at the page address and then at the index.
    FbxPropertyPage* pages[2] = {reinterpret_cast<FbxPropertyPage*>(0x1000), reinterpret_cast<FbxPropertyPage*>(0x2000)};
    // The page decides first: index 5 on the lower address still comes before index 0 on the
    // higher one.
    EXPECT_TRUE(FbxPropertyHandle(pages[0], 5) < FbxPropertyHandle(pages[1], 0));
    EXPECT_TRUE(FbxPropertyHandle(pages[0], 1) < FbxPropertyHandle(pages[0], 2));
    EXPECT_FALSE(FbxPropertyHandle(pages[0], 2) < FbxPropertyHandle(pages[0], 2));
}

}  // namespace
}  // namespace orvan
