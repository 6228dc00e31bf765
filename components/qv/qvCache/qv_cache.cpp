/*
 * Keeps time-sampled channels and moves their samples between memory and files, with one file for
 * all times or one per frame. Reads try the exact time first, then interpolate between
 * neighbouring samples. OpenForRead fills the channel list from a description; the times of
 * irregular channels are gathered from the data files when first needed. A write runs through
 * BeginWriteAt, WriteChannelData for each channel and EndWriteAt, with the description written
 * separately. mFileIO serves these calls, while mReadAheadIO serves Prefetch, which copies samples
 * into the channels. mCacheType and mInMemory decide which path a call takes.
 */
#include "components/qv/qvCache/qv_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "components/qv/qv_file.h"
#include "components/qv/qv_path.h"
#include "core/alloc.h"

namespace orvan {
namespace {

/// Values per element: 3 for the vector types, else 1.
uint32_t ComponentsOf(int32_t type) {
    // Vector arrays are counted in points, so 10 points hold 30 numbers; the blending loop runs
    // over the numbers.
    return type == qvCacheDoubleVectorArray || type == qvCacheFloatVectorArray ? 3 : 1;
}

/// The leading decimal number of `text` as the C library's conversion reads
/// it, saturated at the 32-bit limits.
int64_t LeadingNumber(const char* text) {
    // Text without leading digits gives 0, so "work" reads as 0. The 32-bit limits keep the later
    // product with the time per frame from overflowing 64 bits.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return value;
}

/// Frees a block from the allocation hooks when the scope ends.
struct CacheBlock {
    explicit CacheBlock(void* block) : mBlock(block) {}
    ~CacheBlock() { FbxFree(mBlock); }
    // Copying is deleted because two holders would free the same block twice.
    CacheBlock(const CacheBlock&) = delete;
    CacheBlock& operator=(const CacheBlock&) = delete;
    void* mBlock;
};

}  // namespace

// The buffer must already have room for n elements of the given type. For the vector types n
// counts points, not numbers.
bool qvCacheReadData(qvCacheFileIO* io, int32_t type, void* buffer, uint32_t n) {
    if (!io) return false;
    switch (type) {
        case qvCacheDoubleArray: return io->ReadDoubleArray(static_cast<double*>(buffer), n);
        case qvCacheDoubleVectorArray: return io->ReadDoubleVectorArray(static_cast<double*>(buffer), n);
        case qvCacheInt32Array: return io->ReadInt32Array(static_cast<int32_t*>(buffer), n);
        case qvCacheFloatArray: return io->ReadFloatArray(static_cast<float*>(buffer), n);
        case qvCacheFloatVectorArray: return io->ReadFloatVectorArray(static_cast<float*>(buffer), n);
        default: return false;
    }
}

// Starts without files and with nothing kept in memory; OpenForRead replaces the type, format and
// time per frame with those of the description.
qvCache::qvCache()
    : mFileIO(nullptr),
      mReadAheadIO(nullptr),
      mCacheType(qvCacheNoFiles),
      mInMemory(false),
      mFormat(u"mcc"),
      mTimePerFrame(kDefaultTimePerFrame),
      mExtras(0, qvStringArrayType()),
      mReferenceCount(0),
      mReadAheadWindow(3),
      mReadAheadTime(0),
      mReadAheadTimeSet(false),
      mVerbose(false) {}

qvCache::~qvCache() {
    // The channels and both file objects belong to the cache, and an open file is closed before
    // its object is destroyed.
    for (int i = 0; i < mChannels.GetCount(); ++i) FbxDestroyAndFree(mChannels[i]);
    mChannels.Clear();
    if (mFileIO) {
        if (mFileIO->IsOpen()) mFileIO->Close();
        FbxDestroyAndFree(mFileIO);
    }
    // Nothing else holds the read-ahead object once the cache is gone.
    ReleaseReadAheadIO();
}

qvCache* qvCache::Create() {
    return FbxConstructNew<qvCache>();
}

void qvCache::Release() {
    // A new cache has a count of 0, so one Release without a matching reference destroys it too.
    // The caller must not touch the object afterwards unless another reference keeps it.
    if (--mReferenceCount <= 0) FbxDestroyAndFree(this);
}

bool qvCache::ReplaceFileIO(qvCacheFileIO* io) {
    // For other layouts nothing is taken and the caller still owns io. A false from
    // LoadSampleTimes below is different: by then the cache owns it.
    if (mCacheType != qvCacheOneFilePerFrame) return false;
    if (mFileIO) {
        if (mFileIO->IsOpen()) mFileIO->Close();
        FbxDestroyAndFree(mFileIO);
    }
    mFileIO = io;
    return LoadSampleTimes();
}

void qvCache::ReleaseReadAheadIO() {
    if (!mReadAheadIO) return;
    if (mReadAheadIO->IsOpen()) mReadAheadIO->Close();
    FbxDestroyAndFree(mReadAheadIO);
    // Cleared so that a second call, or the destructor, does not free the object again.
    mReadAheadIO = nullptr;
}

bool qvCache::AddExtra(const qvString& text) {
    return qvStringArrayPush(mExtras, text);
}

const qvString& qvCache::GetExtra(int index) const {
    return qvStringArrayAt(mExtras, index);
}

qvString qvCache::GetDescriptionFileName() const {
    const qvString name = mDirectory + mBaseName + u".xml";
    // A part lost to a failed allocation would name a file in another
    // folder: no name is better than that one.
    return name.Length() == mDirectory.Length() + mBaseName.Length() + 4 ? name : qvString();
}

qvString qvCache::GetDataFileName(int32_t t) const {
    // An attached file object decides the extension. Without one the format does: "mcx" stands for
    // itself and every other value gives "mc".
    const qvString extension = mFileIO ? mFileIO->GetExtension()
                                       : (mFormat == qvString(u"mcx") ? qvString(u"mcx") : qvString(u"mc"));
    qvString part;
    if (mCacheType == qvCacheOneFilePerFrame) {
        // A time per frame below 1 would divide by zero (or overflow): such a
        // cache has no frame files.
        if (mTimePerFrame <= 0) return qvString();
        // With 250 units per frame, time 500 gives "Frame2" and time 625 gives "Frame2Tick125".
        // ScanFrameTimes turns names back into times by the same rule, so the two must change
        // together.
        const int32_t frame = t / mTimePerFrame;
        const int32_t remainder = t % mTimePerFrame;
        const uint32_t written =
            remainder > 0 ? part.Format("Frame%dTick%d", frame, remainder) : part.Format("Frame%d", frame);
        // A shortened part could name another frame's file, so a failed format or a differing
        // length gives no name at all.
        if (written == qvString::npos || part.Length() != written) return qvString();
    }
    // As for the description: a part lost to a failed allocation gives no name.
    const qvString name = mDirectory + mBaseName + part + u'.' + extension;
    const bool whole = !extension.IsEmpty() && name.Length() == mDirectory.Length() + mBaseName.Length() +
                                                                    part.Length() + 1 + extension.Length();
    return whole ? name : qvString();
}

// ---------------------------------------------------------------------------
// Channels.

bool qvCache::AddChannel(const qvString& name, const qvString& interpretation, int32_t dataType,
                         uint32_t* indexOut) {
    // Channels are appended, so the present count is the index the new one will get. It is written
    // even when the add then fails, so it means something only after a true result.
    if (indexOut) *indexOut = GetChannelCount();
    if (FindChannel(name, nullptr)) return false;
    qvCacheChannel* channel = FbxConstructNew<qvCacheChannel>(name, interpretation, dataType);
    if (!channel) return false;
    // A channel whose name was lost could not be found again, and one that was not added has no
    // owner, so both are destroyed here.
    if (channel->GetName().Length() != name.Length() || mChannels.Add(channel) < 0) {
        FbxDestroyAndFree(channel);
        return false;
    }
    return true;
}

bool qvCache::FindChannel(const qvString& name, uint32_t* indexOut) const {
    // AddChannel refuses a name that is already present, so the first match is enough. indexOut is
    // left alone when nothing matches.
    for (int i = 0; i < mChannels.GetCount(); ++i)
        if (mChannels[i]->HasName(name)) {
            if (indexOut) *indexOut = static_cast<uint32_t>(i);
            return true;
        }
    return false;
}

qvCacheChannel* qvCache::GetChannel(uint32_t index) const {
    // This is the bounds check the by-index methods rely on: an index out of range gives null,
    // which they turn into a failure.
    return index < GetChannelCount() ? mChannels[static_cast<int>(index)] : nullptr;
}

bool qvCache::GetChannelName(uint32_t index, qvString& out) const {
    const qvCacheChannel* channel = GetChannel(index);
    if (!channel) return false;
    out = channel->GetName();
    return true;
}

bool qvCache::GetChannelInterpretation(uint32_t index, qvString& out) const {
    const qvCacheChannel* channel = GetChannel(index);
    if (!channel) return false;
    out = channel->GetInterpretation();
    return true;
}

// The getter comes in as a member pointer so that the index check stays in one place. With a null
// out the call only tells whether the channel exists.
bool qvCache::GetChannelValue(uint32_t index, int32_t (qvCacheChannel::*getter)() const, int32_t* out) const {
    const qvCacheChannel* channel = GetChannel(index);
    if (!channel) return false;
    if (out) *out = (channel->*getter)();
    return true;
}

bool qvCache::SetChannelValue(uint32_t index, void (qvCacheChannel::*setter)(int32_t), int32_t value) {
    qvCacheChannel* channel = GetChannel(index);
    if (!channel) return false;
    (channel->*setter)(value);
    return true;
}

bool qvCache::GetChannelDataType(uint32_t index, int32_t* out) const {
    return GetChannelValue(index, &qvCacheChannel::GetDataType, out);
}

bool qvCache::IsChannelRegular(uint32_t index) const {
    const qvCacheChannel* channel = GetChannel(index);
    return channel && !channel->IsIrregular();
}

bool qvCache::GetChannelSamplingRate(uint32_t index, int32_t* out) const {
    // Set to 0 first, so an irregular channel or a bad index gives the caller 0 along with false.
    if (out) *out = 0;
    return IsChannelRegular(index) && GetChannelValue(index, &qvCacheChannel::GetRate, out);
}

bool qvCache::GetChannelStart(uint32_t index, int32_t* out) const {
    return GetChannelValue(index, &qvCacheChannel::GetStart, out);
}

bool qvCache::GetChannelEnd(uint32_t index, int32_t* out) const {
    return GetChannelValue(index, &qvCacheChannel::GetEnd, out);
}

bool qvCache::SetChannelSamplingRate(uint32_t index, int32_t rate) {
    return SetChannelValue(index, &qvCacheChannel::SetRate, rate);
}

bool qvCache::SetChannelStart(uint32_t index, int32_t start) {
    return SetChannelValue(index, &qvCacheChannel::SetStart, start);
}

bool qvCache::SetChannelEnd(uint32_t index, int32_t end) {
    return SetChannelValue(index, &qvCacheChannel::SetEnd, end);
}

bool qvCache::GetChannelInterpolation(uint32_t index, int32_t* out) const {
    return GetChannelValue(index, &qvCacheChannel::GetInterpolation, out);
}

bool qvCache::SetChannelInterpolation(uint32_t index, int32_t interpolation) {
    return SetChannelValue(index, &qvCacheChannel::SetInterpolation, interpolation);
}

bool qvCache::GetChannelSamplingType(uint32_t index, int32_t* out) const {
    return GetChannelValue(index, &qvCacheChannel::GetSamplingType, out);
}

bool qvCache::SetChannelSamplingType(uint32_t index, bool irregular) {
    qvCacheChannel* channel = GetChannel(index);
    if (!channel) return false;
    channel->SetSamplingType(irregular);
    // An irregular channel depends on its sample times, so they are loaded now if it has none. The
    // type stays changed even when that loading fails.
    return !irregular || EnsureChannelTimes(index);
}

bool qvCache::IsChannelDataTypeValid(uint32_t index) const {
    const qvCacheChannel* channel = GetChannel(index);
    return channel && qvCacheIsFileType(channel->GetDataType());
}

void* qvCache::AllocateSampleBuffer(uint32_t index, uint32_t count) const {
    const qvCacheChannel* channel = GetChannel(index);
    if (!channel || !qvCacheIsFileType(channel->GetDataType())) return nullptr;
    // The product is taken in 64 bits so that a large count cannot wrap to a small block. A count
    // of 0 still asks for one byte, so it is not mistaken for a failure. The caller frees the
    // block with FbxFree.
    const uint64_t bytes = static_cast<uint64_t>(count) * qvCacheElementSize(channel->GetDataType());
    if (bytes > SIZE_MAX / 2) return nullptr;
    return FbxMalloc(bytes ? static_cast<size_t>(bytes) : 1);
}

// Ranges are only narrowed: with limits 0 and 100, a channel from -50 to 80 becomes 0 to 80, and
// one from 10 to 90 stays as it is.
bool qvCache::ClampChannelRanges(int32_t start, int32_t end) {
    for (int i = 0; i < mChannels.GetCount(); ++i) {
        if (mChannels[i]->GetStart() < start) mChannels[i]->SetStart(start);
        if (mChannels[i]->GetEnd() > end) mChannels[i]->SetEnd(end);
    }
    return true;
}

// Gives the range that covers every channel: 0 to 500 and 250 to 1000 make 0 to 1000. Without
// channels the outputs are left untouched.
bool qvCache::GetTimeRange(int32_t* startOut, int32_t* endOut) const {
    if (mChannels.GetCount() == 0) return false;
    int32_t start = mChannels[0]->GetStart();
    int32_t end = mChannels[0]->GetEnd();
    for (int i = 1; i < mChannels.GetCount(); ++i) {
        if (mChannels[i]->GetStart() < start) start = mChannels[i]->GetStart();
        if (mChannels[i]->GetEnd() > end) end = mChannels[i]->GetEnd();
    }
    if (startOut) *startOut = start;
    if (endOut) *endOut = end;
    return true;
}

// ---------------------------------------------------------------------------
// Writing.

bool qvCache::BeginWriteAt(int32_t t) {
    if (!mFileIO) return false;
    // With one file per frame a new file is opened here, and its header names this single time as
    // start and end. A shared file must be open already, since nothing here opens it.
    if (mCacheType == qvCacheOneFilePerFrame) {
        const qvString name = GetDataFileName(t);
        if (!name.IsEmpty() && mFileIO->Open(name) && !mFileIO->WriteHeader(qvString(u"0.1"), t, t)) return false;
    }
    if (!mFileIO->IsOpen() || !mFileIO->BeginChannelGroup()) return false;
    // In a shared file each group carries its time right after its start, where
    // LoadChannelSampleTimes reads it back. A frame file has the time in its name and header.
    if (mCacheType == qvCacheOneFile) return mFileIO->WriteTime(t);
    return true;
}

bool qvCache::WriteChannelData(uint32_t index, int32_t t, const void* data, uint32_t count) {
    qvCacheChannel* channel = GetChannel(index);
    if (!channel) return false;
    // In memory the sample itself is kept. Otherwise the channel only records the time, and the
    // data goes on to the file.
    const bool recorded = mInMemory ? channel->StoreSample(const_cast<void*>(data), count, true, t, true)
                                    : channel->AddTime(t);
    if (!recorded) return false;
    if (mCacheType == qvCacheNoFiles) return true;
    // The name goes before the data, the order in which Prefetch reads them back.
    if (!mFileIO || !mFileIO->WriteChannelName(channel->GetName())) return false;
    switch (channel->GetDataType()) {
        case qvCacheDoubleArray: return mFileIO->WriteDoubleArray(static_cast<const double*>(data), count);
        case qvCacheDoubleVectorArray:
            return mFileIO->WriteDoubleVectorArray(static_cast<const double*>(data), count);
        case qvCacheInt32Array: return mFileIO->WriteInt32Array(static_cast<const int32_t*>(data), count);
        case qvCacheFloatArray: return mFileIO->WriteFloatArray(static_cast<const float*>(data), count);
        case qvCacheFloatVectorArray:
            return mFileIO->WriteFloatVectorArray(static_cast<const float*>(data), count);
        default: return false;
    }
}

bool qvCache::EndWriteAt() {
    if (!mFileIO || !mFileIO->IsOpen()) return false;
    bool ok = mFileIO->EndGroup();
    // Close stands first in the expression, so the frame file is closed even when ending the group
    // failed.
    if (mCacheType == qvCacheOneFilePerFrame) ok = mFileIO->Close() && ok;
    return ok;
}

bool qvCache::WriteDescription() {
    // From here on reads go to the files and no longer to samples kept in memory.
    mInMemory = false;
    qvCacheDescription description(GetDescriptionFileName());
    description.SetCacheType(mCacheType);
    description.SetFormat(mFormat);
    description.SetTimePerFrame(mTimePerFrame);
    description.SetVersion(qvString(u"2.0"));
    int32_t start = 0;
    int32_t end = 0;
    // A cache without channels is described with the range 0 to 0.
    if (!GetTimeRange(&start, &end)) start = end = 0;
    description.SetRange(start, end);
    for (int i = 0; i < mExtras.GetCount(); ++i)
        if (!description.AddExtra(GetExtra(i))) return false;
    for (int i = 0; i < mChannels.GetCount(); ++i) {
        const qvCacheChannel* c = mChannels[i];
        if (!description.AddChannel(c->GetName(), c->GetDataType(), c->GetInterpretation(), c->GetSamplingType(),
                                    c->GetRate(), c->GetStart(), c->GetEnd()))
            return false;
    }
    return description.Write();
}

bool qvCache::StoreDoubleSample(uint32_t index, int32_t t, double value) {
    qvCacheChannel* channel = GetChannel(index);
    return mInMemory && channel && channel->StoreDouble(value, t);
}

// ---------------------------------------------------------------------------
// Reading.

bool qvCache::OpenForRead(const qvString& directory, const qvString& baseName) {
    // Both are set first because the description's name is built from them. They stay changed when
    // the description cannot be read.
    mDirectory = directory;
    mBaseName = baseName;
    qvCacheDescription description(GetDescriptionFileName());
    if (!description.Read()) return false;
    // Frame names divide by the time per frame.
    if (description.GetTimePerFrame() <= 0) return false;
    mInMemory = false;
    mCacheType = description.GetCacheType();
    mFormat = description.GetFormat();
    mTimePerFrame = description.GetTimePerFrame();
    bool ok = true;
    // The call stands before "&& ok", so one failed extra does not stop those after it, yet the
    // result is still false.
    for (int i = 0; i < description.GetExtraCount(); ++i) ok = AddExtra(description.GetExtra(i)) && ok;
    for (int i = 0; i < description.GetChannelCount(); ++i) {
        const qvCacheChannelDescription* c = description.GetChannel(i);
        // Of two channels with the same name the first is kept, and the repeated one is not an
        // error.
        if (FindChannel(c->mName, nullptr)) continue;
        uint32_t index = 0;
        if (!AddChannel(c->mName, c->mInterpretation, c->mDataType, &index)) {
            ok = false;
            continue;
        }
        qvCacheChannel* channel = mChannels[static_cast<int>(index)];
        // Set on the channel directly, so no times are looked up while opening; the first call
        // that needs them goes through EnsureChannelTimes or LoadSampleTimes.
        channel->SetSamplingType(c->mSamplingType != 0);
        channel->SetRate(c->mSamplingRate);
        channel->SetStart(c->mStartTime);
        channel->SetEnd(c->mEndTime);
    }
    return ok;
}

bool qvCache::ScanFrameTimes(FbxArray<int32_t>& times) {
    // The times are added in the order the folder lists its files, which need not be by time. They
    // are candidates taken from names alone; LoadSampleTimes opens the files to see which channels
    // they hold.
    if (mTimePerFrame <= 0) return false;
    // The file layer takes '\' separators; a path of this system that
    // begins with '/' keeps its own.
    qvString folder = mDirectory.IsEmpty() ? qvString(u".") : mDirectory;
    if (!(kQvSlashRootedPaths && folder.CharAt(0) == u'/')) folder.ReplaceAll(u"/", u"\\");
    qvFile directory(folder);
    FbxTypedArray entries(0, qvStringArrayType());
    if (!directory.List(entries, false).Succeeded()) return false;
    int32_t low = 0;
    int32_t high = 0;
    // Without channels there is nothing to keep times for, so an empty result counts as success.
    if (!GetTimeRange(&low, &high)) return true;
    const qvString prefix = mBaseName + u"Frame";
    for (int i = 0; i < entries.GetCount(); ++i) {
        const qvString& entry = qvStringArrayAt(entries, i);
        if (entry == qvString(u".") || entry == qvString(u"..")) continue;
        qvPath path(entry);
        qvString base = path.GetBaseName();
        // Passes over the files of other caches in the folder: for the base name "cloth", only
        // names beginning with "clothFrame" stay.
        if (base.Length() < prefix.Length() || base.Substring(0, prefix.Length()) != prefix) continue;
        qvString rest = base.Substring(prefix.Length());
        const uint32_t tick = rest.Find(u"Tick");
        qvString framePart = tick == qvString::npos ? rest : rest.Substring(0, tick);
        qvString tickPart = tick == qvString::npos ? qvString(u"0") : rest.Substring(tick + 4);
        // With 250 units per frame, "clothFrame2Tick125" splits into 2 and 125 and gives 2 * 250 +
        // 125 = 625. A name without "Tick" adds 0.
        const int64_t time = LeadingNumber(framePart.GetUtf8()) * mTimePerFrame + LeadingNumber(tickPart.GetUtf8());
        // Leaves out times beyond the channels' common range, which also guarantees that the cast
        // to 32 bits below loses nothing.
        if (time < low || time > high) continue;
        if (times.Add(static_cast<int32_t>(time)) < 0) return false;
    }
    return true;
}

bool qvCache::LoadSampleTimes() {
    if (!mFileIO) return false;
    bool needed = false;
    // Only irregular channels without times need the files. When there are none, the call ends
    // after this pass, so GetNextTime and GetPreviousTime can make it every time.
    for (int i = 0; i < mChannels.GetCount(); ++i)
        needed = needed || (mChannels[i]->IsIrregular() && mChannels[i]->IsEmpty());
    if (!needed) return true;
    if (mCacheType != qvCacheOneFilePerFrame) {
        // Nothing here opens a shared data file, so it must be open before its times can be
        // gathered.
        if (!mFileIO->IsOpen()) return false;
        bool ok = true;
        for (uint32_t i = 0; i < GetChannelCount(); ++i)
            if (mChannels[static_cast<int>(i)]->IsIrregular() && mChannels[static_cast<int>(i)]->IsEmpty())
                ok = LoadChannelSampleTimes(i) && ok;
        return ok;
    }
    FbxArray<int32_t> times;
    if (!ScanFrameTimes(times)) return false;
    bool ok = true;
    for (int c = 0; c < mChannels.GetCount(); ++c) {
        qvCacheChannel* channel = mChannels[c];
        if (!channel->IsIrregular() || !channel->IsEmpty()) continue;
        for (int k = 0; k < times.GetCount(); ++k) {
            // A frame may lack this channel, so each candidate file is opened and searched, once
            // for each channel that needs times. A file that does not open is skipped without
            // failing the load.
            if (!mFileIO->Open(GetDataFileName(times[k]))) continue;
            if (mFileIO->FindNextChannelGroup() && mFileIO->FindChannel(channel->GetName()))
                ok = channel->AddTime(times[k]) && ok;
            mFileIO->Close();
        }
    }
    return ok;
}

bool qvCache::LoadChannelSampleTimes(uint32_t index) {
    qvCacheChannel* channel = GetChannel(index);
    // Starts at the front, since an earlier read may have left the file at a later group. The old
    // position is not restored, so a read that follows has to seek again.
    if (!channel || !mFileIO || !mFileIO->IsOpen() || !mFileIO->Rewind()) return false;
    bool ok = true;
    while (mFileIO->FindNextChannelGroup()) {
        int32_t time = 0;
        if (mFileIO->ReadTime(&time) && mFileIO->FindChannel(channel->GetName())) ok = channel->AddTime(time) && ok;
        // Leaving the group lets the next search begin at the following one. If that fails the
        // loop stops, and the times found so far are kept.
        if (!mFileIO->LeaveGroup()) break;
    }
    return ok;
}

bool qvCache::EnsureChannelTimes(uint32_t index) {
    qvCacheChannel* channel = GetChannel(index);
    if (!channel) return false;
    // Regular channels and those that already have times return at once, so callers can ask before
    // each use of the times.
    if (!channel->IsIrregular() || !channel->IsEmpty()) return true;
    // Frame files are handled for all channels together, so one listing of the folder serves every
    // channel that lacks times.
    if (mCacheType == qvCacheOneFilePerFrame) return LoadSampleTimes();
    return LoadChannelSampleTimes(index);
}

bool qvCache::SeekChannel(qvCacheFileIO* io, uint32_t index, int32_t t, bool* frameFile) {
    *frameFile = false;
    // On success io stands at the channel's data, ready for ReadSize and then the values. Callers
    // finish with FinishAt whether or not the channel was found.
    const qvCacheChannel* channel = GetChannel(index);
    if (!channel || !io) return false;
    if (mCacheType == qvCacheOneFilePerFrame) {
        const qvString name = GetDataFileName(t);
        if (name.IsEmpty() || !io->Open(name)) return false;
        *frameFile = true;
        // The flag is already set here, so FinishAt also closes a frame file that turns out not to
        // hold the channel.
        return io->FindNextChannelGroup() && io->FindChannel(channel->GetName());
    }
    if (mCacheType != qvCacheOneFile || !io->IsOpen()) return false;
    int32_t found = 0;
    if (!io->SeekTime(t, &found)) return false;
    return io->FindChannel(channel->GetName());
}

// A frame file was opened for this one access and is closed again. A shared file stays open and
// only leaves the group it was in.
void qvCache::FinishAt(qvCacheFileIO* io, bool frameFile) {
    if (frameFile)
        io->Close();
    else if (io->IsOpen())
        io->LeaveGroup();
}

bool qvCache::ReadExact(uint32_t index, int32_t t, uint32_t count, void** bufferInOut, uint32_t* countOut) {
    if (countOut) *countOut = 0;
    qvCacheChannel* channel = GetChannel(index);
    // Times outside the channel's range fail before any file is touched.
    if (!channel || t < channel->GetStart() || t > channel->GetEnd()) return false;
    if (mInMemory) {
        void* data = nullptr;
        uint32_t stored = 0;
        if (!channel->GetStoredSample(&data, &stored, t)) return false;
        // The pointer now leads to the channel's own data instead of the caller's buffer. The
        // caller must go on with this pointer and must not free it.
        if (bufferInOut) *bufferInOut = data;
        if (countOut) *countOut = stored;
        return true;
    }
    bool frameFile = false;
    bool ok = SeekChannel(mFileIO, index, t, &frameFile);
    if (ok) {
        const uint32_t size = mFileIO->ReadSize();
        if (countOut) *countOut = size;
        // A differing count is not read at all: the caller may retry with
        // the stored count, and a count from a damaged file never sizes a
        // buffer here.
        ok = size == count && qvCacheReadData(mFileIO, channel->GetDataType(), bufferInOut ? *bufferInOut : nullptr,
                                              count);
    }
    FinishAt(mFileIO, frameFile);
    return ok;
}

bool qvCache::ReadInterpolatedOnce(uint32_t index, int32_t t, uint32_t count, void* buffer, bool* neighbourMissing) {
    *neighbourMissing = false;
    qvCacheChannel* channel = GetChannel(index);
    int32_t prev = 0;
    int32_t next = 0;
    // neighbourMissing marks the failures that better sample times could cure, and
    // ReadInterpolated tries again on it. Refusing next <= prev also keeps the division below away
    // from zero.
    if (!channel->GetPreviousTime(t, &prev) || !channel->GetNextTime(t, &next) || next <= prev) {
        *neighbourMissing = true;
        return false;
    }
    const int32_t type = channel->GetDataType();
    const int32_t mode = channel->GetInterpolation();
    const uint32_t values = count * ComponentsOf(type);
    CacheBlock p1(AllocateSampleBuffer(index, count));
    CacheBlock p2(AllocateSampleBuffer(index, count));
    // Running out of memory leaves neighbourMissing false, because loading other times would not
    // help.
    if (!p1.mBlock || !p2.mBlock) return false;
    uint32_t got = 0;
    // These are separate pointers because a read from memory redirects them to the channel's data,
    // while the blocks must still free what was allocated here.
    void* at1 = p1.mBlock;
    void* at2 = p2.mBlock;
    if (!ReadExact(index, prev, count, &at1, &got) || !ReadExact(index, next, count, &at2, &got)) {
        *neighbourMissing = true;
        return false;
    }
    CacheBlock p0(nullptr);
    CacheBlock p3(nullptr);
    // Set only after the reads, which may have moved at1 and at2. When an outer sample is missing
    // or cannot be read, the nearer one stands in for it and the blend still goes ahead.
    void* at0 = at1;
    void* at3 = at2;
    if (mode == qvInterpCubic) {
        int32_t before = 0;
        int32_t after = 0;
        p0.mBlock = AllocateSampleBuffer(index, count);
        p3.mBlock = AllocateSampleBuffer(index, count);
        if (!p0.mBlock || !p3.mBlock) return false;
        void* read0 = p0.mBlock;
        void* read3 = p3.mBlock;
        if (channel->GetPreviousTime(prev, &before) && ReadExact(index, before, count, &read0, &got)) at0 = read0;
        if (channel->GetNextTime(next, &after) && ReadExact(index, after, count, &read3, &got)) at3 = read3;
    }
    // The position between the neighbours, 0 at prev and 1 at next: time 300 between 250 and 500
    // gives 0.2. Subtracting in double keeps times that lie far apart from overflowing 32 bits.
    const double f = (static_cast<double>(t) - prev) / (static_cast<double>(next) - prev);
    const float ff = static_cast<float>(f);
    for (uint32_t k = 0; k < values; ++k) {
        if (type == qvCacheDoubleArray || type == qvCacheDoubleVectorArray) {
            const double a = static_cast<const double*>(at1)[k];
            const double b = static_cast<const double*>(at2)[k];
            double value = a * (1.0 - f) + b * f;
            if (mode == qvInterpCubic) {
                const double q0 = static_cast<const double*>(at0)[k];
                const double q3 = static_cast<const double*>(at3)[k];
                // A Catmull-Rom curve that meets a at f = 0 and b at f = 1. With q0 = a = 0, b =
                // q3 = 10 and f = 0.25 the terms are -0.3125, 1.875, 2.5 and 0, so the value is
                // 2.03125, where the linear blend gives 2.5.
                value = 0.5 * ((q3 + 3.0 * a - q0 - 3.0 * b) * f * f * f + (2.0 * q0 - 5.0 * a + 4.0 * b - q3) * f * f +
                               (b - q0) * f + 2.0 * a);
            }
            static_cast<double*>(buffer)[k] = value;
            continue;
        }
        const bool integers = type == qvCacheInt32Array;
        auto take = [&](const void* block) -> float {
            return integers ? static_cast<float>(static_cast<const int32_t*>(block)[k])
                            : static_cast<const float*>(block)[k];
        };
        double linear = 0.0;
        float cubic = 0.0f;
        if (mode == qvInterpCubic) {
            // For integers and floats the cubic is worked out in float, while the linear blends
            // below use double.
            const float q0 = take(at0), a = take(at1), b = take(at2), q3 = take(at3);
            cubic = 0.5f * ((q3 + 3.0f * a - q0 - 3.0f * b) * ff * ff * ff +
                            (2.0f * q0 - 5.0f * a + 4.0f * b - q3) * ff * ff + (b - q0) * ff + 2.0f * a);
        } else if (integers) {
            // Blending in double keeps each 32-bit integer exact before it is weighted.
            linear = static_cast<const int32_t*>(at1)[k] * (1.0 - f) + static_cast<const int32_t*>(at2)[k] * f;
        } else {
            linear = static_cast<const float*>(at1)[k] * (1.0 - f) + static_cast<const float*>(at2)[k] * f;
        }
        const double result = mode == qvInterpCubic ? static_cast<double>(cubic) : linear;
        // The cast drops the fraction: halfway between 10 and 13 the value 11.5 is stored as 11.
        if (integers)
            static_cast<int32_t*>(buffer)[k] = static_cast<int32_t>(result);
        else
            static_cast<float*>(buffer)[k] = static_cast<float>(result);
    }
    return true;
}

bool qvCache::ReadInterpolated(uint32_t index, int32_t t, uint32_t count, void** bufferInOut, uint32_t* countOut) {
    qvCacheChannel* channel = GetChannel(index);
    if (!channel || channel->GetInterpolation() == qvInterpNone) return false;
    EnsureChannelTimes(index);
    if (channel->IsEmpty()) return false;
    // At and beyond the ends the end sample is held, not extrapolated: in a range of 0 to 500,
    // time 700 reads the sample at 500.
    if (t <= channel->GetStart()) return ReadExact(index, channel->GetStart(), count, bufferInOut, countOut);
    if (t >= channel->GetEnd()) return ReadExact(index, channel->GetEnd(), count, bufferInOut, countOut);
    const int32_t mode = channel->GetInterpolation();
    if (mode == qvInterpPrevious || mode == qvInterpNext) {
        int32_t at = 0;
        // These two modes hand out one stored sample unchanged, so in memory the caller may again
        // get the channel's own data.
        const bool found = mode == qvInterpPrevious ? channel->GetPreviousTime(t, &at) : channel->GetNextTime(t, &at);
        return found && ReadExact(index, at, count, bufferInOut, countOut);
    }
    if (mode != qvInterpLinear && mode != qvInterpCubic) return false;
    // A blend is written into the caller's buffer, so from here on a buffer and a count are
    // required.
    if (count == 0 || !bufferInOut || !*bufferInOut) return false;
    // The values must fit the 32-bit element count of the buffer.
    if (static_cast<uint64_t>(count) * ComponentsOf(channel->GetDataType()) > UINT32_MAX) return false;
    bool missing = false;
    if (ReadInterpolatedOnce(index, t, count, *bufferInOut, &missing)) {
        if (countOut) *countOut = count;
        return true;
    }
    // Only a regular channel gets a second try, since an irregular one already went by its
    // recorded times.
    if (!missing || channel->IsIrregular()) return false;
    // The grid promised a neighbour the files do not hold: the times the
    // files do hold decide, once.
    channel->SetSamplingType(true);
    // The change of type lasts, so later reads of this channel use the loaded times from the
    // start.
    EnsureChannelTimes(index);
    if (!ReadInterpolatedOnce(index, t, count, *bufferInOut, &missing)) return false;
    if (countOut) *countOut = count;
    return true;
}

// The exact read goes first, so a stored sample is returned as it is, whatever the interpolation
// mode.
bool qvCache::Read(uint32_t index, int32_t t, uint32_t count, void** bufferInOut, uint32_t* countOut) {
    return ReadExact(index, t, count, bufferInOut, countOut) ||
           ReadInterpolated(index, t, count, bufferInOut, countOut);
}

bool qvCache::GetPointCount(uint32_t index, int32_t t, uint32_t* countOut) {
    qvCacheChannel* channel = GetChannel(index);
    if (!channel) return false;
    if (mInMemory) {
        void* data = nullptr;
        // In memory only a sample stored for this time gives a count; there is no step back to an
        // earlier one as there is for files.
        return channel->GetStoredSample(&data, countOut, t);
    }
    EnsureChannelTimes(index);
    int32_t at = t;
    // Uses the sample at t, else the one before it, else the first. With samples at 0 and 500,
    // time 300 gives the count stored at 0.
    if (!channel->HasTime(t) && !channel->GetPreviousTime(t, &at)) at = channel->GetStart();
    bool frameFile = false;
    bool ok = SeekChannel(mFileIO, index, at, &frameFile);
    if (ok && countOut) *countOut = mFileIO->ReadSize();
    FinishAt(mFileIO, frameFile);
    return ok;
}

bool qvCache::ReadDoubleSample(uint32_t index, int32_t t, double* valueOut) {
    const qvCacheChannel* channel = GetChannel(index);
    return mInMemory && channel && channel->GetStoredDouble(t, valueOut);
}

bool qvCache::HasSampleAt(uint32_t index, int32_t t) {
    qvCacheChannel* channel = GetChannel(index);
    if (!channel) return false;
    if (mInMemory) return channel->FindStoredSample(t, nullptr);
    bool frameFile = false;
    // For files the answer comes from the data itself and not from recorded times, so each call
    // costs a seek or the opening of a frame file.
    const bool found = SeekChannel(mFileIO, index, t, &frameFile);
    if (mFileIO) FinishAt(mFileIO, frameFile);
    return found;
}

uint32_t qvCache::GetSampleCount(uint32_t index) {
    if (!GetChannel(index)) return 0;
    // The first call for an irregular channel may read through the files; later ones find the
    // times in place.
    EnsureChannelTimes(index);
    return GetChannel(index)->GetSampleCount();
}

bool qvCache::GetSampleTime(uint32_t index, uint32_t sampleIndex, int32_t* out) {
    if (!GetChannel(index)) return false;
    EnsureChannelTimes(index);
    return GetChannel(index)->GetSampleTime(sampleIndex, out);
}

bool qvCache::GetNextChannelTime(uint32_t index, int32_t t, int32_t* out) {
    if (!GetChannel(index)) return false;
    EnsureChannelTimes(index);
    return GetChannel(index)->GetNextTime(t, out);
}

bool qvCache::GetNextTime(int32_t t, int32_t* out) {
    LoadSampleTimes();
    bool found = false;
    int32_t best = 0;
    for (int i = 0; i < mChannels.GetCount(); ++i) {
        int32_t next = 0;
        // Each answer is strictly later than t, which is what lets the counting loop in
        // GetFileCount come to an end.
        if (mChannels[i]->IsEmpty() || !mChannels[i]->GetNextTime(t, &next) || next <= t) continue;
        // The earliest of the channels' answers wins: if one goes on at 100 and another at 250,
        // the result is 100.
        if (!found || next < best) best = next;
        found = true;
    }
    if (found && out) *out = best;
    return found;
}

bool qvCache::GetPreviousTime(int32_t t, int32_t* out) {
    LoadSampleTimes();
    bool found = false;
    int32_t best = 0;
    for (int i = 0; i < mChannels.GetCount(); ++i) {
        int32_t previous = 0;
        if (mChannels[i]->IsEmpty() || !mChannels[i]->GetPreviousTime(t, &previous) || previous >= t) continue;
        // Mirrors GetNextTime: the latest of the earlier times wins.
        if (!found || previous > best) best = previous;
        found = true;
    }
    if (found && out) *out = best;
    return found;
}

bool qvCache::FirstSampleTime(int32_t* out) {
    LoadSampleTimes();
    bool any = false;
    for (int i = 0; i < mChannels.GetCount(); ++i) {
        if (mChannels[i]->IsEmpty()) continue;
        // out must not be null: it holds the smallest start so far and is compared against during
        // the loop. It keeps its old value when no channel has samples.
        if (!any || mChannels[i]->GetStart() < *out) *out = mChannels[i]->GetStart();
        any = true;
    }
    return any;
}

uint32_t qvCache::GetFileCount() {
    if (mCacheType == qvCacheOneFile) return 2;
    if (mCacheType != qvCacheOneFilePerFrame) return 0;
    int32_t time = 0;
    if (!FirstSampleTime(&time)) return 0;
    // Counts the description and the first frame's file; each later distinct time adds one, so
    // samples at 0, 250 and 500 make 4 files.
    uint32_t count = 2;
    while (GetNextTime(time, &time)) ++count;
    return count;
}

bool qvCache::GetFileName(uint32_t fileIndex, qvString& out) {
    if (mCacheType != qvCacheOneFile && mCacheType != qvCacheOneFilePerFrame) return false;
    if (fileIndex == 0) {
        out = GetDescriptionFileName();
        return true;
    }
    if (mCacheType == qvCacheOneFile) {
        if (fileIndex != 1) return false;
        // The time does not enter the name of a shared file, so 0 serves as well as any other.
        out = GetDataFileName(0);
        return true;
    }
    int32_t time = 0;
    if (!FirstSampleTime(&time)) return false;
    // File 1 belongs to the first sample time over all channels, so file 3 is reached in two
    // steps. Each call walks from the beginning again.
    for (uint32_t k = 1; k < fileIndex; ++k)
        if (!GetNextTime(time, &time)) return false;
    out = GetDataFileName(time);
    return !out.IsEmpty();
}

// ---------------------------------------------------------------------------
// Copying.

bool qvCache::CopySample(qvCache* source, uint32_t sourceIndex, qvCache* target, uint32_t targetIndex, int32_t t,
                         bool usePrevious) {
    if (!source || !target) return false;
    const qvCacheChannel* from = source->GetChannel(sourceIndex);
    const qvCacheChannel* to = target->GetChannel(targetIndex);
    // The elements are copied without conversion, so both channels must have the same type.
    if (!from || !to || from->GetDataType() != to->GetDataType()) return false;
    uint32_t count = 0;
    // Without usePrevious a sample must exist at exactly t. With it, the count may come from an
    // earlier time, and the value then depends on how Read interpolates at t.
    if (!usePrevious || source->HasSampleAt(sourceIndex, t)) {
        if (!source->HasSampleAt(sourceIndex, t) || !source->GetPointCount(sourceIndex, t, &count)) return false;
    } else {
        int32_t previous = 0;
        if (!source->GetPreviousTime(t, &previous) || !source->GetPointCount(sourceIndex, previous, &count))
            return false;
    }
    if (count == 0) return false;
    CacheBlock block(source->AllocateSampleBuffer(sourceIndex, count));
    if (!block.mBlock) return false;
    // An exact read in memory hands back the kept data in place of ours.
    void* data = block.mBlock;
    uint32_t got = 0;
    // A read from memory reports the stored count, which can differ from the one asked for.
    // Writing it with the wrong count could run past the data.
    if (!source->Read(sourceIndex, t, count, &data, &got) || got != count) return false;
    // The sample is filed under t even when it was interpolated. For a target with files the call
    // belongs between BeginWriteAt and EndWriteAt.
    return target->WriteChannelData(targetIndex, t, data, count);
}

bool qvCache::CopySampleByName(qvCache* source, const qvString& sourceName, qvCache* target,
                               const qvString& targetName, int32_t t, bool usePrevious) {
    uint32_t sourceIndex = 0;
    uint32_t targetIndex = 0;
    if (!source || !target || !source->FindChannel(sourceName, &sourceIndex) ||
        !target->FindChannel(targetName, &targetIndex))
        return false;
    return CopySample(source, sourceIndex, target, targetIndex, t, usePrevious);
}

bool qvCache::CopyChannelsTo(qvCache* target) {
    // Onto itself the copy would add to the very lists it is walking through.
    if (!target || target == this) return false;
    for (uint32_t i = 0; i < GetChannelCount(); ++i) {
        // Loaded before copying, or an irregular channel that was not used yet would hand over no
        // times.
        EnsureChannelTimes(i);
        const qvCacheChannel* channel = mChannels[static_cast<int>(i)];
        uint32_t index = 0;
        // A name the target already has stops the copy, and channels added before it stay there.
        if (!target->AddChannel(channel->GetName(), channel->GetInterpretation(), channel->GetDataType(), &index))
            return false;
        qvCacheChannel* copy = target->mChannels[static_cast<int>(index)];
        copy->SetStart(channel->GetStart());
        copy->SetEnd(channel->GetEnd());
        copy->SetRate(channel->GetRate());
        // Set on the channel itself, because SetChannelSamplingType would search the target's
        // files for times that are copied just below.
        copy->SetSamplingType(channel->IsIrregular());
        if (!copy->CopyTimesFrom(*channel)) return false;
    }
    for (int i = 0; i < mExtras.GetCount(); ++i)
        if (!target->AddExtra(GetExtra(i))) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Read-ahead.

void qvCache::SetReadAheadWindow(uint32_t n) {
    // A smaller value is ignored and the old window stays. Three is the least that holds a time,
    // one after it and one before it.
    if (n > 2) mReadAheadWindow = n;
}

void qvCache::ShrinkReadAheadWindow() {
    // Shrinks by a tenth but by at least 1: 25 goes to 23 and 5 to 4, while 3 stays because 2
    // would be too small.
    uint32_t step = mReadAheadWindow / 10;
    if (step < 1) step = 1;
    const uint32_t smaller = mReadAheadWindow - step;
    if (smaller > 2) mReadAheadWindow = smaller;
}

void qvCache::SetReadAheadTime(int32_t t) {
    mReadAheadTime = t;
    mReadAheadTimeSet = true;
}

bool qvCache::GetReadAheadTime(int32_t* out) const {
    if (mReadAheadTimeSet && out) *out = mReadAheadTime;
    return mReadAheadTimeSet;
}

bool qvCache::ReadWindow(int32_t t, FbxArray<int32_t>& window) {
    window.Clear();
    if (mReadAheadWindow < 3) return true;
    if (window.Add(t) < 0) return false;
    int32_t time = t;
    // The window holds t, up to n - 2 later times and one earlier time; for n = 5 that is 1 + 3 +
    // 1. It is shorter when the samples run out.
    for (uint32_t k = 0; k + 2 < mReadAheadWindow; ++k) {
        if (!GetNextTime(time, &time)) break;
        if (window.Add(time) < 0) return false;
    }
    // The earlier time is added last, so FindUnbufferedTime asks for it only after the times
    // ahead.
    int32_t previous = 0;
    if (GetPreviousTime(t, &previous) && window.Add(previous) < 0) return false;
    return true;
}

bool qvCache::FindUnbufferedTime(int32_t* out) {
    if (!mReadAheadTimeSet) return false;
    FbxArray<int32_t> window;
    if (!ReadWindow(mReadAheadTime, window)) return false;
    for (int k = 0; k < window.GetCount(); ++k) {
        for (int i = 0; i < mChannels.GetCount(); ++i) {
            // A time needs loading as soon as one channel has a sample there that is not stored
            // yet. Channels without a sample at that time are passed over.
            if (!mChannels[i]->HasTime(window[k]) || mChannels[i]->FindStoredSample(window[k], nullptr)) continue;
            // The share is the position in the window: stopping at the third of five times, k = 2,
            // prints 40.
            if (mVerbose)
                std::printf("cacheBuffer %d%% full\n",
                            static_cast<int>(static_cast<double>(k) / window.GetCount() * 100));
            if (out) *out = window[k];
            return true;
        }
    }
    return false;
}

bool qvCache::Prefetch(int32_t t) {
    if (!mReadAheadIO) return false;
    FbxArray<int32_t> window;
    // Once a read-ahead time is set, the window is built around it, while t is only the time being
    // loaded.
    if (!ReadWindow(mReadAheadTimeSet ? mReadAheadTime : t, window)) return false;
    // Eviction comes before loading and is given the window's times. It is asked for only when a
    // channel stores more samples than the window size.
    for (int i = 0; i < mChannels.GetCount(); ++i)
        if (static_cast<uint32_t>(mChannels[i]->GetStoredSampleCount()) > mReadAheadWindow)
            mChannels[i]->EvictStoredSample(window);
    bool frameFile = false;
    if (mCacheType == qvCacheOneFilePerFrame) {
        const qvString name = GetDataFileName(t);
        // FinishAt is not reached from here, so this path closes the file itself.
        if (name.IsEmpty() || !mReadAheadIO->Open(name) || !mReadAheadIO->FindNextChannelGroup()) {
            if (mReadAheadIO->IsOpen()) mReadAheadIO->Close();
            return false;
        }
        frameFile = true;
    } else {
        int32_t found = 0;
        if (!mReadAheadIO->IsOpen() || !mReadAheadIO->SeekTime(t, &found)) return false;
    }
    bool ok = true;
    qvString name;
    // Names and data take turns in the group, and the loop ends when no further name can be read.
    while (ok && mReadAheadIO->ReadChannelName(name)) {
        const uint32_t count = mReadAheadIO->ReadSize();
        uint32_t index = 0;
        if (!FindChannel(name, &index)) {
            // Reading the data chunk as a name fails but passes over it.
            qvString skipped;
            mReadAheadIO->ReadChannelName(skipped);
            continue;
        }
        qvCacheChannel* channel = mChannels[static_cast<int>(index)];
        CacheBlock data(AllocateSampleBuffer(index, count));
        // The channel keeps a copy of its own; the time is already among its
        // sample times.
        ok = data.mBlock && qvCacheReadData(mReadAheadIO, channel->GetDataType(), data.mBlock, count) &&
             channel->StoreSample(data.mBlock, count, true, t, false);
    }
    // Runs after a failed sample too, so a frame file does not stay open.
    FinishAt(mReadAheadIO, frameFile);
    return ok;
}

}  // namespace orvan
