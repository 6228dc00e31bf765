// The names a document is written under: every id, sid and name of a
// Collada document is an XML name without a colon, and every id is unique in
// the document. The writer makes its ids from the names of the scene's
// objects, so before it writes, it gives the objects whose names reach the
// document names of that form that clash with no other (and takes them back
// afterwards with its other changes).
#include "writers/collada/collada_names.h"

#include <cstring>

#include "core/assert.h"
#include "core/fbx_array.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/shape.h"
#include "nodes/node.h"
#include "object/property.h"
#include "scene/display_layer.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/surface_material.h"
#include "writers/collada/collada_elements.h"
#include "writers/collada/collada_writer.h"

namespace orvan {

// ---- ColladaNameTable

ColladaNameTable::ColladaNameTable() : mNames(256), mStems(256) {
    mNames.SetCaseSensitive(true);
    mStems.SetCaseSensitive(true);
}

int ColladaNameTable::StemLength(const char* text, const char* suffix) {
    size_t i = std::strlen(text);
    size_t j = std::strlen(suffix);
    while (j > 0) {
        const char expected = suffix[--j];
        if (expected == '#') {
            size_t digits = 0;
            while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') {
                --i;
                ++digits;
            }
            if (digits == 0) return -1;
        } else {
            if (i == 0 || text[i - 1] != expected) return -1;
            --i;
        }
    }
    return static_cast<int>(i);
}

namespace {

// The suffixes made once, in static storage: every name checked meets each
// of them.
struct SuffixList {
    static constexpr int kCapacity = 320;
    static constexpr size_t kLength = 64;
    char text[kCapacity][kLength];
    int count;
};

const SuffixList& Suffixes() {
    static const SuffixList list = [] {
        SuffixList made{};
        ColladaNameTable::ForEachSuffix([&made](const char* suffix) {
            const size_t length = std::strlen(suffix);
            ORVAN_ASSERT(made.count < SuffixList::kCapacity && length < SuffixList::kLength);
            if (made.count < SuffixList::kCapacity && length < SuffixList::kLength) {
                std::memcpy(made.text[made.count], suffix, length + 1);
                ++made.count;
            }
        });
        return made;
    }();
    return list;
}

uintptr_t KindBit(ColladaNameKind kind) {
    return uintptr_t{1} << static_cast<int>(kind);
}

// The kinds whose names make a same id as an equal name of `kind`.
uintptr_t SharedKinds(ColladaNameKind kind) {
    const uintptr_t node = KindBit(ColladaNameKind::eNode), element = KindBit(ColladaNameKind::eElement);
    const uintptr_t shape = KindBit(ColladaNameKind::eShape), texture = KindBit(ColladaNameKind::eTexture);
    switch (kind) {
        case ColladaNameKind::eNode:
            return node | element | shape;
        case ColladaNameKind::eElement:
            return node | element;
        case ColladaNameKind::eShape:
            return node | shape;
        case ColladaNameKind::eTexture:
            return texture;
    }
    return node | element | shape | texture;
}

}  // namespace

bool ColladaNameTable::Clashes(const char* name, ColladaNameKind kind) {
    if ((mNames.Find(name) & SharedKinds(kind)) != 0 || mStems.Find(name)) return true;
    const SuffixList& suffixes = Suffixes();
    for (int i = 0; i < suffixes.count; ++i) {
        const int stem = StemLength(name, suffixes.text[i]);
        if (stem > 0 && mNames.Find(FbxString(name, static_cast<size_t>(stem)))) return true;
    }
    return false;
}

bool ColladaNameTable::Add(const char* name, ColladaNameKind kind) {
    int index = -1;
    if (mNames.Find(name, &index) != 0) {
        mNames.GetValueRef(index) |= KindBit(kind);
        return true;
    }
    if (!mNames.Add(name, KindBit(kind))) return false;
    const SuffixList& suffixes = Suffixes();
    for (int i = 0; i < suffixes.count; ++i) {
        const int stem = StemLength(name, suffixes.text[i]);
        if (stem > 0 && !mStems.Add(FbxString(name, static_cast<size_t>(stem)), 1)) return false;
    }
    return true;
}

bool ColladaNameTable::Claim(const char* name, ColladaNameKind kind, FbxString& claimed) {
    claimed = name;
    // Each claimed name rules out at most two numbers (itself, and the
    // stem it is an id of), so a free one comes before 2n + 2. A name that
    // ends like an id numbered in the same way ("..._0" after a blend-shape
    // weight) could rule out every number: then a bare "_k" serves.
    const int limit = 2 * mNames.GetCount() + 2;
    for (int k = 1; Clashes(claimed, kind); ++k) {
        claimed = k <= limit ? FbxString(name) : FbxString();
        claimed += "_";
        claimed += k <= limit ? k : k - limit;
    }
    return Add(claimed, kind);
}

// ---- The writer's names

namespace {

bool Contains(const FbxArray<FbxObject*>& list, const FbxObject* object) {
    return list.Find(const_cast<FbxObject*>(object)) >= 0;
}

}  // namespace

bool FbxColladaWriter::Rename(FbxObject* object, const FbxString& name) {
    if (std::strcmp(object->GetName(), name.Buffer()) == 0) return true;
    if (!mSceneChanges.RecordName(object)) return false;
    object->SetName(name);
    return std::strcmp(object->GetName(), name.Buffer()) == 0;
}

bool FbxColladaWriter::PrepareNames(FbxScene& scene) {
    ColladaNameTable table;
    FbxString claimed;
    // The scene's ambient light has a fixed id.
    if (!table.Claim("SceneAmbient", ColladaNameKind::eElement, claimed)) return false;
    const auto claim = [&](FbxObject* object, ColladaNameKind kind) {
        return table.Claim(ColladaNcName(object->GetName()), kind, claimed) && Rename(object, claimed);
    };

    // Nodes first, depth first in child order, so that their names change
    // least; then the scene, the ids a host gave nodes, the cameras and
    // lights, the materials, the textures and the shapes of morph targets.
    FbxArray<FbxNode*> nodes;
    FbxNode* root = scene.GetRootNode();
    bool made = FbxVisitSubtree(root, [&](FbxNode* node) { return node == root || nodes.Add(node) >= 0; });
    for (int i = 0; made && i < nodes.GetCount(); ++i) made = claim(nodes[i], ColladaNameKind::eNode);
    made = made && claim(&scene, ColladaNameKind::eElement);
    for (int i = 0; made && i < nodes.GetCount(); ++i) {
        FbxProperty id = nodes[i]->FindProperty("COLLADA_ID", true);
        const FbxString value = id.IsValid() ? id.Get<FbxString>() : FbxString();
        if (value.IsEmpty()) continue;
        made = table.Claim(ColladaNcName(value), ColladaNameKind::eElement, claimed);
        if (made && claimed != value) made = mSceneChanges.RecordValue(id) && id.Set(claimed);
    }

    FbxArray<FbxObject*> seen;
    const auto claimOnce = [&](FbxObject* object, ColladaNameKind kind) {
        if (!object || Contains(seen, object)) return true;
        return seen.Add(object) >= 0 && claim(object, kind);
    };
    for (int i = 0; made && i < nodes.GetCount(); ++i) {
        FbxNodeAttribute* attribute = nodes[i]->GetNodeAttribute();
        const int type = attribute ? attribute->GetAttributeType() : eFbxAttributeUnknown;
        if (type == eFbxAttributeCamera || type == eFbxAttributeLight)
            made = claimOnce(attribute, ColladaNameKind::eElement);
    }
    FbxArray<FbxSurfaceMaterial*> materials;
    for (int i = 0; made && i < nodes.GetCount(); ++i)
        for (int m = 0; made && m < nodes[i]->GetMaterialCount(); ++m) {
            FbxSurfaceMaterial* material = nodes[i]->GetMaterial(m);
            made = claimOnce(material, ColladaNameKind::eElement) &&
                   (!material || materials.Find(material) >= 0 || materials.Add(material) >= 0);
        }

    // The textures on any property of the materials, in the texture layer
    // elements of the geometries and, for elements that name them by index,
    // in the scene.
    for (int i = 0; made && i < materials.GetCount(); ++i)
        for (FbxProperty p = materials[i]->GetFirstProperty(); made && p.IsValid();
             p = materials[i]->GetNextProperty(p))
            for (int s = 0; made && s < p.GetSrcObjectCount(); ++s)
                made = claimOnce(FbxCast<FbxFileTexture>(p.GetSrcObject(s)), ColladaNameKind::eTexture);
    const auto geometryOf = [](FbxNode* node) {
        FbxNodeAttribute* attribute = node->GetNodeAttribute();
        const int type = attribute ? attribute->GetAttributeType() : eFbxAttributeUnknown;
        return type == eFbxAttributeMesh || type == eFbxAttributeNurbs || type == eFbxAttributePatch
                   ? static_cast<FbxGeometry*>(attribute)
                   : nullptr;
    };
    for (int i = 0; made && i < nodes.GetCount(); ++i) {
        FbxGeometry* geometry = geometryOf(nodes[i]);
        for (int l = 0; made && geometry && l < geometry->GetLayerCount(); ++l) {
            const FbxLayer* layer = geometry->GetLayer(l);
            for (int type = kFbxTextureChannelFirst; made && layer && type <= kFbxTextureChannelLast;
                 ++type) {
                FbxLayerElementTexture* textures = layer->GetTextures(type);
                for (int t = 0; made && textures && t < textures->GetDirectArray().RawCount(); ++t)
                    made = claimOnce(FbxCast<FbxFileTexture>(textures->GetDirectArray().GetAt(t)),
                                     ColladaNameKind::eTexture);
            }
        }
    }
    for (int i = 0; made && i < scene.GetTextureCount(); ++i)
        made = claimOnce(FbxCast<FbxFileTexture>(scene.GetTexture(i)), ColladaNameKind::eTexture);

    for (int i = 0; made && i < nodes.GetCount(); ++i) {
        FbxGeometry* geometry = geometryOf(nodes[i]);
        for (int b = 0; made && geometry && b < geometry->GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
            auto* blendShape =
                static_cast<FbxBlendShape*>(geometry->GetDeformer(b, FbxDeformer::eBlendShape));
            for (int c = 0; made && blendShape && c < blendShape->GetChannelCount(); ++c) {
                FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
                made = claimOnce(channel ? channel->GetTargetShape(0) : nullptr, ColladaNameKind::eShape);
            }
        }
    }

    // A node's display layers are a list of names, not ids: each name only
    // takes the form of one.
    for (int i = 0; made && i < nodes.GetCount(); ++i)
        if (FbxObject* layer = nodes[i]->GetRootProperty().GetDstObjectOfClass(FbxDisplayLayer::ClassId, 0))
            made = Rename(layer, ColladaNcName(layer->GetName()));
    return made;
}

}  // namespace orvan
