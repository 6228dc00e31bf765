/*
 * Builds number lists as text in one growing, terminated block. The public calls format or measure
 * their input and pass it to AppendBytes, which does all the growing and copying and sets the
 * failed flag.
 */
#include "writers/collada/collada_text.h"

#include <cstddef>
#include <cstring>

#include "core/alloc.h"
#include "core/number_format.h"

namespace orvan {

ColladaText::~ColladaText() {
    FbxFree(mData);
}

void ColladaText::AppendBytes(const char* bytes, size_t count) {
    if (mFailed) return;
    const size_t needed = mLength + count + 1;
    if (needed > mCapacity) {
        // From an empty text, 100 bytes need 101 with the terminator, so the capacity goes from 64
        // to 128. The halved limit stops the doubling before size_t wraps; a capacity still too
        // small then fails.
        size_t capacity = mCapacity ? mCapacity : 64;
        while (capacity < needed && capacity <= static_cast<size_t>(-1) / 2) capacity *= 2;
        char* grown = capacity >= needed ? static_cast<char*>(FbxRealloc(mData, capacity)) : nullptr;
        if (!grown) {
            mFailed = true;
            return;
        }
        mData = grown;
        mCapacity = capacity;
    }
    std::memcpy(mData + mLength, bytes, count);
    mLength += count;
    mData[mLength] = '\0';
}

void ColladaText::Append(const char* text) {
    if (text) AppendBytes(text, std::strlen(text));
}

void ColladaText::AppendReal(double value) {
    // "%f" of the largest double has 309 digits before the point.
    char text[352];
    const int length = FbxFormat(text, sizeof text, "%f", value);
    // A negative length appends nothing, and one of 352 or more is cut to 351, so the copy stays
    // inside the array.
    AppendBytes(text,
                length < 0 ? 0 : (static_cast<size_t>(length) < sizeof text ? length : sizeof text - 1));
}

void ColladaText::AppendReals(const double* values, int count, const char* separator) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) Append(separator);
        AppendReal(values[i]);
    }
}

void ColladaText::AppendLines(const double* values, int count) {
    Append("\n");
    for (int i = 0; i < count; ++i) {
        Append(i % 16 == 0 ? "\n" : " ");
        AppendReal(values[i]);
    }
}

}  // namespace orvan
