#pragma once

#include "core/fbx_string.h"
#include "io/status.h"
#include "object/object.h"

namespace orvan {

/// The base of importer and exporter objects: a file name and the status of
/// the last operation. Such objects are never written to files.
class FbxIOBase : public FbxObject {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxIOBase* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxIOBase* Create(FbxObject* container, const char* name);
    /// The construct-only allocation: memory and the constructor, no
    /// construction step (so the savable flag stays set) and no flags
    /// (FbxAllocateBareObject).
    static FbxIOBase* AllocateBare(FbxManager& manager, const char* name);

    FbxIOBase(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    /// The base construction, then the savable flag is cleared.
    void Construct(const FbxObject* from) override;

    /// Keeps the file name and clears the status; true.
    virtual bool Initialize(const char* fileName);
    virtual FbxString GetFileName() const { return mFilename; }
    /// The writer format of the file name's extension (the text after its
    /// last '.', in any case), the first in registry order; the native writer
    /// format when there is none or no writer has it, -1 without a manager.
    int DetectWriterFileFormat(const char* fileName) const;
    /// The same over the reader formats.
    int DetectReaderFileFormat(const char* fileName) const;
    /// The exporter's name for DetectWriterFileFormat.
    int GetWriterFormatFromFileName(const char* fileName) const { return DetectWriterFileFormat(fileName); }
    FbxStatus& GetStatus() { return mStatus; }
    const FbxStatus& GetStatus() const { return mStatus; }

protected:
    FbxStatus mStatus;
    FbxString mFilename;
};

}  // namespace orvan
