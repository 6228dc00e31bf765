#pragma once

#include <atomic>
#include <cstdint>

#include "core/fbx_string.h"
#include "io/progress.h"
#include "scene/io_base.h"

namespace orvan {

class FbxDocument;
class FbxFieldFile;
class FbxIOFileHeaderInfo;
class FbxIOSettings;
class FbxStream;
class FbxThread;
class FbxWriter;

/// Saves a document: told a target (file name or stream), a writer format of
/// the manager's plug-in registry and the IO settings, its export creates the
/// writer, opens the target, lets the writer write and closes the target
/// again. Every failure is answered false with code 1 in the status.
class FbxExporter : public FbxIOBase {
public:
    static FbxClassId ClassId;
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    static FbxExporter* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxExporter* Create(FbxObject* container, const char* name);

    FbxExporter(FbxManager* manager, const char* name);
    FbxClassId GetClassId() const override { return ClassId; }
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;

    /// Closes what was open and keeps the target; a negative format is taken
    /// from the file name's extension. Nothing is opened or checked here, so
    /// the answer is always true; a bad name or format fails at export.
    bool Initialize(const char* fileName) override { return Initialize(fileName, -1, nullptr); }
    bool Initialize(const char* fileName, int fileFormat, FbxIOSettings* settings);
    /// The same for a caller's stream; the file name is left as it was.
    bool InitializeStream(FbxStream* stream, void* streamData, int fileFormat, FbxIOSettings* settings);

    /// A given object is borrowed; with null the exporter keeps or creates
    /// its own "IOSRoot" (with `flag` 1 an own object is destroyed instead).
    void SetIOSettings(FbxIOSettings* settings, int flag = 0);
    void AttachIOSettings(FbxIOSettings* settings) { SetIOSettings(settings, 1); }
    FbxIOSettings* GetIOSettings() const { return mIOSettings; }

    /// Creates the writer when needed and lets it prepare its options; false
    /// with "File not created" without one.
    [[nodiscard]] bool GetExportOptions();
    /// Blocking: the whole export. Non-blocking: starts a worker and answers
    /// whether it runs; IsExportRunning tells the end and the result.
    [[nodiscard]] bool Export(FbxDocument* document, bool nonBlocking = false);
    /// The export proper: open, write, close, and for a file target the
    /// commit that puts the new file under its name. True only when the
    /// writer's Write answered true, the status holds no error and the target
    /// was closed (and committed) without a fault; on any failure a file
    /// target keeps its previous content.
    [[nodiscard]] bool ExportNow(FbxDocument* document);
    [[nodiscard]] bool FileCreate();
    /// True while a non-blocking export runs; the first call after its end
    /// joins the worker and gives its result in `result`.
    bool IsExportRunning(bool& result);
    /// Joins a worker (unless called by it), closes the writer's file and
    /// deletes the writer; false when that close reported a fault. A file
    /// target not committed before stays as it was.
    bool FileClose();

    int GetFormatIndex() const { return mFileFormat; }
    bool IsFbxFormat() const;
    const char* const* GetWriterVersionList() const;
    bool SetFileExportVersion(const FbxString& version, int mode = 0);
    FbxIOFileHeaderInfo* GetFileHeaderInfo() const { return mFileHeaderInfo; }
    void SetCameraResolution(const char* cameraName, const char* modeText, double width, double height);
    float GetProgressPercent(FbxString* status = nullptr) const { return mProgress.GetPercent(status); }
    void SetProgressReporter(FbxProgressCallback callback, void* data) { mProgress.SetCallback(callback, data); }
    /// Writes `document` in the older FBX 5 layout into a field file another
    /// writer has open, through the writer the older-layout hook builds.
    /// False with code 1 "File not created" without a file, and "Out of disk
    /// space" when the nested write fails or no writer is bound.
    [[nodiscard]] bool WriteWithOlderLayout(FbxDocument* document, FbxFieldFile* fieldFile);

    /// The writer of the current export, null when closed.
    FbxWriter* GetWriter() const { return mWriter; }

private:
    struct WorkerParameters;
    static void WorkerRoutine(void* argument);
    void ResetTarget();
    void ReleaseWorker();
    /// The writer's FileClose when its file is open; true otherwise.
    bool CloseWriterFile();

    int32_t mFileFormat = -1;
    FbxWriter* mWriter = nullptr;
    FbxThread* mExportThread = nullptr;
    WorkerParameters* mThreadParameters = nullptr;
    std::atomic<bool> mThreadResult{false};
    std::atomic<bool> mThreadRunning{false};
    FbxProgress mProgress;
    FbxStream* mStream = nullptr;
    void* mStreamData = nullptr;
    FbxString mFileVersion;
    double mResamplingRate = 0.0;
    int32_t mExportMode = 0;
    FbxIOFileHeaderInfo* mFileHeaderInfo = nullptr;
    FbxIOSettings* mIOSettings = nullptr;
    bool mIOSettingsBorrowed = true;
    /// False when the last close of a written file reported a fault.
    bool mCloseFailed = false;
};

/// Binds the exporter class into the manager's class registry.
void FbxBindExporterClasses();

/// Builds the older layout's writer for `exporter` (its manager, format,
/// status and settings) and writes `document` into the open `fieldFile`.
using FbxOlderLayoutWriteHook = bool (*)(FbxExporter& exporter, FbxDocument* document, FbxFieldFile& fieldFile);
/// Set once at start-up by the writers' binding (the exporter never includes
/// a writer); null unbinds it.
void FbxSetOlderLayoutWriteHook(FbxOlderLayoutWriteHook hook);

}  // namespace orvan
