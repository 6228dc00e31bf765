#pragma once

#include <cstdint>
#include <type_traits>

#include "core/alloc.h"
#include "io/status.h"
#include "io/writer.h"
#include "writers/motion/motion_options.h"
#include "writers/common/writer_output.h"
#include "writers/motion/motion_output.h"
#include "writers/motion/motion_scene.h"

namespace orvan {

class FbxDocument;
class FbxScene;

/// One bool option a motion writer sets to its format's default value when
/// asked for its write options.
struct FbxMotionDefault {
    const char* mKey;
    bool mValue;
};

/// What a motion writer does to the IO settings when asked for its write
/// options: whether it loads the export motion options first (which
/// releases a skeleton they own), then the values it sets.
struct FbxMotionDefaults {
    bool mLoadMotionOptions = false;
    const FbxMotionDefault* mValues = nullptr;
    int mCount = 0;
};

/// What every motion writer shares: one file object of class `File`, made
/// and opened by FileCreate and destroyed by FileClose, the format's default
/// options, and the checks that open each Write. The file stays in the save
/// at FileClose only after a Write that succeeded, and takes its name at
/// FileCommit; otherwise no file is left at the target.
template <class File>
class FbxMotionFileWriter : public FbxWriter {
public:
    FbxMotionFileWriter(FbxManager* manager, int writerId, FbxStatus* status, const FbxMotionDefaults& defaults)
        : FbxWriter(manager, writerId, status), mDefaults(defaults) {}
    /// A file object still there is destroyed without keeping its bytes; the
    /// status is left alone (a writer closed properly has nothing to report).
    ~FbxMotionFileWriter() override { DestroyFile(); }

    /// Loads the export motion options when the format does, then sets the
    /// format's defaults (an option the settings do not hold stays absent).
    void GetWriteOptions() override {
        FbxIOSettings* settings = GetIOSettings();
        if (mDefaults.mLoadMotionOptions) FbxMotionLoadOptions(settings);
        for (int i = 0; i < mDefaults.mCount; ++i)
            FbxMotionSetBool(settings, mDefaults.mValues[i].mKey, mDefaults.mValues[i].mValue);
    }

    /// Code 1 "Cannot open file \"<name>\" for writing" when the file cannot
    /// be created; code 2 when the file object cannot be allocated.
    bool FileCreate(const char* fileName) override {
        DestroyFile();
        File* file = NewFile();
        if (!file) {
            FbxMotionSetOutOfMemory(mStatus);
            return false;
        }
        mOutput.Abandon();
        if (!file->Open(mOutput, fileName, FileMode())) {
            FbxMotionDestroyFile(file);
            if (mOutput.TargetRefused())
                FbxWriterSetCreateFailed(mStatus, mOutput, fileName, "");
            else
                FbxMotionSetOpenFailed(mStatus, fileName);
            return false;
        }
        mFile = file;
        mWritten = false;
        return true;
    }
    /// The same on a caller's stream (not owned), for writes that must fail
    /// on purpose; false when the file object cannot be allocated.
    bool FileCreateOnStream(FbxStream* stream) {
        DestroyFile();
        File* file = NewFile();
        if (!file || !file->OpenStream(stream)) {
            FbxMotionDestroyFile(file);
            FbxMotionSetOutOfMemory(mStatus);
            return false;
        }
        mFile = file;
        mWritten = false;
        return true;
    }
    /// Code 1 "File not opened" without a file object. False, with code 1
    /// "File not written", when the written file could not be closed.
    bool FileClose() override {
        if (!mFile) {
            if (mStatus) mStatus->SetCode(FbxStatus::UnknownError, "File not opened");
            return false;
        }
        const bool keep = mWritten && !(mStatus && mStatus->Error());
        const bool closed = mFile->Close(keep);
        // FileCommit gives the file its name, only after a kept close.
        if (!keep || !closed) mOutput.Abandon();
        FbxMotionDestroyFile(mFile);
        mFile = nullptr;
        mWritten = false;
        if (keep && !closed) {
            FbxWriterSetWriteFailed(mStatus);
            return false;
        }
        return true;
    }
    bool IsFileOpen() override { return mFile != nullptr; }
    bool PreprocessScene(FbxScene&) override { return true; }
    bool PostprocessScene(FbxScene&) override { return true; }

protected:
    /// A new, closed file object of the format (FbxConstructNew); null when
    /// memory runs out. A format whose file class is an interface makes its
    /// own.
    virtual File* NewFile() {
        if constexpr (std::is_abstract_v<File>) {
            return nullptr;
        } else {
            return FbxConstructNew<File>();
        }
    }
    /// The C mode text the format's file is opened with.
    virtual const char* FileMode() const { return "w"; }

    /// Step 1 of every Write: code 1 "Invalid document handle" for null,
    /// "Document not supported" for a document that is not a scene, "File
    /// not opened" without a file object (the last only when `needFile`).
    /// The scene on success, else null.
    /// It also starts counting failed allocations for FinishWrite.
    FbxScene* CheckDocument(FbxDocument* document, bool needFile = true);
    /// Ends a Write whose steps all passed: false, with code 1 "File not
    /// written", when a write of the file failed; the file is kept at
    /// FileClose only after a true answer.
    bool FinishWrite() {
        // A part lost to a failed allocation would make a file that looks whole.
        if (FbxAllocationFailureCount() != mFailuresAtStart) {
            FbxMotionSetOutOfMemory(mStatus);
            return false;
        }
        if (!mFile || mFile->Failed()) {
            FbxWriterSetWriteFailed(mStatus);
            return false;
        }
        mWritten = true;
        return true;
    }
    void SetError(const char* text) {
        if (mStatus) mStatus->SetCode(FbxStatus::UnknownError, "%s", text);
    }

    File* mFile = nullptr;

private:
    void DestroyFile() {
        FbxMotionDestroyFile(mFile);
        mFile = nullptr;
        mWritten = false;
    }

    FbxMotionDefaults mDefaults;
    bool mWritten = false;
    uint64_t mFailuresAtStart = 0;
};

template <class File>
FbxScene* FbxMotionFileWriter<File>::CheckDocument(FbxDocument* document, bool needFile) {
    mFailuresAtStart = FbxAllocationFailureCount();
    if (!document) {
        SetError("Invalid document handle");
        return nullptr;
    }
    FbxScene* scene = FbxMotionSceneOf(document);
    if (!scene) {
        SetError("Document not supported");
        return nullptr;
    }
    if (needFile && !mFile) {
        SetError("File not opened");
        return nullptr;
    }
    return scene;
}

}  // namespace orvan
