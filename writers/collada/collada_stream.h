#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>

#include "core/fbx_array.h"
#include "io/fbx/array_source.h"
#include "io/fbx/array_workspace.h"

namespace orvan {

class FbxArraySource;
class FbxArrayWorkspace;
class FbxFile;

/// How the reals of a streamed array are laid out after its leading "\n":
/// `kVectors`, the values of each element (of 2, 3 or 4) a blank apart and
/// each element followed by "\n"; `kLines`, each value behind "\n" when its
/// index is a multiple of 16 and behind a blank otherwise.
enum class ColladaRealLayout { kVectors, kLines };

/// Where a streamed text goes: a block of the writer's own that is handed
/// to the file whenever it fills. A failed write or allocation makes the
/// output failed for good; what comes after is dropped.
class ColladaStreamOutput {
public:
    /// The bytes one Room call may ask for at most.
    static constexpr size_t kMostRoom = 4096;

    explicit ColladaStreamOutput(FbxFile* file) : mFile(file) {}
    ~ColladaStreamOutput();
    ColladaStreamOutput(const ColladaStreamOutput&) = delete;
    ColladaStreamOutput& operator=(const ColladaStreamOutput&) = delete;

    /// At least `size` (at most kMostRoom) bytes to write into, then Advance
    /// by the bytes written; null once failed.
    char* Room(size_t size) {
        if (mData && !mFailed && kBlock - mLength >= size) return mData + mLength;
        return Grow(size);
    }
    void Advance(char* end) { mLength = static_cast<size_t>(end - mData); }
    void Put(const char* bytes, size_t count);
    /// Hands the bytes held to the file; false once failed.
    bool Flush();
    bool Failed() const { return mFailed; }

    /// The `count` reals of `source` (doubles) as "%f" texts in `layout`
    /// (elements of `perElement` values), formatted on the array workers
    /// and written in order; the bytes do not depend on the workers. False
    /// when the writer is to write them itself, nothing written: an array
    /// too small to share, a single worker, or workers memory refused.
    /// `inOrder`: the source gives its values only in order, so that each
    /// piece's values are read before the next piece is queued.
    bool WriteRealsOnWorkers(const FbxArraySource& source, int64_t count, int32_t perElement,
                             ColladaRealLayout layout, bool inOrder = false);

    /// Made here: records `first` to `first + count - 1` of a job of
    /// records, from its context.
    using RecordsHere = void (*)(const void* context, int64_t first, int64_t count, ColladaStreamOutput& out);
    /// Records 0 to `count` - 1 of a job, their text made by `text` from
    /// `context` (read on the array workers, unchanged until this returns),
    /// in pieces of as many records as a piece's text holds at
    /// `typicalBytes` each, written in order; the records a piece had no
    /// room for are made here by `here`. The pieces depend on the records
    /// alone, so the bytes do not depend on the workers. False when the
    /// writer is to write them itself, nothing written: too few records to
    /// share, a single worker, or workers memory refused.
    bool WriteRecordsOnWorkers(FbxArrayRecordText text, RecordsHere here, const void* context, int64_t count,
                               size_t typicalBytes);

private:
    static constexpr size_t kBlock = 256 * 1024;
    char* Grow(size_t size);
    FbxArrayWorkspace* Workers();
    FbxFile* mFile;
    FbxArrayWorkspace* mWorkspace = nullptr;
    bool mNoWorkers = false;
    char* mData = nullptr;
    size_t mLength = 0;
    bool mFailed = false;
};

/// The text of one large value array or value list, made from the scene's
/// own values while the document is written, so that the whole text is
/// never held.
class ColladaStreamedText {
public:
    virtual ~ColladaStreamedText() = default;
    /// Writes the whole text; false when the output failed.
    virtual bool Write(ColladaStreamOutput& out) const = 0;
};

/// The streamed texts of one document. Each stands in the tree as the only
/// child of its element: a reference "&_N;" to no entity, which the XML
/// library writes as it is and lays out as a text (the element's content
/// on its line). No other byte of the document can begin "&_": every '&'
/// of a text or attribute is escaped as "&amp;", "&lt;" and the like. The
/// file output passes the library's bytes on and writes text N in place of
/// each reference.
class ColladaStreams {
public:
    ColladaStreams() = default;
    ~ColladaStreams();
    ColladaStreams(const ColladaStreams&) = delete;
    ColladaStreams& operator=(const ColladaStreams&) = delete;

    /// Gives `element` the reference to `text`, which it owns from now on
    /// (it is freed at once when the element is null or memory runs out);
    /// answers the element, null then.
    xmlNode* Place(xmlNode* element, ColladaStreamedText* text);
    /// Owns `object` (the tables several texts read) until Clear; false,
    /// with the object freed, when memory runs out.
    bool Keep(ColladaStreamedText* object);
    /// Frees every text.
    void Clear();

    /// Writes the library's bytes to `out`, a streamed text in place of each
    /// of its references; a reference may be cut between two calls. False
    /// once the output failed or a reference names no text.
    bool Pass(ColladaStreamOutput& out, const char* bytes, size_t count);
    /// True when no reference was left cut short at the end.
    bool Finished() const { return mHeldLength == 0; }

private:
    bool Resolve(ColladaStreamOutput& out);

    FbxArray<ColladaStreamedText*> mTexts;
    char mHeld[24] = {};
    size_t mHeldLength = 0;
};

/// Reals read where the scene holds them: the first `perElement` doubles of
/// elements `stride` doubles apart, value by value.
class ColladaComponentsSource final : public FbxArraySource {
public:
    ColladaComponentsSource(const double* data, int32_t perElement, int32_t stride)
        : mData(data), mPerElement(perElement), mStride(stride) {}
    void Fill(int64_t first, int64_t count, void* out) const override;
    const void* Packed() const override { return mPerElement == mStride ? mData : nullptr; }

private:
    const double* mData;
    int64_t mPerElement;
    int64_t mStride;
};

// ---- Number texts, as the document's helpers write them

/// The most bytes of one "%f" text.
constexpr size_t kColladaRealRoom = 352;
/// "%f" of the value, locale-free; answers the end.
char* ColladaFormatReal(char* out, double value);
/// "%d" of the value; answers the end.
char* ColladaFormatInt(char* out, int64_t value);
/// Value `index` of an array in `layout` with its separator; answers the end.
inline char* ColladaFormatLaidOut(char* out, double value, int64_t index, int32_t perElement,
                                  ColladaRealLayout layout) {
    if (layout == ColladaRealLayout::kLines) {
        *out++ = index % 16 == 0 ? '\n' : ' ';
        return ColladaFormatReal(out, value);
    }
    out = ColladaFormatReal(out, value);
    *out++ = index % perElement == perElement - 1 ? '\n' : ' ';
    return out;
}
}  // namespace orvan
