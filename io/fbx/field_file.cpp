/*
 * Takes one output file from creation to close: ProjectCreate or ProjectCreateStream clears the
 * old state and opens a stream, WriteHeader puts the binary or ASCII header in front, OpenSection
 * starts a numbered section, and ProjectClose writes the section footer, closes the stream and
 * lets a file of its own take its name. The methods share one FbxFieldFileImpl, whose mStream is
 * the top of a chain that grows while the file is open, so a pointer to it must not be kept across
 * OpenSection. Failures go to the shared status, which decides at the end whether the file is
 * kept. Version mapping, the identity codes of the footer, the settings and the path queries live
 * here too.
 */
#include "io/fbx/field_file.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/file.h"
#include "core/number_format.h"
#include "core/path.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/field_file_impl.h"
#include "io/fbx/ordered_stream.h"
#include "io/field_stream.h"
#include "io/status.h"

namespace orvan {
namespace {

constexpr size_t kIdBlockSize = 16;
// Only the first 8 bytes carry values, see WriteVersionFooter; the other 120 stay zero.
constexpr size_t kFooterBlockSize = 128;
const char kBinaryMagic[] = "Morwend FBX Binary  ";
// The length leaves out the literal's terminating zero; WriteBinaryHeader writes a zero of its own
// as the first of its three mark bytes.
constexpr size_t kBinaryMagicSize = 20;
// The second and third lines of the ASCII header comment: our own text.
const char kAsciiHeaderLine2[] = " Written by the OrvanFbxExporter scene kit";
const char kAsciiHeaderLine3[] = " Copyright (C) the OrvanFbxExporter authors";

// Null stands for the local time of the platform.
std::atomic<FbxFieldFileClock> gClock{nullptr};

// The pointer is loaded once, so a clock taken away by another thread between the test and the
// call cannot turn it into a null call.
void ReadCreationClock(FbxLocalTime& out) {
    const FbxFieldFileClock clock = gClock.load();
    if (clock)
        clock(out);
    else
        FbxGetLocalTime(out);
}

// Each new byte is the new byte before it XOR the text byte XOR the old block byte, with
// kFbxIdSeed in front of the first. A change in one text byte therefore reaches every byte after
// it, and the order of several passes matters. The old byte is read before it is overwritten, so
// the block can be changed in place.
void ScrambleBytes(uint8_t block[kIdBlockSize], const uint8_t text[kIdBlockSize]) {
    uint8_t running = kFbxIdSeed;
    for (size_t k = 0; k < kIdBlockSize; ++k) {
        running = static_cast<uint8_t>(running ^ text[k] ^ block[k]);
        block[k] = running;
    }
}

// The first 16 bytes of a text, zero after its end.
void TextBytes(const char* text, uint8_t out[kIdBlockSize]) {
    std::memset(out, 0, kIdBlockSize);
    if (!text) return;
    for (size_t k = 0; k < kIdBlockSize && text[k]; ++k) out[k] = static_cast<uint8_t>(text[k]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Versions.

int FbxSplitFileVersion(int version, int& major, int& minor, int& revision) {
    // 7400 splits into 7, 4 and 0 and returns 7400; 7099 splits into 7, 0 and 99 and returns 7000.
    // The result is the version with its last two digits cleared.
    major = version / 1000;
    minor = version % 1000 / 100;
    revision = version % 100;
    return version / 100 * 100;
}

// Gives -1 for a null or empty name and 0 for a name not in the table; the match is exact,
// including case. None of the table's versions is one that FbxNormalizeFileVersion lets through,
// so passing one on to it gives the default.
int FbxFileVersionFromName(const char* name) {
    if (!name || !*name) return -1;
    static const struct {
        const char* name;
        int version;
    } kNames[] = {
        {"FBX201400", 201400},      {"FBX201300", 201300}, {"FBX201200", 201200}, {"FBX201100", 201100},
        {"FBX201000", 201000},      {"FBX200900", 200900}, {"FBX200611", 200611}, {"FBX200608", 200608},
        {"FBX200602_KL75", 200602}, {"FBX60_KL60", 6000},  {"FBX200508_KL70", 2005},
    };
    for (const auto& entry : kNames)
        if (std::strcmp(name, entry.name) == 0) return entry.version;
    return 0;
}

// Only exact values pass: 7400 stays, 7000 and 7099 are raised to 7100, and 7450 or 0 gives the
// default. The creation wrappers rely on this when they have no header info and pass 0.
int FbxNormalizeFileVersion(int version) {
    switch (version) {
        case 5800:
        case 6100:
        case 7100:
        case 7200:
        case 7300:
        case 7400:
            return version;
        case 7000:
        case 7099:
            return 7100;
        default:
            return kFbxDefaultFileVersion;
    }
}

// A file already begun keeps the time it has: the clock is read once, in BeginCreate.
void FbxFieldFileSetClock(FbxFieldFileClock clock) { gClock.store(clock); }

// ---------------------------------------------------------------------------
// The state record.

FbxFieldFileImpl::FbxFieldFileImpl(FbxStatus* status)
    : mStatus(status),
      mBaseStream(nullptr),
      mStream(nullptr),
      mValueCount(0),
      mRecordDepth(0),
      mLevels(),
      mBlockDepth(0),
      mContinuationIndent(0),
      mColumn(0),
      mColumnPending(false),
      mLineWidth(kFbxAsciiLineWidth),
      mEscapedChars{'"', '\n', '\r', '\0'},
      mCurrentSection(-1),
      mSectionOpen(0),
      mBinary(false),
      mByteSwap(false),
      mEncrypted(false),
      mCacheSize(kFbxDefaultCacheSizeKb),
      mFbx7Features(false),
      mCompressArrays(false),
      mCompressMinSize(1024),
      mCompressLevel(3),
      mVersion(kFbxDefaultFileVersion),
      mMode(0),
      mHeaderOwner(nullptr),
      mCreationTime(),
      mPasswordWritten(false),
      mLegacyLayoutFlag(false),
      mReleaseBuffer(nullptr),
      mWriteFailed(false),
      mFailedWriting(false),
      mOutput(nullptr),
      mWorkspace(nullptr),
      mOrdered(nullptr) {}

// The stream chain goes before the workspace because the ordered stream in it still returns its
// pieces there.
FbxFieldFileImpl::~FbxFieldFileImpl() {
    FbxDestroyFieldStream(mStream);
    FbxFree(mReleaseBuffer);
    ReleaseWorkspace();
}

// Made on first use, so a file without need of it pays nothing. Null when memory runs out; the
// next call tries again.
FbxArrayWorkspace* FbxFieldFileImpl::Workspace() {
    if (!mWorkspace) mWorkspace = FbxConstructNew<FbxArrayWorkspace>();
    return mWorkspace;
}

// mOrdered is only dropped here, not destroyed: it is owned through mStream, so callers destroy
// the chain first.
void FbxFieldFileImpl::ReleaseWorkspace() {
    // The stream chain, and the ordered stream in it, went first: the
    // ordered stream hands its pieces back to the workspace as it goes.
    mOrdered = nullptr;
    FbxDestroyAndFree(mWorkspace);
    mWorkspace = nullptr;
}

// True means that writing can go on, not that the ordered stream is in place: it is also returned
// for an encrypted file, for a stream that is not open and for one that cannot be ordered. Only
// lack of memory gives false. A second section finds mOrdered set and keeps the stream it has.
bool FbxFieldFileImpl::StartOrderedStream() {
    // An encrypted file is written through its cipher as it comes: the
    // cipher takes every write whole and stores 16 bytes at a time, so a
    // failed store is seen only in the error state, after each write.
    if (mOrdered || !IsStreamOpen() || mEncrypted) return true;
    // The wrapper sits on the current stream, and mStream is left alone until Start succeeds. On
    // failure the stream underneath remains the file's, which is why the wrapper is detached
    // before it is destroyed.
    FbxOrderedStream* ordered = FbxConstructNew<FbxOrderedStream>(mStream);
    if (!ordered) return false;
    const FbxOrderedStream::StartResult started = ordered->Start();
    if (started != FbxOrderedStream::kStarted) {
        (void)ordered->Detach();
        FbxDestroyFieldStream(ordered);
        // A stream that cannot tell its position is written as it is: the
        // section's own Tell reports it.
        return started != FbxOrderedStream::kOutOfMemory;
    }
    // Both pointers now name the same object. mStream is the owning one; mOrdered must not be
    // destroyed on its own.
    mStream = ordered;
    mOrdered = ordered;
    return true;
}

// ---------------------------------------------------------------------------
// Object life.

FbxFieldFile::FbxFieldFile(FbxStatus* status) : mStatus(status ? status : &mOwnStatus), mImpl(nullptr) {
    mImpl = FbxConstructNew<FbxFieldFileImpl>(mStatus);
    // The constructor cannot return a failure, so the object lives on without a state record; this
    // is why methods test mImpl before they use it.
    if (!mImpl) {
        mStatus->SetCode(FbxStatus::InsufficientMemory);
        return;
    }
    ResetState();
}

FbxFieldFile::~FbxFieldFile() {
    if (!mImpl) return;
    // A file never closed by ProjectClose is not known to be whole: its
    // temporary goes with the object (the caller's output is the caller's).
    if (mImpl->IsStreamOpen()) {
        // The section goes first, since closing it still writes the null record and the footer to
        // the stream.
        ProjectCloseSection();
        if (!mImpl->mStream->Close()) {
            mImpl->mWriteFailed = true;
            mImpl->ReportError(FbxStatus::UnknownError);
        }
    }
    ResetState();
    FbxDestroyAndFree(mImpl);
}

// Settings such as compression, line width and Fbx7 features are left as they are, so a caller can
// make them before ProjectCreate, which comes through here. The creation time, mOutput and
// mFailedWriting stay as well; ProjectReset and BeginCreate deal with those.
void FbxFieldFile::ResetState() {
    if (!mImpl) return;
    FbxFieldFileImpl& d = *mImpl;
    d.mBinary = false;
    d.mByteSwap = false;
    d.mEncrypted = false;
    d.mVersion = kFbxDefaultFileVersion;
    d.mMode = 0;
    // Destroying the top of the chain must come before ReleaseWorkspace below. mBaseStream is the
    // bottom of the same chain and is only cleared.
    FbxDestroyFieldStream(d.mStream);
    d.mStream = nullptr;
    d.mBaseStream = nullptr;
    d.mFolder.Clear();
    d.mFullName.Clear();
    d.mFileName.Clear();
    d.mOpenName.Clear();
    d.mScratchPath.Clear();
    d.mSectionOffsets.Clear();
    d.mSectionVersions.Clear();
    d.mEmbeddedFiles.Clear();
    d.mWriteFailed = false;
    d.ReleaseWorkspace();
    ClearSectionState();
}

// The lists of section offsets and versions are kept, so a further section of the same file takes
// the next index. Setting mCurrentSection back to -1 is what allows ProjectCreateSection to open
// it.
void FbxFieldFile::ClearSectionState() {
    if (!mImpl) return;
    FbxFieldFileImpl& d = *mImpl;
    d.mValueCount = 0;
    d.mRecordDepth = 0;
    d.mLevels[0].mStart = 0;
    d.mBlockDepth = 0;
    d.mContinuationIndent = 0;
    d.mColumn = 0;
    d.mColumnPending = false;
    d.mCurrentSection = -1;
    d.mSectionOpen = 0;
    d.mPasswordWritten = false;
}

bool FbxFieldFile::ProjectReset() {
    if (!mImpl) return false;
    if (mImpl->IsStreamOpen()) {
        // Closing writes a footer even here, but its success does not matter, as the file is
        // abandoned next.
        ProjectCloseSection();
        mImpl->mStream->Close();
    }
    // A file left unclosed by its writer never takes its name.
    mImpl->mOwnOutput.Abandon();
    // A caller's output is only let go of; whether it is committed or abandoned remains the
    // caller's business.
    mImpl->mOutput = nullptr;
    mImpl->mFailedWriting = false;
    ResetState();
    FbxFieldStream* stream = FbxCreateFieldStream();
    if (!stream) {
        mImpl->ReportError(FbxStatus::InsufficientMemory);
        return false;
    }
    // The two are equal until a cipher or ordered stream is put on top; from then on only mStream
    // moves.
    mImpl->mBaseStream = mImpl->mStream = stream;
    return true;
}

// The fields are set after ProjectReset, which would put the flags and the version back to their
// defaults.
bool FbxFieldFile::BeginCreate(FbxWriter* headerOwner, int version, bool binary, bool encrypted) {
    if (!ProjectReset()) return false;
    FbxFieldFileImpl& d = *mImpl;
    // One reading serves the whole file, so the creation time text and the footer code agree
    // however long the writing takes.
    ReadCreationClock(d.mCreationTime);
    d.mBinary = binary;
    // Encryption applies to binary output only; an ASCII file drops the request.
    d.mEncrypted = binary && encrypted;
    d.mVersion = FbxNormalizeFileVersion(version);
    d.mHeaderOwner = headerOwner;
    return true;
}

// Tells lack of memory from a file that cannot be opened by comparing the allocation failure count
// with the one the caller took before its attempt. An error already in the status is kept, as it
// is nearer to the cause.
void FbxFieldFile::ReportCreateFailure(uint64_t failuresBefore) {
    if (mStatus->Error()) return;
    // A file object that could not be allocated is not a file that could not
    // be created.
    if (FbxAllocationFailureCount() != failuresBefore)
        mStatus->SetCode(FbxStatus::InsufficientMemory);
    else
        mStatus->SetCode(FbxStatus::UnknownError, "Unable to create file %s", mImpl->mOpenName.Buffer());
}

bool FbxFieldFile::ProjectCreate(const char* fileName, FbxWriter* headerOwner, int version, bool binary,
                                 bool encrypted, FbxSafeOutput* output) {
    if (!BeginCreate(headerOwner, version, binary, encrypted)) return false;
    FbxFieldFileImpl& d = *mImpl;

    // The count is taken before the first string is built, so that a failure in any of the copies
    // below shows.
    const uint64_t nameFailures = FbxAllocationFailureCount();
    FbxString name(fileName);
    const FbxString extension = FbxPathGetExtension(name);
    // "scene" becomes "scene.fbx", while "scene.FBX" and "scene.tmp" stay as they are.
    if (extension.CompareNoCase("fbx") != 0 && extension.CompareNoCase("tmp") != 0) name += ".fbx";
    d.mFullName = name;
    d.mOpenName = name;
    d.mFolder = FbxPathGetDirectory(d.mFullName);
    // Taken from the caller's name, so an extension added above does not appear in it.
    d.mFileName = FbxPathGetFileName(fileName, true);
    // A name cut short by a failed allocation names another file (".fbx" in
    // the current folder): nothing is created then.
    if (FbxAllocationFailureCount() != nameFailures) {
        ReportCreateFailure(nameFailures);
        ResetState();
        return false;
    }

    // The bytes go to a new file beside the target: the old file stays until
    // the whole file takes the name (FbxFieldFileCommit).
    d.mMode = 1;
    if (d.mEncrypted) d.mCacheSize = 0;
    // Which output is used settles who decides at the end: ProjectClose commits or abandons
    // mOwnOutput, and leaves a caller's output pending.
    d.mOutput = output ? output : &d.mOwnOutput;
    const uint64_t failures = FbxAllocationFailureCount();
    if (!d.mStream->OpenSafe(*d.mOutput, d.mOpenName, d.mCacheSize)) {
        // The report comes before ResetState, which clears the mOpenName that the message quotes.
        ReportCreateFailure(failures);
        d.mOutput = nullptr;
        ResetState();
        return false;
    }
    return true;
}

// The stream belongs to the host, so there is no output to commit: mOutput stays null and
// ProjectClose only closes. The folder and file names stay empty too.
bool FbxFieldFile::ProjectCreateStream(FbxStream* stream, void* streamData, FbxWriter* headerOwner, int version,
                                       bool binary, bool encrypted) {
    if (!BeginCreate(headerOwner, version, binary, encrypted)) return false;
    FbxFieldFileImpl& d = *mImpl;
    if (d.mEncrypted) d.mCacheSize = 0;
    d.mMode = 1;
    const uint64_t failures = FbxAllocationFailureCount();
    if (!d.mStream->OpenWithModeString(stream, streamData, d.mBinary ? "w+b" : "w+t")) {
        ReportCreateFailure(failures);
        ResetState();
        return false;
    }
    // Binary records get their end offsets patched once their content is
    // written: a stream that cannot seek back would close as a good file
    // with every offset left at 0.
    if (d.mBinary && d.mStream->Seek(0, FbxFile::eBegin) != 0) {
        d.mStream->Close();
        ResetState();
        mStatus->SetCode(FbxStatus::InvalidParameter, "A binary file needs a stream that can seek back");
        return false;
    }
    return true;
}

bool FbxFieldFile::ProjectClose(void** closeArgument, size_t* closeSize) {
    if (!mImpl) return true;
    FbxFieldFileImpl& d = *mImpl;
    bool closed = true;
    if (d.IsStreamOpen()) {
        // The footer has to be in the stream before the close argument is handed over and the
        // cache is flushed.
        ProjectCloseSection();
        if (closeArgument && closeSize) d.mStream->NotifyClose(closeArgument, *closeSize);
        // Bytes still in the write cache reach the file only here.
        if (!d.mStream->Close()) {
            d.mWriteFailed = true;
            d.ReportError(FbxStatus::UnknownError);
            closed = false;
        }
    }
    // A file of our own takes its name only when it is whole; a caller's
    // output waits for the caller's verdict.
    if (d.mOutput == &d.mOwnOutput) {
        // An error from any earlier write keeps the file from taking its name, even when the close
        // itself went well.
        if (closed && !mStatus->Error())
            closed = FbxFieldFileCommit(d.mOwnOutput, *mStatus);
        else
            d.mOwnOutput.Abandon();
    }
    d.mOutput = nullptr;
    ResetState();
    return closed;
}

// mFailedWriting is cleared by ProjectReset and not by ResetState, so the answer is still there
// after ProjectClose.
bool FbxFieldFile::HasWriteFailed() const { return mImpl && mImpl->mFailedWriting; }

// An output with nothing pending counts as success, so a second call does no harm.
bool FbxFieldFileCommit(FbxSafeOutput& output, FbxStatus& status) {
    if (!output.IsPending()) return true;
    // Copied before Commit, so the message does not depend on what Commit leaves in the output.
    const FbxString target = output.GetTarget();
    if (!output.Commit()) {
        if (!status.Error()) status.SetCode(FbxStatus::UnknownError, "Unable to create file %s", target.Buffer());
        return false;
    }
    // A media folder beside the file ("scene.fbd") is left alone: a save
    // writes none, so one found there is the host's. Folders a save makes
    // are the output's, and go only when the save fails.
    return true;
}

// ---------------------------------------------------------------------------
// Header, sections and footer.

bool FbxFieldFile::WriteHeader() {
    if (!mImpl) return false;
    if (!mImpl->IsStreamOpen()) {
        // With the present count passed in, no allocation failure can show, so a stream that is
        // not open is reported as a file that could not be created.
        ReportCreateFailure(FbxAllocationFailureCount());
        return false;
    }
    if (mImpl->mBinary)
        WriteBinaryHeader();
    else
        WriteAsciiHeader();
    // Marks the file as open while mCurrentSection is still -1. ProjectCloseSection needs both, so
    // a file that got no further than its header receives no section footer.
    mImpl->mSectionOpen = 1;
    return !mStatus->Error();
}

// Writes 27 bytes in all: 20 of magic, 3 marks and the 4-byte version.
bool FbxFieldFile::WriteBinaryHeader() {
    FbxFieldFileImpl& d = *mImpl;
    d.WriteBytes(kBinaryMagic, kBinaryMagicSize);
    const uint8_t marks[3] = {0x00, 0x1A, 0x00};
    d.WriteBytes(marks, sizeof marks);
    // The older layouts share one number here: 5800 is written as 3000, 7400 as itself. The
    // section footer still carries the true version.
    d.WriteUInt32(static_cast<uint32_t>(d.mVersion < 6000 ? 3000 : d.mVersion));
    d.CheckStream();
    return !d.StreamFailed();
}

bool FbxFieldFile::WriteAsciiHeader() {
    int major, minor, revision;
    FbxSplitFileVersion(mImpl->mVersion, major, minor, revision);
    char line[64];
    // Version 7400 reads "FBX 7.4.0" here.
    FbxFormat(line, sizeof line, " FBX %d.%d.%d project file", major, minor, revision);
    WriteComment(line);
    WriteComment(kAsciiHeaderLine2);
    WriteComment(kAsciiHeaderLine3);
    // One space, 52 dashes and the terminating zero fill the 54 bytes exactly.
    char rule[54];
    rule[0] = ' ';
    std::memset(rule + 1, '-', 52);
    rule[53] = '\0';
    WriteComment(rule);
    WriteComment("");
    return !mStatus->Error();
}

bool FbxFieldFile::ProjectCreateSection(bool truncate) {
    (void)truncate;  // only the append mode of the reading side truncates
    if (!mImpl) return false;
    FbxFieldFileImpl& d = *mImpl;
    // Sections cannot nest and exist in binary files only. These refusals return false without
    // setting the status.
    if (!d.IsStreamOpen() || d.mCurrentSection >= 0 || !d.mBinary) return false;
    if (d.mMode != 1) return false;
    return OpenSection();
}

// Shared by ProjectCreateSection and BeginEncryptedContent. On failure the section lists and the
// current index are as they were before the call.
bool FbxFieldFile::OpenSection() {
    FbxFieldFileImpl& d = *mImpl;
    // The body goes through the ordered stream, above the cipher of an
    // encrypted file, which is in place by now.
    if (!d.StartOrderedStream()) {
        d.ReportError(FbxStatus::InsufficientMemory);
        return false;
    }
    // Asked after the ordered stream is in place, so the offset is told by the same stream that
    // later gives WriteVersionFooter its position.
    const int64_t position = d.mStream->Tell();
    if (d.StreamFailed() || position < 0) {
        d.ReportError(FbxStatus::UnknownError);
        return false;
    }
    if (d.mSectionOffsets.Add(position) < 0) {
        d.ReportError(FbxStatus::InsufficientMemory);
        return false;
    }
    if (d.mSectionVersions.Add(d.mVersion) < 0) {
        // Both lists must keep the same length, since WriteSectionFooter reads them with one
        // index.
        d.mSectionOffsets.RemoveLast();
        d.ReportError(FbxStatus::InsufficientMemory);
        return false;
    }
    d.mCurrentSection = d.mSectionOffsets.GetCount() - 1;
    d.mSectionOpen = 1;
    if (!WriteFileId()) {
        d.mSectionOffsets.RemoveLast();
        d.mSectionVersions.RemoveLast();
        d.mCurrentSection = -1;
        d.mSectionOpen = 0;
        return false;
    }
    return true;
}

// The null record ends the top-level records and the footer follows it. An ASCII file, or one
// without a section, only has its state cleared. A repeated call writes no second footer, because
// the first one has cleared mSectionOpen.
void FbxFieldFile::ProjectCloseSection() {
    if (!mImpl) return;
    FbxFieldFileImpl& d = *mImpl;
    if (d.mSectionOpen == 1 && d.mBinary && d.mCurrentSection >= 0 && d.IsStreamOpen()) {
        d.WriteNullRecord();
        WriteSectionFooter();
    }
    ClearSectionState();
}

bool FbxFieldFile::WriteSectionFooter() {
    FbxFieldFileImpl& d = *mImpl;
    uint8_t code[kIdBlockSize];
    ComputeFooterCode(code);
    d.WriteBytes(code, sizeof code);
    const int section = d.mCurrentSection;
    // The first section passes 0, which WriteVersionFooter turns into a distance of 0; later
    // sections pass their own offset.
    const int64_t start = section > 0 ? d.mSectionOffsets[section] : 0;
    return WriteVersionFooter(start, d.mSectionVersions[section]);
}

bool FbxFieldFile::WriteVersionFooter(int64_t start, int version) {
    FbxFieldFileImpl& d = *mImpl;
    // The padding depends on this position: 1000 leaves a remainder of 8 and gets 8 bytes, 1008 is
    // on a boundary and gets 16. Adding 16 inside the formula keeps the remainder from going
    // negative if Tell fails with a negative value.
    const int64_t p = d.mStream->Tell();
    // 1 to 16 zero bytes: a position already on a boundary gets 16.
    const int64_t n = 16 - (p % 16 + 16) % 16;
    const uint8_t zeros[16] = {};
    // A short padding write is reported too: nobody above looks at the result,
    // and the file would otherwise count as written.
    if (d.mStream->Write(zeros, static_cast<size_t>(n)) != static_cast<size_t>(n)) {
        d.mWriteFailed = true;
        d.ReportError(FbxStatus::UnknownError);
        return false;
    }
    uint8_t block[kFooterBlockSize] = {};
    // Measured from the start of the section to the end of the padding: a start of 600 with p at
    // 1000 and 8 bytes of padding gives 408. The start < p test keeps the unsigned value from
    // wrapping.
    const uint32_t distance = start != 0 && start < p ? static_cast<uint32_t>(p + n - start) : 0;
    // Both numbers go out lowest byte first, whatever the machine's byte order: version 7400
    // (0x1CE8) becomes E8 1C 00 00.
    for (int i = 0; i < 4; ++i) {
        block[i] = static_cast<uint8_t>(distance >> (8 * i));
        block[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(version) >> (8 * i));
    }
    d.WriteBytes(block, sizeof block);
    d.WriteBytes(kFbxFooterMagic, sizeof kFbxFooterMagic);
    d.CheckStream();
    return !d.StreamFailed();
}

void FbxFieldFileImpl::FormatCreationTime(char out[kCreationTimeTextSize]) const {
    const FbxLocalTime& t = mCreationTime;
    // 23 characters; fields out of their ranges are cut at that length.
    char text[96];
    FbxFormat(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d:%03d", t.mYear, t.mMonth, t.mDay, t.mHour,
                  t.mMinute, t.mSecond, t.mMillisecond);
    // The field widths are minimums, so the text is never shorter than what is copied, and the
    // larger buffer takes any excess.
    std::memcpy(out, text, kCreationTimeTextSize - 1);
    out[kCreationTimeTextSize - 1] = '\0';
}

void FbxFieldFileImpl::FormatCompactTimeStamp(char out[kCompactTimeStampSize]) const {
    const FbxLocalTime& t = mCreationTime;
    // 16 characters, the bytes the identity codes take; longer fields are cut.
    char text[96];
    // The fields are deliberately out of calendar order: second, month, hour, day, hundredths,
    // year, minute. 2024-03-05 07:08:09.120 gives "0903070512202408". Dividing the milliseconds by
    // 10 keeps them to two digits. Any change here changes the footer code.
    FbxFormat(text, sizeof text, "%02d%02d%02d%02d%02d%04d%02d", t.mSecond, t.mMonth, t.mHour, t.mDay,
                  t.mMillisecond / 10, t.mYear, t.mMinute);
    std::memcpy(out, text, kCompactTimeStampSize - 1);
    out[kCompactTimeStampSize - 1] = '\0';
}

FbxString FbxFieldFile::GetCreationTimeText() const {
    if (!mImpl) return FbxString();
    char text[kCreationTimeTextSize];
    mImpl->FormatCreationTime(text);
    return FbxString(text);
}

FbxString FbxFieldFile::GetCompactTimeStamp() const {
    if (!mImpl) return FbxString();
    char text[kCompactTimeStampSize];
    mImpl->FormatCompactTimeStamp(text);
    return FbxString(text);
}

// Only the first 16 characters count, and a shorter text is filled with zeros. A null text acts as
// 16 zero bytes, which still changes the block.
void FbxFieldFile::ScrambleIdBlock(uint8_t block[16], const char* text) {
    if (!block) return;
    uint8_t bytes[kIdBlockSize];
    TextBytes(text, bytes);
    ScrambleBytes(block, bytes);
}

// Three passes over a fixed starting block: the time stamp, the footer key, then the stamp again.
// The result depends on the creation time alone, so a fixed clock gives the same code on each run.
// Without a state record the starting block is returned as it is.
void FbxFieldFile::ComputeFooterCode(uint8_t out[16]) const {
    if (!out) return;
    std::memcpy(out, kFbxIdInitialBlock, kIdBlockSize);
    if (!mImpl) return;
    char stamp[kCompactTimeStampSize];
    mImpl->FormatCompactTimeStamp(stamp);
    ScrambleIdBlock(out, stamp);
    ScrambleBytes(out, kFbxFooterKey);
    ScrambleIdBlock(out, stamp);
}

// ---------------------------------------------------------------------------
// Settings and queries.

bool FbxFieldFile::IsBinary() const { return mImpl && mImpl->mBinary; }
int FbxFieldFile::GetFileVersion() const { return mImpl ? mImpl->mVersion : 0; }
void FbxFieldFile::SetCacheSize(int kilobytes) {
    if (mImpl) mImpl->mCacheSize = kilobytes;
}
int FbxFieldFile::GetCacheSize() const { return mImpl ? mImpl->mCacheSize : 0; }
void FbxFieldFile::SetFbx7Features(bool enabled) {
    if (!mImpl) return;
    mImpl->mFbx7Features = enabled;
    // The line width follows the switch, overwriting whatever width was set before.
    mImpl->mLineWidth = enabled ? kFbxAsciiLineWidthFbx7 : kFbxAsciiLineWidth;
}
bool FbxFieldFile::HasFbx7Features() const { return mImpl && mImpl->mFbx7Features; }
void FbxFieldFile::SetCompressArrays(bool enabled) {
    if (mImpl) mImpl->mCompressArrays = enabled;
}
void FbxFieldFile::SetCompressMinSize(int bytes) {
    if (mImpl) mImpl->mCompressMinSize = bytes;
}
void FbxFieldFile::SetCompressLevel(int level) {
    if (mImpl) mImpl->mCompressLevel = level;
}
int FbxFieldFile::GetCompressMinSize() const { return mImpl ? mImpl->mCompressMinSize : 0; }
int FbxFieldFile::GetCompressLevel() const { return mImpl ? mImpl->mCompressLevel : 0; }
// Both switches are needed: SetCompressArrays has no effect here until the Fbx7 features are on.
bool FbxFieldFile::IsCompressingArrays() const { return mImpl && mImpl->mFbx7Features && mImpl->mCompressArrays; }
bool FbxFieldFile::GetLegacyLayoutFlag() const { return mImpl && mImpl->mLegacyLayoutFlag; }
void FbxFieldFile::SetLegacyLayoutFlag(bool flag) {
    if (mImpl) mImpl->mLegacyLayoutFlag = flag;
}
int FbxFieldFile::IsSectionOpen() const { return mImpl ? mImpl->mSectionOpen : 0; }
int FbxFieldFile::GetCurrentSection() const { return mImpl ? mImpl->mCurrentSection : -1; }
int FbxFieldFile::GetSectionVersion(int index) const { return mImpl ? mImpl->GetSectionVersion(index) : 0; }
const char* FbxFieldFile::GetFileName() const { return mImpl ? mImpl->mFileName.Buffer() : FbxEmptyText(); }

// The result points into mScratchPath, which GetFullPath, GetFolderRelativePath and
// ResolveMediaFilePath may also rewrite. It holds only until the next such call or a reset, so a
// caller that needs it longer must copy it.
const char* FbxFieldFile::GetRelativePath(const char* path) {
    if (!mImpl) return FbxEmptyText();
    mImpl->mScratchPath = FbxPathGetRelativeFilePath(mImpl->mFolder + "/", path);
    return mImpl->mScratchPath.Buffer();
}

const char* FbxFieldFile::GetFullPath(const char* name) {
    if (!mImpl) return FbxEmptyText();
    mImpl->mScratchPath = FbxPathJoin(mImpl->mFolder, name, true);
    return mImpl->mScratchPath.Buffer();
}

const char* FbxFieldFile::GetFullPathTwin(const char* name) { return GetFullPath(name); }

const char* FbxFieldFile::GetFolderRelativePath(const char* path) {
    if (!mImpl) return FbxEmptyText();
    mImpl->mScratchPath = FbxPathGetRelativePath(mImpl->mFolder, path);
    return mImpl->mScratchPath.Buffer();
}

// Looks for the media file under the file's folder, first with the name as given and then with its
// last part only: "maps/wood.png" is tried as such, then as "wood.png". The first hit replaces
// name.
bool FbxFieldFile::ResolveMediaFilePath(FbxString& name, FbxString* relativeName, void* /*extra*/, bool* found) {
    // Set before the early return, so the caller's flag is defined on every path.
    if (found) *found = false;
    if (!mImpl || name.IsEmpty()) return false;
    const FbxString candidates[2] = {FbxPathJoin(mImpl->mFolder, name, true),
                                     FbxPathJoin(mImpl->mFolder, FbxPathGetFileName(name, true), true)};
    for (const FbxString& path : candidates) {
        // A hit must be an absolute path to something that exists and is not a folder.
        if (path.IsEmpty() || FbxPathIsRelative(path) || !FbxPathFileExists(path) || FbxPathIsDirectory(path))
            continue;
        name = path;
        if (relativeName) *relativeName = GetRelativePath(path);
        if (found) *found = true;
        return true;
    }
    // Not finding the file is no failure: name stays as it was, and only the found flag tells the
    // two cases apart.
    return true;
}

}  // namespace orvan
