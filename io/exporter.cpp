// The exporter: drives one save from the writer's creation to the closed
// target, on the caller's thread or on one worker it joins.
#include "io/exporter.h"

#include <cmath>

#include "core/alloc.h"
#include "core/file.h"
#include "core/path.h"
#include "io/io_file_header_info.h"
#include "io/io_plugin_registry.h"
#include "io/io_settings.h"
#include "io/thread.h"
#include "io/writer.h"
#include "scene/class_registry.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxExporter::ClassId;

namespace {

constexpr double kResamplingEpsilon = 2.220446049250313e-16;

// The exporter whose worker runs on this thread: the worker's own close at
// the end of its export must not wait for itself.
thread_local const FbxExporter* tWorkerOf = nullptr;

}  // namespace

struct FbxExporter::WorkerParameters {
    FbxExporter* mExporter;
    FbxDocument* mDocument;
};

FbxObject* FbxExporter::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    FbxObject* object = FbxAllocateObject<FbxExporter>(manager, name, from);
    // An exporter without its header record cannot be handed out whole.
    if (object && !static_cast<FbxExporter*>(object)->mFileHeaderInfo) {
        object->Destruct(false);
        FbxObject::DestroyObject(object);
        return nullptr;
    }
    return object;
}

FbxExporter* FbxExporter::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxExporter*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxExporter* FbxExporter::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxExporter*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxExporter::FbxExporter(FbxManager* manager, const char* name) : FbxIOBase(manager, name) {}

void FbxExporter::Construct(const FbxObject* from) {
    FbxIOBase::Construct(from);
    mFileHeaderInfo = FbxConstructNew<FbxIOFileHeaderInfo>();
    ResetTarget();
}

void FbxExporter::ResetTarget() {
    FileClose();
    mStatus.Clear();
    if (mFileHeaderInfo) mFileHeaderInfo->mCurrentCameraResolution.Reset();
    mStream = nullptr;
    mStreamData = nullptr;
}

void FbxExporter::Destruct(bool recursive) {
    FileClose();
    mStatus.Clear();
    mStream = nullptr;
    mStreamData = nullptr;
    if (!mIOSettingsBorrowed && mIOSettings) mIOSettings->Destroy();
    mIOSettings = nullptr;
    FbxDestroyAndFree(mFileHeaderInfo);
    mFileHeaderInfo = nullptr;
    FbxIOBase::Destruct(recursive);
}

bool FbxExporter::Initialize(const char* fileName, int fileFormat, FbxIOSettings* settings) {
    ResetTarget();
    SetIOSettings(settings, 0);
    if (fileFormat < 0) fileFormat = GetWriterFormatFromFileName(fileName);
    mFileFormat = fileFormat;
    return FbxIOBase::Initialize(fileName);
}

bool FbxExporter::InitializeStream(FbxStream* stream, void* streamData, int fileFormat, FbxIOSettings* settings) {
    ResetTarget();
    SetIOSettings(settings, 0);
    if (stream && fileFormat < 0) fileFormat = stream->GetWriterID();
    mFileFormat = fileFormat;
    mStream = stream;
    mStreamData = streamData;
    return true;
}

void FbxExporter::SetIOSettings(FbxIOSettings* settings, int flag) {
    if (settings) {
        if (mIOSettings && !mIOSettingsBorrowed && mIOSettings != settings) mIOSettings->Destroy();
        mIOSettings = settings;
        mIOSettingsBorrowed = true;
        return;
    }
    if (mIOSettings && mIOSettingsBorrowed) mIOSettings = nullptr;
    if (mIOSettings && !mIOSettingsBorrowed && flag == 1) {
        mIOSettings->Destroy();
        mIOSettings = nullptr;
        return;
    }
    if (flag == 0 && !mIOSettings) {
        mIOSettings = FbxIOSettings::Create(GetManager(), "IOSRoot");
        mIOSettingsBorrowed = mIOSettings == nullptr;
    }
}

bool FbxExporter::GetExportOptions() {
    if (!mWriter && GetManager() && GetManager()->GetIOPluginRegistry())
        mWriter = GetManager()->GetIOPluginRegistry()->CreateWriter(GetManager(), this, mFileFormat);
    if (!mWriter) {
        mStatus.SetCode(FbxStatus::UnknownError, "File not created");
        return false;
    }
    mWriter->GetWriteOptions();
    return true;
}

bool FbxExporter::FileCreate() {
    if (!mStream && mFilename.IsEmpty()) {
        mStatus.SetCode(FbxStatus::UnknownError, "Uninitialized filename");
        return false;
    }
    if (!mWriter && GetManager() && GetManager()->GetIOPluginRegistry())
        mWriter = GetManager()->GetIOPluginRegistry()->CreateWriter(GetManager(), this, mFileFormat);
    if (!mWriter) return false;
    if (mStream && !mWriter->SupportsStreams()) return false;
    if (!mWriter->SetFileExportVersion(mFileVersion)) return false;
    const bool opened = mStream ? mWriter->FileCreateStream(mStream, mStreamData)
                                : mWriter->FileCreate(mFilename.Buffer());
    if (!opened) {
        // The writer reports into this exporter's status already.
        FileClose();
        return false;
    }
    return true;
}

namespace {

/// Puts a URL back: an inherited value by dropping the document's own
/// entry, which needs no memory; an own value by storing the old text.
void PutBackUrl(FbxPropertyT<FbxString>& property, bool inherited, const FbxString& text) {
    if (inherited) {
        property.SetValueInheritType(eFbxInherit);
    } else {
        (void)static_cast<FbxProperty&>(property).Set<FbxString>(text, false);
    }
}

/// The document's two URLs, which a save sets to the file's own path and a
/// failed save puts back as it found them.
class DocumentUrls {
public:
    explicit DocumentUrls(FbxDocumentInfo* info) : mInfo(info) {}

    /// Both URLs to the path, or neither. A path lost to a failed allocation
    /// would be written empty in a save that passed, and storing an empty
    /// path would drop the document's own URLs; so the path is built, and
    /// the old values kept, before either URL changes. False, with the URLs
    /// as they were, when an allocation was refused.
    bool Record(const FbxString& filename) {
        const uint64_t failures = FbxAllocationFailureCount();
        const FbxString url = FbxPathClean(filename.Buffer());
        mSourceInherited = mInfo->mSrcDocumentUrl.GetValueInheritType() == eFbxInherit;
        mOwnInherited = mInfo->mUrl.GetValueInheritType() == eFbxInherit;
        mSource = mInfo->mSrcDocumentUrl.Get();
        mOwn = mInfo->mUrl.Get();
        if (FbxAllocationFailureCount() != failures) return false;
        mRecorded = true;
        mInfo->mSrcDocumentUrl.Set(url);
        if (FbxAllocationFailureCount() == failures) mInfo->mUrl.Set(url);
        if (FbxAllocationFailureCount() == failures) return true;
        PutBack();
        return false;
    }
    /// The URLs as Record found them; nothing when it changed none.
    void PutBack() {
        if (!mRecorded) return;
        PutBackUrl(mInfo->mUrl, mOwnInherited, mOwn);
        PutBackUrl(mInfo->mSrcDocumentUrl, mSourceInherited, mSource);
        mRecorded = false;
    }

private:
    FbxDocumentInfo* mInfo;
    bool mRecorded = false;
    bool mSourceInherited = true;
    bool mOwnInherited = true;
    FbxString mSource;
    FbxString mOwn;
};

}  // namespace

bool FbxExporter::ExportNow(FbxDocument* document) {
    if (!FileCreate()) {
        mStatus.SetCode(FbxStatus::UnknownError, "File not created");
        return false;
    }
    mWriter->SetProgressHandler(&mProgress);
    mWriter->SetExportMode(mExportMode);
    if (std::fabs(mResamplingRate) > kResamplingEpsilon) mWriter->SetResamplingRate(mResamplingRate);
    bool written = false;
    FbxDocumentInfo* info = document ? document->GetDocumentInfo() : nullptr;
    DocumentUrls urls(info);
    if (document) {
        bool recorded = true;
        if (info) recorded = urls.Record(mFilename);
        if (recorded) {
            written = mWriter->Write(document);
        } else {
            mStatus.SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        }
    } else {
        // A failure always says why.
        mStatus.SetCode(FbxStatus::UnknownError, "Invalid document handle");
    }
    // The close writes the last bytes; a fault then fails the save as well,
    // in the writer's words when it gave any.
    const bool closed = CloseWriterFile();
    if (written && !closed && !mStatus.Error()) mStatus.SetCode(FbxStatus::UnknownError, "File not written");
    // Only a whole save takes the target's name: written, closed, and no
    // error on the way. Otherwise the writer's temporary goes with it and
    // the previous file stays as it was.
    bool saved = written && closed && !mStatus.Error();
    if (saved && mWriter) saved = mWriter->FileCommit();
    // A failed save leaves the scene as it found it.
    if (!saved) urls.PutBack();
    FileClose();
    mProgress.Complete("");
    return saved;
}

void FbxExporter::WorkerRoutine(void* argument) {
    WorkerParameters* parameters = static_cast<WorkerParameters*>(argument);
    FbxExporter* exporter = parameters->mExporter;
    tWorkerOf = exporter;
    const bool result = exporter->ExportNow(parameters->mDocument);
    tWorkerOf = nullptr;
    exporter->mThreadResult = result;
    exporter->mThreadRunning = false;
}

bool FbxExporter::Export(FbxDocument* document, bool nonBlocking) {
    mProgress.Reset();
    if (!nonBlocking) return ExportNow(document);
    // One worker at a time: a previous one is joined first.
    ReleaseWorker();
    mThreadParameters = FbxConstructNew<WorkerParameters>(WorkerParameters{this, document});
    if (!mThreadParameters) {
        mStatus.SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    mThreadResult = false;
    mThreadRunning = true;
    mExportThread = FbxConstructNew<FbxThread>(&WorkerRoutine, mThreadParameters, false);
    if (!mExportThread || mExportThread->GetState() == 2) {
        // No worker runs: nothing touches the parameters any more.
        FbxDestroyAndFree(mExportThread);
        mExportThread = nullptr;
        FbxDestroyAndFree(mThreadParameters);
        mThreadParameters = nullptr;
        mThreadRunning = false;
        mStatus.SetCode(FbxStatus::UnknownError, "Export thread not started");
        return false;
    }
    return true;
}

void FbxExporter::ReleaseWorker() {
    if (!mExportThread || tWorkerOf == this) return;
    // Joined, never cut short: a writer stopped half-way would leave a
    // broken file and its locks behind.
    mExportThread->Join();
    FbxDestroyAndFree(mExportThread);
    mExportThread = nullptr;
    FbxDestroyAndFree(mThreadParameters);
    mThreadParameters = nullptr;
}

bool FbxExporter::IsExportRunning(bool& result) {
    if (mThreadRunning) return true;
    if (mExportThread) {
        ReleaseWorker();
        result = mThreadResult;
        mThreadResult = false;
    }
    return false;
}

bool FbxExporter::FileClose() {
    if (tWorkerOf != this) {
        ReleaseWorker();
        mThreadResult = false;
        mThreadRunning = false;
    }
    const bool closed = CloseWriterFile();
    FbxDestroyAndFree(mWriter);
    mWriter = nullptr;
    return closed;
}

bool FbxExporter::CloseWriterFile() {
    // The close is checked: the last cached bytes reach the target only
    // here, and a full disk then is a failed save.
    return !mWriter || !mWriter->IsFileOpen() || mWriter->FileClose();
}

bool FbxExporter::IsFbxFormat() const {
    const FbxIOPluginRegistry* registry = GetManager() ? GetManager()->GetIOPluginRegistry() : nullptr;
    return registry && registry->WriterIsFBX(mFileFormat);
}

const char* const* FbxExporter::GetWriterVersionList() const {
    const FbxIOPluginRegistry* registry = GetManager() ? GetManager()->GetIOPluginRegistry() : nullptr;
    return registry ? registry->GetWriterVersionList(mFileFormat) : nullptr;
}

bool FbxExporter::SetFileExportVersion(const FbxString& version, int mode) {
    mFileVersion = version;
    mExportMode = mode;
    if (!mWriter) return true;
    mWriter->SetExportMode(mode);
    if (mResamplingRate != 0.0) mWriter->SetResamplingRate(mResamplingRate);
    return mWriter->SetFileExportVersion(version);
}

void FbxExporter::SetCameraResolution(const char* cameraName, const char* modeText, double width, double height) {
    if (!mFileHeaderInfo || !modeText || !*modeText || !(width > 0.0) || !(height > 0.0)) return;
    FbxCameraResolutionInfo& info = mFileHeaderInfo->mCurrentCameraResolution;
    info.mCameraName = FbxString(cameraName);
    info.mResolutionMode = FbxString(modeText);
    info.mWidth = width;
    info.mHeight = height;
    info.mPresent = true;
}

namespace {

FbxOlderLayoutWriteHook gOlderLayoutWriteHook = nullptr;

}  // namespace

void FbxSetOlderLayoutWriteHook(FbxOlderLayoutWriteHook hook) { gOlderLayoutWriteHook = hook; }

bool FbxExporter::WriteWithOlderLayout(FbxDocument* document, FbxFieldFile* fieldFile) {
    if (!fieldFile) {
        mStatus.SetCode(FbxStatus::UnknownError, "File not created");
        return false;
    }
    // Without the older layout's writer nothing is written, and the caller
    // learns it from the status as from any failed nested write.
    if (!gOlderLayoutWriteHook || !gOlderLayoutWriteHook(*this, document, *fieldFile)) {
        mStatus.SetCode(FbxStatus::UnknownError, "Out of disk space");
        return false;
    }
    return true;
}

void FbxBindExporterClasses() { FbxBindKitClass(kFbxClassExporter, &FbxExporter::ClassId, &FbxExporter::Allocate); }

}  // namespace orvan
