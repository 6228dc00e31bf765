// FBX 6 texture, layered texture and video blocks, and the texture layer
// elements that tie a geometry's polygons to textures.
#include "writers/common/allocation_watch.h"
#include "writers/common/layer_element_fields.h"
#include "writers/fbx6/writer_fbx6_impl.h"
#include "core/fbx_array.h"
#include "core/pointer_map.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "io/fbx/array_source.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "shading/file_texture.h"
#include "shading/layered_texture.h"
#include "shading/texture.h"
#include "shading/video.h"
#include "writers/common/array_sources.h"
#include "writers/common/shading_fields.h"

namespace orvan {

namespace {

/// The texture ids of a texture element's polygons: each entry as it is
/// (-1 for none), or with `places` the place of the texture it names among
/// the node's (-1 outside the element's textures). Read from any thread.
class TextureIdSource : public FbxArraySource {
public:
    // Keeps bare pointers and copies nothing, so both arrays must outlive the source. A null
    // `places` switches translation off, and `textures` then plays no part.
    TextureIdSource(const int* entries, const int* places, int textures)
        : mEntries(entries), mPlaces(places), mTextures(textures) {}
    // Writes the ids for entries `first` up to `first + count` to the start of `out`. It changes
    // no member, so separate ranges can be filled in any order. No bound is checked here: the
    // caller must stay within the entries.
    void Fill(int64_t first, int64_t count, void* out) const override {
        int32_t* ids = static_cast<int32_t*>(out);
        for (int64_t j = 0; j < count; ++j) {
            const int entry = mEntries[first + j];
            // With two textures and places {4, -1}, the entries 0, 1, 2, -1 give 4, -1, -1, -1.
            // Without places each entry passes through, even one that names no texture.
            ids[j] = !mPlaces || entry == -1 ? entry : (entry >= 0 && entry < mTextures ? mPlaces[entry] : -1);
        }
    }

private:
    const int* mEntries;
    const int* mPlaces;
    int mTextures;
};

}  // namespace

// Returns false before a block is begun if the texture is null or its header cannot be written.
// The last FieldWriteEnd closes the field the header opened, so it must follow the block's end.
bool FbxWriterFbx6Impl::WriteTexture(FbxFileTexture* texture) {
    if (!texture || !WriteObjectHeader(texture, "Texture")) return false;
    mFieldFile->FieldWriteBlockBegin();
    FbxWriteFileTextureFields(*mFieldFile, *texture, PropertyListWriter());
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriterFbx6Impl::WriteLayeredTexture(FbxLayeredTexture* texture) {
    if (!texture || !WriteObjectHeader(texture, "LayeredTexture")) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("LayeredTexture", 100);
    WriteObjectPropertiesWithProgress(texture);
    const FbxArray<FbxLayeredTextureInput>& inputs = texture->GetInputs();
    // One field holds every input's blend mode in input order, so a value's position tells which
    // input it belongs to. Without inputs the field is still written, with no values.
    mFieldFile->FieldWriteBegin("BlendModes");
    for (int i = 0; i < inputs.GetCount(); ++i) mFieldFile->FieldWriteInt(inputs[i].mBlendMode);
    mFieldFile->FieldWriteEnd();
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriterFbx6Impl::WriteVideoContent(FbxVideo* video, FbxString fileName, bool embed) {
    if (!video) return false;
    return FbxWriteVideoFields(*mFieldFile, mManager, *video, fileName.Buffer(), embed, true, PropertyListWriter());
}

// Writes one block per channel and layer whose texture element is not in direct mode. The ids of
// an "IndexToDirect" element are places among the node's connected textures, so a texture must be
// connected to the node before this runs or its polygons get -1.
void FbxWriterFbx6Impl::WriteTextureLayerElements(FbxGeometry* geometry, FbxPointerMap* elementIndexMap) {
    const FbxWriterAllocationWatch watch(mStatus);
    if (!geometry) return;
    // The textures are counted among the node's: the model being written,
    // else the geometry's first node. Without either no element is written.
    const FbxNode* node = mCurrentNode ? mCurrentNode : geometry->GetNode(0);
    if (!node) return;
    for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel) {
        const int layers = geometry->GetLayerCountOfType(channel);
        // `i` counts the layers found for this channel. The same number follows the block's name
        // and is stored in the index map under the element's address, so the two must stay equal.
        for (int i = 0; i < layers; ++i) {
            const FbxLayer* layer = geometry->GetLayerOfType(i, channel);
            FbxLayerElementTexture* element = layer ? layer->GetTextures(channel) : nullptr;
            // A skipped element still uses up its `i`, so the numbers written for a channel can
            // have gaps.
            if (!element || element->GetReferenceMode() == FbxLayerElement::eDirect) continue;
            // Without memory the block is still written; its "Layer" entry
            // reads 0, and the save must not pass for whole.
            if (elementIndexMap && !elementIndexMap->Add(reinterpret_cast<uintptr_t>(element),
                                                         static_cast<uintptr_t>(static_cast<uint32_t>(i))) &&
                !mStatus->Error())
                mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
            // The name table starts at the first texture channel, hence the subtraction.
            mFieldFile->FieldWriteBegin(FbxLayerElement::TextureNames[channel - kFbxTextureChannelFirst]);
            mFieldFile->FieldWriteInt(i);
            mFieldFile->FieldWriteBlockBegin();
            mFieldFile->FieldWriteNamedInt("Version", 101);
            mFieldFile->FieldWriteNamedString("Name", element->GetName());
            mFieldFile->FieldWriteNamedString("MappingInformationType", FbxMappingModeName(element->GetMappingMode()));
            mFieldFile->FieldWriteNamedString("ReferenceInformationType",
                                              FbxReferenceModeName(element->GetReferenceMode()));
            mFieldFile->FieldWriteNamedString("BlendMode", FbxBlendModeName(element->GetBlendMode()));
            mFieldFile->FieldWriteNamedDouble("TextureAlpha", element->GetAlpha());
            const bool toDirect = element->GetReferenceMode() == FbxLayerElement::eIndexToDirect;
            FbxLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
            mFieldFile->FieldWriteBegin("TextureId");
            // Each texture's place among the node's textures is found once,
            // not once per polygon; without room for the table, per polygon.
            const int textures = toDirect ? element->GetDirectArray().GetCount() : 0;
            FbxArray<int> places;
            // False for an element without textures as well as when the table finds no room; an
            // "IndexToDirect" element then takes the slower path below.
            const bool tabled = textures > 0 && places.Resize(textures);
            const FbxCriteria criteria = FbxCriteria::ObjectType(FbxTexture::ClassId);
            const FbxProperty& sources = node->GetRootProperty();
            // If the node's textures are A, B, C and the element holds C, A, null, the places
            // become 2, 0, -1. The search stops at the first match, so a texture listed twice gets
            // its lower place.
            for (int t = 0; tabled && t < textures; ++t) {
                const FbxObject* texture = element->GetDirectArray().GetAt(t);
                places[t] = -1;
                const int count = texture ? sources.GetSrcObjectCountByCriteria(criteria) : 0;
                for (int n = 0; n < count && places[t] < 0; ++n)
                    if (sources.GetSrcObjectByCriteria(criteria, n) == texture) places[t] = n;
            }
            // Declared ahead of the id source, which reads these values through a bare pointer, so
            // that they last until the list is written.
            FbxLockedLayerValues<int> entries(indices);
            if (!toDirect || tabled) {
                // Each polygon's texture id is made where the list is made.
                const TextureIdSource ids(entries.Data(), toDirect ? places.GetArray() : nullptr, textures);
                mFieldFile->FieldWriteIntValues(int64_t{entries.Count()}, ids);
                mFieldFile->FieldWriteEnd();
                mFieldFile->FieldWriteBlockEnd();
                mFieldFile->FieldWriteEnd();
                continue;
            }
            // A fixed buffer on the stack, as this path must also work when the table could not be
            // allocated. 2500 entries go out as runs of 1024, 1024 and 452; with none, the field
            // is closed empty.
            int32_t run[1024];
            for (int first = 0; first < entries.Count();) {
                const int n = entries.Count() - first < 1024 ? entries.Count() - first : 1024;
                for (int j = 0; j < n; ++j) {
                    const int entry = entries.Data()[first + j];
                    // The lookup takes the polygon's position in the whole list, `first + j`, not
                    // its entry and not its position in the run.
                    run[j] = !toDirect || entry == -1 ? entry
                             : tabled                ? (entry >= 0 && entry < textures ? places[entry] : -1)
                                                     : FindTextureIndex(node, element, first + j);
                }
                mFieldFile->FieldWriteIntValues(n, run);
                first += n;
            }
            mFieldFile->FieldWriteEnd();
            mFieldFile->FieldWriteBlockEnd();
            mFieldFile->FieldWriteEnd();
        }
    }
}

}  // namespace orvan
