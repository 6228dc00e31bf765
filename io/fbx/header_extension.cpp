/*
 * Writes the header record that opens an FBX document and, for binary output, the identity fields
 * "FileId", "CreationTime" and "Creator". The header goes out in three steps, begin, contents and
 * end, which WriteWholeHeaderExtension runs in that order. Every step writes through the field
 * writer's current record, so each block and field opened has to be closed in reverse order. The
 * version, the binary and encryption flags and the creation time come from the shared mImpl state.
 */
#include "io/fbx/header_extension.h"

#include <cstdio>
#include <cstring>

#include "core/number_format.h"
#include "io/fbx/field_file.h"
#include "io/fbx/field_file_impl.h"
#include "io/io_file_header_info.h"
#include "io/status.h"
#include "io/writer.h"

namespace orvan {
namespace {

constexpr size_t kFileIdSize = 16;
const char kCreatorName[] = "DOR EVU/VIZ Ozadori";
const char kCreatorVersion[] = "2015.1";
const char kCreatorBuild[] = "20140408";

// The creator text in a buffer of its own, so that writing it allocates nothing.
void FormatCreator(char* out, size_t size, bool withBuild) {
    if (withBuild)
        FbxFormat(out, size, "%s version %s build=%s", kCreatorName, kCreatorVersion, kCreatorBuild);
    else
        FbxFormat(out, size, "%s version %s", kCreatorName, kCreatorVersion);
}

// The one raw value of "FileId" in the binary form: 'R', the length and the
// bytes, counted in the record like every value.
void WriteFileIdValue(FbxFieldFileImpl& d, const uint8_t* bytes, uint32_t size) {
    if (!d.CanWrite()) return;
    if (d.mValueCount == 0) d.ReportError(FbxStatus::InvalidParameter, "Write field error : Field not opened");
    d.WriteUInt8('R');
    d.WriteUInt32(size);
    d.WriteBytes(bytes, size);
    // The record being written is the one at the current depth; its count and length have to cover
    // this value because the bytes bypass the ordinary field writers.
    FbxFieldFileLevel& level = d.mLevels[d.mRecordDepth];
    ++level.mPropertyCount;
    // One type byte and four length bytes precede the data, so a 16-byte id adds 21 to the
    // record's length.
    level.mPropertyLength += 5 + size;
    ++d.mValueCount;
    d.CheckStream();
}

}  // namespace

FbxString FbxCreatorText(bool withBuild) {
    // The longer form, with the build, takes 49 characters and its terminator, well within the
    // buffer.
    char text[128];
    FormatCreator(text, sizeof text, withBuild);
    return FbxString(text);
}

// Leaves the record and its block open, so that fields written next nest inside until
// WriteHeaderExtensionEnd closes them.
bool FbxFieldFile::WriteHeaderExtensionBegin() {
    FieldWriteBegin("FBXHeaderExtension");
    FieldWriteBlockBegin();
    return true;
}

bool FbxFieldFile::WriteHeaderExtension(const FbxIOFileHeaderInfo* headerInfo) {
    // Without an implementation nothing is written and the result is still true, whereas
    // WriteFileId returns false then.
    if (!mImpl) return true;
    FieldWriteNamedInt("FBXHeaderVersion", 1003);
    FieldWriteNamedInt("FBXVersion", mImpl->mVersion);
    if (mImpl->mBinary) FieldWriteNamedInt("EncryptionType", mImpl->mEncrypted ? 1 : 0);

    // The camera block is left out whole unless it is marked present and names a resolution mode;
    // a null headerInfo also skips it.
    if (headerInfo && headerInfo->mCurrentCameraResolution.mPresent &&
        !headerInfo->mCurrentCameraResolution.mResolutionMode.IsEmpty()) {
        const FbxCameraResolutionInfo& camera = headerInfo->mCurrentCameraResolution;
        FieldWriteBegin("CurrentCameraResolution");
        FieldWriteBlockBegin();
        FieldWriteNamedString("CameraName", camera.mCameraName.Buffer());
        FieldWriteNamedString("CameraResolutionMode", camera.mResolutionMode.Buffer());
        FieldWriteNamedDouble("CameraResolutionW", camera.mWidth);
        FieldWriteNamedDouble("CameraResolutionH", camera.mHeight);
        FieldWriteBlockEnd();
        FieldWriteEnd();
    }

    // The file's own creation time, so that the stamp, "FileId",
    // "CreationTime" and the footer code all agree.
    const FbxLocalTime& time = mImpl->mCreationTime;
    FieldWriteBegin("CreationTimeStamp");
    FieldWriteBlockBegin();
    FieldWriteNamedInt("Version", 1000);
    FieldWriteNamedInt("Year", time.mYear);
    FieldWriteNamedInt("Month", time.mMonth);
    FieldWriteNamedInt("Day", time.mDay);
    FieldWriteNamedInt("Hour", time.mHour);
    FieldWriteNamedInt("Minute", time.mMinute);
    FieldWriteNamedInt("Second", time.mSecond);
    FieldWriteNamedInt("Millisecond", time.mMillisecond);
    FieldWriteBlockEnd();
    FieldWriteEnd();

    char creator[128];
    FormatCreator(creator, sizeof creator, false);
    FieldWriteNamedString("Creator", creator);

    // The flag is written only when the header has an owner that is not built in; with no owner
    // the record is absent, not zero.
    if (mImpl->mHeaderOwner && !mImpl->mHeaderOwner->IsBuiltIn()) {
        FieldWriteBegin("OtherFlags");
        FieldWriteBlockBegin();
        FieldWriteNamedInt("FlagIOPlugin", 1);
        FieldWriteBlockEnd();
        FieldWriteEnd();
    }
    return true;
}

bool FbxFieldFile::WriteHeaderExtensionEnd() {
    FieldWriteBlockEnd();
    FieldWriteEnd();
    return true;
}

bool FbxFieldFile::WriteWholeHeaderExtension(const FbxIOFileHeaderInfo* headerInfo) {
    WriteHeaderExtensionBegin();
    WriteHeaderExtension(headerInfo);
    WriteHeaderExtensionEnd();
    return true;
}

// Text output writes nothing here and only reports the status, which may hold an error from an
// earlier write.
bool FbxFieldFile::WriteFileId() {
    if (!mImpl) return false;
    if (mImpl->mBinary) {
        // One scramble pass of the creation time: files made within the same
        // hundredth of a second share their "FileId".
        char stamp[kCompactTimeStampSize];
        mImpl->FormatCompactTimeStamp(stamp);
        uint8_t block[kFileIdSize];
        // The scramble works in place, so it gets a local copy and the shared initial block stays
        // the same for the next file.
        std::memcpy(block, kFbxIdInitialBlock, sizeof block);
        ScrambleIdBlock(block, stamp);
        FieldWriteBegin("FileId");
        WriteFileIdValue(*mImpl, block, sizeof block);
        FieldWriteEnd();
        char timeText[kCreationTimeTextSize];
        mImpl->FormatCreationTime(timeText);
        FieldWriteNamedString("CreationTime", timeText);
        char creator[128];
        // This creator text carries the build, unlike the one inside the header extension.
        FormatCreator(creator, sizeof creator, true);
        FieldWriteNamedString("Creator", creator);
    }
    return !mStatus->Error();
}

}  // namespace orvan
