/*
 * Drives one point cache on disk through a handle chosen by the CacheFileType property: PC2, MC or
 * Alembic. The names and the type live in properties, while open handles, buffers and the open
 * mode live in mImpl, which exists from Construct until Destruct. A caller sets names and type
 * first, then opens, which turns the names into a folder and a base name, creates the matching
 * file object and stores it in mImpl. The query methods reach that object through OpenMC or
 * OpenPC2, and CloseFile completes and releases it. The two conversions work from the names alone
 * and need no open cache.
 */
#include "caches/cache.h"

#include <cstdint>

#include "caches/alembic/alembic_cache_file.h"
#include "caches/cache_conversion.h"
#include "caches/cache_impl.h"
#include "caches/mc_cache_file.h"
#include "caches/pc2_cache_file.h"
#include "components/qv/qvCache/qv_cache_channel.h"
#include "core/alloc.h"
#include "core/path.h"
#include "io/status.h"
#include "object/typed_property.h"
#include "scene/class_registry.h"
#include "scene/manager.h"

namespace orvan {

using namespace cache_detail;

namespace {

/// The file names an open or a conversion works with, '/' separated.
struct CacheNames {
    FbxString relative;
    // SplitAbsolute derives the next two fields from this one, so it has to run again whenever
    // this name changes.
    FbxString absolute;
    /// Up to and including the last '/'; empty for a bare name, which is
    /// thereby in the current folder rather than the file system's root.
    FbxString directory;
    // The file name without its extension, so that the extension of the cache type can be
    // appended.
    FbxString base;
};

FbxString ForwardSlashes(FbxString path) {
    (void)path.ReplaceChar('\\', '/');  // false only when there was none
    return path;
}

// The slash is kept so that a file name can be appended directly: "a/b.xml" gives "a/", and
// "b.xml" gives an empty string. Only '/' is searched for, so the path must have gone through
// ForwardSlashes.
FbxString FolderPrefix(const FbxString& path) {
    const int slash = path.ReverseFindChar('/');
    return slash < 0 ? FbxString() : path.Left(slash + 1);
}

void SplitAbsolute(CacheNames& names) {
    names.directory = FolderPrefix(names.absolute);
    names.base = FbxPathGetFileName(names.absolute.Buffer(), false);
}

/// The absolute name replaced by the relative one resolved against the
/// current folder, for a file that is not where the absolute name says.
void ResolveRelative(CacheNames& names) {
    names.absolute = ForwardSlashes(FbxPathGetFullPath(names.relative.Buffer()));
    SplitAbsolute(names);
}

}  // namespace

// Filled in by FbxBindCacheClasses, which has to run before either Create, since both look the
// class up by this id.
FbxClassId FbxCache::ClassId;

void FbxBindCacheClasses() {
    FbxBindKitClass(kFbxClassCache, &FbxCache::ClassId, &FbxCache::Allocate);
}

// The manager builds the object through the registered Allocate, which is why the downcast holds.
// A null manager gives null.
FbxCache* FbxCache::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxCache*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

// The container supplies the manager and is passed on to it. A null container, or one without a
// manager, gives null.
FbxCache* FbxCache::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxCache*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxObject* FbxCache::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxCache>(manager, name, from);
}

// mImpl stays null until Construct succeeds, so the other methods test it before use.
FbxCache::FbxCache(FbxManager* manager, const char* name) : FbxObject(manager, name), mImpl(nullptr) {}

// Releases nothing itself: files, buffers and mImpl are given back in Destruct.
FbxCache::~FbxCache() = default;

// A copy gets a fresh mImpl of its own, so files open on the source object are not shared with it.
void FbxCache::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    // A missing state counts as a failed allocation, which the allocator
    // sees: the cache is then never handed out.
    mImpl = FbxConstructNew<FbxCacheImpl>();
    if (!from) (void)CacheFileType.Set(FbxCacheFileNone);  // the default the properties already hold
}

// The defaults are empty names and no type, and OpenFile refuses a cache until a type is set.
void FbxCache::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    CacheFileName = P::InitT<FbxString>(this, "CacheFileName", FbxDataTypeKString, FbxString(), forceSet);
    CacheAbsoluteFileName =
        P::InitT<FbxString>(this, "CacheAbsoluteFileName", FbxDataTypeKString, FbxString(), forceSet);
    CacheFileType = P::InitEnum(this, "CacheFileType", FbxCacheFileNone, forceSet, nullptr, 0);
}

// The files go first because their handles are held in mImpl, and the base class is torn down
// last. DropFiles accepts a null mImpl, so this also works for an object whose state was never
// allocated.
void FbxCache::Destruct(bool recursive) {
    (void)DropFiles(false);  // no description is written for a cache destroyed open
    if (mImpl) {
        // The buffers outlive a closed file, since DropFiles leaves them alone, so they are freed
        // here.
        FbxFree(mImpl->mPC2Buffer);
        FbxFree(mImpl->mReadBuffer);
        FbxFree(mImpl->mReadFloats);
        FbxDestroyAndFree(mImpl);
        mImpl = nullptr;
    }
    FbxObject::Destruct(recursive);
}

// Stores the names without looking at the disk; a null name is stored as an empty string. A file
// that is already open stays open under its old name, and the next open uses the new ones.
bool FbxCache::SetCacheFileName(const char* relativeName, const char* absoluteName, FbxStatus* status) {
    if (status) status->Clear();
    const FbxString relative(relativeName ? relativeName : "");
    const FbxString absolute(absoluteName ? absoluteName : "");
    // A set answers false also for a value the property already inherits, so
    // the values themselves tell whether they were stored.
    (void)CacheFileName.Set(relative);
    (void)CacheAbsoluteFileName.Set(absolute);
    if (CacheFileName.Get() == relative && CacheAbsoluteFileName.Get() == absolute) return true;
    if (status) status->SetCode(FbxStatus::InsufficientMemory);
    return false;
}

void FbxCache::GetCacheFileName(FbxString& relativeName, FbxString& absoluteName) const {
    relativeName = CacheFileName.Get();
    absoluteName = CacheAbsoluteFileName.Get();
}

// Change the type only while the cache is closed. The query methods pick the handle by the current
// type, so with a PC2 file open and the type set to MC, IsOpen answers false. CloseFile still
// releases the PC2 file, because DropFiles looks at each handle whatever the type.
bool FbxCache::SetCacheFileType(FbxCacheFileType type, FbxStatus* status) {
    if (status) status->Clear();
    (void)CacheFileType.Set(type);  // as above, the value tells
    if (CacheFileType.Get() == type) return true;
    if (status) status->SetCode(FbxStatus::UnknownError);
    return false;
}

FbxCacheFileType FbxCache::GetCacheFileType() const {
    return static_cast<FbxCacheFileType>(CacheFileType.Get());
}

// ---- Opening and closing

bool FbxCache::OpenFileForRead(FbxStatus* status) {
    // Reading takes no settings from the caller. The rate of 1.0 is there to get through the rate
    // check in OpenFile; the remaining values matter to writing only.
    return OpenFile(FbxCacheImpl::eRead, 0, 1.0, nullptr, nullptr, 0, 0, 0.0, status, qvCacheDoubleVectorArray,
                    true);
}

bool FbxCache::OpenFileForWrite(int fileCount, double samplingFrameRate, const char* channelName, bool mcxFormat,
                                int32_t dataType, const char* interpretation, FbxStatus* status) {
    return OpenFile(FbxCacheImpl::eWrite, fileCount, samplingFrameRate, channelName, interpretation, 0, 0, 0.0,
                    status, dataType, mcxFormat);
}

bool FbxCache::OpenFileForWrite(double frameStartOffset, double samplingFrameRate, unsigned int sampleCount,
                                unsigned int pointCount, FbxStatus* status) {
    // Serves PC2, whose header needs both counts up front. With the MC type the counts and the
    // offset are ignored, and the null channel name makes the file's base name the channel name.
    return OpenFile(FbxCacheImpl::eWrite, 0, samplingFrameRate, nullptr, nullptr, sampleCount, pointCount,
                    frameStartOffset, status, qvCacheDoubleVectorArray, true);
}

// Works in stages: check for an open handle, check type and rate, settle the names, build the file
// object, and store it in mImpl last. A failure on the way frees the new object and leaves mImpl
// as it was.
bool FbxCache::OpenFile(int mode, int fileCount, double samplingFrameRate, const char* channelName,
                        const char* interpretation, unsigned int sampleCount, unsigned int pointCount,
                        double frameStartOffset, FbxStatus* status, int32_t dataType, bool mcxFormat) {
    const int32_t type = CacheFileType.Get();
    const char* extension = type == FbxCacheFilePC2 ? ".pc2" : (type == FbxCacheFileMC ? ".xml" : ".abc");
    ClearStatus(status);
    if (!mImpl) return false;
    // Opening again in the same mode succeeds and keeps the current file, ignoring the new
    // arguments; asking for the other mode fails. The file has to be closed to change either.
    if ((type == FbxCacheFilePC2 && mImpl->mPC2File) || (type == FbxCacheFileMC && mImpl->mMCFile) ||
        (type == FbxCacheFileAlembic && mImpl->mAlembicFile))
        return mImpl->mOpenMode == mode;
    if (type == FbxCacheFileNone) {
        Fail(status, kInvalidFormat);
        return false;
    }
    // The rate is checked for each type, though only the writing of an MC cache uses the resulting
    // ticks.
    int32_t ticksPerFrame = 0;
    if (!TicksPerFrame(samplingFrameRate, &ticksPerFrame)) {
        Fail(status, kInvalidRate);
        return false;
    }

    CacheNames names;
    names.relative = ForwardSlashes(CacheFileName.Get());
    names.absolute = ForwardSlashes(CacheAbsoluteFileName.Get());
    SplitAbsolute(names);
    // Only reading needs an existing file. The extension comes from the type, not from the stored
    // name: with the MC type, "/c/ball.mcx" is looked up as "/c/ball.xml". When that is missing,
    // ResolveRelative overwrites the names, so the open further down uses the fallback location.
    if (mode == FbxCacheImpl::eRead) {
        const FbxString first = names.directory + names.base + extension;
        if (!FbxPathFileExists(first.Buffer())) {
            ResolveRelative(names);
            const FbxString second = names.directory + names.base + extension;
            if (!FbxPathFileExists(second.Buffer())) {
                if (status)
                    status->SetCode(FbxStatus::UnknownError, "Cache file not found: %s, %s", first.Buffer(),
                                    second.Buffer());
                return false;
            }
        }
    }
    // Shared by the PC2 and MC write branches. It captures the names by reference and so reports
    // the folder and base name in use at the time of the call.
    const auto notCreated = [&]() {
        if (status)
            status->SetCode(FbxStatus::UnknownError, "Cache file could not be created: %s%s",
                            names.directory.Buffer(), names.base.Buffer());
    };

    if (type == FbxCacheFilePC2) {
        FbxPC2CacheFile* file = FbxConstructNew<FbxPC2CacheFile>();
        if (!file) return false;
        if (mode == FbxCacheImpl::eWrite) {
            // The counts are tested before the file is touched, since the header takes signed
            // 32-bit values: 2147483648 would not fit. The && chain stops at the first failure, so
            // no header is written to a file that did not open.
            const bool created = sampleCount <= static_cast<unsigned int>(INT32_MAX) &&
                                 pointCount <= static_cast<unsigned int>(INT32_MAX) &&
                                 file->Open(names.absolute.Buffer(), true) &&
                                 file->WriteHeader(static_cast<int32_t>(pointCount), static_cast<int32_t>(sampleCount),
                                                   static_cast<float>(frameStartOffset), 1.0f);
            if (!created) {
                FbxDestroyAndFree(file);
                notCreated();
                return false;
            }
        } else if (!file->Open(names.absolute.Buffer(), false)) {
            // The version has to be asked for before the file object is freed.
            if (file->IsVersionUnsupported()) Fail(status, "Unsupported file version");
            FbxDestroyAndFree(file);
            return false;
        }
        // One sample's floats; the point count is checked against the file
        // length on reading, and a count too large for memory fails here.
        const uint64_t floats = static_cast<uint64_t>(file->GetPointCount()) * 3;
        // Three floats per point: 100 points need 300 floats, or 1200 bytes. With no points the
        // buffer stays null, which is not an error.
        float* buffer = nullptr;
        if (floats > 0) {
            // Dividing the limit, rather than multiplying the count, keeps the byte size from
            // wrapping where size_t is narrow.
            buffer = floats <= SIZE_MAX / sizeof(float)
                         ? static_cast<float*>(FbxMalloc(static_cast<size_t>(floats) * sizeof(float)))
                         : nullptr;
            if (!buffer) {
                FbxDestroyAndFree(file);
                return false;
            }
        }
        // The buffer of an earlier open is released only now that nothing can fail any more.
        // Buffer, capacity and file must change together, since the capacity describes this
        // buffer.
        FbxFree(mImpl->mPC2Buffer);
        mImpl->mPC2Buffer = buffer;
        mImpl->mPC2BufferCapacity = static_cast<size_t>(floats);
        mImpl->mPC2File = file;
    } else if (type == FbxCacheFileMC) {
        FbxMCCacheFile* file = FbxConstructNew<FbxMCCacheFile>();
        if (!file || !file->IsValid()) {
            FbxDestroyAndFree(file);
            if (mode == FbxCacheImpl::eWrite) notCreated();
            return false;
        }
        if (mode == FbxCacheImpl::eWrite) {
            // Receives the new channel's index, which is not needed here because an opened cache
            // starts with this single channel.
            uint32_t index = 0;
            // Any fileCount other than kOneFilePerFrame means one file. The channel is added only
            // once the file set has been created, and a failure of either step discards the
            // object.
            const bool created =
                file->CreateForWrite(names.directory.Buffer(), names.base.Buffer(),
                                     fileCount == kOneFilePerFrame ? FbxMCCacheFile::kOneFilePerFrame
                                                                   : FbxMCCacheFile::kOneFile,
                                     mcxFormat ? "mcx" : "mcc", ticksPerFrame) &&
                file->AddChannel(channelName ? channelName : names.base.Buffer(),
                                 interpretation ? interpretation : "Points", dataType, &index);
            if (!created) {
                FbxDestroyAndFree(file);
                notCreated();
                return false;
            }
        } else if (!file->OpenForRead(names.base.Buffer(), names.directory.Buffer()) || !file->LoadSampleTimes(false)) {
            FbxDestroyAndFree(file);
            return false;
        }
        // Each open starts with no write under way, whatever the previous file left behind.
        mImpl->mBegun = false;
        mImpl->mMCFile = file;
    } else if (type == FbxCacheFileAlembic) {
        // Refused before anything is allocated, so there is nothing to undo.
        if (mode == FbxCacheImpl::eWrite) {
            Fail(status, "Alembic Cache file write is not supported");
            return false;
        }
        FbxAlembicCacheFile* file = FbxConstructNew<FbxAlembicCacheFile>(true);
        if (!file) return false;
        if (!file->Open(names.absolute.Buffer())) {
            FbxDestroyAndFree(file);
            Fail(status, FbxAlembicCacheFile::kUnavailableText);
            return false;
        }
        mImpl->mAlembicFile = file;
    } else {
        return false;
    }
    // Set only on success, because DropFiles and OpenPC2 rely on it to describe the stored handle.
    mImpl->mOpenMode = mode;
    return true;
}

// Looks only at the handle that belongs to the current type. A closed cache also sets the status
// to an invalid format, so pass null when merely asking.
bool FbxCache::IsOpen(FbxStatus* status) const {
    ClearStatus(status);
    const int32_t type = CacheFileType.Get();
    const bool open = mImpl && ((type == FbxCacheFilePC2 && mImpl->mPC2File) ||
                                (type == FbxCacheFileMC && mImpl->mMCFile) ||
                                (type == FbxCacheFileAlembic && mImpl->mAlembicFile));
    if (!open) Fail(status, kInvalidFormat);
    return open;
}

// Releases whatever is open and answers whether the output was completed. With complete false, or
// for a cache opened for reading, the finishing step is skipped and the answer is true, as it is
// when nothing was open.
bool FbxCache::DropFiles(bool complete) {
    if (!mImpl) return true;
    const bool writing = mImpl->mOpenMode == FbxCacheImpl::eWrite;
    bool ok = true;
    if (mImpl->mPC2File) {
        // Close is called explicitly because its result tells whether the file was completed; it
        // has to come before the object is freed.
        if (complete && writing) ok = mImpl->mPC2File->Close();
        FbxDestroyAndFree(mImpl->mPC2File);
        mImpl->mPC2File = nullptr;
    }
    if (mImpl->mMCFile) {
        mImpl->mBegun = false;
        // The description can only be written while the file object still exists, hence before the
        // next line.
        if (complete && writing) ok = mImpl->mMCFile->WriteDescription();
        FbxDestroyAndFree(mImpl->mMCFile);
        mImpl->mMCFile = nullptr;
    }
    if (mImpl->mAlembicFile) {
        FbxDestroyAndFree(mImpl->mAlembicFile);
        mImpl->mAlembicFile = nullptr;
    }
    return ok;
}

// Closing a cache that is not open succeeds. The handles are gone even when false is returned, so
// calling again cannot retry the writing.
bool FbxCache::CloseFile(FbxStatus* status) {
    ClearStatus(status);
    if (DropFiles(true)) return true;
    // A description or PC2 file that could not be completed is a cache not
    // written: the caller must hear of it.
    CacheNames names;
    names.absolute = ForwardSlashes(CacheAbsoluteFileName.Get());
    SplitAbsolute(names);
    if (status)
        status->SetCode(FbxStatus::UnknownError, "Cache file could not be created: %s%s", names.directory.Buffer(),
                        names.base.Buffer());
    return false;
}

// Opens nothing: it hands out the MC file that is already open, in either mode, or null with the
// reason in the status. mImpl keeps ownership, so the pointer is valid only until the file is
// closed.
FbxMCCacheFile* FbxCache::OpenMC(FbxStatus* status) const {
    if (GetCacheFileType() != FbxCacheFileMC) {
        Fail(status, kInvalidFormat);
        return nullptr;
    }
    if (!mImpl || !mImpl->mMCFile) {
        Fail(status, kNotOpened);
        return nullptr;
    }
    return mImpl->mMCFile;
}

// Like OpenMC, but the caller also names the mode it needs, and a file open in the other mode is
// refused.
FbxPC2CacheFile* FbxCache::OpenPC2(FbxStatus* status, int mode) const {
    if (GetCacheFileType() != FbxCacheFilePC2) {
        Fail(status, kInvalidFormat);
        return nullptr;
    }
    if (!mImpl || !mImpl->mPC2File) {
        Fail(status, kNotOpened);
        return nullptr;
    }
    if (mImpl->mOpenMode != mode) {
        Fail(status, kInvalidOpenFlag);
        return nullptr;
    }
    return mImpl->mPC2File;
}

// ---- Data files

int FbxCache::GetCacheDataFileCount(FbxStatus* status) const {
    ClearStatus(status);
    if (GetCacheFileType() != FbxCacheFileMC || !mImpl || !mImpl->mMCFile) return 0;
    const uint32_t files = mImpl->mMCFile->GetFileCount();
    if (files == 0) return 0;
    // The description is counted among the files, so a description with three data files gives 4 -
    // 1 = 3. The zero test above keeps the unsigned subtraction from wrapping.
    return files - 1 > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(files - 1);
}

bool FbxCache::GetCacheDataFileName(int index, FbxString& relativeName, FbxString& absoluteName,
                                    FbxStatus* status) {
    ClearStatus(status);
    if (GetCacheFileType() != FbxCacheFileMC) {
        Fail(status, kInvalidFormat);
        return false;
    }
    if (!mImpl || !mImpl->mMCFile) {
        Fail(status, "The cache file can not be opened");
        return false;
    }
    // Counting without the status argument keeps this inner call away from the caller's status.
    // The bound also keeps the index + 1 below within range.
    if (index < 0 || index >= GetCacheDataFileCount()) {
        Fail(status, "The file index is invalid");
        return false;
    }
    FbxString name;
    // File 0 is the description.
    if (!mImpl->mMCFile->GetFileName(static_cast<uint32_t>(index) + 1, name)) {
        Fail(status, "Failed to get the cache file's name");
        return false;
    }
    absoluteName = ForwardSlashes(name);
    // The relative name is rebuilt from the folder of the stored relative name: "cache/ball.xml"
    // and a data file "/tmp/out/ball1.mcx" give "cache/ball1.mcx".
    relativeName = FolderPrefix(ForwardSlashes(CacheFileName.Get())) + FbxPathGetFileName(absoluteName.Buffer());
    return true;
}

// ---- Conversions

namespace {

/// The cache's file for a conversion: the absolute name when it exists,
/// else the relative one resolved, whose `extension` form must exist.
bool FindConvertedFile(const FbxString& relative, const FbxString& absolute, const char* extension,
                       CacheNames& names, FbxStatus* status) {
    names.relative = ForwardSlashes(relative);
    names.absolute = ForwardSlashes(absolute);
    SplitAbsolute(names);
    // The absolute name has to exist exactly as stored, whereas OpenFile puts the type's extension
    // on it first.
    if (FbxPathFileExists(names.absolute.Buffer())) return true;
    ResolveRelative(names);
    const FbxString candidate = names.directory + names.base + extension;
    if (FbxPathFileExists(candidate.Buffer())) return true;
    if (status)
        status->SetCode(FbxStatus::UnknownError, "Cache file not found: %s, %s", absolute.Buffer(),
                        candidate.Buffer());
    return false;
}

}  // namespace

// Reads the PC2 file by name and writes the MC files into the same folder under the same base
// name: "/c/ball.pc2" gives the folder "/c/" and the base "ball". The cache's own type and names
// are left unchanged, so they still describe the PC2 file afterwards.
bool FbxCache::ConvertFromPC2ToMC(int fileCount, double samplingFrameRate, bool mcxFormat, FbxStatus* status) {
    int32_t ticksPerFrame = 0;
    if (!TicksPerFrame(samplingFrameRate, &ticksPerFrame)) {
        Fail(status, kInvalidRate);
        return false;
    }
    if (GetCacheFileType() != FbxCacheFilePC2) return false;
    CacheNames names;
    if (!FindConvertedFile(CacheFileName.Get(), CacheAbsoluteFileName.Get(), ".pc2", names, status)) return false;
    if (!FbxConvertPC2ToMC(names.absolute.Buffer(), names.directory.Buffer(), names.base.Buffer(),
                           fileCount == kOneFilePerFrame, mcxFormat ? "mcx" : "mcc", ticksPerFrame)) {
        Fail(status, "Conversion from PC2 to MC failed");
        return false;
    }
    // The status is not cleared on entry, so a success clears it here; otherwise a code from an
    // earlier call would remain.
    ClearStatus(status);
    return true;
}

// The reverse of ConvertFromPC2ToMC, for the one channel that channelIndex selects. The PC2 file
// goes beside the description, and the cache keeps its type and names.
bool FbxCache::ConvertFromMCToPC2(double samplingFrameRate, unsigned int channelIndex, FbxStatus* status) {
    int32_t ticksPerFrame = 0;
    if (!TicksPerFrame(samplingFrameRate, &ticksPerFrame)) {
        Fail(status, kInvalidRate);
        return false;
    }
    if (GetCacheFileType() != FbxCacheFileMC) return false;
    CacheNames names;
    if (!FindConvertedFile(CacheFileName.Get(), CacheAbsoluteFileName.Get(), ".xml", names, status)) return false;
    // The extension of the file-name part is replaced, whatever its length.
    const FbxString pc2 = FbxPathChangeExtension(names.absolute.Buffer(), ".pc2");
    // Taken from the new name: "/c/ball.xml" becomes "/c/ball.pc2", whose base is "ball".
    const FbxString pc2Base = FbxPathGetFileName(pc2.Buffer(), false);
    if (!FbxConvertMCToPC2(pc2.Buffer(), names.directory.Buffer(), pc2Base.Buffer(), channelIndex, ticksPerFrame)) {
        Fail(status, "Conversion from MC to PC2 failed");
        return false;
    }
    ClearStatus(status);
    return true;
}

// ---- Rates

double FbxCache::GetSamplingFrameRate(FbxStatus* status) {
    // Answers 0.0 whenever there is no rate to give; the status tells a failure from a cache that
    // simply has none.
    ClearStatus(status);
    switch (GetCacheFileType()) {
        case FbxCacheFilePC2: {
            // A PC2 file must be open for reading here; one open for writing gives 0.0 and an
            // open-mode failure.
            const FbxPC2CacheFile* file = OpenPC2(status, FbxCacheImpl::eRead);
            return file ? static_cast<double>(file->GetSampleRate()) : 0.0;
        }
        case FbxCacheFileMC: {
            const FbxMCCacheFile* file = OpenMC(status);
            const int32_t perFrame = file ? file->GetTimePerFrame() : 0;
            // MC times count 6000 ticks to the second, so 250 ticks per frame give 24 frames per
            // second. The zero test covers a missing file as well as a frame length of 0.
            return perFrame != 0 ? 6000.0 / perFrame : 0.0;
        }
        case FbxCacheFileAlembic: return 0.0;
        default: Fail(status, kInvalidFormat); return 0.0;
    }
}

// Ignores the reason for a missing rate: a cache that is closed or has no type gives a length of
// 0.
FbxTime FbxCache::GetCacheTimePerFrame() {
    const double rate = GetSamplingFrameRate(nullptr);
    // A rate whose whole part is 0 (or that is no number) has no frame
    // length; one above a second's ticks gives a length of 0 too.
    if (!(rate >= 1.0) || rate >= static_cast<double>(FbxTime::kTicksPerSecond) + 1.0) return FbxTime(0);
    // Only the whole part of the rate divides, so 29.97 counts as 29. The test above guarantees a
    // divisor of at least 1 that fits the integer type.
    return FbxTime(FbxTime::kTicksPerSecond / static_cast<int64_t>(rate));
}

}  // namespace orvan
