#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "io/status.h"

namespace orvan {

class FbxArraySource;
class FbxFieldFileImpl;
class FbxIOFileHeaderInfo;
class FbxSafeOutput;
class FbxStream;
class FbxWriter;

/// Splits a file version (major × 1000 + minor × 100 + revision: 7400 is
/// 7.4.0) and returns it rounded down to a multiple of 100.
int FbxSplitFileVersion(int version, int& major, int& minor, int& revision);
/// The version number of a writer's version name, compared exactly: -1 for
/// the empty text (and null), 0 for a name the table does not know.
int FbxFileVersionFromName(const char* name);
/// The version the file layer stores for a requested one: 5800, 6100 and
/// 7100 to 7400 are kept, 7000 and 7099 become 7100, every other value 7400.
int FbxNormalizeFileVersion(int version);

/// Where new files take their creation time from: the local clock unless a
/// hook is installed. Tests install one so that written files do not change
/// from run to run.
using FbxFieldFileClock = void (*)(FbxLocalTime& out);
/// Installs the process-wide clock hook; null brings back the local clock.
void FbxFieldFileSetClock(FbxFieldFileClock clock);

/// Puts the files written through `output` and closed under their targets'
/// names, all together (FbxSafeOutput::Commit). A media folder beside the
/// file ("scene.fbd" for "scene.fbx") stays as it is: no save writes one, so
/// one that is there is not this module's to remove. True when nothing was
/// pending (a stream target); false, with UnknownError "Unable to create file
/// %s" in `status` unless it already holds a code, when a rename failed, the
/// targets then as they were.
bool FbxFieldFileCommit(FbxSafeOutput& output, FbxStatus& status);

/// The file object through which every FBX writer writes a file: a tree of
/// named fields holding typed values and blocks of child fields, written as
/// little-endian binary records with back-patched end offsets or as indented
/// ASCII lines. Every failure goes to the caller's FbxStatus and is sticky:
/// once the status holds a code, no field, value, block or comment is written.
/// Call order: settings, a create operation, WriteHeader, the header
/// extension, the section registration, the body fields, ProjectCloseSection,
/// ProjectClose.
class FbxFieldFile {
public:
    /// `status` is borrowed and must outlive the object; null gives the object
    /// a status of its own. When the state record cannot be allocated the
    /// status holds InsufficientMemory and every operation fails.
    explicit FbxFieldFile(FbxStatus* status);
    /// A file still open gets its section footer and is closed; a file made
    /// through the object's own output is then thrown away, never taking its
    /// name (only ProjectClose commits one), while a caller's stream or output
    /// keeps what was written.
    virtual ~FbxFieldFile();
    FbxFieldFile(const FbxFieldFile&) = delete;
    FbxFieldFile& operator=(const FbxFieldFile&) = delete;

    // Object life and creation.

    /// Clears flags, names, sections and section state; deletes the stream.
    void ResetState();
    void ClearSectionState();
    /// Closes an open file as the destructor does (a file of the object's own
    /// output is thrown away) and starts over with a new, unopened stream.
    /// False only when that stream cannot be allocated.
    bool ProjectReset();
    /// Creates the file `fileName` (".fbx" is appended unless its extension
    /// is fbx or tmp in any case) names. The bytes go to a new temporary file
    /// beside it, through `output` (FbxSafeOutput): the old file of that name
    /// stays until the new one is whole. With the caller's `output`, the
    /// caller commits it (FbxFieldFileCommit) once the file is closed; without
    /// one, ProjectClose commits a file closed with no error in the status.
    /// False with UnknownError "Unable to create file %s" when the file
    /// cannot be made; the object is then reset and nothing is created.
    [[nodiscard]] bool ProjectCreate(const char* fileName, FbxWriter* headerOwner, int version, bool binary, bool encrypted,
                                     FbxSafeOutput* output = nullptr);
    /// Creates the file on the caller's stream, opened with `streamData`.
    /// The stream is borrowed. A binary file refuses a stream that cannot
    /// seek back (InvalidParameter), as its record offsets are patched.
    [[nodiscard]] bool ProjectCreateStream(FbxStream* stream, void* streamData, FbxWriter* headerOwner, int version, bool binary,
                             bool encrypted);
    /// Closes the section as ProjectCloseSection does, passes the close
    /// notification on when both arguments are given, closes the stream and
    /// resets. A file created without the caller's output is then committed
    /// when the status holds no error, else abandoned. False, with
    /// UnknownError, when the stream's close lost bytes (a write cache that
    /// could not be written out) or that commit failed.
    [[nodiscard]] bool ProjectClose(void** closeArgument = nullptr, size_t* closeSize = nullptr);
    /// Whether the first failure reported since the last create was a failed
    /// write: a write that came up short, a stream in error or a failed
    /// close, what a full disk gives. False for every other failure (memory,
    /// the format's limits, calls out of order) and before any failure.
    bool HasWriteFailed() const;

    // The frame of the file.

    /// The binary header or the ASCII header comment; false with "Unable to
    /// create file %s" when no file is open, or when the header's bytes failed.
    [[nodiscard]] bool WriteHeader();
    /// Binary files only: registers a section at the current position and
    /// writes the file identity fields. False when no file is open, a section
    /// is already current, the file is ASCII, or the identity fields failed.
    [[nodiscard]] bool ProjectCreateSection(bool truncate = false);
    /// Ends the current binary section with its top-level null record and
    /// footer; ASCII files get nothing. The section state is cleared in every case.
    void ProjectCloseSection();

    // Settings and queries.

    bool IsBinary() const;
    int GetFileVersion() const;
    void SetCacheSize(int kilobytes);
    int GetCacheSize() const;
    /// Also sets the ASCII line width: 256 with the features, 120 without.
    void SetFbx7Features(bool enabled);
    bool HasFbx7Features() const;
    void SetCompressArrays(bool enabled);
    void SetCompressMinSize(int bytes);
    void SetCompressLevel(int level);
    int GetCompressMinSize() const;
    int GetCompressLevel() const;
    /// True when both the FBX 7 features and array compression are on.
    bool IsCompressingArrays() const;
    bool GetLegacyLayoutFlag() const;
    void SetLegacyLayoutFlag(bool flag);
    int IsSectionOpen() const;
    int GetCurrentSection() const;
    /// The version of the section at `index`; 0 for an index out of range.
    int GetSectionVersion(int index) const;
    /// The name part of the path given at creation, extension kept.
    const char* GetFileName() const;

    /// Path helpers; each result is valid until the next call of any of them.
    /// `path` relative to the file's folder.
    const char* GetRelativePath(const char* path);
    /// `name` made absolute against the file's folder.
    const char* GetFullPath(const char* name);
    const char* GetFullPathTwin(const char* name);
    /// FbxPathGetRelativePath from the file's folder to `path`.
    const char* GetFolderRelativePath(const char* path);
    /// Finds the media file a file refers to by `name`: the name made
    /// absolute against this file's folder, else the name's file part in
    /// that folder; a relative name is never looked for in the current
    /// folder. When a regular file is found, `name` becomes its path,
    /// `relativeName` (when given) its path relative to this file's folder,
    /// and `found` is set. Embedded media are extracted by a reading file
    /// only, which alone uses `extra`. False for an empty name or an object
    /// without its state record; true otherwise, `found` telling the outcome.
    virtual bool ResolveMediaFilePath(FbxString& name, FbxString* relativeName, void* extra, bool* found);

    // Creation time and identity codes.

    /// "YYYY-MM-DD hh:mm:ss:mmm" of the creation time.
    FbxString GetCreationTimeText() const;
    /// The 16 characters the identity codes are derived from.
    FbxString GetCompactTimeStamp() const;
    /// Mixes the first 16 bytes of `text` into `block`, one running byte at a time.
    static void ScrambleIdBlock(uint8_t block[16], const char* text);
    /// The 16-byte code that opens every section footer.
    void ComputeFooterCode(uint8_t out[16]) const;

    // Fields (the write interface).

    void FieldWriteBegin(const char* name);
    void FieldWriteEnd();
    /// Turns the open field into the owner of a block of child fields.
    void FieldWriteBlockBegin();
    void FieldWriteBlockEnd();
    /// ASCII files only: one comment line, ";" and the text.
    void WriteComment(const char* text);

    void FieldWriteChar(char value);
    void FieldWriteByte(signed char value);
    void FieldWriteUByte(unsigned char value);
    void FieldWriteShort(int16_t value);
    void FieldWriteUShort(uint16_t value);
    void FieldWriteInt(int32_t value);
    void FieldWriteUInt(uint32_t value);
    /// An 'I' value, 0 or 1.
    void FieldWriteBool(bool value);
    void FieldWriteLongLong(int64_t value);
    void FieldWriteULongLong(uint64_t value);
    void FieldWriteFloat(float value);
    void FieldWriteDouble(double value);
    void FieldWriteDoubleN(const double* values, int count);
    /// `count` elements of `perElement` values each, `stride` bytes apart (0:
    /// packed): what FieldWriteDouble or FieldWriteInt writes for each value
    /// in turn, in few large writes.
    void FieldWriteDoubleValues(int count, const double* data, int perElement = 1, int stride = 0);
    void FieldWriteIntValues(int count, const int32_t* data, int perElement = 1, int stride = 0);
    /// The same for `count` values made on demand by a source, which the
    /// file's workers may fill at once from several threads.
    void FieldWriteDoubleValues(int64_t count, const FbxArraySource& source);
    void FieldWriteIntValues(int64_t count, const FbxArraySource& source);
    void FieldWriteDouble3(const double* values);
    void FieldWriteDouble4(const double* values);
    /// A null text reports InvalidParameter and writes nothing.
    void FieldWriteString(const char* text);
    void FieldWriteStringTwin(const char* text);
    void FieldWriteFbxString(const FbxString& text);
    /// Ticks ('L') while a section of a version above 2000 is current, else
    /// seconds ('D').
    void FieldWriteTime(const FbxTime& time);
    void FieldWriteTimeSpan(const FbxTime& start, const FbxTime& stop);

    void FieldWriteNamedChar(const char* name, char value);
    void FieldWriteNamedByte(const char* name, signed char value);
    void FieldWriteNamedUByte(const char* name, unsigned char value);
    void FieldWriteNamedShort(const char* name, int16_t value);
    void FieldWriteNamedUShort(const char* name, uint16_t value);
    void FieldWriteNamedInt(const char* name, int32_t value);
    void FieldWriteNamedUInt(const char* name, uint32_t value);
    void FieldWriteNamedBool(const char* name, bool value);
    void FieldWriteNamedLongLong(const char* name, int64_t value);
    void FieldWriteNamedULongLong(const char* name, uint64_t value);
    void FieldWriteNamedFloat(const char* name, float value);
    void FieldWriteNamedFloatN(const char* name, const float* values, int count);
    void FieldWriteNamedFloat3(const char* name, const float* values);
    void FieldWriteNamedFloat4(const char* name, const float* values);
    void FieldWriteNamedDouble(const char* name, double value);
    void FieldWriteNamedDoubleN(const char* name, const double* values, int count);
    void FieldWriteNamedDouble3(const char* name, const double* values);
    void FieldWriteNamedDouble4(const char* name, const double* values);
    void FieldWriteNamedString(const char* name, const char* text);
    void FieldWriteNamedStringTwin(const char* name, const char* text);
    void FieldWriteNamedStringTriplet(const char* name, const char* text);
    void FieldWriteNamedFbxString(const char* name, const FbxString& text);
    void FieldWriteNamedTime(const char* name, const FbxTime& time);
    void FieldWriteNamedTimeSpan(const char* name, const FbxTime& start, const FbxTime& stop);

    /// A field `name` holding `objectName`, opened as a block; a non-null
    /// `type` adds the child field "Type" with that text.
    void FieldWriteObjectBegin(const char* name, const char* objectName, const char* type = nullptr);
    void FieldWriteObjectEnd();

    // Header extension and file identity.

    /// Opens the "FBXHeaderExtension" block; true (the status tells failures).
    bool WriteHeaderExtensionBegin();
    /// The fields of the extension block; `headerInfo` may be null. True.
    bool WriteHeaderExtension(const FbxIOFileHeaderInfo* headerInfo);
    bool WriteHeaderExtensionEnd();
    [[nodiscard]] bool WriteWholeHeaderExtension(const FbxIOFileHeaderInfo* headerInfo);
    /// Binary files: "FileId", "CreationTime" and "Creator" at the top level.
    /// False when the status holds a code afterwards.
    bool WriteFileId();

    // Raw data and embedded files.

    /// The largest raw value FieldWriteRaw takes: 2147483647 bytes in binary
    /// files; in ASCII files 2688 with FBX 7 features, 762 without.
    int GetMaxRawDataSize() const;
    /// Appends one raw value to the open field ('R', a 32-bit length and the
    /// bytes; base64 text in ASCII files). False, with UnknownError "Raw data
    /// size too large for current file mode", over the limit.
    bool FieldWriteRaw(const void* bytes, size_t size);
    void FieldWriteNamedRaw(const char* name, const void* bytes, size_t size);
    /// Embeds the content of `path` (else `alternatePath`) as one raw value of
    /// the open field, once per file. False when neither opens or is a folder.
    bool FieldWriteEmbeddedFile(const char* path, const char* alternatePath);

    // Array values: `count` elements of `valuesPerElement` values each,
    // `stride` bytes apart (0: packed).

    void FieldWriteArrayByte(int count, const signed char* data, int valuesPerElement = 1, int stride = 0);
    void FieldWriteArrayUByte(int count, const unsigned char* data, int valuesPerElement = 1, int stride = 0);
    void FieldWriteArrayBool(int count, const bool* data, int valuesPerElement = 1, int stride = 0);
    void FieldWriteArrayShort(int count, const int16_t* data, int valuesPerElement = 1, int stride = 0);
    void FieldWriteArrayUShort(int count, const uint16_t* data, int valuesPerElement = 1, int stride = 0);
    void FieldWriteArrayInt(int count, const int32_t* data, int valuesPerElement = 1, int stride = 0);
    void FieldWriteArrayUInt(int count, const uint32_t* data, int valuesPerElement = 1, int stride = 0);
    void FieldWriteArrayFloat(int count, const float* data, int valuesPerElement = 1, int stride = 0);
    void FieldWriteArrayLongLong(int count, const int64_t* data, int valuesPerElement = 1, int stride = 0);
    void FieldWriteArrayULongLong(int count, const uint64_t* data, int valuesPerElement = 1, int stride = 0);
    void FieldWriteArrayDouble(int count, const double* data, int valuesPerElement = 1, int stride = 0);
    /// The same checks and forms with the values taken from `source` (see
    /// FbxArraySource), which must outlive the call.
    void FieldWriteArrayInt(int count, const FbxArraySource& source, int valuesPerElement = 1);
    void FieldWriteArrayDouble(int count, const FbxArraySource& source, int valuesPerElement = 1);
    /// The same bytes from values that stay where they are, unchanged, until
    /// FieldReleaseKeptArrays or the file's close: the workers then deflate
    /// packed ones in place, and the call returns without waiting for them
    /// to be read. For the scene's own arrays, which outlive the write.
    void FieldWriteKeptArrayInt(int count, const int32_t* data, int valuesPerElement = 1, int stride = 0);
    void FieldWriteKeptArrayDouble(int count, const double* data, int valuesPerElement = 1, int stride = 0);
    /// Returns once every kept array written so far has been read, so that
    /// the caller may change or free them.
    void FieldReleaseKeptArrays();

    // Encrypted output and the main section.

    /// Writes the 160-byte encryption block to the current stream and copies
    /// the 16-byte key out of it; the number of bytes written.
    int GenerateEncryptionHeader(uint8_t key[16]);
    /// Ends the header section and switches to the cipher stream when the
    /// file is binary and encrypted, then registers the main section and
    /// writes the identity fields. False when the stream failed first.
    bool BeginEncryptedContent();
    /// Binary files only, once per section: the top-level field "NodeId".
    bool WritePasswordField(const char* password);
    /// Fills `scrambled` with strlen(password) bytes (no terminator: a
    /// scrambled byte can be 0, so the result is not a text).
    static void ScramblePassword(const char* password, char* scrambled);
    /// ProjectCreate (through the caller's `output` when given), WriteHeader,
    /// the whole header extension and BeginEncryptedContent in a row; true
    /// when every step succeeded.
    [[nodiscard]] bool ProjectCreateWithHeader(const char* fileName, FbxWriter* headerOwner, bool binary, bool encrypted,
                                 const FbxIOFileHeaderInfo* headerInfo, FbxSafeOutput* output = nullptr);
    [[nodiscard]] bool ProjectCreateStreamWithHeader(FbxStream* stream, void* streamData, FbxWriter* headerOwner, bool binary,
                                       bool encrypted, const FbxIOFileHeaderInfo* headerInfo);

    /// The state record, for the file layer's own value writers.
    FbxFieldFileImpl* GetImpl() const { return mImpl; }
    FbxStatus* GetStatus() const { return mStatus; }

private:
    bool WriteBinaryHeader();
    bool WriteAsciiHeader();
    bool WriteSectionFooter();
    bool WriteVersionFooter(int64_t start, int version);
    /// Starts a file: reset, creation time, flags, version and owner.
    bool BeginCreate(FbxWriter* headerOwner, int version, bool binary, bool encrypted);
    /// InsufficientMemory when requests were refused since `failuresBefore`
    /// (an FbxAllocationFailureCount), else "Unable to create file".
    void ReportCreateFailure(uint64_t failuresBefore);
    /// Registers a section at the stream's position, marks it open and writes
    /// its identity fields; on failure nothing stays registered.
    bool OpenSection();

    FbxStatus mOwnStatus;
    FbxStatus* mStatus;
    FbxFieldFileImpl* mImpl;
};

}  // namespace orvan
