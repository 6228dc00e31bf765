// The FBX 6 writer: the file's opening and closing, the write around the
// body, and the factory of its three formats.
#include "writers/fbx6/writer_fbx6.h"

#include "core/alloc.h"
#include "io/exporter.h"
#include "io/fbx/field_file.h"
#include "io/io_file_header_info.h"
#include "io/io_plugin_registry.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "scene/document.h"
#include "scene/scene.h"
#include "writers/common/fbx_write_road.h"
#include "writers/common/writer_options.h"
#include "writers/fbx6/writer_fbx6_impl.h"

namespace orvan {

namespace {

bool Fbx6OutOfMemory(FbxStatus* status) {
    if (status) status->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    return false;
}

}  // namespace

FbxWriterFbx6::FbxWriterFbx6(FbxManager* manager, FbxExporter* exporter, int writerId, FbxStatus* status)
    : FbxWriter(manager, writerId, status), mExporter(exporter) {
    SetIOSettings(exporter ? exporter->GetIOSettings() : nullptr);
    mImpl = FbxConstructNew<FbxWriterFbx6Impl>(manager, this, status);
}

FbxWriterFbx6::~FbxWriterFbx6() {
    if (IsFileOpen()) (void)FileClose();  // a file still open at destruction was not saved whole
    FbxDestroyAndFree(mImpl);
}

bool FbxWriterFbx6::PrepareFieldFile() {
    if (!mImpl) return Fbx6OutOfMemory(mStatus);
    if (mImpl->mFieldFile) return true;
    mImpl->mFieldFile = FbxConstructNew<FbxFieldFile>(mStatus);
    if (!mImpl->mFieldFile) return Fbx6OutOfMemory(mStatus);
    mImpl->mFieldFile->SetCacheSize(FbxWriterIntOption(mIOSettings, fbx_option::kCacheSize, 8));
    return true;
}

FbxIOFileHeaderInfo* FbxWriterFbx6::PrepareHeaderInfo() {
    FbxIOFileHeaderInfo* info = mExporter ? mExporter->GetFileHeaderInfo() : nullptr;
    if (info) {
        info->mFileVersion = 6100;
        info->mCreationTimePresent = false;
    }
    return info;
}

bool FbxWriterFbx6::FileCreate(const char* fileName) {
    if (!PrepareFieldFile()) return false;
    const FbxIOFileHeaderInfo* info = PrepareHeaderInfo();
    const FbxString fullPath = FbxWriterFullPath(fileName, mStatus);
    if (fullPath.IsEmpty()) return false;
    // Without the exporter's header information the header still says 6100.
    FbxIOFileHeaderInfo own;
    own.mFileVersion = 6100;
    return CreateFailed(mImpl->mFieldFile->ProjectCreateWithHeader(fullPath.Buffer(), this, mFileMode != eFbx6Ascii,
                                                                   mFileMode == eFbx6Encrypted, info ? info : &own,
                                                                   &mOutput));
}

bool FbxWriterFbx6::CreateFailed(bool created) {
    // A write that fails in the header is a failed write like any later one;
    // a file that cannot be made keeps the file layer's words.
    if (!created && mStatus)
        FbxWriterPartFailed(*mStatus, mImpl->mFieldFile->HasWriteFailed(), kFbx6WriteFailedText);
    return created;
}

bool FbxWriterFbx6::FileCreateStream(FbxStream* stream, void* streamData) {
    if (!PrepareFieldFile()) return false;
    const FbxIOFileHeaderInfo* info = PrepareHeaderInfo();
    FbxIOFileHeaderInfo own;
    own.mFileVersion = 6100;
    return CreateFailed(mImpl->mFieldFile->ProjectCreateStreamWithHeader(
        stream, streamData, this, mFileMode != eFbx6Ascii, mFileMode == eFbx6Encrypted, info ? info : &own));
}

bool FbxWriterFbx6::FileClose() {
    if (!IsFileOpen()) {
        if (mStatus) mStatus->SetCode(FbxStatus::UnknownError, "File not opened");
        return false;
    }
    FbxFieldFile*& file = mImpl->mFieldFile;
    const bool hadError = mStatus && mStatus->Error();
    const bool closed = file->ProjectClose();
    // The last cached bytes reach the file here: a close that loses them is
    // a failed write like any other.
    if (!closed && !hadError && mStatus) FbxWriterPartFailed(*mStatus, file->HasWriteFailed(), kFbx6WriteFailedText);
    FbxDestroyAndFree(file);
    file = nullptr;
    return closed;
}

bool FbxWriterFbx6::FileCommit() {
    FbxStatus unreported;
    return FbxFieldFileCommit(mOutput, mStatus ? *mStatus : unreported);
}

bool FbxWriterFbx6::IsFileOpen() { return mImpl && mImpl->mFieldFile; }

bool FbxWriterFbx6::Write(FbxDocument* document) {
    if (!document) {
        mStatus->SetCode(FbxStatus::UnknownError, "Invalid document handle");
        return false;
    }
    if (!mImpl) return Fbx6OutOfMemory(mStatus);
    // Numbers are written by the file layer's locale-free formatting, so the
    // host's numeric locale is never touched.
    FbxScene* scene = FbxCast<FbxScene>(document);
    mImpl->mScene = scene;
    if (mFileVersion.IsEmpty()) SetFileExportVersion(FbxString("FBX201000"));
    // A name that could not be stored would write another dialect.
    if (mFileVersion.IsEmpty()) {
        mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    const bool v7 = mFileVersion == "FBX200900v7";
    mImpl->mPropertyTemplates = v7;
    mImpl->mProperties70 = v7;
    struct Body {
        FbxWriterFbx6* writer;
        FbxDocument* document;
    } body{this, document};
    return FbxWriteAroundBody(
        *this, document, scene,
        [](void* context) {
            Body& b = *static_cast<Body*>(context);
            // A fitting that could not be recorded whole fails the save
            // before the body changes anything more.
            if (b.writer->mStatus->Error()) return false;
            return b.writer->WriteDocument(b.document, nullptr);
        },
        &body);
}

bool FbxWriterFbx6::WriteDocument(FbxDocument* document, FbxFieldFile* fieldFile) {
    if (!mImpl) return Fbx6OutOfMemory(mStatus);
    return mImpl->WriteDocument(document, fieldFile);
}

bool FbxWriterFbx6::PreprocessScene(FbxScene& scene) {
    if (!mImpl) return false;
    mImpl->PreprocessScene(scene);
    return true;
}

bool FbxWriterFbx6::PostprocessScene(FbxScene& scene) { return mImpl ? mImpl->PostprocessScene(scene) : false; }

void FbxWriterFbx6::WriteObjectProperties(FbxObject* object) {
    if (object && IsFileOpen()) mImpl->WriteObjectPropertiesWithProgress(object);
}

void FbxWriterFbx6::SetProgressHandler(FbxProgress* progress) {
    if (mImpl) mImpl->mProgress = progress;
}

FbxWriter* FbxWriterFbx6Create(FbxManager* manager, FbxExporter* exporter, int pluginFormat, int registryIndex) {
    const int mode = FbxFileFormatOfSubIndex(pluginFormat);
    if (mode < 0) return nullptr;
    FbxStatus* status = exporter ? &exporter->GetStatus() : nullptr;
    if (!status) return nullptr;
    FbxWriterFbx6* writer = FbxConstructNew<FbxWriterFbx6>(manager, exporter, registryIndex, status);
    // A writer without its implementation could write nothing.
    if (writer && !writer->GetImpl()) {
        FbxDestroyAndFree(writer);
        return nullptr;
    }
    if (writer) writer->SetFileMode(mode);
    return writer;
}

void FbxBindFbx6Writer() { FbxBindBuiltInWriter(eFbxBuiltInWriterFbx6, &FbxWriterFbx6Create); }

}  // namespace orvan
