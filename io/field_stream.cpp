/*
 * Passes stream operations down a chain of inner streams to the last one, whose own file object
 * does the work. An open call drops the old file object, marks the stream closed, makes a new
 * object and sets the final mode only after the open succeeded, so a failure leaves the mode
 * closed. Formatted text is laid out in memory first and then takes the same path as raw bytes
 * through Write. Streams and file objects live in blocks of the FBX allocator, so they are torn
 * down by hand rather than with delete.
 */
#include "io/field_stream.h"

#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/file.h"
#include "core/file_stream.h"
#include "core/number_format.h"
#include "core/safe_output.h"

namespace orvan {
namespace {

constexpr size_t kPrintBufferSize = 16384;
// Cache sizes above this many kilobytes would pass 32 bits of bytes; the
// buffered file turns anything above 32 KiB into its largest buffer anyway.
constexpr int kMaxCacheSizeKb = 4 * 1024 * 1024 - 1;

// File objects are allocated by FbxConstructNew of their own class; the
// block starts at the most derived object.
void DestroyFileObject(FbxFile* file) {
    if (!file) return;
    // The block address has to be taken while the object is still alive: dynamic_cast reads its
    // run-time type, which is gone once the destructor has run.
    void* block = dynamic_cast<void*>(file);
    file->~FbxFile();
    FbxFree(block);
}

}  // namespace

FbxFieldStream::FbxFieldStream(int64_t basePosition, FbxFieldStream* inner, int mode, bool ownsInner)
    : mBasePosition(basePosition), mInner(inner), mMode(mode), mFile(nullptr), mOwnsInner(ownsInner), mOwnsFile(true) {}

FbxFieldStream::~FbxFieldStream() { Release(); }

void FbxFieldStream::DropFileObject() {
    if (mFile && mOwnsFile) DestroyFileObject(mFile);
    mFile = nullptr;
}

void FbxFieldStream::Release() {
    // Destroying an owned inner stream runs its own Release, so a chain of owned streams comes
    // down link by link; a borrowed one is only forgotten.
    if (mInner && mOwnsInner) FbxDestroyFieldStream(mInner);
    mInner = nullptr;
    DropFileObject();
}

bool FbxFieldStream::OpenWithModeString(FbxStream* stream, void* streamData, const char* modeText) {
    if (mInner) return mInner->OpenWithModeString(stream, streamData, modeText);
    DropFileObject();
    mMode = eClosed;
    mFile = FbxConstructNew<FbxFile>();
    if (!mFile) return false;
    mOwnsFile = true;
    if (!mFile->OpenStream(stream, streamData)) return false;
    // A null mode text counts as writing, while "r+" counts as reading because it holds an 'r'.
    mMode = modeText && std::strchr(modeText, 'r') ? eReading : eWritingStream;
    return true;
}

bool FbxFieldStream::MakeFileObject(int cacheSizeKb) {
    DropFileObject();
    mMode = eClosed;
    if (cacheSizeKb > 0) {
        FbxBufferedFile* buffered = FbxConstructNew<FbxBufferedFile>();
        if (buffered) {
            // 4194303 KB times 1024 is 4294966272, which still fits 32 bits; one kilobyte more
            // would wrap to 0.
            const int kilobytes = cacheSizeKb > kMaxCacheSizeKb ? kMaxCacheSizeKb : cacheSizeKb;
            buffered->SetBufferSize(static_cast<uint32_t>(kilobytes) * 1024u);
        }
        mFile = buffered;
    } else {
        mFile = FbxConstructNew<FbxFile>();
    }
    mOwnsFile = true;
    return mFile != nullptr;
}

bool FbxFieldStream::Open(const char* fileName, int fileMode, bool binary, int cacheSizeKb) {
    if (mInner) return mInner->Open(fileName, fileMode, binary, cacheSizeKb);
    if (!MakeFileObject(cacheSizeKb) || !mFile->Open(fileName, fileMode, binary)) return false;
    // Only the read-only mode counts as reading, so "r+" gives eWriting here.
    mMode = fileMode == FbxFile::eReadOnly ? eReading : eWriting;
    return true;
}

bool FbxFieldStream::OpenSafe(FbxSafeOutput& output, const char* target, int cacheSizeKb) {
    if (mInner) return mInner->OpenSafe(output, target, cacheSizeKb);
    if (!MakeFileObject(cacheSizeKb) || !output.Open(*mFile, target)) return false;
    mMode = eWriting;
    return true;
}

bool FbxFieldStream::Close() {
    // Closing a stream that has no file object succeeds. The object is kept after the close, so
    // HasError and ClearError can still reach it.
    bool closed = true;
    if (mInner)
        closed = mInner->Close();
    else if (mFile)
        closed = mFile->Close();
    mMode = eClosed;
    return closed;
}

int FbxFieldStream::Seek(int64_t offset, int origin) {
    if (mInner) return mInner->Seek(offset, origin);
    if (!mFile || !mFile->IsOpen()) return -1;
    return mFile->Seek(offset, origin);
}

int64_t FbxFieldStream::Tell() {
    if (mInner) return mInner->Tell();
    return mFile ? mFile->Tell() : 0;
}

size_t FbxFieldStream::Read(void* buffer, size_t size) {
    if (mInner) return mInner->Read(buffer, size);
    return mFile ? mFile->Read(buffer, size) : 0;
}

char* FbxFieldStream::ReadString(char* buffer, size_t size, bool stopAtWhiteSpace) {
    if (mInner) return mInner->ReadString(buffer, size, stopAtWhiteSpace);
    return mFile ? mFile->ReadString(buffer, size, stopAtWhiteSpace) : nullptr;
}

size_t FbxFieldStream::Write(const void* bytes, size_t size) {
    if (mInner) return mInner->Write(bytes, size);
    return mFile ? mFile->Write(bytes, size) : 0;
}

bool FbxFieldStream::PrintV(const char* format, va_list arguments) {
    // IsOpen looks at the innermost stream and Write forwards by itself, so the inner stream's
    // PrintV is not called: it receives finished bytes.
    if (!IsOpen() || !format) return false;
    // Texts of any length are written whole: a first pass into the fixed
    // buffer tells the length, a longer text gets a block of its own.
    char buffer[kPrintBufferSize];
    va_list copy;
    // The first pass uses up the argument list it is given, so it works on a copy and leaves the
    // original for a possible second pass.
    va_copy(copy, arguments);
    const int length = FbxFormatV(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (length < 0) return false;
    // The length leaves out the terminator: 16383 characters still fit the buffer, 16384 need a
    // block of 16385 bytes.
    if (static_cast<size_t>(length) < sizeof buffer) return Write(buffer, static_cast<size_t>(length)) == static_cast<size_t>(length);
    char* block = static_cast<char*>(FbxMalloc(static_cast<size_t>(length) + 1));
    if (!block) return false;
    FbxFormatV(block, static_cast<size_t>(length) + 1, format, arguments);
    const bool written = Write(block, static_cast<size_t>(length)) == static_cast<size_t>(length);
    FbxFree(block);
    return written;
}

bool FbxFieldStream::Print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const bool printed = PrintV(format, arguments);
    va_end(arguments);
    return printed;
}

bool FbxFieldStream::Truncate(int64_t size) {
    if (mInner) return mInner->Truncate(size);
    return mFile && mFile->Truncate(size);
}

bool FbxFieldStream::EndOfFile() {
    if (mInner) return mInner->EndOfFile();
    return mFile && mFile->EndOfFile();
}

int64_t FbxFieldStream::GetSize() {
    if (mInner) return mInner->GetSize();
    return mFile ? mFile->GetSize() : 0;
}

void FbxFieldStream::NotifyClose(void** block, size_t size) {
    // The file object gets the address of the local copy of size, so a change it makes there does
    // not reach the caller.
    if (mFile) mFile->GetMemoryBlock(block, &size);
}

const FbxFieldStream* FbxFieldStream::Innermost() const {
    const FbxFieldStream* stream = this;
    while (stream->mInner) stream = stream->mInner;
    return stream;
}

bool FbxFieldStream::IsOpen() const {
    const FbxFieldStream* stream = Innermost();
    return stream->mFile && stream->mFile->IsOpen();
}

bool FbxFieldStream::HasError() const {
    const FbxFieldStream* stream = Innermost();
    return stream->mFile && stream->mFile->GetError() != 0;
}

void FbxFieldStream::ClearError() {
    const FbxFieldStream* stream = Innermost();
    if (stream->mFile) stream->mFile->ClearError();
}

FbxFieldStream* FbxCreateFieldStream() {
    return FbxConstructNew<FbxFieldStream>(0, nullptr, FbxFieldStream::eClosed, true);
}

void FbxDestroyFieldStream(FbxFieldStream* stream) {
    if (!stream) return;
    void* block = dynamic_cast<void*>(stream);
    stream->~FbxFieldStream();
    FbxFree(block);
}

}  // namespace orvan
