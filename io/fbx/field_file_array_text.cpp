// The ASCII form of array values: "*N {", an indented "a: " and the values
// separated by commas, the line broken once it runs past the wrap column.

#include <cstring>

#include "core/number_format.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/array_element.h"
#include "io/fbx/array_source.h"
#include "io/fbx/array_workspace.h"
#include "io/fbx/field_file_impl.h"
#include "io/fbx/ordered_stream.h"

namespace orvan {
namespace {

// Values are taken from the source this many bytes at a time.
constexpr size_t kRunBytes = 4096;
// The text is gathered here and handed to the stream this many bytes at a
// time: a write down the stream chain per value cost more than the value's
// digits. Kept on the stack, small enough for the short stacks of host
// threads.
constexpr size_t kTextBytes = 8192;

// Arrays of this many values and more are formatted on the workers when
// there are several.
constexpr int64_t kQueuedTextValues = 4096;

// The text of `count` values of whole elements, as the loop below makes it,
// with the end of each element's text (its comma included) in `ends`.
template <typename T>
size_t FormatPiece(const uint8_t* values, int64_t count, int32_t valuesPerElement, bool endsArray, char* out,
                   uint32_t* ends) {
    using Element = FbxArrayElement<T>;
    typename Element::Stored value;
    char* at = out;
    int32_t inElement = valuesPerElement;
    for (int64_t k = 0; k < count; ++k) {
        std::memcpy(&value, values + k * Element::kWidth, sizeof value);
        at += Element::Format(at, value);
        if (!endsArray || k + 1 < count) *at++ = ',';
        if (--inElement == 0) {
            inElement = valuesPerElement;
            *ends++ = static_cast<uint32_t>(at - out);
        }
    }
    return static_cast<size_t>(at - out);
}

/// The bytes of one array's text on their way to the file, written out
/// whenever the next piece would not fit.
class TextBuffer {
public:
    explicit TextBuffer(FbxFieldFileImpl& file) : mFile(file), mUsed(0) {}
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    /// Where the next `size` bytes (at most kTextBytes) go; hand the end of
    /// what was stored to Commit.
    char* Reserve(size_t size) {
        if (kTextBytes - mUsed < size) Flush();
        return mText + mUsed;
    }
    void Commit(const char* end) { mUsed = static_cast<size_t>(end - mText); }
    void Append(const char* bytes, size_t size) {
        char* at = Reserve(size);
        std::memcpy(at, bytes, size);
        Commit(at + size);
    }
    void Repeat(char c, int count) {
        for (int i = 0; i < count; ++i) Append(&c, 1);
    }
    void Flush() {
        mFile.WriteBytes(mText, mUsed);
        mUsed = 0;
    }

private:
    FbxFieldFileImpl& mFile;
    size_t mUsed;
    char mText[kTextBytes];
};

}  // namespace

template <typename T>
void FbxFieldFileImpl::WriteArrayText(int32_t count, const FbxArraySource& source, int32_t valuesPerElement) {
    const int64_t values = static_cast<int64_t>(count) * valuesPerElement;
    TextBuffer text(*this);
    // The column runs on from the field's line: the header's line feed and
    // the tabs are not taken off, as the wrap rule counts them.
    int64_t column = mColumn;

    if (mValueCount > 1) text.Append(",", 1);
    char* const header = text.Reserve(kFbxDecimalTextRoom + 4);
    char* at = header;
    *at++ = '*';
    at += FbxFormatSignedDecimal(at, values);
    std::memcpy(at, " {\n", 3);
    at += 3;
    column += at - header;
    text.Commit(at);
    // The caller checked that the file can write, which no byte written
    // since changes: the indent is the block depth's tabs, as WriteIndent has it.
    text.Repeat('\t', mBlockDepth + 1);
    text.Append("a: ", 3);
    column += 3;
    if (column > kFbxAsciiWrapColumn) {
        text.Append("\n", 1);
        column = 0;
    }
    if (values >= kQueuedTextValues) {
        text.Flush();
        if (QueueArrayText<T>(values, source, valuesPerElement, column)) {
            mColumn = 2;
            return;
        }
    }

    using Element = FbxArrayElement<T>;
    using Stored = typename Element::Stored;
    constexpr int64_t kPerRun = static_cast<int64_t>(kRunBytes / sizeof(T));
    // A value, its comma and a line feed.
    constexpr size_t kValueRoom = Element::kTextRoom + 2;
    Stored run[kPerRun];
    // Values still to come in the current element: the wrap is checked
    // after each whole element.
    int32_t inElement = valuesPerElement;
    for (int64_t first = 0; first < values; first += kPerRun) {
        const int64_t n = values - first < kPerRun ? values - first : kPerRun;
        source.Fill(first, n, run);
        for (int64_t k = 0; k < n; ++k) {
            char* const start = text.Reserve(kValueRoom);
            char* end = start + Element::Format(start, run[k]);
            if (first + k + 1 < values) *end++ = ',';
            column += end - start;
            if (--inElement == 0) {
                inElement = valuesPerElement;
                if (column > kFbxAsciiWrapColumn) {
                    *end++ = '\n';
                    column = 0;
                }
            }
            text.Commit(end);
        }
    }
    if (column > 0) text.Append("\n", 1);
    text.Repeat('\t', mBlockDepth);
    text.Append("} ", 2);
    text.Flush();
    mColumn = 2;
}

template <typename T>
bool FbxFieldFileImpl::QueueArrayText(int64_t values, const FbxArraySource& source, int32_t valuesPerElement,
                                      int64_t column) {
    const int workers = FbxGetArrayCompressWorkers();
    if (!mOrdered || workers < 2) return false;
    FbxArrayWorkspace* workspace = Workspace();
    if (!workspace || workspace->StartWorkers(workers) == 0) return false;
    FbxArrayJobSpec spec{};
    spec.mSource = &source;
    spec.mPacked = static_cast<const uint8_t*>(source.Packed());
    spec.mWidth = FbxArrayElement<T>::kWidth;
    spec.mValues = values;
    spec.mFormat = &FormatPiece<T>;
    spec.mTextRoom = FbxArrayElement<T>::kTextRoom;
    spec.mValuesPerElement = valuesPerElement;
    spec.mColumn = column;
    spec.mDepth = mBlockDepth;
    return mOrdered->Queue(*workspace, spec) == FbxOrderedStream::kQueued;
}

#define ORVAN_FBX_ARRAY_TEXT(Name, T) \
    template void FbxFieldFileImpl::WriteArrayText<T>(int32_t, const FbxArraySource&, int32_t);
ORVAN_FBX_ARRAY_ELEMENT_TYPES(ORVAN_FBX_ARRAY_TEXT)
#undef ORVAN_FBX_ARRAY_TEXT

}  // namespace orvan
