// Passes the file writers run before a scene is written: textures that
// geometry layers refer to become sources of the nodes that use the
// geometry, and every file a texture, light gobo or binding table refers to
// gets a video object.
#include <algorithm>

#include "core/path.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "scene/document.h"
#include "scene/scene.h"
#include "shading/binding_table.h"
#include "shading/file_texture.h"
#include "shading/video.h"

namespace orvan {

namespace {

// Both bounds are included, so each layer is checked for 30 - 14 + 1 = 17 texture channels.
constexpr int kFirstTextureChannel = 14;
constexpr int kLastTextureChannel = 30;

int UserCount(const FbxGeometry& geometry) {
    return geometry.GetRootProperty().GetDstObjectCountByCriteria(FbxCriteria::ObjectType(FbxNode::ClassId));
}

// Uses the same criteria as UserCount, so valid indices run from 0 to that count minus one, and
// the filter on the node class is what makes the static cast hold.
FbxNode* User(const FbxGeometry& geometry, int index) {
    return static_cast<FbxNode*>(
        geometry.GetRootProperty().GetDstObjectByCriteria(FbxCriteria::ObjectType(FbxNode::ClassId), index));
}

// Direct elements become index-to-direct with the identity index 0..n-1.
template <typename Element>
void MakeIndexToDirect(Element& element) {
    // Elements in other modes pass through unchanged, so the caller has to check the mode again
    // afterwards.
    if (element.GetReferenceMode() != FbxLayerElement::eDirect) return;
    element.SetReferenceMode(FbxLayerElement::eIndexToDirect);
    auto& indices = element.GetIndexArray();
    const int count = element.GetDirectArray().GetCount();
    for (int i = 0; i < count; ++i) {
        // Existing index slots are overwritten before new ones are appended: with three direct
        // entries and two index slots, slots 0 and 1 are set and 2 is added.
        if (i < indices.GetCount())
            indices.SetAt(i, i);
        else
            indices.Add(i);
    }
}

// A video for `target` (an object's root or a binding table's property),
// unless it has one already.
void MakeVideo(FbxProperty target, FbxManager* manager, const char* fileName, const char* relativeName,
               const FbxString& videoName, const FbxString& fallbackName) {
    // This check keeps a repeated run from attaching a second video to the same target.
    if (target.GetSrcObjectOfClass(FbxVideo::ClassId)) return;
    // An empty videoName selects the fallback; the light pass depends on this to name its video
    // after the gobo file.
    const FbxString& name = videoName.IsEmpty() ? fallbackName : videoName;
    FbxVideo* video = FbxVideo::Create(manager, name.Buffer());
    if (!video) return;
    // The passes report nothing: a name that cannot be kept leaves it empty.
    (void)video->SetFileName(fileName);
    // Null and empty both mean that there is no relative name to store.
    if (relativeName && *relativeName) (void)video->SetRelativeFileName(relativeName);
    (void)target.ConnectSrcObject(video);  // void pass: a refused link leaves that connection out
}

}  // namespace

// An empty list means that no geometry is left out.
void FbxScene::ConnectTexturesToNodes() { ConnectTexturesToNodes(FbxArray<FbxGeometry*>()); }

// Geometries in joined are skipped entirely. The list must be sorted by pointer value in ascending
// order, because it is searched with a binary search; in an unsorted list an entry could be missed
// and its geometry processed after all.
void FbxScene::ConnectTexturesToNodes(const FbxArray<FbxGeometry*>& joined) {
    FbxGeometry* const* passed = joined.GetArray();
    const int passedCount = joined.GetCount();
    const FbxCriteria geometries = FbxCriteria::ObjectType(FbxGeometry::ClassId);
    for (int g = 0; g < GetMemberCount(geometries); ++g) {
        FbxGeometry* geometry = static_cast<FbxGeometry*>(GetMember(geometries, g));
        if (!geometry || std::binary_search(passed, passed + passedCount, geometry)) continue;
        const int users = UserCount(*geometry);
        // Without a using node there is nothing to connect the textures to, so the elements are
        // destroyed and their slots cleared to leave no dangling pointers in the layer.
        if (users == 0) {
            for (int l = 0; l < geometry->GetLayerCount(); ++l) {
                FbxLayer* layer = geometry->GetLayer(l);
                for (int c = kFirstTextureChannel; layer && c <= kLastTextureChannel; ++c) {
                    if (FbxLayerElementTexture* element = layer->GetTextures(c)) {
                        element->Destroy();
                        layer->SetTextures(c, nullptr);
                    }
                }
            }
            continue;
        }
        for (int u = 0; u < users; ++u) {
            FbxNode* node = User(*geometry, u);
            if (!node) continue;
            // Channels are the outer loop and layers the inner one, so new links on a node are
            // made by channel first, then by layer, then by position in the direct array.
            for (int c = kFirstTextureChannel; c <= kLastTextureChannel; ++c) {
                for (int l = 0; l < geometry->GetLayerCount(); ++l) {
                    FbxLayer* layer = geometry->GetLayer(l);
                    FbxLayerElementTexture* element = layer ? layer->GetTextures(c) : nullptr;
                    if (!element) continue;
                    // With several users the element comes by once per node. From the second visit
                    // on it is already index-to-direct and its indices are already cut, so only
                    // the links to the new node are added.
                    MakeIndexToDirect(*element);
                    if (element->GetReferenceMode() != FbxLayerElement::eIndexToDirect) continue;
                    auto& direct = element->GetDirectArray();
                    const int count = direct.GetCount();
                    for (int t = 0; t < count; ++t) {
                        FbxTexture* texture = direct.GetAt(t);
                        // One texture may appear in several channels, layers or entries, and this
                        // test keeps it linked to the node once.
                        if (texture && !node->GetRootProperty().IsConnectedSrcObject(texture))
                            (void)node->GetRootProperty().ConnectSrcObject(texture);  // void pass: a refused link leaves that connection out
                    }
                    auto& indices = element->GetIndexArray();
                    // In place under one lock when the array lends its values.
                    int* values = indices.IsWriteLocked() || indices.RawCount() == 0
                                      ? nullptr
                                      : indices.GetLocked(eFbxLayerArrayReadWriteLock);
                    if (values) {
                        // An index past the direct array names no texture and becomes -1: with two
                        // textures, 0, 1, 5 turns into 0, 1, -1. Values that are already negative
                        // stay as they are.
                        for (int i = 0; i < indices.RawCount(); ++i)
                            if (values[i] >= count) values[i] = -1;
                        indices.Release(&values);
                        indices.ClearStatus();
                        continue;
                    }
                    // Applies the same cut one value at a time, for an array that is already write
                    // locked, is empty or gives out no pointer.
                    for (int i = 0; i < indices.GetCount(); ++i)
                        if (indices.GetAt(i) >= count) indices.SetAt(i, -1);
                }
            }
        }
    }
}

// Three walks over the document's members handle file textures, then lights reached through their
// nodes, then binding tables. Objects that are referencing others are skipped in each walk, and so
// are those that name no file, except that a texture with just a media name still gets a video.
void FbxDocument::CreateVideosForTextures() {
    FbxManager* manager = GetManager();
    const FbxCriteria textures = FbxCriteria::ObjectType(FbxFileTexture::ClassId);
    for (int i = 0; i < GetMemberCount(textures); ++i) {
        FbxFileTexture* texture = static_cast<FbxFileTexture*>(GetMember(textures, i));
        if (!texture || texture->IsReferencing()) continue;
        const FbxString fileName(texture->GetFileName());
        const FbxString relative(texture->GetRelativeFileName());
        if (fileName.IsEmpty() && relative.IsEmpty() && texture->GetMediaName().IsEmpty()) continue;
        // The video takes the texture's media name, or the texture's own name when that is empty.
        MakeVideo(texture->GetRootProperty(), manager, fileName.Buffer(), relative.Buffer(), texture->GetMediaName(),
                  texture->GetNameString());
    }
    const FbxCriteria nodes = FbxCriteria::ObjectType(FbxNode::ClassId);
    for (int i = 0; i < GetMemberCount(nodes); ++i) {
        FbxNode* node = static_cast<FbxNode*>(GetMember(nodes, i));
        if (!node || node->IsReferencing()) continue;
        FbxLight* light = node->GetLight();
        if (!light || light->IsReferencing()) continue;
        const FbxString gobo = light->FileName.Get();
        if (gobo.IsEmpty()) continue;
        // The video is attached to the node and not to the light, so two nodes sharing one light
        // each get their own. No relative name is known here, hence the null.
        MakeVideo(node->GetRootProperty(), manager, gobo.Buffer(), nullptr, FbxString(),
                  FbxPathGetFileName(gobo.Buffer(), true));
    }
    const FbxCriteria tables = FbxCriteria::ObjectType(FbxBindingTable::ClassId);
    for (int i = 0; i < GetMemberCount(tables); ++i) {
        FbxBindingTable* table = static_cast<FbxBindingTable*>(GetMember(tables, i));
        if (!table || table->IsReferencing()) continue;
        const FbxString absolute = table->DescAbsoluteURL.Get();
        const FbxString relative = table->DescRelativeURL.Get();
        if (absolute.IsEmpty() && relative.IsEmpty()) continue;
        // MakeVideo returns nothing, so the state before the call is kept to tell a newly made
        // video from one that was already there.
        const bool had = table->DescAbsoluteURL.GetSrcObjectOfClass(FbxVideo::ClassId) != nullptr;
        // The video hangs on the absolute URL property even when only the relative URL is filled
        // in.
        MakeVideo(table->DescAbsoluteURL, manager, absolute.Buffer(), relative.Buffer(), table->GetNameString(),
                  table->GetNameString());
        FbxObject* video = table->DescAbsoluteURL.GetSrcObjectOfClass(FbxVideo::ClassId);
        // Only a video made in this round is linked to the document's root; an existing one keeps
        // the links it has.
        if (!had && video) (void)GetRootProperty().ConnectSrcObject(video);  // void pass: a refused link leaves that connection out
    }
}

}  // namespace orvan
