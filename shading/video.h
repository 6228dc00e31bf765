#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxFileTexture;
class FbxManager;
class FbxStringList;

/// The values of "InterlaceMode".
enum FbxVideoInterlaceMode : int32_t {
    eFbxVideoInterlaceNone = 0,
    eFbxVideoInterlaceFields = 1,
    eFbxVideoInterlaceHalfEven = 2,
    eFbxVideoInterlaceHalfOdd = 3,
    eFbxVideoInterlaceFullEven = 4,
    eFbxVideoInterlaceFullOdd = 5,
    eFbxVideoInterlaceFullEvenOdd = 6
};

/// The values of "AccessMode".
enum FbxVideoAccessMode : int32_t { eFbxVideoAccessDisk = 0, eFbxVideoAccessMemory = 1, eFbxVideoAccessDiskAsync = 2 };

/// The media clip behind a file texture: an image or movie file and how it
/// plays. Joined to a file texture as its source, the two keep their file
/// names equal; joined to a light or a binding table it hands them its
/// file name. Names are stored as given; nothing here opens them.
class FbxVideo : public FbxObject {
public:
    static FbxClassId ClassId;

    static FbxVideo* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxVideo* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Memory and the constructor only (FbxAllocateBareObject).
    static FbxVideo* AllocateBare(FbxManager& manager, const char* name);

    FbxVideo(FbxManager* manager, const char* name);
    ~FbxVideo() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another clip of exactly this class: the property values, the two
    /// flags, the name as read and the relative name.
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    /// The list "Clip".
    void GetTypeFlags(FbxStringList& flags) const override;
    /// A connection made from the destination side to a file texture, a
    /// light or a table's "DescAbsoluteURL" hands over the clip's names.
    bool ConnectNotify(const FbxConnectEvent& event) override;

    /// False for a null or empty name. A changed "Path" is passed on to the
    /// first file texture the clip feeds.
    [[nodiscard]] bool SetFileName(const char* name);
    FbxString& GetFileName(FbxString& name) const;
    /// As SetFileName, for the relative name.
    [[nodiscard]] bool SetRelativeFileName(const char* name);
    const char* GetRelativeFileName() const { return mRelativeFileName.Buffer(); }

    void SetUseMipMap(bool use) { mUseMipMap = use; }
    bool GetUseMipMap() const { return mUseMipMap; }
    void SetReadFileNameFlag(bool flag) { mReadFileNameFlag = flag; }
    bool GetReadFileNameFlag() const { return mReadFileNameFlag; }
    void SetReadFileName(const char* name) { mReadFileName = name ? name : ""; }
    const char* GetReadFileName() const { return mReadFileName.Buffer(); }
    /// Mip-mapping off, the read-name flag on, the name as read empty.
    void ResetMembers();

    bool GetImageSequence() const { return ImageSequence.Get(); }
    void SetImageSequence(bool value) { ImageSequence.Set(value); }
    int GetImageSequenceOffset() const { return ImageSequenceOffset.Get(); }
    void SetImageSequenceOffset(int value) { ImageSequenceOffset.Set(value); }
    double GetFrameRate() const { return FrameRate.Get(); }
    int GetLastFrame() const { return LastFrame.Get(); }
    int GetWidth() const { return Width.Get(); }
    int GetHeight() const { return Height.Get(); }
    int GetStartFrame() const { return StartFrame.Get(); }
    void SetStartFrame(int value) { StartFrame.Set(value); }
    int GetStopFrame() const { return StopFrame.Get(); }
    void SetStopFrame(int value) { StopFrame.Set(value); }
    double GetPlaySpeed() const { return PlaySpeed.Get(); }
    void SetPlaySpeed(double value) { PlaySpeed.Set(value); }
    FbxTime GetOffset() const { return Offset.Get(); }
    void SetOffset(const FbxTime& value) { Offset.Set(value); }
    bool GetFreeRunning() const { return FreeRunning.Get(); }
    void SetFreeRunning(bool value) { FreeRunning.Set(value); }
    bool GetLoop() const { return Loop.Get(); }
    void SetLoop(bool value) { Loop.Set(value); }
    int GetInterlaceMode() const { return InterlaceMode.Get(); }
    void SetInterlaceMode(int mode) { InterlaceMode.Set(mode); }
    int GetAccessMode() const { return AccessMode.Get(); }
    void SetAccessMode(int mode) { AccessMode.Set(mode); }

    /// The index-th file texture (or derived) the clip is a source of, or null.
    FbxFileTexture* GetFileTexture(int index = 0) const;

    FbxPropertyT<bool> ImageSequence;
    FbxPropertyT<int32_t> ImageSequenceOffset;
    FbxPropertyT<double> FrameRate;
    FbxPropertyT<int32_t> LastFrame;
    FbxPropertyT<int32_t> Width;
    FbxPropertyT<int32_t> Height;
    /// The absolute file name of the clip.
    FbxPropertyT<FbxString> Path;
    FbxPropertyT<int32_t> StartFrame;
    FbxPropertyT<int32_t> StopFrame;
    FbxPropertyT<double> PlaySpeed;
    FbxPropertyT<FbxTime> Offset;
    FbxPropertyT<int32_t> InterlaceMode;
    FbxPropertyT<bool> FreeRunning;
    FbxPropertyT<bool> Loop;
    FbxPropertyT<int32_t> AccessMode;

private:
    bool mUseMipMap;
    bool mReadFileNameFlag;
    FbxString mReadFileName;
    FbxString mRelativeFileName;
};

}  // namespace orvan
