/*
 * Checks how a binding table entry and its views work on the same state. The entry keeps a text
 * and a kind for each of its two sides, source and destination, and the boolean given to a view
 * picks the side. A view reads and writes that text only while the side has the view's own kind; a
 * true third argument gives the side that kind.
 */
#include "object/binding_table_entry.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(BindingTableEntry, NewEntryIsOfUnknownKind) {
    FbxBindingTableEntry entry;
    EXPECT_STREQ(entry.GetEntryType(true), "FbxUnknownEntry");
    EXPECT_STREQ(entry.GetEntryType(false), "FbxUnknownEntry");
    EXPECT_STREQ(entry.GetSource(), "");
    EXPECT_EQ(entry.GetUserDataPtr(), nullptr);

    // Text alone gives a side no kind: the source now holds "DiffuseColor" but is still unknown,
    // so the property view reads "" while the plain entry view is valid.
    entry.SetSource("DiffuseColor");
    FbxPropertyEntryView view(&entry, true);
    EXPECT_FALSE(view.IsValid());
    EXPECT_STREQ(view.GetProperty(), "");
    EXPECT_TRUE(FbxEntryView(&entry, true).IsValid());
}

TEST(BindingTableEntry, ViewsReadAndWriteOnlyTheirKind) {
    FbxBindingTableEntry entry;
    entry.SetSource("old");
    entry.SetDestination("dest");
    FbxPropertyEntryView property(&entry, true, true);
    EXPECT_STREQ(entry.GetEntryType(true), "FbxPropertyEntry");
    EXPECT_STREQ(entry.GetEntryType(false), "FbxUnknownEntry");
    EXPECT_TRUE(property.IsValid());
    property.SetProperty("Color");
    EXPECT_STREQ(entry.GetSource(), "Color");
    EXPECT_STREQ(property.GetProperty(), "Color");

    FbxConstantEntryView constant(&entry, true);
    EXPECT_FALSE(constant.IsValid());
    // The source is a property by now and this view did not ask to convert it, so the write must
    // be dropped and "Color" must survive.
    constant.SetConstant("1.0");
    EXPECT_STREQ(entry.GetSource(), "Color");
    EXPECT_STREQ(constant.GetConstant(), "");

    FbxOperatorEntryView op(&entry, false, true);
    EXPECT_STREQ(entry.GetEntryType(false), "FbxOperatorEntry");
    // Giving the destination a kind keeps the text it already had.
    EXPECT_STREQ(op.GetOperator(), "dest");
    op.SetOperator("mix");
    EXPECT_STREQ(entry.GetDestination(), "mix");
    EXPECT_STREQ(op.EntryType(), "FbxOperatorEntry");

    int data = 0;
    entry.SetUserDataPtr(&data);
    FbxBindingTableEntry copy(entry);
    EXPECT_STREQ(copy.GetSource(), "Color");
    EXPECT_STREQ(copy.GetEntryType(false), "FbxOperatorEntry");
    EXPECT_EQ(copy.GetUserDataPtr(), &data);
    FbxBindingTableEntry assigned;
    assigned = entry;
    EXPECT_STREQ(assigned.GetDestination(), "mix");
}

TEST(BindingTableEntry, ViewWithoutEntry) {
    FbxPropertyEntryView view(nullptr, true, true);
    EXPECT_FALSE(view.IsValid());
    EXPECT_FALSE(view.Create());
    EXPECT_STREQ(view.GetProperty(), "");
    // With no entry behind the view, the write has to be a harmless no-op.
    view.SetProperty("x");
    FbxEntryView base(nullptr, false);
    EXPECT_FALSE(base.Create());
}

}  // namespace
}  // namespace orvan
