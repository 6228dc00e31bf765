#pragma once

#include <cstddef>

#include "core/fbx_string.h"

namespace orvan {

/// The text of a Collada value array or value list, built a piece at a time
/// in one block that doubles as it fills. A failed allocation makes the text
/// failed for good: nothing more is appended and Failed() tells the caller,
/// who then makes no element of it.
class ColladaText {
public:
    ColladaText() = default;
    ~ColladaText();
    ColladaText(const ColladaText&) = delete;
    ColladaText& operator=(const ColladaText&) = delete;

    void Append(const char* text);
    /// "%f" of the value, locale-free.
    void AppendReal(double value);
    /// The values in "%f", `separator` between them.
    void AppendReals(const double* values, int count, const char* separator);
    /// "\n", then each value behind "\n" when its index is a multiple of 16
    /// and behind a blank otherwise: 16 values a line after an empty one.
    void AppendLines(const double* values, int count);

    bool Failed() const { return mFailed; }
    /// The text so far, terminated; empty when failed.
    const char* Text() const { return mData && !mFailed ? mData : ""; }
    /// A copy as the kit's string (empty when failed or out of memory).
    FbxString ToString() const { return FbxString(Text()); }

private:
    void AppendBytes(const char* bytes, size_t count);

    char* mData = nullptr;
    size_t mLength = 0;
    size_t mCapacity = 0;
    bool mFailed = false;
};

}  // namespace orvan
