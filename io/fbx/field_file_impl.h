#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "core/safe_output.h"
#include "core/string_map.h"

namespace orvan {

class FbxArraySource;
class FbxArrayWorkspace;
class FbxFieldStream;
class FbxOrderedStream;
struct FbxStreamSpan;
class FbxStatus;
class FbxWriter;

/// Levels of nested binary records the record table holds; a block that would
/// need a deeper level is refused.
constexpr int kFbxFieldFileLevelCount = 200;
constexpr int kFbxDefaultFileVersion = 7400;
constexpr int kFbxDefaultCacheSizeKb = 8;
constexpr int kFbxAsciiLineWidth = 120;
constexpr int kFbxAsciiLineWidthFbx7 = 256;
constexpr size_t kCreationTimeTextSize = 24;
constexpr size_t kCompactTimeStampSize = 17;

// The identity codes of our files: the seed byte and the 16-byte initial
// block of "FileId" and of the section footer code, and the footer key. Our
// own values, fixed for every file; a reader of our files needs the same ones.
constexpr uint8_t kFbxIdSeed = 0x7e;
constexpr uint8_t kFbxIdInitialBlock[16] = {0xc7, 0xfb, 0x02, 0xc6, 0x00, 0x82, 0x89, 0x95,
                                            0xba, 0x06, 0xd1, 0x7c, 0x86, 0xc1, 0xe8, 0x81};
constexpr uint8_t kFbxFooterKey[16] = {0x37, 0x45, 0x20, 0xb1, 0x17, 0x0b, 0xbf, 0x8b,
                                       0x40, 0xdc, 0x0e, 0x60, 0x17, 0xb2, 0x6c, 0x14};
/// The failure of a compressed array's bytes.
constexpr char kFbxArrayCompressError[] = "Error writing compressed array data";

/// The 16 bytes that end every binary section.
constexpr uint8_t kFbxFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                         0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

/// One binary record level: the record being written at that level (start
/// 0: none yet) and what its header will be patched with. Positions and the
/// value-list length are the stream's: a queued array counts at its raw
/// length until the patch puts the file's numbers in place.
struct FbxFieldFileLevel {
    int64_t mStart;
    int64_t mEnd;
    uint32_t mPropertyCount;
    int64_t mPropertyLength;
    int64_t mValuesStart;  // where the value list begins, behind the name
};

/// All state of one field file, and the value writers that work on it. The
/// stream is owned; the status and the header owner are borrowed. Every
/// writer first does nothing when the status holds a code or no stream is
/// open, and tests the stream after its bytes.
class FbxFieldFileImpl {
public:
    explicit FbxFieldFileImpl(FbxStatus* status);
    ~FbxFieldFileImpl();
    FbxFieldFileImpl(const FbxFieldFileImpl&) = delete;
    FbxFieldFileImpl& operator=(const FbxFieldFileImpl&) = delete;

    bool IsStreamOpen() const;
    /// No code in the status and a stream open.
    bool CanWrite() const;
    /// Records a failure unless the status already holds one (the first
    /// failure is the one the caller gets); a null message takes the code's
    /// default text.
    void ReportError(int code, const char* message = nullptr);
    /// True when a write came up short or the stream holds an error.
    bool StreamFailed() const;
    /// After an operation's bytes: a failed stream reports `code` with `message`.
    void CheckStream(const char* message = nullptr);

    /// Raw output: every byte goes through here, so a short write is noticed
    /// even on a stream that keeps no error state.
    void WriteBytes(const void* bytes, size_t size);
    void WriteUInt8(uint8_t value);
    void WriteUInt16(uint16_t value);
    void WriteUInt32(uint32_t value);
    void WriteUInt64(uint64_t value);
    /// The stream position, checked to fit a record's 32-bit offsets; false
    /// (and the failure reported) when it does not.
    bool RecordPosition(int64_t& position);
    /// Where the next byte goes: the ordered stream's position while there
    /// is one, else the stream's.
    int64_t Position();
    /// Writes `count` 32-bit values at position `at` and comes back: through
    /// the ordered stream, which writes them once they are known, or by
    /// seeking the stream.
    void PatchValues(int64_t at, const FbxStreamSpan* values, int count);
    /// Puts the ordered stream in front of the file's stream, once (not for
    /// an encrypted file); false when memory for it runs out.
    [[nodiscard]] bool StartOrderedStream();

    // Structure.
    void FieldWriteBegin(const char* name);
    void FieldWriteEnd();
    void FieldWriteBlockBegin();
    void FieldWriteBlockEnd();
    void WriteComment(const char* text);
    /// ASCII only: block depth + `delta` tabs.
    void WriteIndent(int delta);
    /// The ASCII form of a field name, quoted where it has to be.
    FbxString QuoteName(const char* name) const;
    void WriteQuotedName(const char* name);
    /// Completes the current level's record with `endOffset`; a level whose
    /// start is 0 has none.
    void PatchRecordHeader(int64_t endOffset);
    /// Completes the current level and writes the 13 zero bytes that end a block.
    void WriteNullRecord();

    // Values appended to the open field.
    void FieldWriteChar(char value);
    void FieldWriteByte(signed char value);
    void FieldWriteUByte(unsigned char value);
    void FieldWriteShort(int16_t value);
    void FieldWriteUShort(uint16_t value);
    void FieldWriteInt(int32_t value);
    void FieldWriteUInt(uint32_t value);
    void FieldWriteBool(bool value);
    void FieldWriteLongLong(int64_t value);
    void FieldWriteULongLong(uint64_t value);
    void FieldWriteFloat(float value);
    void FieldWriteFloatN(const float* values, int count);
    void FieldWriteFloat3(const float* values) { FieldWriteFloatN(values, 3); }
    void FieldWriteFloat4(const float* values) { FieldWriteFloatN(values, 4); }
    void FieldWriteDouble(double value);
    void FieldWriteDoubleN(const double* values, int count);
    /// `count` elements of `perElement` values, `stride` bytes apart (0:
    /// packed): the bytes the single-value writes would give ('D' or 'I'
    /// values, or the comma-separated texts), gathered into large writes.
    template <typename T>
    void WriteScalarValues(int count, const T* data, int perElement, int stride);
    /// The same for `values` values made on demand by `source` (on the
    /// workers, for a long list).
    template <typename T>
    void WriteScalarSource(int64_t values, const FbxArraySource& source);
    /// A long list of WriteScalarSource queued to the workers through the
    /// ordered stream; false (nothing written) when they are not there.
    template <typename T>
    bool QueueScalarList(int64_t values, const FbxArraySource& source);
    /// Makes mColumn the column the output is at, once the text lists
    /// queued in the field are written out.
    void SettleColumn();
    void FieldWriteString(const char* text);
    void FieldWriteTime(const FbxTime& time);

    // Raw values.
    bool WriteRawHeader(uint32_t size);
    bool WriteRawBytes(const void* bytes, size_t size);
    bool WriteRawText(const void* bytes, size_t size);

    // Array values; the templates are defined and instantiated where the
    // array entry points are.
    bool CheckArrayWrite(int32_t count, const void* data, int32_t valuesPerElement);
    /// `kept`: the values stay put until the stream drains (FbxArrayJobSpec::mKept).
    template <typename T>
    void WriteArray(int32_t count, const T* data, int32_t valuesPerElement, int32_t stride, char typeCode,
                    bool kept = false);
    /// The values of `source`; `given` stands for the caller's pointer in the
    /// null check.
    template <typename T>
    void WriteArraySource(int32_t count, const void* given, const FbxArraySource& source, int32_t valuesPerElement,
                          char typeCode, bool kept = false);
    /// The ASCII form: "*N {", "a: " and the values, wrapped past the column limit.
    template <typename T>
    void WriteArrayText(int32_t count, const FbxArraySource& source, int32_t valuesPerElement);
    /// The binary data of an array: the bytes that reached the stream, or
    /// (`*queued` set) none yet: the array went to the workers and counts at
    /// its raw length until its bytes are written.
    template <typename T>
    int64_t WriteArrayData(int64_t values, const FbxArraySource& source, bool compress, bool* queued,
                           bool kept = false);
    /// The ASCII values of a large array on the workers; false (nothing
    /// written) when they are not there.
    template <typename T>
    bool QueueArrayText(int64_t values, const FbxArraySource& source, int32_t valuesPerElement, int64_t column);
    /// Version of the section at `index`; 0 out of range.
    int GetSectionVersion(int index) const;
    /// The creation time as "YYYY-MM-DD hh:mm:ss:mmm", and as the 16
    /// characters the identity codes are made from.
    void FormatCreationTime(char out[kCreationTimeTextSize]) const;
    void FormatCompactTimeStamp(char out[kCompactTimeStampSize]) const;

    FbxStatus* mStatus;
    FbxFieldStream* mBaseStream;
    FbxFieldStream* mStream;
    int32_t mValueCount;
    int32_t mRecordDepth;
    FbxFieldFileLevel mLevels[kFbxFieldFileLevelCount];
    int32_t mBlockDepth;
    int32_t mContinuationIndent;
    int32_t mColumn;
    // The field's last value was a text list still queued: the column is
    // where it will end, not mColumn.
    bool mColumnPending;
    int32_t mLineWidth;
    char mEscapedChars[4];
    FbxArray<int64_t> mSectionOffsets;
    FbxArray<int32_t> mSectionVersions;
    int32_t mCurrentSection;
    int32_t mSectionOpen;
    bool mBinary;
    bool mByteSwap;
    bool mEncrypted;
    int32_t mCacheSize;
    bool mFbx7Features;
    bool mCompressArrays;
    int32_t mCompressMinSize;
    int32_t mCompressLevel;
    int32_t mVersion;
    int32_t mMode;
    FbxString mFolder;
    FbxString mFullName;
    FbxString mFileName;
    FbxString mOpenName;
    FbxWriter* mHeaderOwner;
    FbxString mScratchPath;
    FbxLocalTime mCreationTime;
    bool mPasswordWritten;
    FbxStringMap mEmbeddedFiles;
    bool mLegacyLayoutFlag;
    void* mReleaseBuffer;
    // A write came up short since the file was created.
    bool mWriteFailed;
    // The first failure reported since the last create was a failed write
    // (a short write, a stream in error, a failed close).
    bool mFailedWriting;
    /// The output a file on disk is written through: the caller's, or
    /// mOwnOutput, which ProjectClose commits itself; null for a stream.
    FbxSafeOutput* mOutput;
    FbxSafeOutput mOwnOutput;
    /// The compressors and buffers the arrays of the open file share, made
    /// by the first array that needs them; null when memory ran out.
    FbxArrayWorkspace* Workspace();
    /// Frees the workspace (the file closed).
    void ReleaseWorkspace();
    FbxArrayWorkspace* mWorkspace;
    /// The ordered stream when it is the file's stream (borrowed: the stream
    /// chain owns it), else null.
    FbxOrderedStream* mOrdered;

private:
    /// Starts a value: false when nothing may be written; reports a value
    /// outside a field and goes on.
    bool BeginValue();
    /// Counts a binary value of `bytes` bytes (type code included) in the
    /// current level's record.
    void CountBinaryValue(uint32_t bytes);
    /// ASCII: writes the separator and `text`, then advances the column and
    /// breaks the line past the line width.
    void WriteAsciiValue(const char* separator, const char* text, size_t length, size_t countedLength);
    void AdvanceColumn(size_t length);
    void WriteEscaped(const char* text, size_t length);
    void WriteScalar(char code, uint64_t payload, int bytes, const char* text);
};

}  // namespace orvan
