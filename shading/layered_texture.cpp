/*
 * Keeps a blend mode and an alpha for each texture source of a layered texture, matched by
 * position: input i describes source i. ConnectNotify maintains that pairing, adding a record when
 * a texture has been joined and removing one when a texture is about to leave. The accessors work
 * on the records alone, while IsEqual reads records and sources side by side.
 */
#include "shading/layered_texture.h"

#include "object/criteria.h"
#include "shading/shading_create.h"

namespace orvan {

FbxClassId FbxLayeredTexture::ClassId;

FbxLayeredTexture* FbxLayeredTexture::Create(FbxManager* manager, const char* name) {
    return FbxCreateShadingObject<FbxLayeredTexture>(manager, name);
}

FbxLayeredTexture* FbxLayeredTexture::Create(FbxObject* container, const char* name) {
    return FbxCreateShadingObject<FbxLayeredTexture>(container, name);
}

FbxObject* FbxLayeredTexture::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxLayeredTexture>(manager, name, from);
}

FbxLayeredTexture::FbxLayeredTexture(FbxManager* manager, const char* name) : FbxTexture(manager, name) {}

FbxLayeredTexture::~FbxLayeredTexture() = default;

int FbxLayeredTexture::TextureSourceCount() const {
    if (!FbxTexture::ClassId.IsValid()) return 0;
    return mRootProperty.GetSrcObjectCountByCriteria(FbxCriteria::ObjectType(FbxTexture::ClassId));
}

FbxObject* FbxLayeredTexture::TextureSource(int index) const {
    return mRootProperty.GetSrcObjectOfClass(FbxTexture::ClassId, index);
}

FbxObject& FbxLayeredTexture::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxTexture::Copy(other);
    // Only the records come across, not the connections, so there may be more records than sources
    // afterwards.
    mInputs = static_cast<const FbxLayeredTexture&>(other).mInputs;
    return *this;
}

bool FbxLayeredTexture::ConnectNotify(const FbxConnectEvent& event) {
    // The base class is told first, and its answer is returned on every path whatever happens to
    // the inputs.
    const bool result = FbxTexture::ConnectNotify(event);
    // Only textures joined to the texture itself are its layers: one joined
    // to one of its properties leaves the inputs alone.
    if (event.mDirection != FbxConnectEvent::eSrc || !event.mSrc || !event.mSrc->IsValid() ||
        event.mSrc->GetHandle().GetIndex() != 0 || !event.mDst || !event.mDst->IsValid() ||
        event.mDst->GetHandle().GetIndex() != 0)
        return result;
    FbxObject* source = event.mSrc->GetFbxObject();
    if (source == this || !FbxIsA<FbxTexture>(source)) return result;
    if (event.mKind == FbxConnectEvent::eConnected) {
        // The count already includes the new source. When a third texture joins two, sources is 3
        // and mInputs holds 2, so one record is added and index 2 is set to normal with alpha 1.
        const int sources = TextureSourceCount();
        // Without memory for the record no input is added, and the updates
        // below then find no such input.
        if (mInputs.GetCount() < sources) (void)mInputs.Add(FbxLayeredTextureInput{0, 0.0});
        if (IsInput(sources - 1)) {
            (void)SetTextureBlendMode(sources - 1, eFbxLayeredBlendNormal);
            (void)SetTextureAlpha(sources - 1, 1.0);
        }
    } else if (event.mKind == FbxConnectEvent::eDisconnect) {
        // The link still exists at this stage, which is how the position can be found. If B leaves
        // A, B, C, record 1 goes and C's record moves down to 1, where C itself will be.
        for (int i = TextureSourceCount() - 1; i >= 0; --i) {
            if (TextureSource(i) == source) {
                RemoveInput(i);
                break;
            }
        }
    }
    return result;
}

bool FbxLayeredTexture::SetTextureBlendMode(int index, int mode) {
    if (!IsInput(index) || mode < 0) return false;
    mInputs[index].mBlendMode = mode;
    return true;
}

bool FbxLayeredTexture::GetTextureBlendMode(int index, int& mode) const {
    if (!IsInput(index)) return false;
    mode = mInputs[index].mBlendMode;
    return true;
}

bool FbxLayeredTexture::SetTextureAlpha(int index, double alpha) {
    // Written as a negated range because comparisons with NaN are false; testing for below 0 or
    // above 1 would let NaN through.
    if (!IsInput(index) || !(alpha >= 0.0 && alpha <= 1.0)) return false;
    mInputs[index].mAlpha = alpha;
    return true;
}

bool FbxLayeredTexture::GetTextureAlpha(int index, double& alpha) const {
    if (!IsInput(index)) return false;
    alpha = mInputs[index].mAlpha;
    return true;
}

bool FbxLayeredTexture::RemoveInput(int index) {
    if (IsInput(index)) mInputs.RemoveAt(index);
    return true;
}

bool FbxLayeredTexture::IsEqual(const FbxLayeredTexture& other) const {
    const int count = TextureSourceCount();
    if (count != other.TextureSourceCount()) return false;
    for (int i = 0; i < count; ++i) {
        // Sources are compared by pointer, not content. FbxLayeredTextureKeyTraits hashes the same
        // pointers in order, so loosening this test would let equal keys hash differently.
        if (TextureSource(i) != other.TextureSource(i) || !IsInput(i) || !other.IsInput(i)) return false;
        if (mInputs[i].mBlendMode != other.mInputs[i].mBlendMode) return false;
    }
    return FbxTexture::IsEqual(other);
}

}  // namespace orvan
