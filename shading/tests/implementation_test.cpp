/*
 * Exercises the shading implementation object and the binding tables and operators it hands out.
 * The fixture tests start from a fresh manager holding one implementation and check property
 * defaults, numbered names, lookups by target, document membership and the copying of entries. The
 * fixture destroys just the manager, and what was made through it goes along. The last test stands
 * outside the fixture because it counts allocations from before its manager exists until after it
 * is destroyed, failing a later allocation of one AddBindingTable call in each round.
 */
#include "shading/implementation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "nodes/tests/property_dump.h"
#include "scene/document.h"
#include "scene/manager.h"
#include "shading/binding_operator.h"
#include "shading/binding_table.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

class ImplementationTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        mImplementation = FbxImplementation::Create(mManager, "impl");
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // the tests use mImplementation without checking it again.
        ASSERT_NE(mImplementation, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }

    FbxManager* mManager = nullptr;
    FbxImplementation* mImplementation = nullptr;
};

// The number after the last blank of an object name.
int NumberOf(const FbxObject* object) {
    // Searches from the right because the target name in front may itself hold blanks. "T 7" gives
    // 7, and a name without a blank gives -1, which no numbered name yields.
    const char* blank = std::strrchr(object->GetName(), ' ');
    return blank ? std::atoi(blank + 1) : -1;
}

TEST_F(ImplementationTest, PropertyTables) {
    // The dump is one string, so this pins the order of the properties as well as their types and
    // defaults: a property added in the middle fails here even if its default is right.
    EXPECT_EQ(testing::DumpProperties(*mImplementation),
              "ShaderLanguage|KString|\"MentalRaySL\"|1|\n"
              "ShaderLanguageVersion|KString|\"\"|1|\n"
              "RenderAPI|KString|\"MentalRay\"|1|\n"
              "RenderAPIVersion|KString|\"\"|1|\n"
              "RootBindingName|KString|\"\"|1|\n"
              "Constants|Compound|?|1|\n");
    FbxBindingTable* table = mImplementation->AddBindingTable("T", "shader");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(testing::DumpProperties(*table),
              "TargetName|KString|\"T\"|1|\n"
              "TargetType|KString|\"shader\"|1|\n"
              "CodeAbsoluteURL|XRefUrl|\"\"|1|\n"
              "CodeRelativeURL|XRefUrl|\"\"|1|\n"
              "CodeTAG|KString|\"shader\"|1|\n"
              "DescAbsoluteURL|XRefUrl|\"\"|1|\n"
              "DescRelativeURL|XRefUrl|\"\"|1|\n"
              "DescTAG|KString|\"shader\"|1|\n");
    // The arguments land crosswise to the dump's order: "U", the first, becomes TargetName, and
    // "AddOp", the second, becomes FunctionName.
    FbxBindingOperator* op = mImplementation->AddBindingOperator("U", "AddOp");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(testing::DumpProperties(*op), "FunctionName|KString|\"AddOp\"|1|\nTargetName|KString|\"U\"|1|\n");
    EXPECT_STREQ(FbxImplementation::ClassId.GetFileTypeName(), "Implementation");
    EXPECT_STREQ(FbxBindingTable::ClassId.GetFileTypeName(), "BindingTable");
    EXPECT_STREQ(FbxBindingOperator::ClassId.GetFileTypeName(), "BindingOperator");
    EXPECT_TRUE(FbxBindingOperator::ClassId.Is(FbxBindingTableBase::ClassId));
    // The common base has a class id to test against, yet the manager makes no object of it and
    // answers null.
    EXPECT_EQ(mManager->CreateObjectOfClass(FbxBindingTableBase::ClassId, "base"), nullptr);
    // The casts choose an overload, since a bare nullptr would fit the manager and the object form
    // of Create equally well.
    EXPECT_EQ(FbxImplementation::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
    EXPECT_EQ(FbxBindingTable::Create(static_cast<FbxManager*>(nullptr), "x"), nullptr);
}

TEST_F(ImplementationTest, TablesAndOperatorsCountTheirOwnNames) {
    FbxImplementation* other = FbxImplementation::Create(mManager, "other");
    ASSERT_NE(other, nullptr);
    FbxBindingTable* first = mImplementation->AddBindingTable("T", "");
    FbxBindingTable* second = other->AddBindingTable("T", "");
    FbxBindingOperator* op = mImplementation->AddBindingOperator("U", "AddOp");
    FbxBindingOperator* nextOp = other->AddBindingOperator("U", "AddOp");
    ASSERT_TRUE(first && second && op && nextOp);
    // Earlier tests of the process may have drawn numbers already.
    const int n = NumberOf(first);
    EXPECT_EQ(std::string(first->GetName()), "T " + std::to_string(n));
    // The second table belongs to another implementation and still gets n + 1, so the count runs
    // across implementations. With "T 4" for the first, this one must be "T 5".
    EXPECT_EQ(std::string(second->GetName()), "T " + std::to_string(n + 1));
    const int m = NumberOf(op);
    EXPECT_EQ(std::string(op->GetName()), "U " + std::to_string(m));
    EXPECT_EQ(NumberOf(nextOp), m + 1);
    // Neither kind counts the other.
    EXPECT_EQ(mImplementation->GetBindingTableCount(), 1);
    EXPECT_EQ(mImplementation->GetBindingOperatorCount(), 1);
    EXPECT_EQ(mImplementation->GetBindingTable(0), first);
    // An index one past the end and a negative one both answer null, so callers may probe without
    // checking the count first.
    EXPECT_EQ(mImplementation->GetBindingTable(1), nullptr);
    EXPECT_EQ(mImplementation->GetBindingOperator(0), op);
    EXPECT_EQ(mImplementation->GetBindingOperator(-1), nullptr);
    EXPECT_EQ(mImplementation->FindOperatorByTargetName("U"), op);
    // "T" is the target of a table in this same implementation; the operator lookup does not see
    // it.
    EXPECT_EQ(mImplementation->FindOperatorByTargetName("T"), nullptr);
}

TEST_F(ImplementationTest, TablesGoToTheImplementationsDocumentAndAreFoundByTarget) {
    FbxDocument* document = FbxDocument::Create(mManager, "doc");
    FbxImplementation* inDocument = FbxImplementation::Create(document, "impl");
    ASSERT_TRUE(document && inDocument);
    FbxBindingTable* named = inDocument->AddBindingTable("surface", "shader");
    FbxBindingOperator* op = inDocument->AddBindingOperator("U", "AddOp");
    ASSERT_TRUE(named && op);
    EXPECT_EQ(named->GetDocument(), document);
    EXPECT_TRUE(document->IsMember(named));
    // The empty root name finds the first table without a target name.
    EXPECT_EQ(inDocument->FindRootTable(), nullptr);
    // Two tables with the same empty name and the same type let the checks below tell the first
    // match from the last.
    FbxBindingTable* unnamed = inDocument->AddBindingTable("", "light");
    FbxBindingTable* unnamed2 = inDocument->AddBindingTable("", "light");
    ASSERT_TRUE(unnamed && unnamed2);
    EXPECT_EQ(inDocument->FindRootTable(), unnamed);
    inDocument->RootBindingName.Set(FbxString("surface"));
    EXPECT_EQ(inDocument->FindRootTable(), named);
    EXPECT_EQ(inDocument->FindTableByTargetType("light"), unnamed);
    EXPECT_EQ(inDocument->FindTableByTargetName("Surface"), nullptr);
    // A null name matches nothing, not even the two tables whose target name is empty.
    EXPECT_EQ(inDocument->FindTableByTargetName(nullptr), nullptr);
}

TEST_F(ImplementationTest, EntriesAreFoundFirstAndCaseSensitivelyAndCopiedWithoutUserData) {
    FbxBindingTable* table = mImplementation->AddBindingTable("T", "");
    ASSERT_NE(table, nullptr);
    // Just the address matters: it gives each entry a user pointer that the copy can be seen to
    // drop.
    int marker = 0;
    for (int i = 0; i < 20; ++i) {  // enough to grow the storage a few times
        FbxBindingTableEntry* entry = table->AppendEntry();
        ASSERT_NE(entry, nullptr);
        if (i == 0) {
            EXPECT_STREQ(entry->GetSource(), "");
            EXPECT_STREQ(entry->GetDestination(), "");
            EXPECT_STREQ(entry->GetEntryType(true), "FbxUnknownEntry");
            EXPECT_STREQ(entry->GetEntryType(false), "FbxUnknownEntry");
            EXPECT_EQ(entry->GetUserDataPtr(), nullptr);
        }
        // Even entries get "diffuse" and odd ones "Diffuse", ten of each, so a first match by
        // exact case is entry 0 or entry 1.
        entry->SetSource(i % 2 ? "Diffuse" : "diffuse");
        entry->SetDestination(("param" + std::to_string(i)).c_str());
        entry->SetEntryType("FbxPropertyEntry", true);
        entry->SetUserDataPtr(&marker);
    }
    EXPECT_EQ(table->GetEntryCount(), 20);
    // Compares addresses after the last append, since growing storage may move entries; a pointer
    // from AppendEntry is not kept beyond its own round.
    EXPECT_EQ(table->FindEntryBySource("Diffuse"), &table->GetEntry(1));
    EXPECT_EQ(table->FindEntryBySource("diffuse"), &table->GetEntry(0));
    EXPECT_EQ(table->FindEntryBySource("DIFFUSE"), nullptr);
    EXPECT_EQ(table->FindEntryByDestination("param19"), &table->GetEntry(19));

    FbxBindingTable* copy = FbxBindingTable::Create(mManager, "copy");
    ASSERT_NE(copy, nullptr);
    copy->Copy(*table);
    ASSERT_EQ(copy->GetEntryCount(), 20);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(copy->GetEntry(i).GetDestination(), table->GetEntry(i).GetDestination());
        EXPECT_STREQ(copy->GetEntry(i).GetEntryType(true), "FbxPropertyEntry");
        EXPECT_EQ(copy->GetEntry(i).GetUserDataPtr(), nullptr);
        EXPECT_EQ(table->GetEntry(i).GetUserDataPtr(), &marker);
    }
    EXPECT_STREQ(copy->TargetName.Get().Buffer(), "T");
    // An operator is of another class: copying it onto a table changes nothing.
    FbxBindingOperator* op = mImplementation->AddBindingOperator("U", "AddOp");
    ASSERT_NE(op, nullptr);
    copy->Copy(*op);
    EXPECT_EQ(copy->GetEntryCount(), 20);
    // The first Copy replaced the name "copy" with the table's, and the refused one leaves that in
    // place.
    EXPECT_STREQ(copy->GetName(), table->GetName());
}

TEST(ImplementationMemoryTest, AFailedAddGivesNullConnectsNothingAndLeaksNothing) {
    // Round n fails the nth allocation of the add. If the add needs 12 allocations, rounds 1 to 12
    // inject a failure and round 13 runs undisturbed, must succeed and ends the loop.
    for (long n = 1;; ++n) {
        testing::CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxDocument* document = FbxDocument::Create(manager, "doc");
        FbxImplementation* implementation = FbxImplementation::Create(document, "impl");
        ASSERT_TRUE(document && implementation);
        // Armed after the setup, so that the manager, document and implementation are made without
        // a failure.
        counter.FailAt(n);
        FbxBindingTable* table = implementation->AddBindingTable("T", "shader");
        const bool injected = counter.Injected();
        counter.FailAt(0);
        if (!table) {
            EXPECT_EQ(implementation->GetBindingTableCount(), 0) << "allocation " << n;
        } else {
            // A round with a failed allocation may still return a table, but then it must be
            // complete: connected and with both properties set.
            EXPECT_EQ(implementation->GetBindingTable(0), table) << "allocation " << n;
            EXPECT_STREQ(table->TargetName.Get().Buffer(), "T") << "allocation " << n;
            EXPECT_STREQ(table->TargetType.Get().Buffer(), "shader") << "allocation " << n;
        }
        manager->Destroy();
        EXPECT_EQ(counter.Live(), 0) << "allocation " << n;
        if (!injected) {
            EXPECT_NE(table, nullptr);
            break;
        }
    }
}

}  // namespace
}  // namespace orvan
