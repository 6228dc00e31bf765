#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "core/safe_output.h"

namespace orvan {

class FbxDocument;
class FbxFieldFile;
class FbxIOSettings;
class FbxManager;
class FbxNode;
class FbxObject;
class FbxProgress;
class FbxScene;
class FbxStatus;
class FbxStream;

/// The one rule every writer applies to its status after each part of a
/// write, a flush or a close: false when `status` holds no error. When the
/// first failure was a failed write (`writeFailed`: a short write, a stream in
/// error, a failed close) the status takes the writer's own text for that,
/// code 1; any other failure (memory, a limit of the format, a bad value)
/// keeps the code and text set where it happened.
bool FbxWriterPartFailed(FbxStatus& status, bool writeFailed, const char* writeFailedText);

/// The base of every file writer. A registry factory builds the writer of a
/// format; the exporter hands it the version name, opens the target, passes
/// progress and options, has it write one document and deletes it. The
/// writer borrows the manager, the exporter's status and the settings.
/// Every file of a save is written through the writer's safe output
/// (mOutput): all of them take their targets' names only through FileCommit,
/// which the exporter calls once the whole save succeeded; a writer deleted
/// without it leaves the old files, and removes the folders the save made.
class FbxWriter {
public:
    /// `writerId` is the format's index in the manager's plug-in registry;
    /// every failure of the writer goes into `status`.
    FbxWriter(FbxManager* manager, int writerId, FbxStatus* status);
    virtual ~FbxWriter();
    FbxWriter(const FbxWriter&) = delete;
    FbxWriter& operator=(const FbxWriter&) = delete;

    /// False: the base writes no streams.
    virtual bool FileCreateStream(FbxStream* stream, void* streamData);
    /// Opens the file target, through mOutput for a file on disk.
    virtual bool FileCreate(const char* fileName) = 0;
    virtual bool FileClose() = 0;
    /// After FileClose: puts every file written under its target's name,
    /// together (mOutput's Commit). True when nothing is pending (a stream
    /// target); false with code 1 "File not written" when a rename failed,
    /// the targets then as they were.
    virtual bool FileCommit();
    virtual bool IsFileOpen() = 0;
    /// Reads or prepares the writer's options in its IO settings.
    virtual void GetWriteOptions() = 0;
    virtual bool Write(FbxDocument* document) = 0;
    virtual bool PreprocessScene(FbxScene& scene) = 0;
    virtual bool PostprocessScene(FbxScene& scene) = 0;
    /// Writes the properties of a plug-in's parameter object; the base writes nothing.
    virtual void WriteObjectProperties(FbxObject* object);
    /// The skeleton root the motion writers write: the first node flagged 0x08
    /// along the single-child chain below the scene's root node; null when
    /// the chain forks or ends first, or for a null scene.
    virtual FbxNode* FindChainEndNode(FbxScene& scene);
    /// False when a name in the subtree of `node` holds a blank, a tab, a
    /// line feed, a carriage return or another control character, or a
    /// brace; every such name is appended to `message` after "\n    ", in
    /// tree order. True for a null node.
    virtual bool CheckNodeNamesForSpaces(FbxNode* node, FbxString& message);
    virtual FbxIOSettings* GetIOSettings() { return mIOSettings; }
    /// The settings stay the caller's.
    virtual void SetIOSettings(FbxIOSettings* settings) { mIOSettings = settings; }
    /// The base does not report progress.
    virtual void SetProgressHandler(FbxProgress* progress);
    virtual bool SupportsStreams() const;

    /// Keeps the FBX file version name to write ("FBX201400"); always true.
    bool SetFileExportVersion(FbxString version);
    const FbxString& GetFileExportVersion() const { return mFileVersion; }
    void SetResamplingRate(double rate) { mResamplingRate = rate; }
    double GetResamplingRate() const { return mResamplingRate; }
    /// An integer the exporter hands over with the file version; kept as is.
    void SetExportMode(int32_t mode) { mExportMode = mode; }
    int32_t GetExportMode() const { return mExportMode; }
    FbxStatus* GetStatus() const { return mStatus; }
    FbxManager* GetManager() const { return mManager; }
    int GetWriterId() const { return mWriterId; }
    /// Whether the manager's registry lists this writer's format as one of
    /// the kit's own; a writer of a plug-in module answers false, and FBX
    /// files it writes are flagged as such. True without a manager.
    bool IsBuiltIn() const;

    /// The write-begin notification of every plug-in of the manager, in order.
    void PluginsWriteBegin(FbxDocument* document);
    /// The write-end notification of every plug-in of the manager, in order.
    void PluginsWriteEnd(FbxDocument* document);
    /// One "PluginParameters" field per plug-in of the manager: the parameter
    /// object's file id first when `writeObjectId`, the plug-in's name and
    /// version, then a block with the object's properties. Nothing without
    /// plug-ins or without a file.
    void WritePluginParameters(FbxFieldFile* file, bool writeObjectId);

protected:
    /// The id under which `object` is written to the file. Writers that
    /// number their objects replace it; the base answers 0. Addresses are
    /// never written, so files tell nothing of the process's memory.
    virtual int64_t GetObjectFileId(const FbxObject* object);

    FbxStatus* mStatus;
    FbxManager* mManager;
    /// The output of every file of the save; abandoned with the writer unless
    /// committed.
    FbxSafeOutput mOutput;
    FbxString mFileVersion;
    double mResamplingRate;
    int32_t mExportMode;
    int32_t mWriterId;
    FbxIOSettings* mIOSettings;
};

}  // namespace orvan
