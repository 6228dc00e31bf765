/*
 * Keeps one layer's element pointers in three slot tables: one indexed by element kind, and two
 * indexed by texture channel, for UV sets and for textures. New elements are created with the
 * owning container. The diffuse UV set is reachable from two tables, the kind-6 slot and the first
 * UV slot, and SetUVs and CopyFrom set both together. Saving and loading walk the slots in one
 * fixed order, so the two loops must change together.
 */
#include "geometry/layer.h"

#include <cstdint>

#include "core/file.h"
#include "geometry/layer_container.h"
#include "geometry/layer_element_user_data.h"
#include "scene/data_type_registry.h"

namespace orvan {

// The empty braces set every slot to null, which the rest of the code reads as "no element".
FbxLayer::FbxLayer(FbxLayerContainer* owner) : mOwner(owner), mElements{}, mUVs{}, mTextures{} {}

// Destroys no elements, since the slots are plain pointers; Clear is what destroys them.
FbxLayer::~FbxLayer() = default;

FbxLayerElementUserData* FbxLayer::GetElementType12() const {
    return static_cast<FbxLayerElementUserData*>(mElements[eFbxLayerElementUserData]);
}

void FbxLayer::SetElementType12(FbxLayerElementUserData* element) {
    mElements[eFbxLayerElementUserData] = element;
}

FbxLayerElementUV* FbxLayer::GetUVs(int channel) const {
    return FbxIsTextureChannel(channel) ? mUVs[channel - kFbxTextureChannelFirst] : nullptr;
}

FbxLayerElementTexture* FbxLayer::GetTextures(int channel) const {
    return FbxIsTextureChannel(channel) ? mTextures[channel - kFbxTextureChannelFirst] : nullptr;
}

void FbxLayer::SetUVs(FbxLayerElementUV* element, int channel) {
    if (!FbxIsTextureChannel(channel)) return;
    mUVs[channel - kFbxTextureChannelFirst] = element;
    // The kind-6 slot mirrors the diffuse channel, so a lookup by kind finds the same UV set.
    // Passing null empties both slots.
    if (channel == eFbxLayerElementTextureDiffuse) mElements[eFbxLayerElementUV] = element;
}

void FbxLayer::SetTextures(int channel, FbxLayerElementTexture* element) {
    if (!FbxIsTextureChannel(channel)) return;
    mTextures[channel - kFbxTextureChannelFirst] = element;
    // The data type follows the channel, so a texture element moved to another channel takes on
    // that channel's type. The table uses the same zero-based index as the slots.
    if (element) element->SetType(*FbxLayerElement::TextureDataTypes[channel - kFbxTextureChannelFirst]);
}

int FbxLayer::GetUVSetCount() const {
    int count = 0;
    // Only the channel table is counted; adding the kind-6 slot would count the diffuse UV set
    // twice.
    for (const FbxLayerElementUV* uv : mUVs)
        if (uv) ++count;
    return count;
}

FbxArray<int> FbxLayer::GetUVSetChannels() const {
    FbxArray<int> channels;
    // Channels come out in ascending order: with slots 0 and 2 filled, the result is the first
    // texture channel and the first plus 2.
    for (int k = 0; k < kFbxTextureChannelCount; ++k)
        if (mUVs[k]) (void)channels.Add(kFbxTextureChannelFirst + k);  // void interface: short when memory runs out
    return channels;
}

FbxArray<FbxLayerElementUV*> FbxLayer::GetUVSets() const {
    FbxArray<FbxLayerElementUV*> sets;
    for (FbxLayerElementUV* uv : mUVs)
        if (uv) (void)sets.Add(uv);  // void interface: short when memory runs out
    return sets;
}

// isUV matters only for texture channels, where it picks between two tables. Kinds start at 1, so
// type 0 gives null, as does a type past the last channel.
FbxLayerElement* FbxLayer::GetLayerElementOfType(int type, bool isUV) const {
    if (type >= 1 && type <= kFbxLayerElementLastNonTexture) return mElements[type];
    if (!FbxIsTextureChannel(type)) return nullptr;
    const int k = type - kFbxTextureChannelFirst;
    return isUV ? static_cast<FbxLayerElement*>(mUVs[k]) : mTextures[k];
}

// Only the pointer is replaced: the previous element is not destroyed, and a type outside both
// ranges is ignored. The casts are unchecked, so for a texture channel the element must really be
// of the class that isUV selects.
void FbxLayer::SetLayerElementOfType(FbxLayerElement* element, int type, bool isUV) {
    if (type >= 1 && type <= kFbxLayerElementLastNonTexture) {
        mElements[type] = element;
    } else if (FbxIsTextureChannel(type)) {
        const int k = type - kFbxTextureChannelFirst;
        if (isUV)
            mUVs[k] = static_cast<FbxLayerElementUV*>(element);
        else
            mTextures[k] = static_cast<FbxLayerElementTexture*>(element);
    }
}

FbxLayerElement* FbxLayer::CreateLayerElementOfType(int type, bool isUV) {
    FbxLayerElement* element = nullptr;
    switch (type) {
        case eFbxLayerElementNormal:
            element = CreateLayerElementType1(mOwner, "");
            break;
        case eFbxLayerElementBinormal:
            element = CreateLayerElementType2(mOwner, "");
            break;
        case eFbxLayerElementTangent:
            element = CreateLayerElementType3(mOwner, "");
            break;
        case eFbxLayerElementMaterial:
            element = CreateLayerElementType4(mOwner, "");
            break;
        case eFbxLayerElementPolygonGroup:
            element = CreateLayerElementType5(mOwner, "");
            break;
        case eFbxLayerElementVertexColor:
            element = CreateLayerElementType7(mOwner, "");
            break;
        case eFbxLayerElementSmoothing:
            element = CreateLayerElementType8(mOwner, "");
            break;
        // Both crease kinds use the same element class; the type alone decides which slot the new
        // element goes into.
        case eFbxLayerElementVertexCrease:
        case eFbxLayerElementEdgeCrease:
            element = CreateLayerElementCrease(mOwner, "");
            break;
        case eFbxLayerElementHole:
            element = CreateLayerElementType11(mOwner, "");
            break;
        case eFbxLayerElementVisibility:
            element = CreateLayerElementType13(mOwner, "");
            break;
        case eFbxLayerElementUserData:
            // Nothing is created for user data: the caller gets the element already in the slot,
            // or null.
            return mElements[eFbxLayerElementUserData];
        case eFbxLayerElementUV: {
            FbxLayerElementUV* uv = CreateLayerElementType6(mOwner, "");
            // SetUVs fills both the channel slot and the kind-6 slot, so this case returns without
            // reaching the store at the end.
            if (uv) SetUVs(uv, eFbxLayerElementTextureDiffuse);
            return uv;
        }
        default:
            if (!FbxIsTextureChannel(type)) return nullptr;
            if (isUV) {
                FbxLayerElementUV* uv = CreateLayerElementType6(mOwner, "");
                if (uv) SetUVs(uv, type);
                return uv;
            }
            element = CreateLayerElementTexture(mOwner, "");
            if (element)
                mTextures[type - kFbxTextureChannelFirst] = static_cast<FbxLayerElementTexture*>(element);
            return element;
    }
    // When creation fails, the slot keeps what it held before.
    if (element) mElements[type] = element;
    return element;
}

void FbxLayer::Clear() {
    // One element may sit in several slots (SetLayerElementOfType takes any
    // element for any slot): each is destroyed once, after every slot let go.
    FbxLayerElement* distinct[kFbxLayerElementLastNonTexture + 2 * kFbxTextureChannelCount];
    int count = 0;
    auto release = [&](FbxLayerElement* element) {
        if (!element) return;
        // For example, one crease element placed in slots 9 and 10 is recorded once and so
        // destroyed once.
        for (int i = 0; i < count; ++i)
            if (distinct[i] == element) return;
        // The array has a place for each slot of the three tables, so it cannot overflow even when
        // no element is shared.
        distinct[count++] = element;
    };
    for (int type = 1; type <= kFbxLayerElementLastNonTexture; ++type) {
        if (type != eFbxLayerElementUV) release(mElements[type]);
        mElements[type] = nullptr;  // the kind-6 slot shares the diffuse UV set, released below
    }
    for (int k = 0; k < kFbxTextureChannelCount; ++k) {
        release(mUVs[k]);
        mUVs[k] = nullptr;
        release(mTextures[k]);
        mTextures[k] = nullptr;
    }
    for (int i = 0; i < count; ++i) {
        distinct[i]->Clear();
        distinct[i]->Destroy();
    }
}

namespace {

// Creates an E under the source's name, then assigns the source's contents to it. The cast is
// unchecked, so the source must really be an E. Null means that creation failed.
template <typename E>
E* CopyElement(E* (*create)(FbxLayerContainer*, const char*), FbxLayerContainer* owner,
               const FbxLayerElement* other) {
    E* element = create(owner, other->GetName());
    if (element) element->Assign(*static_cast<const E*>(other));
    return element;
}

}  // namespace

// Replaces this layer's elements with copies made for its own container. A failed copy leaves its
// slot null and makes the result false, but the remaining slots are still copied. Copies are made
// slot by slot, so an element that the source holds in two kind slots becomes two separate
// elements here.
bool FbxLayer::CopyFrom(const FbxLayer& other) {
    // Without this test, Clear would destroy the very elements about to be copied.
    if (&other == this) return true;
    Clear();
    bool complete = true;
    for (int type = 1; type <= kFbxLayerElementLastNonTexture; ++type) {
        const FbxLayerElement* source = other.mElements[type];
        // The UV kind is skipped because its element is copied with the channels below; copying it
        // here would make a second, separate diffuse set.
        if (!source || type == eFbxLayerElementUV) continue;
        FbxLayerElement* copy = nullptr;
        switch (type) {
            case eFbxLayerElementNormal:
                copy = CopyElement(&CreateLayerElementType1, mOwner, source);
                break;
            case eFbxLayerElementBinormal:
                copy = CopyElement(&CreateLayerElementType2, mOwner, source);
                break;
            case eFbxLayerElementTangent:
                copy = CopyElement(&CreateLayerElementType3, mOwner, source);
                break;
            case eFbxLayerElementMaterial:
                copy = CopyElement(&CreateLayerElementType4, mOwner, source);
                break;
            case eFbxLayerElementPolygonGroup:
                copy = CopyElement(&CreateLayerElementType5, mOwner, source);
                break;
            case eFbxLayerElementVertexColor:
                copy = CopyElement(&CreateLayerElementType7, mOwner, source);
                break;
            case eFbxLayerElementSmoothing:
                copy = CopyElement(&CreateLayerElementType8, mOwner, source);
                break;
            case eFbxLayerElementVertexCrease:
            case eFbxLayerElementEdgeCrease:
                copy = CopyElement(&CreateLayerElementCrease, mOwner, source);
                break;
            case eFbxLayerElementHole:
                copy = CopyElement(&CreateLayerElementType11, mOwner, source);
                break;
            case eFbxLayerElementVisibility:
                copy = CopyElement(&CreateLayerElementType13, mOwner, source);
                break;
            case eFbxLayerElementUserData: {
                FbxLayerElementUserData* data = FbxLayerElementUserData::Clone(
                    mOwner, static_cast<const FbxLayerElementUserData*>(source));
                // Clone is given no name, so the source's name is set afterwards.
                if (data) data->SetName(source->GetName());
                copy = data;
                break;
            }
            default:
                break;
        }
        if (!copy) complete = false;
        mElements[type] = copy;
    }
    for (int k = 0; k < kFbxTextureChannelCount; ++k) {
        if (const FbxLayerElementTexture* source = other.mTextures[k]) {
            FbxLayerElementTexture* copy = CopyElement(&CreateLayerElementTexture, mOwner, source);
            if (copy) {
                copy->SetBlendMode(source->GetBlendMode());
                copy->SetAlpha(source->GetAlpha());
            } else {
                complete = false;
            }
            mTextures[k] = copy;
        }
        if (const FbxLayerElementUV* source = other.mUVs[k]) {
            FbxLayerElementUV* copy = CopyElement(&CreateLayerElementType6, mOwner, source);
            if (!copy) complete = false;
            mUVs[k] = copy;
        }
    }
    // Restores the mirror by pointing the kind-6 slot at the new diffuse copy, or at null when
    // there is none.
    mElements[eFbxLayerElementUV] = mUVs[0];
    return complete;
}

int FbxLayer::MemoryUsage() const {
    int total = static_cast<int>(sizeof(FbxLayer));
    for (int type = 1; type <= kFbxLayerElementLastNonTexture; ++type)
        if (mElements[type]) total += mElements[type]->MemorySize();
    for (int k = 0; k < kFbxTextureChannelCount; ++k) {
        if (mTextures[k]) total += mTextures[k]->MemorySize();
        if (mUVs[k]) total += mUVs[k]->MemorySize();
    }
    return total;
}

namespace {

// A record is a 4-byte type, a 1-byte presence flag and, only when the flag is 1, the element's
// content. An empty slot therefore takes exactly 5 bytes.
bool WriteRecord(FbxStream& stream, int32_t type, const FbxLayerElement* element) {
    const uint8_t present = element ? 1 : 0;
    if (stream.Write(&type, 4) != 4 || stream.Write(&present, 1) != 1) return false;
    return !element || element->ContentWriteTo(stream);
}

}  // namespace

bool FbxLayer::ContentWriteTo(FbxStream& stream) const {
    // One counter runs through both ranges, which relies on the texture channels following
    // directly after the last non-texture kind; a gap would make k negative.
    for (int type = 1; type <= kFbxTextureChannelLast; ++type) {
        if (type <= kFbxLayerElementLastNonTexture) {
            if (!WriteRecord(stream, type, mElements[type])) return false;
        } else {
            const int k = type - kFbxTextureChannelFirst;
            // The texture goes before the UV set, and the reader counts on that order. The diffuse
            // UV set is written twice, here and in its kind-6 record.
            if (!WriteRecord(stream, type, mTextures[k]) || !WriteRecord(stream, type, mUVs[k])) return false;
        }
    }
    return true;
}

// Reads into the layer as it stands, without clearing it first. On failure, the elements read so
// far stay in place.
bool FbxLayer::ContentReadFrom(FbxStream& stream) {
    for (int type = 1; type <= kFbxTextureChannelLast; ++type) {
        const int records = type <= kFbxLayerElementLastNonTexture ? 1 : 2;
        for (int r = 0; r < records; ++r) {
            const bool isUV = r == 1;
            int32_t recordType = 0;
            uint8_t present = 0;
            if (stream.Read(&recordType, 4) != 4 || stream.Read(&present, 1) != 1) return false;
            // An empty record has no content to skip, and an element already in that slot is kept.
            if (present != 1) continue;
            // A present record that names another slot, or that no element
            // can take, would leave its bytes unread and every later record
            // read from the wrong place.
            if (recordType != type) return false;
            // An existing element is reused. Thus the diffuse channel's UV record is read into the
            // element that the kind-6 record created, not into a second one. A present user-data
            // record needs its element to be in the layer already, as none can be created, and
            // otherwise the read fails.
            FbxLayerElement* element = GetLayerElementOfType(type, isUV);
            if (!element) element = CreateLayerElementOfType(type, isUV);
            if (!element || !element->ContentReadFrom(stream)) return false;
        }
    }
    return true;
}

}  // namespace orvan
