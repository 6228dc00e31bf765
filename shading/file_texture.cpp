/*
 * Keeps the file names of an image texture in step with the first video clip joined to it as a
 * source. A setter stores the name on the texture, then looks the clip up afresh and writes to it
 * only when its name differs. Copy assigns the name members directly, so it hands nothing to a
 * clip. Construction and reset both run the base class first and then the shared member reset.
 */
#include "shading/file_texture.h"

#include <cstring>

#include "object/criteria.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "shading/shading_create.h"
#include "shading/video.h"

namespace orvan {

FbxClassId FbxFileTexture::ClassId;

namespace {

// The first video clip joined to the texture's root as a source, or null.
FbxVideo* FirstVideo(const FbxObject& texture) {
    // Without a valid class id there is nothing to search by, so the texture counts as having no
    // clip.
    if (!FbxVideo::ClassId.IsValid()) return nullptr;
    return FbxCast<FbxVideo>(texture.GetRootProperty().GetSrcObjectOfClass(FbxVideo::ClassId, 0));
}

}  // namespace

FbxFileTexture* FbxFileTexture::Create(FbxManager* manager, const char* name) {
    return FbxCreateShadingObject<FbxFileTexture>(manager, name);
}

FbxFileTexture* FbxFileTexture::Create(FbxObject* container, const char* name) {
    return FbxCreateShadingObject<FbxFileTexture>(container, name);
}

FbxObject* FbxFileTexture::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxFileTexture>(manager, name, from);
}

FbxFileTexture* FbxFileTexture::AllocateBare(FbxManager& manager, const char* name) {
    return FbxAllocateBareObject<FbxFileTexture>(manager, name);
}

FbxFileTexture::FbxFileTexture(FbxManager* manager, const char* name) : FbxTexture(manager, name) {}

FbxFileTexture::~FbxFileTexture() = default;

void FbxFileTexture::Construct(const FbxObject* from) {
    FbxTexture::Construct(from);
    ResetTextureMembers();
}

void FbxFileTexture::ConstructProperties(bool forceSet) {
    FbxTexture::ConstructProperties(forceSet);
    // Declared again as the writers expect it of a file texture; an existing
    // property keeps its labels.
    DeclareTextureTypeUse(forceSet);
    // The default of false makes GetMaterialUse answer eFbxFileTextureDefaultMaterial, which is 1,
    // until someone sets it.
    UseMaterial = FbxTypedProperty::InitBool(this, "UseMaterial", FbxDataTypeBool, false, forceSet);
    UseMipMap = FbxTypedProperty::InitBool(this, "UseMipMap", FbxDataTypeBool, false, forceSet);
}

void FbxFileTexture::Reset() {
    FbxTexture::Reset();
    ResetTextureMembers();
}

FbxObject& FbxFileTexture::Copy(const FbxObject& other) {
    // Besides stopping a self-copy, this check is what makes the static_cast below valid.
    if (!IsDistinctSameClass(&other)) return *this;
    FbxTexture::Copy(other);
    const FbxFileTexture& texture = static_cast<const FbxFileTexture&>(other);
    mFileName = texture.mFileName;
    mRelativeFileName = texture.mRelativeFileName;
    mMediaName = texture.mMediaName;
    SetUVScaling(texture.GetUVScaling());
    SetUVTranslation(texture.GetUVTranslation());
    return *this;
}

bool FbxFileTexture::SetFileName(const char* name) {
    // A failed store returns before the clip is touched, so the clip never receives a name the
    // texture could not keep.
    if (!name || !*name || !FbxStoreName(mFileName, name)) return false;
    // Each side hands a name on only when it differs from the other's, so
    // the exchange with the clip stops after one pass each way.
    if (FbxVideo* video = FirstVideo(*this)) {
        FbxString current;
        video->GetFileName(current);
        // The clip's answer is dropped: true means that the texture stored the name, not that the
        // clip took it.
        if (std::strcmp(current.Buffer(), name) != 0) (void)video->SetFileName(name);
    }
    return true;
}

bool FbxFileTexture::SetRelativeFileName(const char* name) {
    if (!name || !*name || !FbxStoreName(mRelativeFileName, name)) return false;
    if (FbxVideo* video = FirstVideo(*this)) {
        if (std::strcmp(video->GetRelativeFileName(), name) != 0) (void)video->SetRelativeFileName(name);
    }
    return true;
}

// The names are compared byte by byte, so "Wood.png" and "wood.png" make two textures unequal.
bool FbxFileTexture::IsEqual(const FbxFileTexture& other) const {
    return FbxTexture::IsEqual(other) && UseMaterial.Get() == other.UseMaterial.Get() &&
           std::strcmp(mFileName.Buffer(), other.mFileName.Buffer()) == 0 &&
           std::strcmp(mMediaName.Buffer(), other.mMediaName.Buffer()) == 0;
}

}  // namespace orvan
