/*
 * Holds a sparse matrix twice, as row lists in view 0 and column lists in view 1, so that either
 * direction can be walked without a search. Adding a value appends it to one list of each view,
 * and normalizing writes each new value to both. An entry's index names its list in the other
 * view, which is how its twin is found. The list counts are set at construction, and lookups
 * outside them answer null, zero or -1.
 */
#include "core/sparse_matrix.h"

#include <cmath>

#include "core/alloc.h"
#include "core/assert.h"

namespace orvan {
namespace {

// On false the view may hold only some of its lists; the constructor then clears both views,
// leaving a matrix with no rows or columns.
bool FillView(FbxArray<FbxSparseMatrix::List*>& view, int count) {
    if (count <= 0) return true;
    if (!view.Reserve(count)) return false;
    for (int i = 0; i < count; ++i) {
        FbxSparseMatrix::List* list = FbxConstructNew<FbxSparseMatrix::List>();
        if (!list) return false;
        const int added = view.Add(list);
    ORVAN_ASSERT(added >= 0);  // the room is reserved
    }
    return true;
}

}  // namespace

FbxSparseMatrix::FbxSparseMatrix(int rowCount, int columnCount) {
    if (!FillView(mViews[0], rowCount) || !FillView(mViews[1], columnCount)) Clear();
}

FbxSparseMatrix::~FbxSparseMatrix() {
    Clear();
}

void FbxSparseMatrix::Clear() {
    for (FbxArray<List*>& view : mViews) view.DeleteAndClear();
}

int FbxSparseMatrix::GetRowCount(int view) const {
    return view == 0 || view == 1 ? mViews[view].GetCount() : 0;
}

FbxSparseMatrix::List* FbxSparseMatrix::GetList(int view, int list) const {
    if (view != 0 && view != 1) return nullptr;
    if (list < 0 || list >= mViews[view].GetCount()) return nullptr;
    return mViews[view][list];
}

int FbxSparseMatrix::GetEntryCount(int view, int list) const {
    const List* entries = GetList(view, list);
    return entries ? entries->GetCount() : 0;
}

FbxSparseMatrixEntry* FbxSparseMatrix::GetEntry(int view, int list, int position) const {
    List* entries = GetList(view, list);
    if (!entries || position < 0 || position >= entries->GetCount()) return nullptr;
    return &(*entries)[position];
}

// Linear search; for a pair added more than once this is the earliest entry.
int FbxSparseMatrix::FindEntry(int view, int list, int index) const {
    const List* entries = GetList(view, list);
    if (!entries) return -1;
    for (int i = 0; i < entries->GetCount(); ++i)
        if ((*entries)[i].index == index) return i;
    return -1;
}

// Repeated pairs are appended, not merged. The answer is the position in the column list, which
// can differ from that in the row list.
int FbxSparseMatrix::AddValue(int row, int column, double value) {
    List* rowList = GetList(0, row);
    List* columnList = GetList(1, column);
    if (!rowList || !columnList) return -1;
    if (rowList->Add(FbxSparseMatrixEntry{column, value}) < 0) return -1;
    const int position = columnList->Add(FbxSparseMatrixEntry{row, value});
    if (position < 0) rowList->RemoveLast();  // keep the two views mirrored
    return position;
}

double FbxSparseMatrix::SumList(int view, int list, bool absolute) const {
    const List* entries = GetList(view, list);
    double sum = 0.0;
    if (!entries) return sum;
    for (int i = 0; i < entries->GetCount(); ++i) {
        const double value = (*entries)[i].value;
        sum += absolute ? std::fabs(value) : value;
    }
    return sum;
}

// The list and position must be valid, as neither is checked. With row 2, column 5 added twice,
// the second entry in row 2 has occurrence 1, so the first entry of index 2 in column 5 is passed
// over and the second is returned.
FbxSparseMatrixEntry* FbxSparseMatrix::FindMirror(int view, int list, int position) {
    const List& entries = *GetList(view, list);
    const int index = entries[position].index;
    // A pair added twice has two entries in each view, in the same order, so
    // the n-th entry for the pair mirrors the n-th one on the other side.
    int occurrence = 0;
    for (int i = 0; i < position; ++i)
        if (entries[i].index == index) ++occurrence;
    List* mirror = GetList(1 - view, index);
    if (!mirror) return nullptr;
    for (int i = 0; i < mirror->GetCount(); ++i) {
        if ((*mirror)[i].index != list) continue;
        if (occurrence-- == 0) return &(*mirror)[i];
    }
    return nullptr;
}

void FbxSparseMatrix::NormalizeLists(int view, bool absolute) {
    for (int i = 0; i < GetRowCount(view); ++i) {
        // Taken before any value of the list changes, so all are divided by the same sum. With
        // `absolute`, 1 and -3 give 4 and become 0.25 and 0.75; without it they give -2 and become
        // -0.5 and 1.5.
        const double sum = SumList(view, i, absolute);
        List& entries = *GetList(view, i);
        for (int p = 0; p < entries.GetCount(); ++p) {
            // A list that sums to zero, such as 2 and -2 without `absolute`, becomes all zeros
            // instead of being divided by zero.
            double value = sum != 0.0 ? entries[p].value / sum : 0.0;
            if (absolute) value = std::fabs(value);
            entries[p].value = value;
            if (FbxSparseMatrixEntry* mirror = FindMirror(view, i, p)) mirror->value = value;
        }
    }
}

bool FbxSparseMatrix::CopyFrom(const FbxSparseMatrix& source) {
    // Clearing the target lists below would otherwise empty the source too.
    if (&source == this) return true;
    // Checked before anything is written, so a refused copy leaves this matrix as it was.
    if (GetRowCount(0) < source.GetRowCount(0) || GetRowCount(1) < source.GetRowCount(1)) return false;
    bool complete = true;
    for (int view = 0; view < 2; ++view) {
        for (int i = 0; i < source.GetRowCount(view); ++i) {
            List& target = *GetList(view, i);
            const List& from = *source.GetList(view, i);
            target.Clear();
            target = from;
            if (target.GetCount() != from.GetCount()) complete = false;
        }
    }
    return complete;
}

}  // namespace orvan
