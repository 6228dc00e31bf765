#pragma once

#include <cstdint>

#include "core/fbx_array.h"

namespace orvan {

/// One value of a sparse matrix as one view lists it: the column (in the row
/// view) or the row (in the column view), then the value.
struct FbxSparseMatrixEntry {
    int32_t index;
    double value;
};

/// Sparse matrix of doubles kept in two mirrored views: view 0 lists each
/// row's (column, value) entries, view 1 each column's (row, value) entries.
/// Every value sits in both views, in the order it was added. Bad view,
/// list or position numbers get the failure values 0, -1 or null.
class FbxSparseMatrix {
public:
    using List = FbxArray<FbxSparseMatrixEntry>;

    /// Every row and column starts with an empty list; when the lists cannot
    /// all be allocated the matrix has no rows and no columns.
    FbxSparseMatrix(int rowCount = 0, int columnCount = 0);
    FbxSparseMatrix(const FbxSparseMatrix&) = delete;
    FbxSparseMatrix& operator=(const FbxSparseMatrix&) = delete;
    ~FbxSparseMatrix();

    /// Frees every list of both views; no rows or columns remain.
    void Clear();
    /// Lists in `view`: rows for 0, columns for 1.
    int GetRowCount(int view) const;
    int GetEntryCount(int view, int list) const;
    FbxSparseMatrixEntry* GetEntry(int view, int list, int position) const;
    /// Position of the first entry of the list whose index is `index`, or -1.
    int FindEntry(int view, int list, int index) const;
    /// Appends the value to the row's list and to the column's list, without
    /// merging with an entry already there; answers its position in the
    /// column list, or -1 for a row or column outside the matrix or when
    /// memory runs out (then neither view changed).
    int AddValue(int row, int column, double value);
    /// Sum of the list's values in list order, of their magnitudes when `absolute`.
    double SumList(int view, int list, bool absolute) const;
    /// Scales every list of `view` to sum 1 (a list that sums to 0 becomes
    /// zeros); `absolute` sums magnitudes and leaves every value non-negative.
    /// Each entry's mirror in the other view gets the same value.
    void NormalizeLists(int view, bool absolute);
    /// Replaces the entries of every list the source has with the source's.
    /// False when this matrix has fewer rows or columns than the source
    /// (nothing changed) or when memory runs out (the copy is partial).
    bool CopyFrom(const FbxSparseMatrix& source);

private:
    List* GetList(int view, int list) const;
    FbxSparseMatrixEntry* FindMirror(int view, int list, int position);

    FbxArray<List*> mViews[2];
};

}  // namespace orvan
