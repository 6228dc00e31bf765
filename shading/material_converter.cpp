#include "shading/material_converter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "object/property_handle.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/layered_texture.h"
#include "shading/surface_material.h"
#include "shading/surface_phong.h"
#include "shading/texture.h"

namespace orvan {

namespace {

constexpr int kNormal = eFbxBlendNormal;

FbxCriteria ClassCriteria(const FbxClassId& classId) { return FbxCriteria::ObjectType(classId); }

int TextureSourceCount(const FbxObject* object) {
    return object->GetRootProperty().GetSrcObjectCountByCriteria(ClassCriteria(FbxTexture::ClassId));
}

FbxTexture* TextureSource(const FbxObject* object, int index) {
    return FbxCast<FbxTexture>(object->GetRootProperty().GetSrcObjectByCriteria(ClassCriteria(FbxTexture::ClassId), index));
}

/// Whether an element's entry is a live texture of the manager: entries are
/// raw pointers, so one that names a destroyed object or another kind is
/// refused before anything reads through it.
bool IsTextureObject(const FbxManager* manager, FbxTexture* texture) {
    FbxObject* object = texture && manager ? manager->FindListedObject(texture) : nullptr;
    return object && object->IsRuntime(FbxTexture::ClassId);
}

template <typename T>
bool AddUnique(FbxArray<T>& list, const T& value) {
    return list.Find(value) >= 0 || list.Add(value) >= 0;
}

/// The values of an index array read in place under one read lock, not one
/// lock per value. An array that lends no values (write-locked) reads zero
/// everywhere, as each single read of it would; the status ends as a read's.
class IndexReader {
public:
    explicit IndexReader(FbxLayerElementArrayTemplate<int>& array)
        : mArray(array), mCount(array.RawCount()), mValues(mCount > 0 ? array.GetLocked(eFbxLayerArrayReadLock) : nullptr) {}
    ~IndexReader() {
        if (!mValues) return;
        mArray.Release(&mValues);
        mArray.ClearStatus();
    }
    IndexReader(const IndexReader&) = delete;
    IndexReader& operator=(const IndexReader&) = delete;

    int Count() const { return mCount; }
    int operator[](int index) const { return mValues ? mValues[index] : 0; }
    /// The values where they lie; null when there are none or they could
    /// not be read.
    const int* Data() const { return mValues; }

private:
    FbxLayerElementArrayTemplate<int>& mArray;
    int mCount;
    int* mValues;
};

/// Where the run of `value` from `from` on ends: the first index from there
/// below `count` whose value differs, `count` when none does.
int RunEnd(const int* values, int from, int count, int value) {
    int e = from;
    // Eight at a time while all eight match, without a branch between them,
    // so that the compiler compares them as one vector: a run of a million
    // polygons is then read at the speed of memory.
    while (e + 8 <= count) {
        int differ = 0;
        for (int k = 0; k < 8; ++k) differ |= values[e + k] ^ value;
        if (differ != 0) break;
        e += 8;
    }
    while (e < count && values[e] == value) ++e;
    return e;
}

}  // namespace

// ---- Layered-texture keys

uint32_t FbxLayeredTextureKeyTraits::Hash(FbxLayeredTexture* const& texture) {
    FbxArray<FbxTexture*> sources;
    const int count = texture ? TextureSourceCount(texture) : 0;
    // Without room for the list every layered texture lands in one bucket:
    // slower, still correct.
    if (count <= 0 || !sources.Reserve(count)) return FbxHashBytes(nullptr, 0);
    for (int i = 0; i < count; ++i) (void)sources.Add(TextureSource(texture, i));  // void interface: short when memory runs out
    return FbxHashBytes(sources.GetArray(), static_cast<size_t>(count) * sizeof(FbxTexture*));
}

bool FbxLayeredTextureKeyTraits::Equal(FbxLayeredTexture* const& a, FbxLayeredTexture* const& b) {
    if (a == b) return true;
    return a && b && a->IsEqual(*b);
}

// ---- Blend modes and UV pool

int ConvertToLayeredTextureBlendMode(int mode) { return mode >= 0 && mode <= 30 ? mode : kNormal; }
int ConvertFromLayeredTextureBlendMode(int mode) { return mode >= 0 && mode <= 30 ? mode : kNormal; }

int FindUVElementForTexture(const FbxArray<FbxPooledUVElement>& pool, FbxTexture* texture) {
    if (!texture) return -1;
    const FbxString name = texture->UVSet.Get();
    for (int i = 0; i < pool.GetCount(); ++i)
        if (pool[i].mElement && name == pool[i].mElement->GetName()) return i;
    return -1;
}

// ---- Converter object

struct FbxMaterialConverter::Maps {
    Maps() : mMaterials(30), mLayered(30) {}
    MaterialMap mMaterials;
    LayeredTextureMap mLayered;
};

FbxMaterialConverter::FbxMaterialConverter(FbxManager* manager, FbxSurfaceMaterial* defaultMaterial)
    : mManager(manager), mDefaultMaterial(defaultMaterial), mMaps(FbxConstructNew<Maps>()) {
    if (mMaps && (!mMaps->mMaterials.IsValid() || !mMaps->mLayered.IsValid())) {
        FbxDestroyAndFree(mMaps);
        mMaps = nullptr;
    }
}

FbxMaterialConverter::~FbxMaterialConverter() { FbxDestroyAndFree(mMaps); }

// ---- Shared checks

bool FbxMaterialConverter::HasTextureElements(const FbxGeometry* geometry) {
    if (!geometry) return false;
    for (int i = 0; i < geometry->GetLayerCount(); ++i) {
        const FbxLayer* layer = geometry->GetLayer(i);
        for (int c = kFbxTextureChannelFirst; layer && c <= kFbxTextureChannelLast; ++c)
            if (layer->GetTextures(c)) return true;
    }
    return false;
}

bool FbxMaterialConverter::ValidateLayerMapping(FbxNode* node, FbxGeometry* geometry) {
    if (!node || !geometry) return false;
    FbxMesh* mesh = FbxCastToMesh(geometry);
    const int materialCount = node->GetMaterialCount();
    const FbxClassId materialClass = FbxSurfaceMaterial::ClassId;
    for (int i = 0; i < geometry->GetLayerCount(); ++i) {
        FbxLayer* layer = geometry->GetLayer(i);
        if (!layer) continue;
        FbxLayerElementMaterial* materials = layer->GetElementType4();
        if (materials && i > 0) return false;
        if (i == 0 && !materials) return false;
        if (materials) {
            if (materials->GetReferenceMode() != FbxLayerElement::eIndexToDirect) return false;
            FbxLayerElementArrayTemplate<int>& indices = materials->GetIndexArray();
            const FbxLayerElement::MappingInformationType mapping = materials->GetMappingMode();
            if (mapping == FbxLayerElement::eByPolygon) {
                if (!mesh || indices.RawCount() < mesh->GetPolygonCount()) return false;
            } else if (mapping == FbxLayerElement::eAllSame) {
                if (indices.RawCount() < 1) return false;
            } else {
                return false;
            }
            // Each of the node's materials is checked once, not once per
            // polygon that shows it.
            FbxArray<signed char> checked;
            if (!checked.Resize(materialCount)) return false;
            for (int m = 0; m < materialCount; ++m) checked[m] = -1;
            // A run of polygons showing one material is checked at its
            // first polygon.
            const IndexReader values(indices);
            // Values that cannot be read are read as 0, every one alike.
            const int unread = 0;
            const int* value = values.Data();
            int count = values.Count();
            if (!value && count > 0) {
                value = &unread;
                count = 1;
            }
            for (int e = 0; e < count;) {
                const int v = value[e];
                e = RunEnd(value, e + 1, count, v);
                if (v == -1) continue;
                if (v < 0 || v >= materialCount) return false;
                if (checked[v] < 0) {
                    FbxSurfaceMaterial* material = node->GetMaterial(v);
                    checked[v] = material && material->IsRuntime(materialClass) ? 1 : 0;
                }
                if (checked[v] == 0) return false;
            }
        }
        for (int c = kFbxTextureChannelFirst; c <= kFbxTextureChannelLast; ++c) {
            FbxLayerElementTexture* textures = layer->GetTextures(c);
            if (!textures) continue;
            if (textures->GetReferenceMode() != FbxLayerElement::eIndexToDirect) return false;
            const FbxLayerElement::MappingInformationType mapping = textures->GetMappingMode();
            if (mapping != FbxLayerElement::eByPolygon && mapping != FbxLayerElement::eAllSame) return false;
            FbxLayerElementArrayTemplate<int>& indices = textures->GetIndexArray();
            if (mapping == FbxLayerElement::eByPolygon) {
                if (!mesh) return false;
                const int polygons = mesh->GetPolygonCount();
                const int had = indices.RawCount();
                if (had < polygons) {
                    indices.Resize(polygons);
                    if (indices.RawCount() != polygons) return false;
                    for (int e = had; e < polygons; ++e) indices.SetAt(e, -1);
                }
            }
            // Each texture of the element is checked once, as the materials are.
            const int direct = textures->GetDirectArray().RawCount();
            FbxArray<signed char> checked;
            if (!checked.Resize(direct)) return false;
            for (int t = 0; t < direct; ++t) checked[t] = -1;
            const IndexReader values(indices);
            for (int e = 0; e < values.Count(); ++e) {
                const int v = values[e];
                if (v >= direct) return false;
                if (v == -1) continue;
                if (v < 0) return false;
                if (checked[v] < 0)
                    checked[v] = IsTextureObject(geometry->GetManager(), textures->GetDirectArray().GetAt(v)) ? 1 : 0;
                if (checked[v] == 0) return false;
            }
        }
    }
    return true;
}

// ---- Connection form to layer form

bool FbxMaterialConverter::InitTextureElement(FbxLayerElementTexture* element, int count, int blendMode) {
    if (!element) return false;
    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    element->SetMappingMode(count <= 1 ? FbxLayerElement::eAllSame : FbxLayerElement::eByPolygon);
    const int entries = count < 1 ? 1 : count;
    FbxLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
    indices.SetCount(entries);
    if (indices.RawCount() != entries) return false;
    int* values = indices.GetLocked(eFbxLayerArrayReadWriteLock);
    if (!values) return false;
    std::fill(values, values + entries, -1);
    indices.Release(&values);
    element->SetBlendMode(static_cast<FbxLayerElementBlendMode>(blendMode));
    return true;
}

namespace {

/// The layer search of FindLayerForTexture with the texture's UV set name
/// already read, so that a loop over polygons reads it once.
FbxLayer* FindLayerForUVSet(const char* uvSet, int channel, int blendMode, FbxGeometry* geometry, int polygon,
                            int firstLayer) {
    const int count = geometry->GetLayerCount();
    for (int i = firstLayer < 0 ? 0 : firstLayer; i < count; ++i) {
        FbxLayer* layer = geometry->GetLayer(i);
        if (!layer) continue;
        FbxLayerElementUV* uv = layer->GetUVs(channel);
        if (uv && std::strcmp(uvSet, uv->GetName()) != 0) continue;
        FbxLayerElementTexture* textures = layer->GetTextures(channel);
        if (!textures) return layer;
        if (textures->GetIndexArray().GetAt(polygon) == -1 && textures->GetBlendMode() == blendMode) return layer;
    }
    return geometry->GetLayer(geometry->CreateLayer());
}

}  // namespace

FbxLayer* FbxMaterialConverter::FindLayerForTexture(FbxTexture* texture, int channel, int blendMode,
                                                    FbxGeometry* geometry, int polygon, int firstLayer) {
    if (!texture || !geometry) return nullptr;
    const FbxString uvSet = texture->UVSet.Get();
    return FindLayerForUVSet(uvSet.Buffer(), channel, blendMode, geometry, polygon, firstLayer);
}

namespace {

bool CollectInto(FbxArray<FbxBlendedTexture>& list, FbxLayeredTexture* layered, FbxArray<FbxLayeredTexture*>& seen) {
    if (!layered || seen.Find(layered) >= 0) return true;
    if (seen.Add(layered) < 0) return false;
    for (int i = 0; i < TextureSourceCount(layered); ++i) {
        FbxTexture* source = TextureSource(layered, i);
        if (!source) continue;
        if (auto* nested = FbxCast<FbxLayeredTexture>(source)) {
            if (!CollectInto(list, nested, seen)) return false;
            continue;
        }
        int mode = kNormal;
        (void)layered->GetTextureBlendMode(i, mode);  // no entry for i: "Normal"
        if (list.Add(FbxBlendedTexture{source, ConvertFromLayeredTextureBlendMode(mode)}) < 0) return false;
    }
    return true;
}

}  // namespace

bool FbxMaterialConverter::CollectLayeredTextures(FbxArray<FbxBlendedTexture>& list, FbxLayeredTexture* layered) {
    FbxArray<FbxLayeredTexture*> seen;
    return CollectInto(list, layered, seen);
}

bool FbxMaterialConverter::AssignNodeTexturesToLayerElements(FbxNode* node) {
    FbxArray<MovedTexture> moved;
    return AssignNode(node, moved);
}

bool FbxMaterialConverter::AssignNodeTexturesToGeometry(FbxNode* node, FbxGeometry* geometry) {
    FbxArray<MovedTexture> moved;  // the channels keep what went into the copy
    return AssignGeometry(node, geometry, moved);
}

bool FbxMaterialConverter::AssignNodeTexturesToGeometry(FbxNode* node, FbxGeometry* geometry,
                                                        FbxArray<MovedTexture>& moved, bool validated) {
    FbxArray<MovedTexture> nodeMoved;
    if (!AssignGeometry(node, geometry, nodeMoved, validated)) return false;
    for (int m = 0; m < nodeMoved.GetCount(); ++m)
        if (!AddUnique(moved, nodeMoved[m])) return false;
    return true;
}

bool FbxMaterialConverter::HasChannelTextures(const FbxNode* node) {
    for (int m = 0; node && m < node->GetMaterialCount(); ++m) {
        const FbxSurfaceMaterial* material = node->GetMaterial(m);
        for (int k = 0; material && k < kFbxMaterialChannelCount; ++k) {
            const FbxProperty channel = material->FindProperty(kFbxMaterialChannelNames[k]);
            if (channel.IsValid() && channel.GetSrcObjectOfClass(FbxTexture::ClassId, 0)) return true;
        }
    }
    return false;
}

namespace {

/// A copy of a pooled UV set for a second layer: same name, values,
/// indices and modes. Null when memory runs out.
FbxLayerElementUV* CopyUVElement(FbxGeometry* geometry, FbxLayerElementUV* source) {
    FbxLayerElementUV* copy = CreateLayerElementType6(geometry, source->GetName());
    if (!copy) return nullptr;
    copy->GetDirectArray().Assign(source->GetDirectArray());
    copy->GetIndexArray().Assign(source->GetIndexArray());
    if (copy->GetDirectArray().RawCount() != source->GetDirectArray().RawCount() ||
        copy->GetIndexArray().RawCount() != source->GetIndexArray().RawCount()) {
        copy->Destroy();
        return nullptr;
    }
    copy->SetMappingMode(source->GetMappingMode());
    copy->SetReferenceMode(source->GetReferenceMode());
    return copy;
}

/// Gives each UV set nobody took back to the first layer without a diffuse
/// UV set, or to a new layer; false when a layer cannot be made.
bool ReturnPooledUVs(FbxGeometry* geometry, const FbxArray<FbxPooledUVElement>& pool) {
    bool ok = true;
    for (int i = 0; i < pool.GetCount(); ++i) {
        if (pool[i].mUsed || !pool[i].mElement) continue;
        FbxLayer* target = nullptr;
        for (int l = 0; l < geometry->GetLayerCount() && !target; ++l) {
            FbxLayer* layer = geometry->GetLayer(l);
            if (layer && !layer->GetUVs(eFbxLayerElementTextureDiffuse)) target = layer;
        }
        if (!target) target = geometry->GetLayer(geometry->CreateLayer());
        if (!target) {
            ok = false;  // the element stays the geometry's, in no layer
            continue;
        }
        target->SetUVs(pool[i].mElement, eFbxLayerElementTextureDiffuse);
    }
    return ok;
}

}  // namespace

namespace {

/// One texture a material channel gives its polygons: the pooled UV set it
/// names (-1 for none) and where its UV set name starts in the name store.
struct ResolvedEntry {
    FbxTexture* mTexture;
    int32_t mBlendMode;
    int32_t mChannel;
    int32_t mPool;
    int32_t mName;
};

/// Where one entry of a material put its texture for the polygons of one
/// generation: the texture element's indices and the texture's position.
struct PlacedTexture {
    int* mIndices;
    int32_t mPosition;
};

/// The entries of one of the node's materials, read on first use.
struct ResolvedMaterial {
    int32_t mFirst;
    int32_t mCount;
    bool mResolved;
};

/// The node's materials and, once each is shown, their channels' textures,
/// so that no polygon looks up a property or a connection.
class MaterialChannels {
public:
    MaterialChannels(const FbxArray<FbxPooledUVElement>& pool) : mPool(pool) {}

    bool Prepare(FbxNode* node) {
        const int count = node->GetMaterialCount();
        if (!mMaterials.Resize(count) || !mResolved.Resize(count)) return false;
        for (int m = 0; m < count; ++m) {
            mMaterials[m] = node->GetMaterial(m);
            mResolved[m] = ResolvedMaterial{0, 0, false};
        }
        return true;
    }

    /// The entries of material `index`; null for no material. False in `ok`
    /// when memory runs out.
    const ResolvedMaterial* Resolve(int index, FbxArray<FbxMaterialConverter::MovedTexture>& moved, bool& ok) {
        if (index < 0 || index >= mMaterials.GetCount() || !mMaterials[index]) return nullptr;
        ResolvedMaterial& resolved = mResolved[index];
        if (!resolved.mResolved) {
            resolved.mResolved = true;
            resolved.mFirst = mEntries.GetCount();
            ok = Read(mMaterials[index], moved);
            resolved.mCount = mEntries.GetCount() - resolved.mFirst;
        }
        return &resolved;
    }

    const ResolvedEntry& Entry(int index) const { return mEntries[index]; }
    int EntryCount() const { return mEntries.GetCount(); }
    const char* Name(const ResolvedEntry& entry) const { return mNames.GetArray() + entry.mName; }

private:
    bool Read(FbxSurfaceMaterial* material, FbxArray<FbxMaterialConverter::MovedTexture>& moved) {
        FbxPropertyHandle root = material->GetRootProperty().GetHandle();
        const bool indexed = root.BeginNameIndex();
        bool ok = true;
        FbxArray<FbxBlendedTexture> entries;
        for (int k = 0; ok && k < kFbxMaterialChannelCount; ++k) {
            FbxProperty channel = material->FindProperty(kFbxMaterialChannelNames[k]);
            if (!channel.IsValid()) continue;
            entries.Clear();
            FbxObject* source = channel.GetSrcObjectOfClass(FbxLayeredTexture::ClassId, 0);
            if (auto* layered = FbxCast<FbxLayeredTexture>(source)) {
                ok = FbxMaterialConverter::CollectLayeredTextures(entries, layered);
            } else if ((source = channel.GetSrcObjectOfClass(FbxTexture::ClassId, 0)) != nullptr) {
                ok = entries.Add(FbxBlendedTexture{static_cast<FbxTexture*>(source), kNormal}) >= 0;
            }
            if (!ok || entries.GetCount() == 0) continue;
            for (int e = 0; ok && e < entries.GetCount(); ++e) {
                const FbxString uvSet = entries[e].mTexture->UVSet.Get();
                const int name = mNames.GetCount();
                const int length = static_cast<int>(uvSet.GetLen());
                ok = mNames.Resize(name + length + 1);
                if (!ok) break;
                std::memcpy(mNames.GetArray() + name, uvSet.Buffer(), static_cast<size_t>(length) + 1);
                ok = mEntries.Add(ResolvedEntry{entries[e].mTexture, entries[e].mBlendMode, k,
                                                FindUVElementForTexture(mPool, entries[e].mTexture), name}) >= 0;
            }
            // The channel gives up what went into the layers: the layered
            // texture, or the first plain texture only.
            if (ok) ok = AddUnique(moved, FbxMaterialConverter::MovedTexture{material, k, source});
        }
        if (indexed) root.EndNameIndex();
        return ok;
    }

    const FbxArray<FbxPooledUVElement>& mPool;
    FbxArray<FbxSurfaceMaterial*> mMaterials;
    FbxArray<ResolvedMaterial> mResolved;
    FbxArray<ResolvedEntry> mEntries;
    FbxArray<char> mNames;
};

}  // namespace

bool FbxMaterialConverter::AssignNode(FbxNode* node, FbxArray<MovedTexture>& moved) {
    FbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
    if (!geometry) return false;
    if (FbxNodeAttribute* attribute = node->GetNodeAttribute())
        if (!attribute->IsContentLoaded()) (void)attribute->ContentLoad();
    return AssignGeometry(node, geometry, moved);
}

bool FbxMaterialConverter::AssignGeometry(FbxNode* node, FbxGeometry* geometry, FbxArray<MovedTexture>& moved,
                                          bool validated) {
    if (!node || !geometry || (!validated && !ValidateLayerMapping(node, geometry))) return false;

    FbxLayer* materialLayer = geometry->GetLayerOfType(0, eFbxLayerElementMaterial);
    if (!materialLayer) return true;
    if (geometry->GetLayerCountOfType(eFbxLayerElementMaterial) > 1) return false;
    FbxLayerElementMaterial* materials = materialLayer->GetElementType4();
    if (!materials) return false;
    if (HasTextureElements(geometry)) return true;

    // The UV sets are held aside, last layer first so the positions of the
    // others do not move; the room is had before any layer changes.
    const int uvLayers = geometry->GetLayerCountOfType(eFbxLayerElementUV);
    FbxArray<FbxPooledUVElement> pool;
    if (!pool.Resize(uvLayers)) return false;
    for (int i = uvLayers - 1; i >= 0; --i) {
        FbxLayer* layer = geometry->GetLayerOfType(i, eFbxLayerElementUV);
        pool[i] = FbxPooledUVElement{layer ? layer->GetUVs(eFbxLayerElementTextureDiffuse) : nullptr, false};
        if (layer) layer->SetUVs(nullptr, eFbxLayerElementTextureDiffuse);
    }

    FbxMesh* mesh = FbxCastToMesh(geometry);
    const int polygons =
        mesh && materials->GetMappingMode() == FbxLayerElement::eByPolygon ? mesh->GetPolygonCount() : 1;
    // Each material's channels are read once, on the first polygon that
    // shows it; the polygons then only place what their material holds.
    MaterialChannels channels(pool);
    bool ok = channels.Prepare(node);
    // Where a polygon's textures go depends on its material and on the
    // layers as they stand: which exist, their UV sets, their texture
    // elements and what those list. Each change to them starts a new
    // generation. A material whose polygon found its places without a
    // change finds the same ones for every polygon of that generation, so
    // those polygons only store its texture positions.
    const int materialCount = node->GetMaterialCount();
    FbxArray<int64_t> placedIn;
    FbxArray<PlacedTexture> places;
    if (ok) ok = placedIn.Resize(materialCount);
    for (int m = 0; ok && m < materialCount; ++m) placedIn[m] = -1;
    int64_t generation = 0;
    const IndexReader materialIndices(materials->GetIndexArray());
    for (int p = 0; ok && p < polygons; ++p) {
        const int materialIndex = p < materialIndices.Count() ? materialIndices[p] : 0;
        const ResolvedMaterial* resolved = channels.Resolve(materialIndex, moved, ok);
        if (!ok || !resolved) continue;
        if (placedIn[materialIndex] == generation) {
            // So do the polygons after it that show the same material.
            const int limit = polygons < materialIndices.Count() ? polygons : materialIndices.Count();
            int last = p + 1;
            if (materialIndices.Data())
                last = RunEnd(materialIndices.Data(), p + 1, limit, materialIndex);
            else if (materialIndex == 0 && last < limit)
                last = limit;  // unread values are read as 0
            for (int e = 0; e < resolved->mCount; ++e) {
                const PlacedTexture& place = places[resolved->mFirst + e];
                std::fill(place.mIndices + p, place.mIndices + last, place.mPosition);
            }
            p = last - 1;
            continue;
        }
        if (places.GetCount() < channels.EntryCount() && !places.Resize(channels.EntryCount())) {
            ok = false;
            break;
        }
        const int64_t before = generation;
        for (int e = 0; ok && e < resolved->mCount; ++e) {
            const ResolvedEntry& entry = channels.Entry(resolved->mFirst + e);
            FbxTexture* texture = entry.mTexture;
            const int blendMode = entry.mBlendMode;
            const int channelType = kFbxTextureChannelFirst + entry.mChannel;
            const int u = entry.mPool;
            const int layers = geometry->GetLayerCount();
            FbxLayer* layer = FindLayerForUVSet(channels.Name(entry), channelType, blendMode, geometry, p, 0);
            if (!layer) {
                ok = false;
                break;
            }
            if (geometry->GetLayerCount() != layers) ++generation;
            if (u >= 0 && !layer->GetUVs(channelType)) {
                ++generation;
                if (!pool[u].mUsed) {
                    pool[u].mUsed = true;
                    layer->SetUVs(pool[u].mElement, channelType);
                } else if (FbxLayerElementUV* copy = CopyUVElement(geometry, pool[u].mElement)) {
                    layer->SetUVs(copy, channelType);
                } else {
                    ok = false;
                    break;
                }
            }
            FbxLayerElementTexture* element = layer->GetTextures(channelType);
            if (!element) {
                ++generation;
                element = CreateLayerElementTexture(geometry, "");
                if (!element || !InitTextureElement(element, polygons, blendMode)) {
                    if (element) element->Destroy();
                    ok = false;
                    break;
                }
                layer->SetTextures(channelType, element);
            }
            int position = element->GetDirectArray().Find(&texture, kFbxTypeReference);
            if (position < 0) {
                ++generation;
                position = element->GetDirectArray().Add(texture);
            }
            if (position < 0) {
                ok = false;
                break;
            }
            FbxLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
            indices.SetAt(p, position);
            // The element is this conversion's own: a plain block nobody
            // locks, whose count stays the polygons' to the end, so its
            // values keep their place.
            places[resolved->mFirst + e] =
                PlacedTexture{reinterpret_cast<int*>(indices.GetStorage()->Values()), position};
        }
        if (ok && generation == before) placedIn[materialIndex] = generation;
    }
    if (!ReturnPooledUVs(geometry, pool)) ok = false;
    if (!ok) return false;

    // The material element lists the node's materials in node order. A
    // list that does already stays as it is: rewritten, a list that mirrors
    // the node would connect the node's materials to it again.
    if (ListsNodeMaterials(materials, node)) return true;
    FbxLayerElementArrayTemplate<FbxSurfaceMaterial*>& direct = materials->GetDirectArray();
    direct.Clear();
    if (materialCount == 0) return true;
    direct.SetCount(materialCount);
    if (direct.RawCount() != materialCount) return false;
    FbxSurfaceMaterial** buffer = direct.GetLocked(eFbxLayerArrayWriteLock);
    if (!buffer) return false;
    for (int i = 0; i < materialCount; ++i) buffer[i] = node->GetMaterial(i);
    direct.Release(&buffer);
    return true;
}

bool FbxMaterialConverter::ListsNodeMaterials(FbxLayerElementMaterial* element, FbxNode* node) {
    if (!element || !node) return false;
    FbxLayerElementArrayTemplate<FbxSurfaceMaterial*>& direct = element->GetDirectArray();
    const int count = node->GetMaterialCount();
    if (count == 0) return direct.RawCount() == 0;
    // The read lock fills an empty list that mirrors the node from the
    // node's materials, and writes nothing back.
    FbxSurfaceMaterial** values = direct.GetLocked(eFbxLayerArrayReadLock);
    bool same = values && direct.RawCount() == count;
    for (int i = 0; same && i < count; ++i) same = values[i] == node->GetMaterial(i);
    if (values)
        direct.Release(&values);
    else
        direct.ClearStatus();  // the failed lock's
    return same;
}

bool FbxMaterialConverter::AssignTexturesToLayerElements(FbxScene* scene) {
    if (!scene || !mMaps) return false;
    bool result = true;
    FbxArray<MovedTexture> moved;
    const FbxCriteria nodes = ClassCriteria(FbxNode::ClassId);
    for (int i = 0; i < scene->GetRootProperty().GetSrcObjectCountByCriteria(nodes); ++i) {
        auto* node = FbxCast<FbxNode>(scene->GetRootProperty().GetSrcObjectByCriteria(nodes, i));
        if (!node || !node->GetGeometry()) continue;
        // A node that fails hands none of its moves on: its materials keep
        // their textures.
        FbxArray<MovedTexture> nodeMoved;
        if (!AssignNode(node, nodeMoved)) {
            result = false;
            continue;
        }
        for (int m = 0; m < nodeMoved.GetCount(); ++m)
            if (!AddUnique(moved, nodeMoved[m])) result = false;
    }
    for (int m = 0; m < moved.GetCount(); ++m) {
        FbxProperty channel = moved[m].mMaterial->FindProperty(kFbxMaterialChannelNames[moved[m].mChannel]);
        if (channel.IsValid()) channel.DisconnectSrcObject(moved[m].mTexture);
    }
    scene->FillMaterialElementsFromNodes();
    return result;
}

// ---- Layer form to connection form

bool FbxMaterialConverter::HasPerPolygonMapping(const FbxGeometry* geometry) {
    if (!geometry) return false;
    for (int i = 0; i < geometry->GetLayerCount(); ++i) {
        const FbxLayer* layer = geometry->GetLayer(i);
        if (!layer) continue;
        if (layer->GetElementType4() && layer->GetElementType4()->GetMappingMode() == FbxLayerElement::eByPolygon)
            return true;
        for (int c = kFbxTextureChannelFirst; c <= kFbxTextureChannelLast; ++c)
            if (layer->GetTextures(c) && layer->GetTextures(c)->GetMappingMode() == FbxLayerElement::eByPolygon)
                return true;
    }
    return false;
}

namespace {

bool ExpandElement(FbxLayerElement* element, FbxLayerElementArrayTemplate<int>& indices, int polygons) {
    if (element->GetMappingMode() != FbxLayerElement::eAllSame) return true;
    const int value = indices.GetAt(0);
    indices.SetCount(polygons);
    if (indices.RawCount() != polygons) return false;
    for (int p = 0; p < polygons; ++p) indices.SetAt(p, value);
    element->SetMappingMode(FbxLayerElement::eByPolygon);
    return true;
}

}  // namespace

bool FbxMaterialConverter::ExpandAllSameToByPolygon(FbxMesh* mesh) {
    if (!mesh) return false;
    const int polygons = mesh->GetPolygonCount();
    const int layers = mesh->GetLayerCount();
    bool ok = true;
    for (int i = 0; i < layers; ++i) {
        FbxLayer* layer = mesh->GetLayer(i);
        if (!layer) continue;
        if (FbxLayerElementMaterial* materials = layer->GetElementType4())
            ok = ExpandElement(materials, materials->GetIndexArray(), polygons) && ok;
        for (int c = kFbxTextureChannelFirst; c <= kFbxTextureChannelLast; ++c)
            if (FbxLayerElementTexture* textures = layer->GetTextures(c))
                ok = ExpandElement(textures, textures->GetIndexArray(), polygons) && ok;
    }
    return ok;
}

void FbxMaterialConverter::NameUVSets(FbxGeometry* geometry) {
    if (!geometry) return;
    int counter = 0;
    for (int i = 0; i < geometry->GetLayerCount(); ++i) {
        FbxLayer* layer = geometry->GetLayer(i);
        if (!layer) continue;
        const FbxArray<int> channels = layer->GetUVSetChannels();
        for (int n = 0; n < channels.GetCount(); ++n) {
            FbxLayerElementUV* uv = layer->GetUVs(channels[n]);
            if (!uv || uv->GetName()[0] != '\0') continue;
            char name[32];
            std::snprintf(name, sizeof(name), "UVSet%d", counter++);
            uv->SetName(name);
        }
    }
    for (int i = 0; i < geometry->GetLayerCount(); ++i) {
        FbxLayer* layer = geometry->GetLayer(i);
        for (int c = kFbxTextureChannelFirst; layer && c <= kFbxTextureChannelLast; ++c) {
            FbxLayerElementTexture* textures = layer->GetTextures(c);
            if (!textures) continue;
            FbxLayerElementUV* uv = layer->GetUVs(c);
            if (!uv) uv = layer->GetUVs(eFbxLayerElementTextureDiffuse);
            if (!uv) continue;
            const FbxString name(uv->GetName());
            for (int t = 0; t < textures->GetDirectArray().RawCount(); ++t)
                if (FbxTexture* texture = textures->GetDirectArray().GetAt(t)) texture->UVSet.Set(name);
        }
    }
}

FbxSurfaceMaterial* FbxMaterialConverter::GetPolygonMaterial(int polygon, FbxLayer* layer, FbxNode* node) {
    FbxLayerElementMaterial* materials = layer && node ? layer->GetElementType4() : nullptr;
    if (!materials) return nullptr;
    switch (materials->GetReferenceMode()) {
        case FbxLayerElement::eIndexToDirect: {
            const int index = materials->GetIndexArray().GetAt(polygon);
            if (index != -1) return node->GetMaterial(index);
            if (!mDefaultMaterial) mDefaultMaterial = FbxSurfaceMaterial::Create(mManager, "DefaultMaterial");
            return mDefaultMaterial;
        }
        case FbxLayerElement::eDirect: return node->GetMaterial(polygon);
        default: return nullptr;
    }
}

int FbxMaterialConverter::GetPolygonMaterialIndex(int polygon, FbxLayer* layer, FbxNode* node) {
    FbxLayerElementMaterial* materials = layer && node ? layer->GetElementType4() : nullptr;
    if (!materials) return -1;
    switch (materials->GetReferenceMode()) {
        case FbxLayerElement::eIndexToDirect: return materials->GetIndexArray().GetAt(polygon);
        case FbxLayerElement::eDirect: return polygon;
        default: return -1;
    }
}

void FbxMaterialConverter::GetPolygonTextures(int polygon, FbxLayer* layer, FbxMaterialTextureKey& key) {
    for (int k = 0; k < kFbxMaterialChannelCount; ++k) {
        FbxLayerElementTexture* textures = layer ? layer->GetTextures(kFbxTextureChannelFirst + k) : nullptr;
        if (!textures) {
            key.mTextures[k] = nullptr;
            key.mBlendModes[k] = kNormal;
            continue;
        }
        switch (textures->GetReferenceMode()) {
            case FbxLayerElement::eIndexToDirect: {
                const int index = textures->GetIndexArray().GetAt(polygon);
                if (index < 0) {
                    key.mTextures[k] = nullptr;
                    key.mBlendModes[k] = kNormal;
                } else {
                    key.mTextures[k] = textures->GetDirectArray().GetAt(index);  // past the end: null
                    key.mBlendModes[k] = textures->GetBlendMode();
                }
                break;
            }
            case FbxLayerElement::eDirect:
                key.mTextures[k] = textures->GetDirectArray().GetAt(polygon);
                key.mBlendModes[k] = textures->GetBlendMode();
                break;
            default: break;
        }
    }
}

void FbxMaterialConverter::ConnectTextureToChannel(FbxSurfaceMaterial* material, FbxTexture* texture, int channel) {
    if (!material || !texture || channel < 0 || channel >= kFbxMaterialChannelCount) return;
    FbxProperty property = material->FindProperty(kFbxMaterialChannelNames[channel]);
    if (property.IsValid()) (void)property.ConnectSrcObject(texture);  // void pass: a refused link leaves that connection out
    if (!texture->GetRootProperty().GetDstObjectOfClass(FbxScene::ClassId, 0))
        if (FbxScene* scene = material->GetScene()) texture->GetRootProperty().ConnectDstObject(scene);
}

void FbxMaterialConverter::ConnectToReusedChannel(FbxSurfaceMaterial* material, FbxTexture* texture, int channel) {
    // A texture the channel kept (a second plain one) stays behind the one
    // coming back, so the channel's first texture is again the first.
    FbxProperty property = material->FindProperty(kFbxMaterialChannelNames[channel]);
    FbxArray<FbxObject*> kept;
    if (property.IsValid() && !property.IsConnectedSrcObject(texture)) {
        const FbxCriteria textures = ClassCriteria(FbxTexture::ClassId);
        const int count = property.GetSrcObjectCountByCriteria(textures);
        if (kept.Reserve(count)) {
            for (int i = 0; i < count; ++i) (void)kept.Add(property.GetSrcObjectByCriteria(textures, i));  // void interface: short when memory runs out
            for (int i = 0; i < kept.GetCount(); ++i) property.DisconnectSrcObject(kept[i]);
        }
    }
    ConnectTextureToChannel(material, texture, channel);
    for (int i = 0; i < kept.GetCount(); ++i) (void)property.ConnectSrcObject(kept[i]);  // void pass: a refused link leaves that connection out
}

bool FbxMaterialConverter::MergeLayerKey(FbxMaterialTextureKey& last, const FbxMaterialTextureKey& key, int& counter) {
    bool ok = true;
    for (int k = 0; k < kFbxMaterialChannelCount; ++k) {
        FbxTexture* texture = key.mTextures[k];
        if (!texture) continue;
        const int blendMode = key.mBlendModes[k];
        FbxTexture* under = last.mTextures[k];
        if (!under) {
            last.mTextures[k] = texture;
            last.mBlendModes[k] = blendMode;
        } else if (auto* layered = FbxCast<FbxLayeredTexture>(under)) {
            (void)layered->GetRootProperty().ConnectSrcObject(texture);  // void pass: a refused link leaves that connection out
            (void)layered->SetTextureBlendMode(TextureSourceCount(layered) - 1,
                                               ConvertToLayeredTextureBlendMode(blendMode));
        } else {
            char name[48];
            std::snprintf(name, sizeof(name), "NewLayeredTexture%d", counter);
            FbxLayeredTexture* made = FbxLayeredTexture::Create(mManager, name);
            if (!made || mCreatedLayered.Add(made) < 0) {
                if (made) made->Destroy();
                ok = false;  // the upper texture is dropped
                continue;
            }
            ++counter;
            (void)made->GetRootProperty().ConnectSrcObject(under);  // void pass: a refused link leaves that connection out
            (void)made->GetRootProperty().ConnectSrcObject(texture);  // void pass: a refused link leaves that connection out
            (void)made->SetTextureBlendMode(0, ConvertToLayeredTextureBlendMode(last.mBlendModes[k]));
            (void)made->SetTextureBlendMode(1, ConvertToLayeredTextureBlendMode(blendMode));
            last.mTextures[k] = made;
            last.mBlendModes[k] = kNormal;
        }
    }
    return ok;
}

bool FbxMaterialConverter::RebuildNodeMaterials(FbxNode* node, FbxGeometry* geometry,
                                                const CombinationMap& combinations) {
    FbxLayer* layer0 = geometry->GetLayer(0);
    FbxLayerElementMaterial* materials = layer0 ? layer0->GetElementType4() : nullptr;
    if (!materials) return true;
    const int count = node->GetMaterialCount();
    struct Entry {
        FbxMaterialTextureKey mKey;
        int32_t mIndex;
    };
    FbxArray<Entry> entries;
    FbxArray<FbxSurfaceMaterial*> former;
    FbxArray<FbxSurfaceMaterial*> chosen;
    FbxArray<int> lastEntry;
    bool ok = true;
    combinations.ForEach([&](const FbxMaterialTextureKey& key, const int32_t& index) {
        if (entries.Add(Entry{key, index}) < 0) ok = false;
    });
    if (!ok || !former.Resize(count) || !chosen.Resize(count) || !lastEntry.Resize(count)) return false;
    for (int x = 0; x < count; ++x) {
        former[x] = node->GetMaterial(x);
        chosen[x] = nullptr;
        lastEntry[x] = -1;
    }
    // The entry an index finally refers to is the last one of it in map
    // order; that one may keep the former material itself.
    for (int e = 0; e < entries.GetCount(); ++e)
        if (entries[e].mIndex >= 0 && entries[e].mIndex < count) lastEntry[entries[e].mIndex] = e;
    node->RemoveAllMaterials();

    for (int e = 0; e < entries.GetCount(); ++e) {
        const FbxMaterialTextureKey& key = entries[e].mKey;
        const int x = entries[e].mIndex;
        FbxSurfaceMaterial* material = nullptr;
        if (FbxSurfaceMaterial** stored = mMaps->mMaterials.Find(key)) {
            material = *stored;
        } else {
            const bool reuse = x >= 0 && x < count && lastEntry[x] == e && key.mMaterial &&
                               key.mMaterial == former[x] && mReusedMaterials.Find(former[x]) < 0;
            if (reuse && mReusedMaterials.Add(former[x]) >= 0) {
                material = former[x];
                for (int k = 0; k < kFbxMaterialChannelCount; ++k)
                    if (key.mTextures[k]) ConnectToReusedChannel(material, key.mTextures[k], k);
            } else if (key.mMaterial) {
                material = FbxCast<FbxSurfaceMaterial>(key.mMaterial->Clone(0, nullptr, nullptr));
                if (!material) ok = false;
                for (int k = 0; material && k < kFbxMaterialChannelCount; ++k)
                    if (key.mTextures[k]) ConnectTextureToChannel(material, key.mTextures[k], k);
            }
            if (material && !mMaps->mMaterials.Insert(key, material)) ok = false;
        }
        if (material && x >= 0 && x < count) chosen[x] = material;
    }

    FbxLayerElementArrayTemplate<int>& indices = materials->GetIndexArray();
    for (int x = 0; x < count; ++x) {
        // An index no polygon shows, or one whose clone found no memory,
        // keeps its former material: the node loses nothing it had.
        FbxSurfaceMaterial* material = chosen[x] ? chosen[x] : former[x];
        if (!material) continue;
        const int y = node->AddMaterial(material);
        if (y < 0) {
            ok = false;
            continue;
        }
        if (y == x) continue;
        for (int i = 0; i < indices.RawCount(); ++i)
            if (indices.GetAt(i) == x) indices.SetAt(i, y);
    }
    return ok;
}

bool FbxMaterialConverter::ConnectNodeTexturesToMaterials(FbxNode* node) {
    if (!node || !node->GetGeometry() || !mMaps) return false;
    bool ok = true;
    for (int a = 0; a < node->GetNodeAttributeCount(); ++a) {
        auto* geometry = FbxCast<FbxGeometry>(node->GetNodeAttributeByIndex(a));
        if (!geometry || geometry->GetAttributeType() == eFbxAttributeSubDiv) continue;
        const int layers = geometry->GetLayerCount();

        // A textured geometry without materials gets one named after the node.
        if ((geometry->GetLayerCountOfType(eFbxLayerElementMaterial) == 0 || node->GetMaterialCount() == 0) &&
            HasTextureElements(geometry)) {
            FbxString name(node->GetName());
            name += "Mat";
            FbxSurfacePhong* phong = FbxSurfacePhong::Create(mManager, name.Buffer());
            FbxLayer* layer0 = geometry->GetLayer(0);
            if (phong && layer0) {
                FbxLayerElementMaterial* materials = layer0->GetElementType4();
                if (!materials) {
                    materials = CreateLayerElementType4(geometry, "");
                    layer0->SetElementType4(materials);
                }
                if (materials) {
                    materials->SetMappingMode(FbxLayerElement::eAllSame);
                    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
                    if (!node->GetRootProperty().IsConnectedSrcObject(phong))
                        (void)node->GetRootProperty().ConnectSrcObject(phong);  // void pass: a refused link leaves that connection out
                    materials->GetIndexArray().Clear();
                    materials->GetIndexArray().Add(0);
                }
            }
        }

        if (!ValidateLayerMapping(node, geometry)) return false;
        if (!HasTextureElements(geometry)) return ok;

        const bool perPolygon = HasPerPolygonMapping(geometry);
        NameUVSets(geometry);
        int polygons = 1;
        if (perPolygon) {
            FbxMesh* mesh = FbxCastToMesh(geometry);
            if (!mesh) return false;
            polygons = mesh->GetPolygonCount();
            if (!ExpandAllSameToByPolygon(mesh)) return false;
        }

        CombinationMap combinations(polygons);
        if (!combinations.IsValid()) return false;
        int counter = 0;
        FbxArray<FbxMaterialTextureKey> keys;
        FbxArray<int> keyLayers;
        FbxArray<FbxLayeredTexture*> duplicates;
        for (int p = 0; p < polygons; ++p) {
            keys.Clear();
            keyLayers.Clear();
            for (int j = 0; j < layers; ++j) {
                FbxLayer* layer = geometry->GetLayer(j);
                if (!layer) continue;
                FbxMaterialTextureKey key;
                key.mMaterial = GetPolygonMaterial(p, layer, node);
                key.mMaterialIndex = GetPolygonMaterialIndex(p, layer, node);
                GetPolygonTextures(p, layer, key);
                if (key.mMaterial) {
                    if (keys.Add(key) < 0 || keyLayers.Add(j) < 0) return false;
                } else if (keys.GetCount() > 0 && !MergeLayerKey(keys[keys.GetCount() - 1], key, counter)) {
                    ok = false;
                }
            }
            // Equal layered textures are shared; a duplicate this conversion
            // made goes once no texture element can hold it any more.
            for (int n = 0; n < keys.GetCount(); ++n) {
                for (int k = 0; k < kFbxMaterialChannelCount; ++k) {
                    auto* layered = FbxCast<FbxLayeredTexture>(keys[n].mTextures[k]);
                    if (!layered) continue;
                    const auto* known = mMaps->mLayered.FindNode(layered);
                    if (!known) {
                        if (!mMaps->mLayered.Insert(layered, 1)) ok = false;
                    } else if (known->mKey != layered) {
                        keys[n].mTextures[k] = known->mKey;
                        keys[n].mBlendModes[k] = kNormal;
                        if (mCreatedLayered.Find(layered) >= 0 && !AddUnique(duplicates, layered)) ok = false;
                    }
                }
            }
            for (int n = 0; n < keys.GetCount(); ++n) {
                const int32_t* value = combinations.Insert(keys[n], keys[n].mMaterialIndex);
                if (!value) return false;
                FbxLayer* layer = geometry->GetLayer(keyLayers[n]);
                if (layer && layer->GetElementType4()) layer->GetElementType4()->GetIndexArray().SetAt(p, *value);
            }
        }

        if (!RebuildNodeMaterials(node, geometry, combinations)) ok = false;

        // The texture form goes: elements, the node's own texture links,
        // then the duplicate layered textures nothing holds any more.
        for (int j = 0; j < layers; ++j) {
            FbxLayer* layer = geometry->GetLayer(j);
            for (int c = kFbxTextureChannelFirst; layer && c <= kFbxTextureChannelLast; ++c) {
                if (FbxLayerElement* element = layer->GetLayerElementOfType(c, false)) element->Destroy();
                layer->SetTextures(c, nullptr);
            }
        }
        node->GetRootProperty().DisconnectAllSrcObjectByCriteria(ClassCriteria(FbxTexture::ClassId));
        for (int d = 0; d < duplicates.GetCount(); ++d) {
            mCreatedLayered.RemoveAt(mCreatedLayered.Find(duplicates[d]));
            duplicates[d]->Destroy();
        }

        // UV sets gather in the diffuse slots.
        for (int j = 0; j < layers; ++j) {
            FbxLayer* layer = geometry->GetLayer(j);
            for (int c = kFbxTextureChannelFirst + 1; layer && c <= kFbxTextureChannelLast; ++c) {
                FbxLayerElementUV* uv = layer->GetUVs(c);
                if (!uv) continue;
                FbxLayer* target = layer->GetUVs(eFbxLayerElementTextureDiffuse) ? nullptr : layer;
                if (!target) target = geometry->GetLayer(geometry->CreateLayer());
                if (!target) {
                    ok = false;
                    continue;
                }
                target->SetUVs(uv, eFbxLayerElementTextureDiffuse);
                layer->SetUVs(nullptr, c);
            }
        }
        // The materials now live on the node only.
        for (int j = 0; j < layers; ++j) {
            FbxLayer* layer = geometry->GetLayer(j);
            if (layer && layer->GetElementType4()) layer->GetElementType4()->GetDirectArray().Clear();
        }
    }
    return ok;
}

bool FbxMaterialConverter::ConnectTexturesToMaterials(FbxScene* scene) {
    if (!scene || !mMaps) return false;
    mMaps->mMaterials.Clear();
    mMaps->mLayered.Clear();
    mCreatedLayered.Clear();
    mReusedMaterials.Clear();
    scene->ConnectMaterialsToNodes();

    bool result = true;
    FbxArray<FbxSurfaceMaterial*> old;
    const FbxCriteria nodes = ClassCriteria(FbxNode::ClassId);
    for (int i = 0; i < scene->GetRootProperty().GetSrcObjectCountByCriteria(nodes); ++i) {
        auto* node = FbxCast<FbxNode>(scene->GetRootProperty().GetSrcObjectByCriteria(nodes, i));
        if (!node || !node->GetGeometry()) continue;
        for (int m = 0; m < node->GetMaterialCount(); ++m)
            if (!AddUnique(old, node->GetMaterial(m))) result = false;
        if (!ConnectNodeTexturesToMaterials(node)) result = false;
    }
    for (int m = 0; m < old.GetCount(); ++m)
        if (old[m]->GetRootProperty().GetDstObjectCountByCriteria(nodes) == 0) old[m]->Destroy();
    return result;
}

}  // namespace orvan
