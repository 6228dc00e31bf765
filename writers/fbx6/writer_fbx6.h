#pragma once

#include "io/writer.h"
#include "writers/common/fbx_write_road.h"

namespace orvan {

// io/writer.h declares the other classes these operations take.
class FbxExporter;
class FbxIOFileHeaderInfo;
class FbxWriterFbx6Impl;

/// File modes of the FBX 6 writer (not the registry's sub-indices).
enum FbxWriterFbx6FileMode {
    eFbx6Ascii = eFbxFileAscii,
    eFbx6Binary = eFbxFileBinary,
    eFbx6Encrypted = eFbxFileEncrypted,
};

/// The writer of the three FBX 6.0 formats: binary, ASCII and encrypted
/// binary, in the dialect the export version name selects. Its section and
/// object writers and the state of a write are its implementation's
/// (writers/fbx6/writer_fbx6_impl.h).
class FbxWriterFbx6 : public FbxWriter {
public:
    /// The writer's settings are the exporter's; `status` is borrowed. When
    /// memory runs out the writer has no implementation (GetImpl is null),
    /// and every operation fails with "Out of memory".
    FbxWriterFbx6(FbxManager* manager, FbxExporter* exporter, int writerId, FbxStatus* status);
    ~FbxWriterFbx6() override;

    void SetFileMode(int mode) { mFileMode = mode; }
    int GetFileMode() const { return mFileMode; }

    bool FileCreateStream(FbxStream* stream, void* streamData) override;
    /// The file named relative to the current folder, with header version
    /// 6100, written through the writer's safe output.
    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool FileCommit() override;
    bool IsFileOpen() override;
    void GetWriteOptions() override {}
    bool Write(FbxDocument* document) override;
    /// Fits the scene to the FBX 6 layout for the write; true.
    bool PreprocessScene(FbxScene& scene) override;
    /// Takes back what the fitting changed; true when the file version is
    /// below 200900 (the caller does not use it).
    bool PostprocessScene(FbxScene& scene) override;
    /// A progress step for the object, then its property list.
    void WriteObjectProperties(FbxObject* object) override;
    void SetProgressHandler(FbxProgress* progress) override;
    bool SupportsStreams() const override { return true; }
    /// The document body; with a field file it writes into that file and
    /// writes no summary, else into the writer's own and closes the section.
    virtual bool WriteDocument(FbxDocument* document, FbxFieldFile* fieldFile);

    /// The section writers and the state of the writes; null only when
    /// memory ran out as the writer was made.
    FbxWriterFbx6Impl* GetImpl() const { return mImpl; }

private:
    /// A field file with the cache size of the options, kept for the next
    /// file; false, with the status told, when it cannot be made.
    bool PrepareFieldFile();
    /// `created`, with a failed write in the header reported as the
    /// writer's failed-write text.
    bool CreateFailed(bool created);
    /// The exporter's header information set to version 6100.
    FbxIOFileHeaderInfo* PrepareHeaderInfo();

    FbxExporter* mExporter;
    int mFileMode = eFbx6Binary;
    FbxWriterFbx6Impl* mImpl;
};

/// The registry's factory of the three FBX 6.0 formats: sub-index 0 binary,
/// 1 ASCII, 2 encrypted; null for any other or when memory runs out.
FbxWriter* FbxWriterFbx6Create(FbxManager* manager, FbxExporter* exporter, int pluginFormat, int registryIndex);

/// Binds the FBX 6 factory into the plug-in registry; called at start-up.
void FbxBindFbx6Writer();

}  // namespace orvan
