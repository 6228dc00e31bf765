/*
 * Two passes carry materials in opposite directions between geometry layers and the nodes that use
 * the geometry. ConnectMaterialsToNodes makes the materials an element lists into sources of the
 * using nodes, and swaps a material that stands for an asset reference for a plain placeholder
 * object. FillMaterialElementsFromNodes completes the elements from the materials of the
 * geometry's first node. Both rely on an empty direct array taking a node's materials under a read
 * lock, so the order of owner changes, locks and counts matters.
 */
#include "scene/scene.h"

#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "nodes/node.h"
#include "object/property.h"
#include "shading/surface_material.h"

namespace orvan {

namespace {

// Used both to find the property on a material and to create it on the placeholder, so the two
// names cannot drift apart.
constexpr const char* kAssetReferenceId = "TSRNAssetReferenceID";

/// The asset reference a material stands for, when it has one.
bool AssetReferenceOf(FbxSurfaceMaterial* material, FbxString& value) {
    FbxProperty property = material->FindProperty(kAssetReferenceId, true);
    // A property of this name with another type does not count, and value stays untouched whenever
    // the answer is false.
    if (!property.IsValid() || property.GetPropertyDataType().GetType() != kFbxTypeKString) return false;
    value = property.Get<FbxString>();
    return true;
}

}  // namespace

void FbxScene::ConnectMaterialsToNodes() {
    // Parallel arrays: placeholders[i] stands in for replaced[i]. Entries are added and taken back
    // in pairs, because a lookup in the first indexes the second.
    FbxArray<FbxSurfaceMaterial*> replaced;
    FbxArray<FbxObject*> placeholders;
    for (int g = 0; g < GetGeometryCount(); ++g) {
        FbxGeometry* geometry = GetGeometry(g);
        if (!geometry) continue;
        const int users = geometry->GetNodeCount();
        if (users == 0) {
            for (int l = 0; l < geometry->GetLayerCount(); ++l) {
                FbxLayer* layer = geometry->GetLayer(l);
                if (!layer || !layer->GetElementType4()) continue;
                // No node can receive these materials, so the element goes, and its slot is
                // cleared to keep the layer from pointing at a destroyed element.
                layer->GetElementType4()->Destroy();
                layer->SetElementType4(nullptr);
            }
            continue;
        }
        for (int v = 0; v < users; ++v) {
            FbxNode* node = geometry->GetNode(v);
            if (!node) continue;
            for (int l = 0; l < geometry->GetLayerCount(); ++l) {
                FbxLayer* layer = geometry->GetLayer(l);
                FbxLayerElementMaterial* element = layer ? layer->GetElementType4() : nullptr;
                if (!element) continue;
                FbxLayerElementArrayTemplate<FbxSurfaceMaterial*>& direct = element->GetDirectArray();
                // Emptiness is noted while the element has no owner, since with one an empty array
                // can fill up from a node's materials.
                element->SetOwner(nullptr, 0);
                const bool empty = direct.RawCount() == 0;
                // The owner index follows the node being visited, so an empty array takes the
                // materials of node v and not those of the first user.
                element->SetOwner(geometry, v);
                if (element->GetReferenceMode() == FbxLayerElement::eDirect)
                    (void)geometry->ConvertMaterialDirectToIndexToDirect(l);
                if (element->GetReferenceMode() == FbxLayerElement::eIndexToDirect) {
                    // Under the read lock an empty direct array takes the
                    // node's materials, so what it lists is connected.
                    direct.ReadLock();
                    const int count = direct.RawCount();
                    for (int c = 0; c < count; ++c) {
                        FbxObject* material = reinterpret_cast<FbxObject*>(direct.GetAt(c));
                        if (material && !node->GetRootProperty().IsConnectedSrcObject(material))
                            (void)node->GetRootProperty().ConnectSrcObject(material);  // void pass: a refused link leaves that connection out
                    }
                    direct.ReadUnlock();
                    // The node's materials are read before any is replaced,
                    // so a replacement never makes the walk skip the next.
                    FbxArray<FbxSurfaceMaterial*> current;
                    for (int c = 0; c < count; ++c) (void)current.Add(node->GetMaterial(c));
                    for (int c = 0; c < current.GetCount(); ++c) {
                        FbxSurfaceMaterial* material = current[c];
                        if (!material) continue;
                        const int known = replaced.Find(material);
                        // A material shared by nodes A and B gets one placeholder: A creates it, B
                        // finds the material here and is linked to the same object. B's link to
                        // the old material lasts until the final loop.
                        if (known >= 0) {
                            (void)node->GetRootProperty().ConnectSrcObject(placeholders[known]);  // void pass: a refused link leaves that connection out
                            continue;
                        }
                        FbxString reference;
                        if (!AssetReferenceOf(material, reference)) continue;
                        FbxObject* placeholder = FbxObject::Create(this, material->GetName());
                        if (!placeholder) continue;
                        FbxProperty property = FbxProperty::CreateOnObject(placeholder, FbxDataTypeKString,
                                                                           kAssetReferenceId, "", false, nullptr);
                        // Add comes last in the condition, so a property that cannot be created or
                        // set leaves the replaced list as it was.
                        if (!property.IsValid() || !property.Set(reference, false) || replaced.Add(material) < 0) {
                            placeholder->Destroy();
                            continue;
                        }
                        property.ModifyFlag(0x1, true);
                        if (placeholders.Add(placeholder) < 0) {
                            replaced.RemoveLast();
                            placeholder->Destroy();
                            continue;
                        }
                        // The old link is cut only after every step that can fail and be undone,
                        // so a failure above leaves the node with its original material.
                        node->GetRootProperty().DisconnectSrcObject(material);
                        (void)node->GetRootProperty().ConnectSrcObject(placeholder);  // void pass: a refused link leaves that connection out
                    }
                }
                // What the array took from this node is dropped again, otherwise the next user
                // would find it filled and be given this node's materials.
                if (empty) {
                    element->SetOwner(nullptr, 0);
                    direct.Clear();
                }
                element->SetOwner(geometry, 0);
            }
        }
    }
    // Destruction waits until every geometry has been walked, because later nodes and direct
    // arrays may still hold these pointers and the lookup in the replaced list compares them.
    for (int i = 0; i < replaced.GetCount(); ++i) {
        replaced[i]->GetRootProperty().DisconnectAllDstObject();
        replaced[i]->GetRootProperty().DisconnectAllSrcObject();
        replaced[i]->Destroy();
    }
}

// Only node 0 supplies materials, and a geometry without one is left alone.
void FbxScene::FillMaterialElementsFromNodes() {
    for (int g = 0; g < GetGeometryCount(); ++g) {
        FbxGeometry* geometry = GetGeometry(g);
        FbxNode* node = geometry ? geometry->GetNode(0) : nullptr;
        if (!node) continue;
        const int materialCount = node->GetMaterialCount();
        for (int l = 0; l < geometry->GetLayerCount(); ++l) {
            FbxLayer* layer = geometry->GetLayer(l);
            FbxLayerElementMaterial* element = layer ? layer->GetElementType4() : nullptr;
            if (!element) continue;
            FbxLayerElementArrayTemplate<FbxSurfaceMaterial*>& direct = element->GetDirectArray();
            if (element->GetReferenceMode() == FbxLayerElement::eDirect) {
                // A read lock first lets an empty mirrored array take the
                // node's materials, so an append never lands behind a copy
                // of them (a count takes no lock).
                if (direct.ReadLock() > 0) direct.ReadUnlock();
                // Only the missing tail is appended: with one entry listed and three materials on
                // the node, materials 1 and 2 are added. The count is read again each round, and a
                // failed Add ends the loop.
                for (int count = direct.GetCount(); count >= 0 && count < materialCount; count = direct.RawCount())
                    if (direct.Add(node->GetMaterial(count)) < 0) break;
                continue;
            }
            element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            FbxLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
            // Index values come in as positions among the node's materials and leave as positions
            // in the direct array. With three different materials on the node, a direct array
            // holding just material 2 and indices 2, 0, 5, the result is 0, 1, -1: material 2 is
            // found, material 0 is appended, and 5 is out of range. A second run would read the
            // new values as node positions.
            for (int i = 0; i < indices.RawCount(); ++i) {
                const int v = indices.GetAt(i);
                int position = -1;
                // A negative index names no material: it stays -1 rather than
                // listing a null entry.
                if (v >= 0 && v < materialCount) {
                    FbxSurfaceMaterial* material = node->GetMaterial(v);
                    position = direct.Find(&material, kFbxTypeReference);
                    if (position < 0) position = direct.Add(material);
                }
                indices.SetAt(i, position);
            }
        }
    }
}

}  // namespace orvan
