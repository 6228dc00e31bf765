#pragma once

#include <cstdint>

#include "io/writer.h"
#include "writers/common/fbx_write_road.h"

namespace orvan {

// io/writer.h declares the other classes these operations take.
class FbxExporter;
class FbxWriter7Impl;

/// File formats of the FBX 7 writer (not the registry's sub-indices).
enum FbxWriter7FileFormat {
    eFbx7Ascii = eFbxFileAscii,
    eFbx7Binary = eFbxFileBinary,
    eFbx7Encrypted = eFbxFileEncrypted,
};

/// The writer of FBX 7 files: binary, ASCII and encrypted binary.
class FbxWriter7 : public FbxWriter {
public:
    FbxWriter7(FbxManager* manager, FbxExporter* exporter, int fileFormat, int writerId, FbxStatus* status);
    FbxWriter7(FbxManager* manager, FbxExporter* exporter, int writerId, FbxStatus* status);
    ~FbxWriter7() override;

    bool FileCreateStream(FbxStream* stream, void* streamData) override;
    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    /// Commits the file and removes the old media folder beside it
    /// (FbxFieldFileCommit).
    bool FileCommit() override;
    bool IsFileOpen() override;
    void GetWriteOptions() override;
    bool Write(FbxDocument* document) override;
    /// Fits the scene to an older FBX 7 version's layout before the body and
    /// takes most of it back after; both always answer false.
    bool PreprocessScene(FbxScene& scene) override;
    bool PostprocessScene(FbxScene& scene) override;
    void WriteObjectProperties(FbxObject* object) override;
    void SetProgressHandler(FbxProgress* progress) override;
    bool SupportsStreams() const override { return true; }
    /// The document body; with a field file it writes into that file and
    /// leaves its section open, else into its own and closes the section.
    virtual bool WriteBody(FbxDocument* document, FbxFieldFile* fieldFile);

    /// The section writers and the state of the writes
    /// (writers/fbx7/writer_fbx7_impl.h); null only when memory ran out as
    /// the writer was made (the factory then makes no writer).
    FbxWriter7Impl* GetImpl() const { return mImpl; }
    /// The version the file gets from the export version name: 7100 to 7300
    /// for their names, 7400 for any other; an empty name becomes "FBX201400".
    int ResolveFileVersion();

protected:
    int64_t GetObjectFileId(const FbxObject* object) override;

private:
    bool PrepareFieldFile();

    FbxWriter7Impl* mImpl;
};

/// The registry's factory of the three FBX 7 formats: sub-index 0 binary,
/// 1 ASCII, 2 encrypted; null for any other or when memory runs out.
FbxWriter* FbxWriter7Create(FbxManager* manager, FbxExporter* exporter, int pluginFormat, int registryIndex);

/// Binds the FBX 7 factory into the plug-in registry; called at start-up.
void FbxBindFbx7Writer();

}  // namespace orvan
