#pragma once

#include <cstring>
#include <type_traits>

#include "core/alloc.h"

namespace orvan {

/// Stable sort of `count` byte-copyable records: equal records keep their
/// order, so sorted maps with equal keys give the same result on every
/// platform (the C library's quicksort does not promise that). Merges
/// through one scratch block from FbxMalloc; without it, an insertion sort.
template <typename T, typename Less>
void FbxStableSort(T* items, int count, Less less) {
    static_assert(std::is_trivially_copyable<T>::value, "records are moved byte for byte");
    if (!items || count < 2) return;
    int sorted = 1;
    while (sorted < count && !less(items[sorted], items[sorted - 1])) ++sorted;
    if (sorted == count) return;  // the common case: entries kept in order all along
    T* scratch = static_cast<T*>(FbxMalloc(sizeof(T) * static_cast<size_t>(count)));
    if (!scratch) {
        for (int i = 1; i < count; ++i) {
            T item = items[i];
            int j = i;
            for (; j > 0 && less(item, items[j - 1]); --j) items[j] = items[j - 1];
            items[j] = item;
        }
        return;
    }
    T* from = items;
    T* to = scratch;
    const long long n = count;
    for (long long width = 1; width < n; width *= 2) {
        for (long long start = 0; start < n; start += 2 * width) {
            const long long middle = start + width < n ? start + width : n;
            const long long end = start + 2 * width < n ? start + 2 * width : n;
            long long a = start, b = middle, out = start;
            while (a < middle && b < end) to[out++] = less(from[b], from[a]) ? from[b++] : from[a++];
            while (a < middle) to[out++] = from[a++];
            while (b < end) to[out++] = from[b++];
        }
        T* swap = from;
        from = to;
        to = swap;
    }
    if (from != items) std::memcpy(static_cast<void*>(items), from, sizeof(T) * static_cast<size_t>(count));
    FbxFree(scratch);
}

}  // namespace orvan
