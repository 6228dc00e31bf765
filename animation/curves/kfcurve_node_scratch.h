#pragma once

#include <cstring>

#include "core/alloc.h"

namespace orvan {

/// Zeroed working values for one curve-node evaluation, sized to the tree
/// that fills them: small counts stay in the object, larger ones take a
/// block from the allocation handlers. Get() is null when that block cannot
/// be had; a count of 0 or below still gives room for one value.
class KFCurveNodeScratch {
public:
    explicit KFCurveNodeScratch(int count) : mHeap(nullptr), mValues(mInline) {
        std::memset(mInline, 0, sizeof(mInline));
        if (count > kInlineCount) {
            mHeap = static_cast<double*>(FbxCalloc(static_cast<size_t>(count), sizeof(double)));
            mValues = mHeap;
        }
    }
    ~KFCurveNodeScratch() { FbxFree(mHeap); }
    KFCurveNodeScratch(const KFCurveNodeScratch&) = delete;
    KFCurveNodeScratch& operator=(const KFCurveNodeScratch&) = delete;

    double* Get() { return mValues; }

private:
    static constexpr int kInlineCount = 20;
    double mInline[kInlineCount];
    double* mHeap;
    double* mValues;
};

}  // namespace orvan
