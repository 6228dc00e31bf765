/*
 * Tests a matrix of doubles whose entries can be read from two sides, as lists per row (view 0)
 * and as lists per column (view 1). The tests add, normalize or copy entries through one side and
 * then read the other, since both must hold the same values. ExpectMirrored does this for a whole
 * matrix, pairing repeated places by their order in the lists.
 */
#include "core/sparse_matrix.h"

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// The n-th entry for a place in view 0 has its mirror, with the same value,
// as the n-th entry for that place in view 1; both views hold as many entries.
void ExpectMirrored(const FbxSparseMatrix& m) {
    int rowEntries = 0, columnEntries = 0;
    // The walk below proves only that row entries have a column partner. Comparing this separate
    // total at the end also catches column entries that no row holds.
    for (int c = 0; c < m.GetRowCount(1); ++c) columnEntries += m.GetEntryCount(1, c);
    for (int r = 0; r < m.GetRowCount(0); ++r) {
        for (int p = 0; p < m.GetEntryCount(0, r); ++p, ++rowEntries) {
            const FbxSparseMatrixEntry* e = m.GetEntry(0, r, p);
            int occurrence = 0;
            // Counts the earlier entries of this row with the same column. For a place added
            // twice, the second entry gets 1 and must match the second such entry in the column.
            for (int q = 0; q < p; ++q) occurrence += m.GetEntry(0, r, q)->index == e->index;
            const FbxSparseMatrixEntry* mirror = nullptr;
            for (int q = 0; q < m.GetEntryCount(1, e->index) && !mirror; ++q) {
                const FbxSparseMatrixEntry* candidate = m.GetEntry(1, e->index, q);
                // The count drops only on a matching row, because && stops before the decrement
                // otherwise. Starting at 1, the first match is passed over and the second is
                // taken.
                if (candidate->index == r && occurrence-- == 0) mirror = candidate;
            }
            ASSERT_NE(mirror, nullptr);
            EXPECT_DOUBLE_EQ(mirror->value, e->value);
        }
    }
    EXPECT_EQ(rowEntries, columnEntries);
}

TEST(SparseMatrix, ValuesSitInBothViews) {
    FbxSparseMatrix m(3, 2);
    EXPECT_EQ(m.GetRowCount(0), 3);
    EXPECT_EQ(m.GetRowCount(1), 2);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(m.GetEntryCount(0, r), 0);
    EXPECT_EQ(m.FindEntry(0, 1, 0), -1);

    EXPECT_EQ(m.AddValue(2, 1, 0.5), 0);
    EXPECT_EQ(m.GetEntry(0, 2, 0)->index, 1);
    EXPECT_EQ(m.GetEntry(0, 2, 0)->value, 0.5);
    EXPECT_EQ(m.GetEntry(1, 1, 0)->index, 2);
    EXPECT_EQ(m.GetEntry(1, 1, 0)->value, 0.5);
    // Row 0 was empty, so its own position would be 0. The 1 comes from column 1, which already
    // holds the entry of row 2.
    EXPECT_EQ(m.AddValue(0, 1, 0.25), 1);  // position in the column list

    // Bad numbers get the failure values and change nothing.
    EXPECT_EQ(m.AddValue(3, 0, 1.0), -1);
    EXPECT_EQ(m.AddValue(0, -1, 1.0), -1);
    EXPECT_EQ(m.GetRowCount(2), 0);
    EXPECT_EQ(m.GetEntry(0, 2, 1), nullptr);
    EXPECT_EQ(m.GetEntryCount(1, 5), 0);
    ExpectMirrored(m);
}

TEST(SparseMatrix, NormalizeRows) {
    // Each value is divided by the sum of its row: 1 and 3 give 1/4 and 3/4. A signed sum of zero
    // gives zeros instead of a division, while the absolute form of 2 and -2 divides by 4 and
    // drops the sign.
    const struct {
        double a, b;
        bool absolute;
        double na, nb;
    } kCases[] = {{1, 3, false, 0.25, 0.75},
                  {2, -2, false, 0, 0},
                  {2, -2, true, 0.5, 0.5},
                  {-1, -3, false, 0.25, 0.75}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.absolute);
        FbxSparseMatrix m(1, 2);
        m.AddValue(0, 0, c.a);
        m.AddValue(0, 1, c.b);
        m.NormalizeLists(0, c.absolute);
        EXPECT_DOUBLE_EQ(m.GetEntry(0, 0, 0)->value, c.na);
        EXPECT_DOUBLE_EQ(m.GetEntry(0, 0, 1)->value, c.nb);
        EXPECT_DOUBLE_EQ(m.GetEntry(1, 0, 0)->value, c.na);
        EXPECT_DOUBLE_EQ(m.GetEntry(1, 1, 0)->value, c.nb);
    }
}

TEST(SparseMatrix, PairAddedTwiceStaysMirroredWhenNormalized) {
    FbxSparseMatrix m(2, 2);
    m.AddValue(0, 1, 1.0);
    m.AddValue(0, 1, 3.0);  // a second entry for the same place, not merged
    m.AddValue(1, 1, 2.0);
    EXPECT_EQ(m.GetEntryCount(0, 0), 2);
    // Row 0 sums to 4, so its two entries become 0.25 and 0.75, and the lone 2.0 of row 1 becomes
    // 1.0. Column 1 must show all three in the order they were added.
    m.NormalizeLists(0, false);
    EXPECT_DOUBLE_EQ(m.GetEntry(1, 1, 0)->value, 0.25);
    EXPECT_DOUBLE_EQ(m.GetEntry(1, 1, 1)->value, 0.75);
    EXPECT_DOUBLE_EQ(m.GetEntry(1, 1, 2)->value, 1.0);
    m.NormalizeLists(1, false);
    EXPECT_DOUBLE_EQ(m.SumList(1, 1, false), 1.0);
    ExpectMirrored(m);
}

TEST(SparseMatrix, CopyReplacesEntries) {
    testing::CountingAllocator alloc;
    {
        FbxSparseMatrix source(2, 2);
        source.AddValue(0, 0, 1.0);
        source.AddValue(1, 1, 2.0);
        // One column wider than the source, with an entry of its own that the copy must drop.
        FbxSparseMatrix target(2, 3);
        target.AddValue(0, 1, 7.0);
        ASSERT_TRUE(target.CopyFrom(source));
        EXPECT_EQ(target.GetEntryCount(0, 0), 1);
        EXPECT_EQ(target.GetEntry(0, 0, 0)->value, 1.0);
        EXPECT_EQ(target.GetEntryCount(1, 1), 1);
        EXPECT_EQ(target.GetEntry(1, 1, 0)->value, 2.0);
        ExpectMirrored(target);

        // A single row cannot take the two of the source, so the copy is refused and nothing is
        // added.
        FbxSparseMatrix small(1, 2);
        EXPECT_FALSE(small.CopyFrom(source));
        EXPECT_EQ(small.GetEntryCount(0, 0), 0);
    }
    EXPECT_EQ(alloc.Live(), 0);
}

}  // namespace
}  // namespace orvan
