// Encrypted output of binary files, the registration of the main section,
// the password field and the creation wrappers of the older writers.

#include "io/fbx/encryption.h"

#include <cstring>

#include "core/alloc.h"
#include "core/platform/random.h"
#include "io/cipher_stream.h"
#include "io/fbx/field_file.h"
#include "io/fbx/field_file_impl.h"
#include "io/field_stream.h"
#include "io/io_file_header_info.h"
#include "io/status.h"

namespace orvan {
namespace {

static_assert(kFbxEncryptionKeySize == FbxTwofish::kKeySize, "the key block holds one cipher key");
static_assert(kFbxEncryptionKeyOffset + kFbxEncryptionKeySize <= kFbxEncryptionBlockSize, "key inside the block");

// A copy of the scrambled password is cleared before its block is given back.
void WipeBytes(void* bytes, size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    while (size--) *p++ = 0;
}

// The header, the whole header extension and the main section, as both
// creation wrappers run them after their create operation.
bool WriteOpening(FbxFieldFile& file, const FbxIOFileHeaderInfo* headerInfo) {
    if (!file.WriteHeader()) return false;
    file.WriteHeaderExtensionBegin();
    file.WriteHeaderExtension(headerInfo);
    file.WriteHeaderExtensionEnd();
    if (file.GetStatus()->Error()) return false;
    return file.BeginEncryptedContent() && !file.GetStatus()->Error();
}

}  // namespace

int FbxFieldFile::GenerateEncryptionHeader(uint8_t key[16]) {
    if (!mImpl || !key || !mImpl->IsStreamOpen()) return 0;
    FbxFieldFileImpl& d = *mImpl;
    uint8_t block[kFbxEncryptionBlockSize];
    // The operating system's random source: a key from the clock could be
    // guessed, and seeding rand() would reset the host's own sequence.
    if (!FbxPlatformRandomBytes(block, sizeof block)) {
        d.ReportError(FbxStatus::UnknownError, "Unable to draw the encryption key");
        return 0;
    }
    const size_t written = d.mStream->Write(block, sizeof block);
    if (written != sizeof block) d.mWriteFailed = true;
    std::memcpy(key, block + kFbxEncryptionKeyOffset, kFbxEncryptionKeySize);
    return static_cast<int>(written);
}

bool FbxFieldFile::BeginEncryptedContent() {
    if (!mImpl) return false;
    FbxFieldFileImpl& d = *mImpl;
    // A file that has already failed gets no further bytes.
    if (mStatus->Error()) return false;
    if (!d.IsStreamOpen()) {
        d.ReportError(FbxStatus::UnknownError);
        return false;
    }
    if (d.mBinary && d.mEncrypted) {
        d.WriteNullRecord();
        d.mLevels[0].mStart = 0;
        uint8_t key[kFbxEncryptionKeySize];
        if (GenerateEncryptionHeader(key) != kFbxEncryptionBlockSize) {
            d.ReportError(FbxStatus::UnknownError);
            return false;
        }
        const int64_t base = d.mStream->Tell();
        if (base < 0 || d.StreamFailed()) {
            d.ReportError(FbxStatus::UnknownError);
            return false;
        }
        FbxCipherStream* cipher = FbxCreateCipherStream(key, base, d.mStream, FbxFieldStream::eWriting);
        if (!cipher) {
            // The plain stream stays the file's, so closing still works.
            d.ReportError(FbxStatus::InsufficientMemory);
            return false;
        }
        d.mStream = cipher;
    }
    return OpenSection();
}

void FbxFieldFile::ScramblePassword(const char* password, char* scrambled) {
    if (!password || !scrambled) return;
    const size_t length = std::strlen(password);
    if (length == 0) return;
    uint8_t previous = static_cast<uint8_t>(static_cast<uint8_t>(password[0]) ^ kFbxPasswordScrambleByte);
    scrambled[0] = static_cast<char>(previous);
    for (size_t i = 1; i < length; ++i) {
        previous = static_cast<uint8_t>(previous ^ static_cast<uint8_t>(password[i]) ^ kFbxPasswordScrambleText[i % 5]);
        scrambled[i] = static_cast<char>(previous);
    }
}

bool FbxFieldFile::WritePasswordField(const char* password) {
    if (!mImpl || !password) return false;
    FbxFieldFileImpl& d = *mImpl;
    if (d.mPasswordWritten || !d.mBinary) return false;
    const size_t length = std::strlen(password);
    if (length > static_cast<size_t>(INT32_MAX)) return false;
    char* scrambled = static_cast<char*>(FbxMalloc(length ? length : 1));
    if (!scrambled) {
        d.ReportError(FbxStatus::InsufficientMemory);
        return false;
    }
    ScramblePassword(password, scrambled);

    FieldWriteBegin("NodeId");
    // The string value is written by hand with its exact length: a scrambled
    // byte can be 0 or form "::", which the text writer would cut or split.
    if (d.CanWrite()) {
        d.WriteUInt8('S');
        d.WriteUInt32(static_cast<uint32_t>(length));
        d.WriteBytes(scrambled, length);
        FbxFieldFileLevel& level = d.mLevels[d.mRecordDepth];
        ++level.mPropertyCount;
        level.mPropertyLength += static_cast<uint32_t>(5 + length);
        ++d.mValueCount;
        d.CheckStream();
    }
    FieldWriteEnd();
    WipeBytes(scrambled, length);
    FbxFree(scrambled);

    if (mStatus->Error()) return false;
    d.mPasswordWritten = true;
    return true;
}

bool FbxFieldFile::ProjectCreateWithHeader(const char* fileName, FbxWriter* headerOwner, bool binary,
                                           bool encrypted, const FbxIOFileHeaderInfo* headerInfo,
                                           FbxSafeOutput* output) {
    const int version = headerInfo ? headerInfo->mFileVersion : 0;
    if (!ProjectCreate(fileName, headerOwner, version, binary, encrypted, output)) return false;
    return WriteOpening(*this, headerInfo);
}

bool FbxFieldFile::ProjectCreateStreamWithHeader(FbxStream* stream, void* streamData, FbxWriter* headerOwner,
                                                 bool binary, bool encrypted,
                                                 const FbxIOFileHeaderInfo* headerInfo) {
    const int version = headerInfo ? headerInfo->mFileVersion : 0;
    if (!ProjectCreateStream(stream, streamData, headerOwner, version, binary, encrypted)) return false;
    return WriteOpening(*this, headerInfo);
}

}  // namespace orvan
