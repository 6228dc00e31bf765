// Raw byte values of the field file and the media files embedded as raw
// values: binary 'R' values, base64 text in ASCII files.

#include "io/fbx/field_file.h"

#include <climits>
#include <cstring>

#include "core/alloc.h"
#include "core/file.h"
#include "core/path.h"
#include "core/string_map.h"
#include "core/base64.h"
#include "io/fbx/field_file_impl.h"
#include "io/field_stream.h"
#include "io/status.h"

namespace orvan {
namespace {

constexpr int kMaxBinaryRawSize = INT32_MAX;
constexpr int kMaxAsciiRawSize = 762;
constexpr int kMaxAsciiRawSizeFbx7 = 2688;
constexpr size_t kEmbedChunkSize = 524288;
// Base64 is produced through a fixed buffer, 3 bytes to 4 characters: whole
// groups of 3 encode to the same text as the block in one piece.
constexpr size_t kEncodeInputSize = 3072;
// The encoder asks for (4 × n + 8) ÷ 3 characters of room, a little more
// than the 4 × n ÷ 3 it writes.
constexpr size_t kEncodeOutputSize = (4 * kEncodeInputSize + 8) / 3;
const char kRawFieldNotOpened[] = "Write field error : Field not opened";
const char kRawNullValue[] = "Write field error : NULL value";

int32_t SaturatedColumn(int64_t column) { return column > INT32_MAX ? INT32_MAX : static_cast<int32_t>(column); }

}  // namespace

bool FbxFieldFileImpl::WriteRawHeader(uint32_t size) {
    if (!CanWrite()) return false;
    if (mValueCount == 0) {
        ReportError(FbxStatus::InvalidParameter, kRawFieldNotOpened);
        return false;
    }
    if (mBinary) {
        WriteUInt8('R');
        WriteUInt32(size);
        FbxFieldFileLevel& level = mLevels[mRecordDepth];
        ++level.mPropertyCount;
        level.mPropertyLength += 5 + size;
    }
    ++mValueCount;
    if (StreamFailed()) {
        ReportError(FbxStatus::UnknownError);
        return false;
    }
    return true;
}

bool FbxFieldFileImpl::WriteRawBytes(const void* bytes, size_t size) {
    if (!CanWrite()) return false;
    if (!bytes) {
        ReportError(FbxStatus::InvalidParameter, kRawNullValue);
        return false;
    }
    if (mBinary) WriteBytes(bytes, size);
    CheckStream();
    return !StreamFailed();
}

bool FbxFieldFileImpl::WriteRawText(const void* bytes, size_t size) {
    if (!CanWrite()) return false;
    if (mValueCount == 0) {
        ReportError(FbxStatus::InvalidParameter, kRawFieldNotOpened);
        return false;
    }
    if (!bytes) {
        ReportError(FbxStatus::InvalidParameter, kRawNullValue);
        return false;
    }
    const char* separator = mValueCount > 1 ? ",\n " : "";
    const size_t separatorLength = std::strlen(separator);
    WriteBytes(separator, separatorLength);
    WriteBytes("\"", 1);
    const FbxBase64Encoder encoder;
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    char text[kEncodeOutputSize];
    int64_t characters = 0;
    for (size_t done = 0; done < size;) {
        const size_t piece = size - done < kEncodeInputSize ? size - done : kEncodeInputSize;
        const int32_t n = encoder.Encode(in + done, static_cast<int32_t>(piece), text, sizeof text);
        if (n > 0) {
            WriteBytes(text, static_cast<size_t>(n));
            characters += n;
        }
        done += piece;
    }
    WriteBytes("\"", 1);
    ++mValueCount;
    SettleColumn();
    mColumn = SaturatedColumn(static_cast<int64_t>(mColumn) + static_cast<int64_t>(separatorLength) + 2 + characters);
    CheckStream();
    return !StreamFailed();
}

int FbxFieldFile::GetMaxRawDataSize() const {
    if (!mImpl) return 0;
    if (mImpl->mBinary) return kMaxBinaryRawSize;
    return mImpl->mFbx7Features ? kMaxAsciiRawSizeFbx7 : kMaxAsciiRawSize;
}

bool FbxFieldFile::FieldWriteRaw(const void* bytes, size_t size) {
    if (!mImpl) return false;
    FbxFieldFileImpl& d = *mImpl;
    if (size > static_cast<size_t>(GetMaxRawDataSize())) {
        d.ReportError(FbxStatus::UnknownError, "Raw data size too large for current file mode");
        return false;
    }
    if (!d.mBinary) return d.WriteRawText(bytes, size);
    // Null data is refused before the header, which would otherwise promise
    // bytes that never follow.
    if (!bytes && d.CanWrite() && d.mValueCount != 0) {
        d.ReportError(FbxStatus::InvalidParameter, kRawNullValue);
        return false;
    }
    if (!d.WriteRawHeader(static_cast<uint32_t>(size))) return false;
    return d.WriteRawBytes(bytes, size);
}

void FbxFieldFile::FieldWriteNamedRaw(const char* name, const void* bytes, size_t size) {
    FieldWriteBegin(name);
    FieldWriteRaw(bytes, size);
    FieldWriteEnd();
}

bool FbxFieldFile::FieldWriteEmbeddedFile(const char* path, const char* alternatePath) {
    if (!mImpl || !path || FbxPathIsDirectory(path)) return false;
    FbxFieldFileImpl& d = *mImpl;
    FbxFile file;
    if (!file.Open(path, FbxFile::eReadOnly, true) &&
        !(alternatePath && file.Open(alternatePath, FbxFile::eReadOnly, true)))
        return false;

    // Paths are file names of the operating system, where letter case
    // tells two files apart.
    d.mEmbeddedFiles.SetCaseSensitive(true);
    int index = -1;
    d.mEmbeddedFiles.Find(path, &index);
    if (index >= 0) return true;
    if (d.mEmbeddedFiles.Add(path, 1) == 0) {
        d.ReportError(FbxStatus::InsufficientMemory);
        return false;
    }

    int64_t size = -1;
    if (file.Seek(0, FbxFile::eEnd) == 0) size = file.Tell();
    if (size < 0 || file.Seek(0, FbxFile::eBegin) != 0) {
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::UnknownError, "Unable to read embedded file %s", path);
        return false;
    }
    // The binary value's length is a 32-bit field inside 32-bit records.
    if (d.mBinary && size > kMaxBinaryRawSize) {
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::UnknownError, "Embedded file too large for the file %s", path);
        return false;
    }
    if (!d.WriteRawHeader(static_cast<uint32_t>(size))) return false;

    void* buffer = FbxMalloc(kEmbedChunkSize);
    if (!buffer) {
        d.ReportError(FbxStatus::InsufficientMemory);
        return false;
    }
    bool ok = true;
    for (int64_t remaining = size; ok && remaining > 0;) {
        const size_t want = remaining < static_cast<int64_t>(kEmbedChunkSize) ? static_cast<size_t>(remaining)
                                                                               : kEmbedChunkSize;
        const size_t got = file.Read(buffer, want);
        // A file that shrank or failed to read would leave a value shorter
        // than its length: the write fails instead.
        if (got != want) {
            if (!mStatus->Error())
                mStatus->SetCode(FbxStatus::UnknownError, "Unable to read embedded file %s", path);
            ok = false;
            break;
        }
        ok = d.mBinary ? d.WriteRawBytes(buffer, got) : d.WriteRawText(buffer, got);
        remaining -= static_cast<int64_t>(got);
    }
    FbxFree(buffer);
    return ok;
}

}  // namespace orvan
