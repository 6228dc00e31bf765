/*
 * Forwards calls to one reference-counted qvCache, turning UTF-8 C strings into qvString on the
 * way in and back into FbxString on the way out. A new object holds a cache without a file IO
 * object; CreateForWrite or OpenForRead sets its names, attaches the IO object and, for a one-file
 * cache, opens the data file. Both refuse a cache that already has an IO object, so they belong at
 * the start of its use. The other methods test for a missing cache, then delegate, and their
 * results come from the cache.
 */
#include "caches/mc_cache_file.h"

#include <cstring>

#include "components/qv/qvCache/qv_cache.h"
#include "core/alloc.h"

namespace orvan {

namespace {

// Null becomes an empty string, so callers may pass a null name or folder.
qvString FromUtf8(const char* text) { return qvString(text ? text : "", qvEncodingUtf8); }

/// Whether `value` holds all of `text`: a copy cut short by a failed
/// allocation would put the cache's files in another folder or under
/// another name.
bool Holds(const qvString& value, const char* text) {
    // Null `text` counts as empty here just as in FromUtf8, so a null argument still compares
    // equal after conversion.
    qvString copy(value);
    return std::strcmp(copy.GetUtf8(), text ? text : "") == 0;
}

// Detects a short copy by comparing sizes, where the byte size includes the terminator: "abc"
// gives a length of 3, and 3 + 1 must equal 4. `out` is assigned before the test, so its content
// means nothing when the result is false.
bool ToUtf8(const qvString& text, FbxString& out) {
    qvString copy(text);
    out = copy.GetUtf8();
    return static_cast<uint32_t>(out.GetLen()) + 1 == copy.GetUtf8ByteSize();
}

// The result can be null. It must either go to the cache through SetFileIO or be freed with
// FbxDestroyAndFree.
qvCacheFileIffIO* NewIO(int32_t mode, const qvString& format) {
    return FbxConstructNew<qvCacheFileIffIO>(mode, format);
}

}  // namespace

// The reference taken here is the one the destructor gives back. Creation may fail and leave
// `mCache` null, which is why the methods test it.
FbxMCCacheFile::FbxMCCacheFile() : mCache(qvCache::Create()), mLoadFlag(false) {
    if (mCache) mCache->AddRef();
}

FbxMCCacheFile::~FbxMCCacheFile() {
    if (mCache) mCache->Release();
}

bool FbxMCCacheFile::CreateForWrite(const char* directory, const char* baseName, int32_t fileKind,
                                    const char* format, int32_t ticksPerFrame) {
    if (!mCache || mCache->GetFileIO()) return false;
    mCache->SetDirectory(FromUtf8(directory));
    mCache->SetBaseName(FromUtf8(baseName));
    // Reads the names back from the cache, because the stored copies are the ones that later form
    // the file names.
    if (!Holds(mCache->GetDirectory(), directory) || !Holds(mCache->GetBaseName(), baseName)) return false;
    if (fileKind == kOneFile)
        mCache->SetCacheType(qvCacheOneFile);
    else if (fileKind == kOneFilePerFrame)
        mCache->SetCacheType(qvCacheOneFilePerFrame);
    else
        return false;
    mCache->SetTimePerFrame(ticksPerFrame);
    const qvString formatText = FromUtf8(format);
    qvCacheFileIffIO* io = NewIO(qvCacheFileWrite, formatText);
    if (!io) return false;
    // From here the cache holds the IO object, so a failed Open or WriteHeader below frees
    // nothing, and a second CreateForWrite on this object is refused.
    mCache->SetFileIO(io);
    mCache->SetFormat(formatText);
    if (mCache->GetCacheType() == qvCacheOneFilePerFrame) return true;
    return io->Open(mCache->GetDataFileName(0)) && io->WriteHeader(qvString(u"0.1"), 0, 1);
}

// The base name comes first here, while CreateForWrite takes the directory first; both are plain C
// strings, so the compiler won't catch a swap.
bool FbxMCCacheFile::OpenForRead(const char* baseName, const char* directory) {
    if (!mCache || mCache->GetFileIO()) return false;
    const qvString folder = FromUtf8(directory);
    const qvString base = FromUtf8(baseName);
    // The order matters: the local copies are checked before any file is opened with them, and the
    // cache's own copies after it has stored them.
    if (!Holds(folder, directory) || !Holds(base, baseName) || !mCache->OpenForRead(folder, base) ||
        !Holds(mCache->GetDirectory(), directory) || !Holds(mCache->GetBaseName(), baseName))
        return false;
    // The format is known only once the description has been read, so this must follow the cache's
    // OpenForRead.
    qvCacheFileIffIO* io = NewIO(qvCacheFileRead, mCache->GetFormat());
    if (!io) return false;
    mCache->SetFileIO(io);
    if (mCache->GetCacheType() == qvCacheOneFilePerFrame) return true;
    // Opening a data file for reading reads its header too.
    return mCache->GetCacheType() == qvCacheOneFile && io->Open(mCache->GetDataFileName(0));
}

bool FbxMCCacheFile::ReplaceFileIO() {
    if (!mCache || mCache->GetCacheType() != qvCacheOneFilePerFrame) return false;
    qvCacheFileIffIO* io = NewIO(qvCacheFileWrite, mCache->GetFormat());
    if (!io) return false;
    if (mCache->ReplaceFileIO(io)) return true;
    // The cache keeps the object it was given; it is taken back and dropped.
    mCache->SetFileIO(nullptr);
    // Freed only after the cache has let go of it, or the cache would keep a dangling pointer. A
    // failed replacement therefore leaves the cache without an IO object.
    FbxDestroyAndFree(io);
    return false;
}

bool FbxMCCacheFile::AddChannel(const char* name, const char* interpretation, int32_t dataType,
                                uint32_t* indexOut) {
    return mCache && mCache->AddChannel(FromUtf8(name), FromUtf8(interpretation), dataType, indexOut);
}

bool FbxMCCacheFile::FindChannel(const char* name, uint32_t* indexOut) const {
    return mCache && mCache->FindChannel(FromUtf8(name), indexOut);
}

uint32_t FbxMCCacheFile::GetChannelCount() const { return mCache ? mCache->GetChannelCount() : 0; }

// Conversion runs last, so `out` stays untouched when the cache has no such channel.
bool FbxMCCacheFile::GetChannelName(uint32_t index, FbxString& out) const {
    qvString name;
    return mCache && mCache->GetChannelName(index, name) && ToUtf8(name, out);
}

bool FbxMCCacheFile::GetChannelInterpretation(uint32_t index, FbxString& out) const {
    qvString text;
    return mCache && mCache->GetChannelInterpretation(index, text) && ToUtf8(text, out);
}

bool FbxMCCacheFile::GetChannelDataType(uint32_t index, int32_t* out) const {
    return mCache && mCache->GetChannelDataType(index, out);
}

// False also stands for a missing cache, so it does not prove that the channel is irregular.
bool FbxMCCacheFile::IsChannelRegular(uint32_t index) const { return mCache && mCache->IsChannelRegular(index); }

bool FbxMCCacheFile::GetChannelSamplingRate(uint32_t index, int32_t* out) const {
    return mCache && mCache->GetChannelSamplingRate(index, out);
}

bool FbxMCCacheFile::GetChannelStart(uint32_t index, int32_t* out) const {
    return mCache && mCache->GetChannelStart(index, out);
}

bool FbxMCCacheFile::GetChannelEnd(uint32_t index, int32_t* out) const {
    return mCache && mCache->GetChannelEnd(index, out);
}

uint32_t FbxMCCacheFile::GetSampleCount(uint32_t index) { return mCache ? mCache->GetSampleCount(index) : 0; }

bool FbxMCCacheFile::GetSampleTime(uint32_t index, uint32_t sampleIndex, int32_t* out) {
    return mCache && mCache->GetSampleTime(index, sampleIndex, out);
}

bool FbxMCCacheFile::GetNextChannelTime(uint32_t index, int32_t t, int32_t* out) {
    return mCache && mCache->GetNextChannelTime(index, t, out);
}

bool FbxMCCacheFile::GetNextTime(int32_t t, int32_t* out) { return mCache && mCache->GetNextTime(t, out); }

// Test for 0 before dividing by this; it is the answer when there is no cache.
int32_t FbxMCCacheFile::GetTimePerFrame() const { return mCache ? mCache->GetTimePerFrame() : 0; }

bool FbxMCCacheFile::Read(uint32_t index, int32_t t, void* buffer, uint32_t* countInOut) {
    if (!mCache || !countInOut) return false;
    void* data = buffer;
    uint32_t stored = 0;
    if (mCache->Read(index, t, *countInOut, &data, &stored)) return true;
    // With room for 100 elements and 120 stored, the call fails and the count becomes 120, so the
    // caller can size a new buffer and retry. A `stored` still at 0 means no count was learned,
    // and the caller's value is kept.
    if (stored != 0) *countInOut = stored;
    return false;
}

bool FbxMCCacheFile::GetPointCount(uint32_t index, int32_t t, uint32_t* out) {
    return mCache && mCache->GetPointCount(index, t, out);
}

bool FbxMCCacheFile::BeginWriteAt(int32_t t) { return mCache && mCache->BeginWriteAt(t); }

bool FbxMCCacheFile::WriteChannelData(uint32_t index, int32_t t, const void* data, uint32_t count) {
    return mCache && mCache->WriteChannelData(index, t, data, count);
}

bool FbxMCCacheFile::EndWriteAt() { return mCache && mCache->EndWriteAt(); }

bool FbxMCCacheFile::WriteDescription() { return mCache && mCache->WriteDescription(); }

// Both objects need a cache, and `t` is the same time in source and target.
bool FbxMCCacheFile::CopySample(FbxMCCacheFile& source, uint32_t sourceIndex, uint32_t targetIndex, int32_t t) {
    return mCache && source.mCache && qvCache::CopySample(source.mCache, sourceIndex, mCache, targetIndex, t, false);
}

bool FbxMCCacheFile::LoadSampleTimes(bool flag) {
    mLoadFlag = flag;
    return mCache && mCache->LoadSampleTimes();
}

uint32_t FbxMCCacheFile::GetFileCount() { return mCache ? mCache->GetFileCount() : 0; }

bool FbxMCCacheFile::GetFileName(uint32_t fileIndex, FbxString& out) {
    qvString name;
    return mCache && mCache->GetFileName(fileIndex, name) && ToUtf8(name, out);
}

void FbxMCCacheFile::SetReadAheadWindow(uint32_t n) {
    if (mCache) mCache->SetReadAheadWindow(n);
}

FbxString FbxMCCacheFile::GetDirectory() const {
    FbxString out;
    if (mCache) (void)ToUtf8(mCache->GetDirectory(), out);  // empty when it could not be copied
    return out;
}

FbxString FbxMCCacheFile::GetBaseName() const {
    FbxString out;
    if (mCache) (void)ToUtf8(mCache->GetBaseName(), out);  // empty when it could not be copied
    return out;
}

// The numbers match kOneFile and kOneFilePerFrame. A missing cache also gives 1, because the null
// test is part of the condition.
int32_t FbxMCCacheFile::GetCacheType() const {
    return mCache && mCache->GetCacheType() == qvCacheOneFile ? 0 : 1;
}

}  // namespace orvan
