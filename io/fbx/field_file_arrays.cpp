// Array values of the field file: validation, the binary header with its
// raw or deflated data, and the ASCII value list.

#include "io/fbx/field_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "io/fbx/array_compressor.h"
#include "io/fbx/array_element.h"
#include "io/fbx/array_source.h"
#include "io/fbx/array_workspace.h"
#include "io/fbx/field_file_impl.h"
#include "io/fbx/ordered_stream.h"
#include "io/field_stream.h"
#include "io/status.h"

namespace orvan {
namespace {

static_assert(sizeof(bool) == 1, "bool arrays are stored one byte per value");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "array values are written in memory order, little-endian");

constexpr int64_t kMaxArrayValues = 0x40000000;
// The byte length and the record lengths are 32-bit fields; raw data is
// capped like raw values so that no length can wrap.
constexpr int64_t kMaxArrayBytes = INT32_MAX;
constexpr uint32_t kArrayHeaderSize = 12;
// The run of a large array's values made on demand by the writer alone.
constexpr int64_t kRawRunBytes = 1 << 20;

// Array bytes written on this thread go through the ordered stream to the
// file at once, so that a write that fails in part is known at once.
class WriteThrough {
public:
    explicit WriteThrough(FbxOrderedStream* stream) : mStream(stream) {
        if (mStream) mStream->SetWriteThrough(true);
    }
    ~WriteThrough() {
        if (mStream) mStream->SetWriteThrough(false);
    }
    WriteThrough(const WriteThrough&) = delete;
    WriteThrough& operator=(const WriteThrough&) = delete;

private:
    FbxOrderedStream* mStream;
};

// The distance between two elements: a stride of 0 means packed.
int64_t ElementStep(int32_t valuesPerElement, int32_t stride, size_t width) {
    return stride == 0 ? static_cast<int64_t>(valuesPerElement) * static_cast<int64_t>(width) : stride;
}

}  // namespace

bool FbxFieldFileImpl::CheckArrayWrite(int32_t count, const void* data, int32_t valuesPerElement) {
    if (!CanWrite()) return false;
    const char* message = nullptr;
    if (mValueCount == 0)
        message = "Write field error : Field not opened";
    else if (count < 0)
        message = "Write Array Count : negative count";
    else if (count > 0 && !data)
        message = "Write Field Error : NULL pointer received";
    else if (!mFbx7Features)
        message = "Write field error : Arrays are not supported in FBX files versions prior to 7.0";
    else if (valuesPerElement < 1)
        message = "Write Array Error : Size must be at least one";
    // A 64-bit product: in 32 bits 2^30 × 4 wraps to 0 and would pass.
    else if (static_cast<int64_t>(count) * valuesPerElement > kMaxArrayValues)
        message = "Write Array Error : Attempt to write too many entries in the array";
    if (message) {
        ReportError(FbxStatus::InvalidParameter, message);
        return false;
    }
    return true;
}

template <typename T>
void FbxFieldFileImpl::WriteArray(int32_t count, const T* data, int32_t valuesPerElement, int32_t stride,
                                  char typeCode, bool kept) {
    // Checked here too: the source below must not be made over a bad count.
    if (!CheckArrayWrite(count, data, valuesPerElement)) return;
    const FbxStridedArraySource source(data, valuesPerElement, ElementStep(valuesPerElement, stride, sizeof(T)),
                                       static_cast<int32_t>(sizeof(T)));
    WriteArraySource<T>(count, data, source, valuesPerElement, typeCode, kept);
}

template <typename T>
void FbxFieldFileImpl::WriteArraySource(int32_t count, const void* given, const FbxArraySource& source,
                                        int32_t valuesPerElement, char typeCode, bool kept) {
    if (!CheckArrayWrite(count, given, valuesPerElement)) return;
    const int64_t values = static_cast<int64_t>(count) * valuesPerElement;
    const int64_t rawLength = values * static_cast<int64_t>(sizeof(T));
    if (rawLength > kMaxArrayBytes) {
        ReportError(FbxStatus::InvalidParameter, "Write Array Error : Array data too large for the file");
        return;
    }

    if (!mBinary) {
        SettleColumn();
        WriteArrayText<T>(count, source, valuesPerElement);
    } else {
        WriteUInt8(static_cast<uint8_t>(typeCode ? typeCode : FbxArrayElement<T>::kCode));
        const bool compress = mCompressArrays && rawLength >= mCompressMinSize &&
                              FbxArrayCompressor::ShouldCompress(given, count, valuesPerElement, 0, sizeof(T));
        const uint32_t encoding = compress ? 1 : 0;
        // The header is written with the raw length first and patched when
        // the data came out at another length (deflated, or cut short).
        const int64_t headerPosition = Position();
        if (headerPosition < 0) {
            mWriteFailed = true;
            ReportError(FbxStatus::UnknownError);
            return;
        }
        WriteUInt32(static_cast<uint32_t>(values));
        WriteUInt32(encoding);
        WriteUInt32(static_cast<uint32_t>(rawLength));
        // Data behind a header that did not reach the stream would only
        // misplace the bytes that follow.
        if (StreamFailed()) {
            CheckStream();
            return;
        }
        const int64_t dataStart = headerPosition + kArrayHeaderSize;
        bool queued = false;
        const int64_t dataLength = WriteArrayData<T>(values, source, compress, &queued, kept);
        if (queued) {
            // The length is the file's distance over the array's place, whatever it comes to.
            const FbxStreamSpan length{dataStart, dataStart + rawLength, 0};
            PatchValues(headerPosition + 8, &length, 1);
        } else if (dataLength != rawLength) {
            const FbxStreamSpan length{0, 0, static_cast<uint32_t>(dataLength)};
            PatchValues(headerPosition + 8, &length, 1);
        }
        FbxFieldFileLevel& level = mLevels[mRecordDepth];
        ++level.mPropertyCount;
        level.mPropertyLength += 1 + kArrayHeaderSize + (queued ? rawLength : dataLength);
    }
    ++mValueCount;
    CheckStream();
}

template <typename T>
int64_t FbxFieldFileImpl::WriteArrayData(int64_t values, const FbxArraySource& source, bool compress,
                                         bool* queued, bool kept) {
    const int64_t width = FbxArrayElement<T>::kWidth;
    const int64_t rawLength = values * width;
    if (rawLength == 0) return 0;

    const void* packed = source.Packed();
    // The shared compressors and buffers, unless the values go out as they are.
    FbxArrayWorkspace* workspace = compress || !packed ? Workspace() : nullptr;
    if ((compress || !packed) && !workspace) {
        ReportError(FbxStatus::InsufficientMemory);
        return 0;
    }
    if (compress) {
        // Through the ordered stream the array goes to the workers and this
        // thread moves on; the baseline and a lone worker compress here.
        const int workers = FbxGetArrayCompressWorkers();
        if (mOrdered && workers > 1 && !FbxGetArrayCompressZlibOnly() && workspace->StartWorkers(workers) > 0) {
            FbxArrayJobSpec spec{};
            spec.mSource = &source;
            spec.mPacked = static_cast<const uint8_t*>(packed);
            spec.mWidth = width;
            spec.mValues = values;
            spec.mLevel = mCompressLevel >= 0 && mCompressLevel <= 9 ? mCompressLevel : FbxArrayCompressor::kDefaultLevel;
            spec.mKept = kept;
            if (mOrdered->Queue(*workspace, spec) == FbxOrderedStream::kQueued) {
                *queued = true;
                return 0;
            }
        }
        FbxArrayCompressor compressor(workspace);
        FbxStreamCompressSink sink(mStream);
        int64_t result = 0;
        const WriteThrough through(mOrdered);
        if (compressor.SetLevel(mCompressLevel)) result = compressor.CompressSource(sink, source, values, width);
        if (result < 1) {
            if (compressor.OutOfMemory())
                ReportError(FbxStatus::InsufficientMemory);
            else
                ReportError(FbxStatus::UnknownError, kFbxArrayCompressError);
            return -result;
        }
        return result;
    }

    if (mOrdered && rawLength <= static_cast<int64_t>(FbxOrderedStream::kGatheredArrayBytes)) {
        // A small array joins the bytes around it in the stream's gather
        // buffer, after the arrays queued before it. Values made on demand
        // are made in the scratch buffer: the gather buffer has them at any
        // offset, and a source stores whole values.
        void* scratch = packed ? nullptr : workspace->Scratch();
        uint8_t* room = packed || scratch ? mOrdered->GatherRoom(static_cast<size_t>(rawLength)) : nullptr;
        if (room) {
            if (packed) {
                std::memcpy(room, packed, static_cast<size_t>(rawLength));
            } else {
                FbxFillInRuns(source, values, width, scratch, FbxArrayWorkspace::kScratchBytes,
                              [&](int64_t first, int64_t n, const uint8_t* run) {
                                  std::memcpy(room + first * width, run, static_cast<size_t>(n * width));
                                  return true;
                              });
            }
            mOrdered->Gathered(static_cast<size_t>(rawLength));
            return rawLength;
        }
    }
    if (!packed && mOrdered && rawLength > FbxArrayWorkspace::kScratchBytes && FbxGetArrayCompressWorkers() > 1 &&
        workspace->StartWorkers(FbxGetArrayCompressWorkers()) > 0) {
        // Values made on demand are made by the workers, and written in
        // order in large runs.
        FbxArrayJobSpec spec{};
        spec.mSource = &source;
        spec.mWidth = width;
        spec.mValues = values;
        spec.mCopy = true;
        if (mOrdered->Queue(*workspace, spec) == FbxOrderedStream::kQueued) {
            *queued = true;
            return 0;
        }
    }
    const WriteThrough through(mOrdered);
    if (packed) {
        const size_t written = mStream->Write(packed, static_cast<size_t>(rawLength));
        if (written != static_cast<size_t>(rawLength)) mWriteFailed = true;
        return static_cast<int64_t>(written);
    }
    // Values made on demand go out through the workspace's buffer, a run at
    // a time: a large array's through the writer's input buffer a megabyte a
    // run, as the kernel takes small writes much more slowly.
    const bool large = rawLength > FbxArrayWorkspace::kScratchBytes;
    void* buffer = large ? static_cast<void*>(workspace->OwnInput(static_cast<size_t>(kRawRunBytes))) : workspace->Scratch();
    if (!buffer) {
        ReportError(FbxStatus::InsufficientMemory);
        return 0;
    }
    int64_t total = 0;
    FbxFillInRuns(source, values, width, buffer, large ? kRawRunBytes : FbxArrayWorkspace::kScratchBytes,
                  [&](int64_t, int64_t n, const uint8_t* run) {
                      const size_t bytes = static_cast<size_t>(n * width);
                      const size_t written = mStream->Write(run, bytes);
                      total += static_cast<int64_t>(written);
                      if (written == bytes) return true;
                      mWriteFailed = true;
                      return false;
                  });
    return total;
}

// ---------------------------------------------------------------------------
// The entry points of the file object.

#define ORVAN_FBX_ARRAY_ENTRY_POINT(Name, T)                                                            \
    void FbxFieldFile::FieldWriteArray##Name(int count, const T* data, int valuesPerElement, int stride) { \
        if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0);                         \
    }
ORVAN_FBX_ARRAY_ELEMENT_TYPES(ORVAN_FBX_ARRAY_ENTRY_POINT)
#undef ORVAN_FBX_ARRAY_ENTRY_POINT

void FbxFieldFile::FieldWriteKeptArrayInt(int count, const int32_t* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0, true);
}
void FbxFieldFile::FieldWriteKeptArrayDouble(int count, const double* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0, true);
}
void FbxFieldFile::FieldReleaseKeptArrays() {
    // Draining waits for every queued piece, a failed stream's too.
    if (mImpl && mImpl->mOrdered) (void)mImpl->mOrdered->Drain();
}

void FbxFieldFile::FieldWriteArrayInt(int count, const FbxArraySource& source, int valuesPerElement) {
    if (mImpl) mImpl->WriteArraySource<int32_t>(count, &source, source, valuesPerElement, 0);
}
void FbxFieldFile::FieldWriteArrayDouble(int count, const FbxArraySource& source, int valuesPerElement) {
    if (mImpl) mImpl->WriteArraySource<double>(count, &source, source, valuesPerElement, 0);
}

}  // namespace orvan
