// The FBX 7 writer: the file's opening and closing, the write around the
// body, and the registry's factory of its three formats.
#include "writers/fbx7/writer_fbx7.h"

#include "core/alloc.h"
#include "core/path.h"
#include "io/exporter.h"
#include "io/export_events.h"
#include "io/fbx/field_file.h"
#include "io/io_plugin_registry.h"
#include "io/io_settings.h"
#include "io/progress.h"
#include "io/status.h"
#include "object/property.h"
#include "scene/document.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "writers/common/fbx_write_road.h"
#include "writers/common/writer_options.h"
#include "writers/fbx7/writer_fbx7_impl.h"

namespace orvan {

using namespace fbx_option;

// Drives the life of one output file around an mImpl that this class owns and that holds the field
// file. FileCreate or FileCreateStream sets up the field file through PrepareFieldFile, Write runs
// the body between them and the closing, and FileClose destroys the field file so that a later
// create starts with a new one. FileCommit works from mOutput instead, so it does not need the
// field file. Allocation of mImpl can fail, so methods check it before use, and the factory
// refuses a writer without it.
FbxWriter7::FbxWriter7(FbxManager* manager, FbxExporter* exporter, int fileFormat, int writerId, FbxStatus* status)
    : FbxWriter7(manager, exporter, writerId, status) {
    // The format can be stored only after the delegated constructor has run, because that one
    // allocates mImpl.
    if (mImpl) mImpl->mFileFormat = fileFormat;
}

FbxWriter7::FbxWriter7(FbxManager* manager, FbxExporter* exporter, int writerId, FbxStatus* status)
    : FbxWriter(manager, writerId, status),
      mImpl(FbxConstructNew<FbxWriter7Impl>(manager, exporter, this, status)) {
    FbxIOSettings* settings = exporter ? exporter->GetIOSettings() : nullptr;
    SetIOSettings(settings);
    // The implementation keeps its own settings pointer, which code such as WriteVideos reads, so
    // both copies are set from the same exporter.
    if (mImpl) mImpl->mIOSettings = settings;
}

FbxWriter7::~FbxWriter7() {
    // Closing has to come before mImpl is destroyed, since FileClose reaches the field file
    // through it.
    if (mImpl && mImpl->mFieldFile) FileClose();
    FbxDestroyAndFree(mImpl);
}

int FbxWriter7::ResolveFileVersion() {
    if (mFileVersion.IsEmpty()) {
        // The default is stored as well as returned, because PreprocessScene later derives its
        // version from mFileVersion.
        SetFileExportVersion(FbxString("FBX201400"));
        return 7400;
    }
    // A name that resolves to 201200 gives 7200; one that resolves to anything not listed gives
    // 7400.
    switch (FbxFileVersionFromName(mFileVersion.Buffer())) {
        case 201100: return 7100;
        case 201200: return 7200;
        case 201300: return 7300;
        default: return 7400;
    }
}

bool FbxWriter7::PrepareFieldFile() {
    if (!mImpl) {
        if (mStatus) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    // An existing field file is reused, and the cache size is set only when a new one is made.
    if (!mImpl->mFieldFile) {
        mImpl->mFieldFile = FbxConstructNew<FbxFieldFile>(mStatus);
        if (!mImpl->mFieldFile) {
            if (mStatus) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
            return false;
        }
        const int cacheSize = FbxWriterIntOption(mIOSettings, kCacheSize, 8);
        mImpl->mFieldFile->SetCacheSize(cacheSize);
    }
    mImpl->mFieldFile->SetFbx7Features(true);
    return true;
}

bool FbxWriter7::FileCreate(const char* fileName) {
    if (!PrepareFieldFile()) return false;
    const FbxString fullPath = FbxWriterFullPath(fileName, mStatus);
    if (fullPath.IsEmpty()) return false;
    const int version = ResolveFileVersion();
    const int format = mImpl->mFileFormat;
    // The two flags encode three formats: eFbx7Ascii gives false and false, eFbx7Encrypted gives
    // true and true, and the remaining one gives true and false.
    return mImpl->mFieldFile->ProjectCreate(fullPath.Buffer(), this, version, format != eFbx7Ascii,
                                            format == eFbx7Encrypted, &mOutput);
}

bool FbxWriter7::FileCreateStream(FbxStream* stream, void* streamData) {
    if (!PrepareFieldFile()) return false;
    const int version = ResolveFileVersion();
    const int format = mImpl->mFileFormat;
    // Unlike FileCreate, this passes no mOutput, so writing to a stream leaves that member as it
    // was.
    return mImpl->mFieldFile->ProjectCreateStream(stream, streamData, this, version, format != eFbx7Ascii,
                                                  format == eFbx7Encrypted);
}

bool FbxWriter7::FileClose() {
    if (!mImpl || !mImpl->mFieldFile) {
        if (mStatus) mStatus->SetCode(FbxStatus::UnknownError, "File not opened");
        return false;
    }
    // Sampled before ProjectClose, so that a failed close is reported only when no earlier error
    // exists and the first cause stays in the status.
    const bool hadError = mStatus && mStatus->Error();
    const bool closed = mImpl->mFieldFile->ProjectClose();
    // The last cached bytes reach the file here: a close that loses them is
    // a failed write like any other.
    if (!closed && !hadError && mStatus)
        FbxWriterPartFailed(*mStatus, mImpl->mFieldFile->HasWriteFailed(), kFbx7WriteFailedText);
    // HasWriteFailed is asked above, so the field file may go only now. Clearing the pointer makes
    // a second FileClose report "File not opened" and keeps the destructor from closing again.
    FbxDestroyAndFree(mImpl->mFieldFile);
    mImpl->mFieldFile = nullptr;
    return closed;
}

bool FbxWriter7::FileCommit() {
    // Receives the error when the writer has no status; the caller then learns of a failure only
    // from the return value.
    FbxStatus unreported;
    return FbxFieldFileCommit(mOutput, mStatus ? *mStatus : unreported);
}

bool FbxWriter7::IsFileOpen() { return mImpl && mImpl->mFieldFile; }

// Changes the settings rather than reading them: three switches are forced to true where they
// exist, and the list under kSkipped is rebuilt.
void FbxWriter7::GetWriteOptions() {
    if (!mIOSettings) return;
    for (const char* path : {kEmbedded, kCollapse, kCompress})
        if (mIOSettings->GetProperty(path).IsValid()) mIOSettings->SetBoolProp(path, true);
    FbxProperty skipped = mIOSettings->GetProperty(kSkipped);
    if (!skipped.IsValid()) return;
    // Old children go first, so calling this twice still leaves three entries, not six.
    skipped.DestroyChildren();
    const char* names[] = {"#0", "#1", "#2"};
    const char* values[] = {"thumbnail", "DescAbsoluteURL", "DescRelativeURL"};
    // Names and values pair by index: "#1" holds "DescAbsoluteURL".
    for (int i = 0; i < 3; ++i) {
        FbxProperty child = FbxProperty::Create(skipped, FbxDataTypeKString, names[i]);
        if (child.IsValid()) child.Set(FbxString(values[i]));
    }
}

bool FbxWriter7::Write(FbxDocument* document) {
    if (!document) {
        mStatus->SetCode(FbxStatus::UnknownError, "Invalid document handle");
        return false;
    }
    // An error already in the status stops the write before any scene state is set.
    if (mStatus->Error() || !mImpl) return false;
    // Numbers are written by the file layer's locale-free formatting, so the
    // host's numeric locale is never touched.
    mImpl->mScene = FbxCast<FbxScene>(document);
    // mScene is null when the document is not a scene, so mDocument is kept beside it.
    mImpl->mDocument = document;
    // The callback captures nothing and gets a single void pointer, so the writer and document
    // travel in this struct. It lives on the stack and is valid only until Write returns.
    struct Body {
        FbxWriter7* writer;
        FbxDocument* document;
    } body{this, document};
    const bool result = FbxWriteAroundBody(
        *this, document, mImpl->mScene,
        [](void* context) {
            Body& b = *static_cast<Body*>(context);
            return b.writer->WriteBody(b.document, nullptr);
        },
        &body);
    // Both pointers are cleared whatever the result, so the implementation does not hold on to a
    // document after its write.
    mImpl->mScene = nullptr;
    mImpl->mDocument = nullptr;
    return result;
}

// Both answer false, as callers of the writer base expect of these two;
// the outcome of the write is that of the body.
bool FbxWriter7::PreprocessScene(FbxScene& scene) {
    if (mImpl) mImpl->PrepareSceneForVersion(scene, FbxFileVersionFromName(mFileVersion.Buffer()));
    return false;
}

// Ignores its argument: RestoreSceneAfterWrite works from what the implementation holds, so it
// belongs after PreprocessScene on the same writer.
bool FbxWriter7::PostprocessScene(FbxScene&) {
    if (mImpl) mImpl->RestoreSceneAfterWrite();
    return false;
}

void FbxWriter7::WriteObjectProperties(FbxObject* object) {
    if (!mImpl || !object) return;
    mImpl->WritePropertiesWithProgress(object);
}

void FbxWriter7::SetProgressHandler(FbxProgress* progress) {
    if (mImpl) mImpl->mProgress = progress;
}

int64_t FbxWriter7::GetObjectFileId(const FbxObject* object) { return mImpl ? mImpl->GetObjectId(object) : 0; }

// ---- Factory

FbxWriter* FbxWriter7Create(FbxManager* manager, FbxExporter* exporter, int pluginFormat, int registryIndex) {
    const int format = FbxFileFormatOfSubIndex(pluginFormat);
    if (format < 0) return nullptr;
    FbxStatus* status = exporter ? &exporter->GetStatus() : nullptr;
    // Write uses mStatus without checking it, so no writer is made without an exporter to supply
    // one.
    if (!status) return nullptr;
    FbxWriter7* writer = FbxConstructNew<FbxWriter7>(manager, exporter, format, registryIndex, status);
    // A writer whose mImpl could not be allocated is destroyed here, so callers have only null to
    // test for.
    if (writer && !writer->GetImpl()) {
        FbxDestroyAndFree(writer);
        return nullptr;
    }
    return writer;
}

void FbxBindFbx7Writer() { FbxBindBuiltInWriter(eFbxBuiltInWriterFbx7, &FbxWriter7Create); }

}  // namespace orvan
