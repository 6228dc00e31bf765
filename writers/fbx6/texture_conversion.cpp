// The older dialects keep material textures on texture layer elements. Each
// geometry is converted in place for the write: only the elements the
// conversion changes are replaced (a material element that does not list
// the node's materials yet by a copy, new texture and UV elements and
// layers added), every slot noted first, so
// that the host's geometry gets its own elements back afterwards.
#include <cstdint>

#include "core/alloc.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/layer_element_array.h"
#include "geometry/mesh.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "object/criteria.h"
#include "scene/scene.h"
#include "shading/material_converter.h"
#include "shading/surface_material.h"
#include "shading/texture.h"
#include "writers/common/layer_layout.h"
#include "writers/fbx6/writer_fbx6_impl.h"

namespace orvan {

namespace {

/// A texture connected to a node for one write, so that the node's
/// texture list holds what its converted geometry's elements name.
class LentTexture : public FbxSceneChange {
public:
    LentTexture(FbxNode* node, FbxObject* texture) : mNode(node), mTexture(texture) {}
    /// The texture was appended to the node's sources and the node to its
    /// destinations: taking both off leaves each list as it was.
    void Undo() override {
        if (mLent) (void)mNode->GetRootProperty().DisconnectSrcObject(mTexture);  // false: nothing was there
    }
    bool mLent = false;

private:
    FbxNode* mNode;
    FbxObject* mTexture;
};

/// Whether the material element names a material the node does not have,
/// or is in "Index" mode: either is what the write's tidying changes.
bool NeedsTidying(FbxLayerElementMaterial& element, int materialCount) {
    if (element.GetReferenceMode() == FbxLayerElement::eDirect) return false;
    if (element.GetReferenceMode() == FbxLayerElement::eIndex) return true;
    FbxLayerElementArrayTemplate<int>& indices = element.GetIndexArray();
    const int count = indices.RawCount();
    if (count == 0) return false;
    int* values = indices.GetLocked(eFbxLayerArrayReadLock);
    if (!values) return true;  // the copy then fails and says why
    bool found = false;
    for (int i = 0; i < count && !found; ++i) found = values[i] != -1 && (values[i] < 0 || values[i] >= materialCount);
    indices.Release(&values);
    return found;
}

/// Index-to-direct, and -1 for every index outside the node's materials.
/// The indices keep naming the node's materials, which the file lists.
void TidyIndices(FbxLayerElementMaterial& element, int materialCount) {
    element.SetReferenceMode(FbxLayerElement::eIndexToDirect);
    FbxLayerElementArrayTemplate<int>& indices = element.GetIndexArray();
    const int count = indices.RawCount();
    int* values = indices.GetLocked(eFbxLayerArrayReadWriteLock);
    if (!values) return;
    for (int i = 0; i < count; ++i)
        if (values[i] < 0 || values[i] >= materialCount) values[i] = -1;
    indices.Release(&values);
}

/// A copy of the element in its slot of layer `l`, owned by the geometry
/// (so the layout's undo destroys it) and reading the node's materials
/// without writing them; null when memory runs out.
FbxLayerElementMaterial* ReplaceWithCopy(FbxGeometry& geometry, FbxLayer& layer, FbxLayerElementMaterial& element) {
    const uint64_t failures = FbxAllocationFailureCount();
    FbxLayerElementMaterial* copy = CreateLayerElementType4(&geometry, element.GetName());
    if (!copy) return nullptr;
    copy->Assign(element);
    if (FbxAllocationFailureCount() != failures) return nullptr;  // owned: the undo destroys it
    layer.SetElementType4(copy);
    return copy;
}

}  // namespace

void FbxWriterFbx6Impl::LendTexturesToNodes(FbxGeometry& geometry) {
    // The order the body's joining of layer textures to nodes would give:
    // channel by channel, layer by layer, each element's textures in turn.
    FbxProperty& users = geometry.GetRootProperty();
    for (int n = 0; n < users.GetDstObjectCountByCriteria(FbxCriteria::ObjectType(FbxNode::ClassId)); ++n) {
        auto* node = FbxCast<FbxNode>(users.GetDstObjectByCriteria(FbxCriteria::ObjectType(FbxNode::ClassId), n));
        for (int channel = kFbxTextureChannelFirst; node && channel <= kFbxTextureChannelLast; ++channel) {
            for (int l = 0; l < geometry.GetLayerCountOfType(channel); ++l) {
                const FbxLayer* layer = geometry.GetLayerOfType(l, channel);
                FbxLayerElementTexture* element = layer ? layer->GetTextures(channel) : nullptr;
                for (int t = 0; element && t < element->GetDirectArray().GetCount(); ++t) {
                    FbxObject* texture = element->GetDirectArray().GetAt(t);
                    if (!texture || node->GetRootProperty().IsConnectedSrcObject(texture)) continue;
                    LentTexture* lent = mSceneChanges.Record<LentTexture>(node, texture);
                    // Not lent, the texture would be named -1 in the file.
                    if (!lent) {
                        ReportOutOfMemory();
                        continue;
                    }
                    lent->mLent = node->GetRootProperty().ConnectSrcObject(texture);
                    if (!lent->mLent) ReportOutOfMemory();
                }
            }
        }
    }
}

bool FbxWriterFbx6Impl::ConvertGeometryTextures(FbxMaterialConverter& converter, FbxNode& node,
                                                FbxGeometry& geometry) {
    // A geometry that already holds texture elements is written as it is.
    if (FbxMaterialConverter::HasTextureElements(&geometry)) return true;
    auto* layout = mSceneChanges.Record<FbxLayerLayout>(geometry);
    if (!layout || !layout->Keep()) return false;  // kept nothing: an empty undo
    const int materialCount = node.GetMaterialCount();
    const uint64_t failures = FbxAllocationFailureCount();

    // The conversion: its material element gets the node's materials. One
    // that lists them already is left as it is; any other is a copy that
    // takes them without writing them back to the node (the host's element
    // keeps its list, and the node its materials and their order).
    const bool validated = converter.ValidateLayerMapping(&node, &geometry);
    if (validated) {
        FbxLayer* layer = geometry.GetLayerOfType(0, eFbxLayerElementMaterial);
        FbxLayerElementMaterial* element = layer ? layer->GetElementType4() : nullptr;
        const bool listed = element && FbxMaterialConverter::ListsNodeMaterials(element, &node);
        FbxLayerElementMaterial* copy = element && !listed ? ReplaceWithCopy(geometry, *layer, *element) : nullptr;
        if (element && !listed && !copy) return false;
        if (copy) static_cast<FbxLayerElementMaterialArray&>(copy->GetDirectArray()).SetMirror(nullptr, 0);
        // A copy holds the same values: the mapping just validated holds.
        FbxArray<FbxMaterialConverter::MovedTexture> moved;
        const bool converted = converter.AssignNodeTexturesToGeometry(&node, &geometry, moved, true);
        if (FbxAllocationFailureCount() != failures) return false;
        if (converted) {
            for (int m = 0; m < moved.GetCount(); ++m)
                if (mMovedTextures.Find(moved[m]) < 0 && mMovedTextures.Add(moved[m]) < 0) return false;
            LendTexturesToNodes(geometry);
            // Not noted, the geometry is only looked at once more.
            (void)mJoinedGeometries.Add(&geometry);
        }
    }

    // The tidying the older dialects' files get for every geometry. A
    // mapping that validated needs none: its one material element is in
    // "IndexToDirect" mode and names only the node's materials or -1, and
    // the conversion changes neither.
    for (int l = 0; !validated && l < geometry.GetLayerCount(); ++l) {
        FbxLayer* layer = geometry.GetLayer(l);
        FbxLayerElementMaterial* element = layer ? layer->GetElementType4() : nullptr;
        if (!element || !NeedsTidying(*element, materialCount)) continue;
        if (layout->Holds(element)) {
            element = ReplaceWithCopy(geometry, *layer, *element);
            if (!element) return false;
        }
        TidyIndices(*element, materialCount);
    }
    return FbxAllocationFailureCount() == failures;
}

void FbxWriterFbx6Impl::ConvertMaterialTextures(FbxScene& scene) {
    FbxMaterialConverter converter(mManager);
    FbxProperty& root = scene.GetRootProperty();
    const FbxCriteria nodes = FbxCriteria::ObjectType(FbxNode::ClassId);
    FbxArray<FbxGeometry*> done;
    for (int i = 0; i < root.GetSrcObjectCountByCriteria(nodes); ++i) {
        auto* node = FbxCast<FbxNode>(root.GetSrcObjectByCriteria(nodes, i));
        FbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
        // A geometry converted for an earlier node keeps that conversion.
        if (!geometry || done.Find(geometry) >= 0) continue;
        if (done.Add(geometry) < 0) {
            ReportOutOfMemory();
            return;
        }
        if (FbxNodeAttribute* attribute = node->GetNodeAttribute())
            if (!attribute->IsContentLoaded()) (void)attribute->ContentLoad();  // without content nothing converts
        if (!ConvertGeometryTextures(converter, *node, *geometry)) {
            ReportOutOfMemory();
            return;
        }
    }
}

}  // namespace orvan
