#include "geometry/convert/geometry_converter.h"

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "scene/scene.h"

namespace orvan {

namespace {

/// The settings both surface kinds exchange between U and V.
template <typename Surface>
struct GridSides {
    int order[2];
    int count[2];
    int step[2];
    int form[2];
};

template <typename Surface>
GridSides<Surface> ReadSides(const Surface& s) {
    return {{s.GetUOrder(), s.GetVOrder()},
            {s.GetUCount(), s.GetVCount()},
            {s.GetUStep(), s.GetVStep()},
            {static_cast<int>(s.GetNurbsUType()), static_cast<int>(s.GetNurbsVType())}};
}

void CopyValues(double* to, int toCount, const double* from, int fromCount) {
    if (!to || !from) return;
    const int count = toCount < fromCount ? toCount : fromCount;
    for (int i = 0; i < count; ++i) to[i] = from[i];
}

/// Gives `copy` the grid of `source` with U and V exchanged: orders, steps,
/// forms, counts, knots, and the points transposed. False when memory runs
/// out (the copy is then unusable).
template <typename Surface, typename Form>
bool SwapGrid(Surface& copy, const Surface& source) {
    const GridSides<Surface> s = ReadSides(source);
    copy.SetOrder(s.order[1], s.order[0]);
    if (!copy.InitControlPoints(s.count[1], static_cast<Form>(s.form[1]), s.count[0], static_cast<Form>(s.form[0])))
        return false;
    copy.SetStep(s.step[1], s.step[0]);
    FbxVector4* points = copy.GetControlPoints();
    // New point (u', v') sits at v' x (old V count) + u' and is the old
    // point (v', u'); old points beyond the source's storage read as zero.
    for (int v = 0; v < s.count[0]; ++v)
        for (int u = 0; u < s.count[1]; ++u) points[v * s.count[1] + u] = source.GetControlPointAt(u * s.count[0] + v);
    CopyValues(copy.GetUKnotVector(), copy.GetUKnotCount(), source.GetVKnotVector(), source.GetVKnotCount());
    CopyValues(copy.GetVKnotVector(), copy.GetVKnotCount(), source.GetUKnotVector(), source.GetUKnotCount());
    return true;
}

/// Index d of a grid of c x n points moves to d / c + n x (d mod c), where
/// the point lands once U and V are exchanged.
void FlipClusterIndices(FbxGeometry& geometry, int uCount, int vCount) {
    if (uCount <= 0) return;
    auto* skin = static_cast<FbxSkin*>(geometry.GetDeformer(0, FbxDeformer::eSkin));
    if (!skin) return;
    for (int c = 0; c < skin->GetClusterCount(); ++c) {
        FbxCluster* cluster = skin->GetCluster(c);
        int* indices = cluster ? cluster->GetControlPointIndices() : nullptr;
        if (!indices) continue;
        for (int i = 0; i < cluster->GetControlPointIndicesCount(); ++i) {
            const int d = indices[i];
            if (d >= 0) indices[i] = d / uCount + vCount * (d % uCount);
        }
    }
}

template <typename Surface>
void TransposeShapes(FbxGeometryConverter& converter, Surface& copy) {
    const int blendShapes = copy.GetDeformerCount(FbxDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        auto* blendShape = static_cast<FbxBlendShape*>(copy.GetDeformer(b, FbxDeformer::eBlendShape));
        if (!blendShape) continue;
        for (int c = 0; c < blendShape->GetChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            if (!channel) continue;
            for (int t = 0; t < channel->GetTargetShapeCount(); ++t)
                converter.TransposeControlPoints(channel->GetTargetShape(t), copy.GetUCount(), copy.GetVCount());
        }
    }
}

}  // namespace

FbxNurbs* FbxGeometryConverter::FlipNurbs(FbxNurbs* nurbs, bool swapUV, bool flipClusterIndices) {
    if (!nurbs || !mManager) return nullptr;
    FbxNurbs* copy = FbxNurbs::CreateInManager(mManager, "");
    if (!copy) return nullptr;
    copy->Copy(*nurbs);
    // The copy stands in for the NURBS only while a writer needs it, and
    // goes unnamed so that it is never taken for the scene's own.
    copy->SetName("");
    if (!swapUV && !flipClusterIndices) return copy;
    const int uCount = nurbs->GetUCount();
    const int vCount = nurbs->GetVCount();
    if (swapUV) {
        if (!SwapGrid<FbxNurbs, FbxNurbs::EType>(*copy, *nurbs)) {
            DiscardGeometry(copy);  // with the target shapes copied for it
            return nullptr;
        }
        // InitControlPoints gave every multiplicity 1; the exchanged ones
        // follow, U taking the old V's.
        int* uTo = copy->GetUMultiplicityVector();
        int* vTo = copy->GetVMultiplicityVector();
        const int* uFrom = nurbs->GetUMultiplicityVector();
        const int* vFrom = nurbs->GetVMultiplicityVector();
        if (uTo && vFrom)
            for (int i = 0; i < vCount; ++i) uTo[i] = vFrom[i];
        if (vTo && uFrom)
            for (int i = 0; i < uCount; ++i) vTo[i] = uFrom[i];
    }
    if (flipClusterIndices) FlipClusterIndices(*copy, uCount, vCount);
    TransposeShapes(*this, *copy);
    return copy;
}

FbxNurbsSurface* FbxGeometryConverter::FlipNurbsSurface(FbxNurbsSurface* surface, bool swapUV,
                                                        bool flipClusterIndices) {
    if (!surface || !mManager) return nullptr;
    FbxNurbsSurface* copy = FbxNurbsSurface::CreateInManager(mManager, surface->GetName());
    if (!copy) return nullptr;
    copy->Copy(*surface);
    if (!swapUV && !flipClusterIndices) return copy;
    const int uCount = surface->GetUCount();
    const int vCount = surface->GetVCount();
    if (swapUV && !SwapGrid<FbxNurbsSurface, FbxNurbsSurface::ENurbsType>(*copy, *surface)) {
        DiscardFlippedSurface(copy);
        return nullptr;
    }
    // The trimming curves drawn in the parameter plane follow the exchange.
    // Only the copy's own source nodes (clones) are touched, never the
    // scene's.
    for (int i = 0; i < copy->GetSourceNodeCount(); ++i) {
        FbxNode* node = copy->GetSourceNode(i);
        auto* curve = node ? FbxCast<FbxNurbsCurve>(node->GetNodeAttribute()) : nullptr;
        if (curve && curve->GetDimension() == 2) (void)SwapCurveUV(curve);  // always false
    }
    if (flipClusterIndices) FlipClusterIndices(*copy, uCount, vCount);
    TransposeShapes(*this, *copy);
    if (FbxNode* node = surface->GetNode(0))
        // A refused connection leaves the copy on no node; it is still whole.
        (void)node->AddNodeAttribute(copy);
    return copy;
}

void FbxGeometryConverter::TransposeControlPoints(FbxGeometryBase* geometry, int count, int step) {
    if (!geometry || count <= 0 || step <= 0) return;
    const int total = geometry->GetControlPointsCount();
    if (static_cast<long long>(count) * step != total) return;
    FbxVector4* points = geometry->GetControlPoints();
    FbxArray<FbxVector4> former;
    if (!points || !former.Resize(total)) return;
    for (int i = 0; i < total; ++i) former[i] = points[i];
    for (int k = 0; k < step; ++k)
        for (int i = 0; i < count; ++i) points[k * count + i] = former[i * step + k];
}

bool FbxGeometryConverter::SwapCurveUV(FbxNurbsCurve* curve) {
    if (!curve || curve->GetDimension() != 2) return false;
    FbxVector4* points = curve->GetControlPoints();
    if (!points) return false;
    for (int i = 0; i < curve->GetControlPointsCount(); ++i) {
        const double x = points[i][0];
        points[i][0] = points[i][1];
        points[i][1] = x;
    }
    return false;
}

// ---- Shared by the conversions

namespace {

/// The node sources (in connection order) of an object.
void ConverterCollectNodes(FbxObject* object, FbxArray<FbxNode*>& nodes, bool& complete) {
    const FbxCriteria criteria = FbxCriteria::ObjectType(FbxNode::ClassId);
    const int count = object->GetRootProperty().GetDstObjectCountByCriteria(criteria);
    complete = count == 0 || nodes.Reserve(count);
    for (int i = 0; complete && i < count; ++i) {
        FbxNode* node = static_cast<FbxNode*>(object->GetRootProperty().GetDstObjectByCriteria(criteria, i));
        complete = node && nodes.Add(node) >= 0;
    }
}

FbxBlendShape* ConverterBlendShapeAt(const FbxGeometry& geometry, int index) {
    return static_cast<FbxBlendShape*>(geometry.GetDeformer(index, FbxDeformer::eBlendShape));
}

}  // namespace

int FbxCompareIntPairs(const void* a, const void* b) {
    const int* p = static_cast<const int*>(a);
    const int* q = static_cast<const int*>(b);
    if (p[0] != q[0]) return p[0] > q[0] ? -1 : 1;
    if (p[1] != q[1]) return p[1] < q[1] ? -1 : 1;
    return 0;
}

void FbxGeometryConverter::CopyShapeChannelAnimation(FbxScene* scene, FbxGeometry* source,
                                                     FbxGeometry* target) {
    if (!scene || !source || !target || !FbxAnimStack::ClassId.IsValid() || !FbxAnimLayer::ClassId.IsValid())
        return;
    const FbxCriteria stacks = FbxCriteria::ObjectType(FbxAnimStack::ClassId);
    const FbxCriteria layers = FbxCriteria::ObjectType(FbxAnimLayer::ClassId);
    const int blendShapes = source->GetDeformerCount(FbxDeformer::eBlendShape);
    for (int s = 0; s < scene->GetRootProperty().GetSrcObjectCountByCriteria(stacks); ++s) {
        FbxObject* stack = scene->GetRootProperty().GetSrcObjectByCriteria(stacks, s);
        for (int l = 0; stack && l < stack->GetRootProperty().GetSrcObjectCountByCriteria(layers); ++l) {
            auto* layer =
                static_cast<FbxAnimLayer*>(stack->GetRootProperty().GetSrcObjectByCriteria(layers, l));
            for (int j = 0; j < blendShapes; ++j) {
                FbxBlendShape* blendShape = ConverterBlendShapeAt(*source, j);
                for (int k = 0; blendShape && k < blendShape->GetChannelCount(); ++k) {
                    if (!blendShape->GetChannel(k)) continue;
                    FbxAnimCurve* curve = source->GetShapeChannelCurve(j, k, layer, false);
                    if (!curve) {
                        // Without a channel of those indices the target gets nothing.
                        target->SetShapeDeformPercent(j, k, source->GetShapeDeformPercent(j, k));
                        continue;
                    }
                    if (FbxAnimCurve* copy = target->GetShapeChannelCurve(j, k, layer, true))
                        copy->CopyFrom(*curve, true);
                }
            }
        }
    }
}

void FbxGeometryConverter::DestroyBlendShapes(FbxGeometry* geometry, bool destroyUnusedCurves) {
    if (!geometry) return;
    const FbxClassId curveNodes = FbxAnimCurveNode::ClassId;
    // Every channel goes, animated or not, and every loop stops as soon as a
    // destruction fails to shorten its list, so nothing can spin for ever.
    for (int shapes = geometry->GetDeformerCount(FbxDeformer::eBlendShape); shapes > 0;) {
        FbxBlendShape* blendShape = ConverterBlendShapeAt(*geometry, 0);
        if (!blendShape) break;
        for (int channels = blendShape->GetChannelCount(); channels > 0;) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(0);
            if (!channel) break;
            for (int nodes = curveNodes.IsValid() ? channel->DeformPercent.GetSrcObjectCount() : 0;
                 nodes > 0;) {
                auto* node =
                    static_cast<FbxAnimCurveNode*>(channel->DeformPercent.GetSrcObjectOfClass(curveNodes, 0));
                if (!node) break;
                for (unsigned c = 0; c < node->GetChannelsCount(); ++c) {
                    const int channelIndex = static_cast<int>(c);
                    for (int i = node->GetCurveCount(channelIndex) - 1; i >= 0; --i) {
                        FbxAnimCurve* curve = node->GetCurve(channelIndex, i);
                        if (!curve) continue;
                        (void)node->DisconnectFromChannel(
                            curve, channelIndex);  // a refusal leaves it connected, never destroyed
                        if (destroyUnusedCurves && curve->GetRootProperty().GetSrcObjectCount() == 0 &&
                            curve->GetRootProperty().GetDstObjectCount() <= 1)
                            curve->Destroy();
                    }
                }
                node->Destroy();
                const int left = channel->DeformPercent.GetSrcObjectCount();
                if (left >= nodes) break;
                nodes = left;
            }
            channel->Destroy();
            const int left = blendShape->GetChannelCount();
            if (left >= channels) break;
            channels = left;
        }
        blendShape->Destroy();
        const int left = geometry->GetDeformerCount(FbxDeformer::eBlendShape);
        if (left >= shapes) break;
        shapes = left;
    }
}

bool FbxGeometryConverter::ReplaceNodeAttribute(FbxNode* node, FbxNodeAttribute* attribute) {
    if (!node || !attribute) return false;
    FbxNodeAttribute* old = node->GetNodeAttribute();
    if (!old || old == attribute) return false;
    FbxArray<FbxNode*> users;
    bool complete = false;
    ConverterCollectNodes(old, users, complete);
    if (!complete) return false;
    for (int i = 0; i < users.GetCount(); ++i)
        if (users[i]->GetNodeAttributeIndex(attribute) >= 0) return false;
    for (int i = 0; i < users.GetCount(); ++i) {
        FbxNode* user = users[i];
        if (user->GetNodeAttribute() == old) {
            (void)user->SetNodeAttribute(attribute);  // answers the former default, the old attribute
            if (user->GetNodeAttribute() != attribute) return false;
            continue;
        }
        // A node holding the old attribute beside another default takes the
        // new one in its place and keeps its default: setting it there would
        // strip that default, and destroy the old attribute before the end.
        if (!user->AddNodeAttribute(attribute)) return false;
        (void)user->RemoveNodeAttribute(old);  // present: it was found as a source
    }
    old->Destroy();
    return true;
}

void FbxGeometryConverter::DiscardGeometry(FbxGeometry* geometry, bool withSkins) {
    if (!geometry) return;
    while (withSkins && geometry->GetDeformerCount(FbxDeformer::eSkin) > 0) {
        auto* skin = FbxCast<FbxSkin>(geometry->GetDeformer(0, FbxDeformer::eSkin));
        if (!skin) break;
        while (FbxCluster* cluster = skin->GetCluster(0)) cluster->Destroy();
        skin->Destroy();
    }
    // The copy's blend shapes brought copies of their target shapes; they
    // would stay behind without a channel. Each goes as it is found, with
    // no list that memory could refuse (a shape of two channels leaves the
    // second as it goes).
    for (int j = 0; j < geometry->GetDeformerCount(FbxDeformer::eBlendShape); ++j) {
        FbxBlendShape* blendShape = ConverterBlendShapeAt(*geometry, j);
        for (int k = 0; blendShape && k < blendShape->GetChannelCount(); ++k) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(k);
            for (int t = channel ? channel->GetTargetShapeCount() - 1 : -1; t >= 0; --t)
                if (FbxShape* shape = channel->GetTargetShape(t)) shape->Destroy();
        }
    }
    DestroyBlendShapes(geometry, true);
    geometry->Destroy();
}

void FbxGeometryConverter::DiscardFlippedSurface(FbxNurbsSurface* copy) {
    if (!copy) return;
    // The trimming nodes are the copy's own clones; a node listed twice
    // leaves the list at its first destruction.
    for (int i = copy->GetSourceNodeCount() - 1; i >= 0; --i)
        if (FbxNode* node = copy->GetSourceNode(i)) node->Destroy(true);
    DiscardGeometry(copy);
}

// ---- Triangulation of attributes and scenes

FbxNodeAttribute* FbxGeometryConverter::TriangulateAttribute(FbxNodeAttribute* attribute, bool replace,
                                                             bool legacy) {
    if (!attribute) return nullptr;
    FbxGeometry* converted = nullptr;
    switch (attribute->GetAttributeType()) {
        case eFbxAttributeMesh: {
            auto* mesh = static_cast<FbxMesh*>(attribute);
            if (mesh->IsTriangleMesh()) return attribute;
            FbxMesh* result = legacy ? TriangulateMeshLegacy(mesh) : TriangulateMesh(mesh);
            if (result && !result->StorePreTriangulation(*mesh)) {
                DiscardGeometry(result);
                return nullptr;
            }
            converted = result;
            break;
        }
        case eFbxAttributeNurbs:
            converted = ConvertNurbsToMesh(FbxCast<FbxNurbs>(attribute));
            break;
        case eFbxAttributePatch:
            converted = ConvertPatchToMesh(FbxCast<FbxPatch>(attribute));
            break;
        case eFbxAttributeNurbsSurface: {
            // An attribute of a foreign class claiming the type is not read
            // as a surface.
            FbxNurbs* nurbs = ConvertNurbsSurfaceToNurbs(FbxCast<FbxNurbsSurface>(attribute));
            converted = nurbs ? ConvertNurbsToMesh(nurbs) : nullptr;
            if (nurbs) DiscardGeometry(nurbs);
            break;
        }
        default:
            return attribute;
    }
    if (!converted) return nullptr;
    // A conversion that answers a geometry vouches for it (a polygon the
    // triangulator could not split for want of memory took the zigzag);
    // failures from here on undo the whole call.
    const uint64_t failures = FbxAllocationFailureCount();
    auto* old = static_cast<FbxGeometry*>(attribute);
    if (FbxScene* scene = attribute->GetScene()) CopyShapeChannelAnimation(scene, old, converted);

    // Every node takes the new attribute, as its default, before any gives
    // the old one up, so a refusal can be undone.
    FbxArray<FbxNode*> nodes;
    FbxArray<int> formerDefaults;
    bool complete = false;
    ConverterCollectNodes(attribute, nodes, complete);
    complete = complete && (nodes.GetCount() == 0 || formerDefaults.Resize(nodes.GetCount()));
    int added = 0;
    for (; complete && added < nodes.GetCount(); ++added) {
        formerDefaults[added] = nodes[added]->DefaultAttributeIndex.Get();
        if (!nodes[added]->AddNodeAttribute(converted)) break;
        nodes[added]->DefaultAttributeIndex.Set(nodes[added]->GetNodeAttributeCount() - 1);
    }
    if (!complete || added < nodes.GetCount() || FbxAllocationFailureCount() != failures) {
        for (int i = 0; i < added; ++i) {
            (void)nodes[i]->RemoveNodeAttribute(converted);
            nodes[i]->DefaultAttributeIndex.Set(formerDefaults[i]);
        }
        DiscardGeometry(converted);
        return nullptr;
    }
    // Taking out an attribute before the default lowers the default index
    // with it, so the new attribute stays the last and the default.
    for (int i = 0; replace && i < nodes.GetCount(); ++i) (void)nodes[i]->RemoveNodeAttribute(attribute);
    if (replace) {
        DestroyBlendShapes(old, true);
        attribute->Destroy();
    }
    return converted;
}

bool FbxGeometryConverter::TriangulateScene(FbxScene* scene, bool replace, bool legacy) {
    if (!scene) return false;
    const FbxCriteria criteria = FbxCriteria::ObjectType(FbxNodeAttribute::ClassId);
    const int count = scene->GetRootProperty().GetSrcObjectCountByCriteria(criteria);
    if (count == 0) return true;
    // The list is taken first: the loop destroys and creates attributes.
    struct Entry {
        FbxNodeAttribute* attribute;
        int destinations;
        bool unchanged;
    };
    FbxArray<Entry> entries;
    if (!entries.Resize(count)) return false;
    for (int i = 0; i < count; ++i) {
        auto* attribute =
            static_cast<FbxNodeAttribute*>(scene->GetRootProperty().GetSrcObjectByCriteria(criteria, i));
        entries[i] = {attribute, attribute ? attribute->GetRootProperty().GetDstObjectCount() : 0, false};
    }
    bool result = true;
    for (int i = 0; i < count; ++i) {
        FbxNodeAttribute* attribute = entries[i].attribute;
        if (!attribute) continue;
        FbxNodeAttribute* triangulated = TriangulateAttribute(attribute, replace, legacy);
        if (!triangulated) result = false;
        entries[i].unchanged = triangulated == attribute;
    }
    // Target shapes whose channels went with a replaced mesh's blend shapes:
    // no sources, at most the scene above them, and fewer destinations than
    // they had. Checked after the loop, so a shape listed before its mesh
    // is found too; only attributes returned as themselves are still alive.
    for (int i = 0; replace && i < count; ++i) {
        if (!entries[i].unchanged) continue;
        FbxNodeAttribute* attribute = entries[i].attribute;
        const FbxProperty& root = attribute->GetRootProperty();
        if (root.GetSrcObjectCount() == 0 && root.GetDstObjectCount() <= 1 &&
            root.GetDstObjectCount() < entries[i].destinations)
            attribute->Destroy();
    }
    return result;
}

}  // namespace orvan
