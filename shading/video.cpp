/*
 * Represents a media clip whose file names are kept in step with the first texture it feeds. The
 * absolute name lives in the "Path" property and the relative one in a member. Each name setter
 * stores first and then tells the texture, and a call that comes back with the same name ends at
 * the equality check. ConnectNotify hands the names over at connection time, also to lights and
 * binding tables; later changes go to the texture alone.
 */
#include "shading/video.h"

#include <cstring>

#include "core/string_list.h"
#include "nodes/light.h"
#include "object/typed_property.h"
#include "scene/class_registry.h"
#include "scene/data_type_registry.h"
#include "shading/file_texture.h"
#include "shading/shading_create.h"

namespace orvan {

FbxClassId FbxVideo::ClassId;

namespace {

// Label positions are the stored values, and the counts 7 and 3 passed in ConstructProperties must
// match these tables.
const char* const kInterlaceLabels[] = {"None", "Fields", "HalfEven", "HalfOdd", "FullEven", "FullOdd", "FullEvenOdd"};
const char* const kAccessLabels[] = {"Disk", "Memory", "DiskAsync"};

// The root property is recognised by index 0; null and invalid properties answer false before the
// handle is read.
bool IsRootProperty(const FbxProperty* property) {
    return property && property->IsValid() && property->GetHandle().GetIndex() == 0;
}

}  // namespace

FbxVideo* FbxVideo::Create(FbxManager* manager, const char* name) {
    return FbxCreateShadingObject<FbxVideo>(manager, name);
}

FbxVideo* FbxVideo::Create(FbxObject* container, const char* name) {
    return FbxCreateShadingObject<FbxVideo>(container, name);
}

FbxObject* FbxVideo::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxVideo>(manager, name, from);
}

FbxVideo* FbxVideo::AllocateBare(FbxManager& manager, const char* name) {
    return FbxAllocateBareObject<FbxVideo>(manager, name);
}

FbxVideo::FbxVideo(FbxManager* manager, const char* name)
    : FbxObject(manager, name), mUseMipMap(false), mReadFileNameFlag(true) {}

FbxVideo::~FbxVideo() = default;

void FbxVideo::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    ResetMembers();
}

void FbxVideo::ResetMembers() {
    mUseMipMap = false;
    mReadFileNameFlag = true;
    mReadFileName = "";
}

void FbxVideo::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    ImageSequence = P::InitBool(this, "ImageSequence", FbxDataTypeBool, false, forceSet);
    ImageSequenceOffset = P::InitInt(this, "ImageSequenceOffset", FbxDataTypeInteger, 0, forceSet);
    FrameRate = P::InitDouble(this, "FrameRate", FbxDataTypeNumber, 0.0, forceSet);
    LastFrame = P::InitInt(this, "LastFrame", FbxDataTypeInteger, 0, forceSet);
    Width = P::InitInt(this, "Width", FbxDataTypeInteger, 0, forceSet);
    Height = P::InitInt(this, "Height", FbxDataTypeInteger, 0, forceSet);
    Path = P::InitT<FbxString>(this, "Path", FbxDataTypeXRefUrl, FbxString(), forceSet);
    StartFrame = P::InitInt(this, "StartFrame", FbxDataTypeInteger, 0, forceSet);
    StopFrame = P::InitInt(this, "StopFrame", FbxDataTypeInteger, 0, forceSet);
    PlaySpeed = P::InitDouble(this, "PlaySpeed", FbxDataTypeNumber, 0.0, forceSet);
    Offset = P::InitT<FbxTime>(this, "Offset", FbxDataTypeTime, FbxTime(), forceSet);
    InterlaceMode = P::InitEnum(this, "InterlaceMode", eFbxVideoInterlaceNone, forceSet, kInterlaceLabels, 7);
    FreeRunning = P::InitBool(this, "FreeRunning", FbxDataTypeBool, false, forceSet);
    Loop = P::InitBool(this, "Loop", FbxDataTypeBool, false, forceSet);
    AccessMode = P::InitEnum(this, "AccessMode", eFbxVideoAccessDisk, forceSet, kAccessLabels, 3);
}

void FbxVideo::GetTypeFlags(FbxStringList& flags) const { (void)flags.Add("Clip"); }  // void interface: short when memory runs out

FbxObject& FbxVideo::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxObject::Copy(other);
    const FbxVideo& video = static_cast<const FbxVideo&>(other);
    mUseMipMap = video.mUseMipMap;
    mReadFileNameFlag = video.mReadFileNameFlag;
    mReadFileName = video.mReadFileName;
    // Assigned directly, not through SetRelativeFileName, so this step does not hand the name to a
    // connected texture.
    mRelativeFileName = video.mRelativeFileName;
    return *this;
}

FbxString& FbxVideo::GetFileName(FbxString& name) const {
    name = Path.Get();
    return name;
}

bool FbxVideo::SetFileName(const char* name) {
    if (!name || !*name) return false;
    // Ends the exchange with a texture that passes the name back: the clip stores "b.png" and
    // calls the texture, and a return call finds "b.png" here and stops.
    if (std::strcmp(Path.Get().Buffer(), name) == 0) return true;
    // A copy that could not be made would read as the empty default.
    FbxString path;
    // The name must be stored before the texture is called, or a call coming back would not find
    // it equal. When storing fails, the texture is not told.
    if (!FbxStoreName(path, name) || !Path.Set(path)) return false;
    // Only the first connected texture is told, and its answer is dropped: true means that the
    // clip holds the name.
    if (FbxFileTexture* texture = GetFileTexture(0)) (void)texture->SetFileName(name);
    return true;
}

bool FbxVideo::SetRelativeFileName(const char* name) {
    if (!name || !*name) return false;
    if (std::strcmp(mRelativeFileName.Buffer(), name) == 0) return true;
    if (!FbxStoreName(mRelativeFileName, name)) return false;
    if (FbxFileTexture* texture = GetFileTexture(0)) (void)texture->SetRelativeFileName(name);
    return true;
}

FbxFileTexture* FbxVideo::GetFileTexture(int index) const {
    // The index counts file textures only, among the destinations of the clip's root. A negative
    // index, or a texture class that is not valid, gives null.
    if (index < 0 || !FbxFileTexture::ClassId.IsValid()) return nullptr;
    return FbxCast<FbxFileTexture>(mRootProperty.GetDstObjectOfClass(FbxFileTexture::ClassId, index));
}

bool FbxVideo::ConnectNotify(const FbxConnectEvent& event) {
    // Acts only on a made connection whose source is the clip's own root. Both pointers are tested
    // before they are dereferenced.
    if (event.mKind == FbxConnectEvent::eConnected && event.mDirection == FbxConnectEvent::eSrc && event.mSrc &&
        event.mDst && *event.mSrc == mRootProperty && event.mDst->IsValid()) {
        FbxObject* destination = event.mDst->GetFbxObject();
        FbxString fileName;
        GetFileName(fileName);
        if (IsRootProperty(event.mDst)) {
            if (FbxFileTexture* texture = FbxCast<FbxFileTexture>(destination)) {
                // An empty name is refused by the texture, which keeps its own.
                (void)texture->SetFileName(fileName.Buffer());
                (void)texture->SetRelativeFileName(mRelativeFileName.Buffer());
                // Does not depend on the path: a clip without one still gives the texture its
                // name.
                texture->SetMediaName(GetName());
            } else if (FbxLight* light = FbxCast<FbxLight>(destination)) {
                light->FileName.Set(fileName);
            }
        }
        const FbxClassId tableClass = FbxGetKitClassId(kFbxClassBindingTable);
        if (destination && tableClass.IsValid() && destination->IsRuntime(tableClass) &&
            std::strcmp(event.mDst->GetNameAsText(), "DescAbsoluteURL") == 0) {
            FbxProperty absolute = destination->FindProperty("DescAbsoluteURL");
            FbxProperty relative = destination->FindProperty("DescRelativeURL");
            // One connection fills both addresses, and each is skipped if the table has no such
            // property.
            if (absolute.IsValid()) absolute.Set(fileName, true);
            if (relative.IsValid()) relative.Set(FbxString(mRelativeFileName), true);
        }
    }
    // The base class sees every event, including those handled above.
    return FbxObject::ConnectNotify(event);
}

}  // namespace orvan
