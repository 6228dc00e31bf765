#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/number_format.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/convert/mesh_readable.h"
#include "geometry/layer.h"
#include "geometry/layer_element_user_data.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "scene/scene.h"

namespace orvan {
namespace {

/// The last texture channel whose UV sets the parts carry; the vector
/// displacement channel's are left out.
constexpr int kSplitLastUVChannel = kFbxTextureChannelLast - 1;

bool BothMapped(const FbxLayerElement& a, const FbxLayerElement& b,
                FbxLayerElement::MappingInformationType m) {
    return a.GetMappingMode() == m && b.GetMappingMode() == m;
}

/// Which source entry the copy rules take for one polygon vertex or one
/// polygon: by polygon at the polygon stage, by control point for a point
/// new to the part, by polygon vertex otherwise; -1 when none applies.
int SplitSourceEntry(const FbxLayerElement& to, const FbxLayerElement& from, int polygon, int controlPoint,
                     int polygonVertexIndex, bool present, bool polygonStage) {
    if (polygonStage) return BothMapped(to, from, FbxLayerElement::eByPolygon) ? polygon : -1;
    if (!present && BothMapped(to, from, FbxLayerElement::eByControlPoint)) return controlPoint;
    if (BothMapped(to, from, FbxLayerElement::eByPolygonVertex)) return polygonVertexIndex;
    return -1;
}

/// The direct entry behind `entry`, through the index array when the
/// source references its values by index.
int SplitResolve(const FbxLayerElement& from, FbxLayerElementArrayTemplate<int>& indices, int entry) {
    return from.GetReferenceMode() == FbxLayerElement::eIndexToDirect ? indices.GetAt(entry) : entry;
}

/// Gives the newly appended value at `position` its own index where the
/// target references its values by index.
void SplitIndexAppended(const FbxLayerElement& to, FbxLayerElementArrayTemplate<int>& indices, int position) {
    if (position >= 0 && to.GetReferenceMode() != FbxLayerElement::eDirect) (void)indices.Add(position);
}

template <typename T>
void SplitCopyValue(FbxLayerElementTemplate<T>* to, FbxLayerElementTemplate<T>* from, int polygon,
                    int controlPoint, int polygonVertexIndex, bool present, bool polygonStage) {
    if (!to || !from) return;
    const int entry =
        SplitSourceEntry(*to, *from, polygon, controlPoint, polygonVertexIndex, present, polygonStage);
    if (entry < 0) return;
    const T value = from->GetDirectArray().GetAt(SplitResolve(*from, from->GetIndexArray(), entry));
    SplitIndexAppended(*to, to->GetIndexArray(), to->GetDirectArray().Add(value));
}

template <typename T>
int SplitAppendUserValue(FbxLayerElementUserData& source, FbxLayerElementUserData& target, int array,
                         int value,
                         FbxLayerElementArrayTemplate<T>* (FbxLayerElementUserData::*typed)(int, bool*)) {
    FbxLayerElementArrayTemplate<T>* from = (source.*typed)(array, nullptr);
    FbxLayerElementArrayTemplate<T>* to = (target.*typed)(array, nullptr);
    if (!from || !to || value < 0 || value >= from->RawCount()) return -1;
    return to->Add(from->GetAt(value));
}

/// The layer-0 normals of a geometry; null without.
FbxLayerElementNormal* SplitNormals(FbxGeometryBase& geometry) {
    FbxLayer* layer = geometry.GetLayer(0);
    return layer ? layer->GetElementType1() : nullptr;
}

/// An empty element of `type` in `layer`, shaped as `from`; true when there
/// is nothing to make.
bool SplitMakeEmptyLike(FbxLayer& layer, const FbxLayerElement* from, int type, bool isUV) {
    if (!from) return true;
    FbxLayerElement* made = layer.CreateLayerElementOfType(type, isUV);
    if (!made) return false;
    made->SetMappingMode(from->GetMappingMode());
    made->SetReferenceMode(from->GetReferenceMode());
    made->SetName(from->GetName());
    return true;
}

/// One polygon vertex added to a part: where it came from, and whether its
/// control point was already in the part.
struct SplitVertexRecord {
    int polygon;
    int controlPoint;
    int polygonVertex;
    bool present;
};

/// One part under construction: its mesh, the map from source control points
/// to its own (-1 where absent) and back, and its polygon-vertex records.
struct SplitPart {
    FbxMesh* mesh = nullptr;
    FbxArray<int> toPart;
    FbxArray<int> toSource;
    FbxArray<SplitVertexRecord> records;
};

/// The parts of one split, one slot each (null for a slot no polygon
/// uses); the records go with the split, the meshes stay with the manager.
class SplitParts {
public:
    ~SplitParts() {
        for (int i = 0; i < mParts.GetCount(); ++i) FbxDestroyAndFree(mParts[i]);
    }
    /// False when memory runs out.
    bool Make(int slot) { return (mParts[slot] = FbxConstructNew<SplitPart>()) != nullptr; }
    bool Resize(int slots) {
        if (!mParts.Resize(slots)) return false;
        for (int i = 0; i < slots; ++i) mParts[i] = nullptr;
        return true;
    }
    int Count() const { return mParts.GetCount(); }
    SplitPart* operator[](int slot) const { return mParts[slot]; }

private:
    FbxArray<SplitPart*> mParts;
};

/// Keeps the (index, weight) pairs whose index the part holds, renumbered,
/// in order; answers how many are kept.
int SplitFilterPairs(int* indices, double* weights, int count, const FbxArray<int>& toPart) {
    if (!indices) return 0;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const int c = indices[i];
        if (c < 0 || c >= toPart.GetCount() || toPart[c] < 0) continue;
        indices[kept] = toPart[c];
        if (weights) weights[kept] = weights[i];
        ++kept;
    }
    return kept;
}

/// The clone of a skin keeps the weights of the part's points. Its own
/// blend weights come from the source, as cloning leaves them out.
bool SplitFilterSkin(FbxSkin& skin, const FbxSkin& source, const FbxArray<int>& toPart) {
    bool whole = skin.SetControlPointIWCount(0);
    const int* indices = source.GetControlPointIndices();
    const double* weights = source.GetControlPointBlendWeights();
    for (int i = 0; indices && weights && i < source.GetControlPointIndicesCount(); ++i) {
        const int c = indices[i];
        if (c >= 0 && c < toPart.GetCount() && toPart[c] >= 0)
            skin.AddControlPointIndex(toPart[c], weights[i]);
    }
    for (int c = 0; c < skin.GetClusterCount(); ++c) {
        FbxCluster* cluster = skin.GetCluster(c);
        if (!cluster) continue;
        const int kept =
            SplitFilterPairs(cluster->GetControlPointIndices(), cluster->GetControlPointWeights(),
                             cluster->GetControlPointIndicesCount(), toPart);
        whole = cluster->SetControlPointIWCount(kept) && whole;
    }
    return whole;
}

/// The part's channel takes the source channel's "DeformPercent" curve node
/// on every layer of the scene, sharing its curves rather than copying them.
void SplitShareChannelAnimation(FbxScene& scene, FbxBlendShapeChannel& source, FbxBlendShapeChannel& part) {
    if (!FbxAnimStack::ClassId.IsValid() || !FbxAnimLayer::ClassId.IsValid()) return;
    const FbxCriteria stacks = FbxCriteria::ObjectType(FbxAnimStack::ClassId);
    const FbxCriteria layers = FbxCriteria::ObjectType(FbxAnimLayer::ClassId);
    for (int s = 0; s < scene.GetRootProperty().GetSrcObjectCountByCriteria(stacks); ++s) {
        FbxObject* stack = scene.GetRootProperty().GetSrcObjectByCriteria(stacks, s);
        for (int l = 0; stack && l < stack->GetRootProperty().GetSrcObjectCountByCriteria(layers); ++l) {
            auto* layer =
                static_cast<FbxAnimLayer*>(stack->GetRootProperty().GetSrcObjectByCriteria(layers, l));
            FbxAnimCurveNode* from = source.DeformPercent.GetCurveNode(layer, false);
            if (!from) continue;
            FbxAnimCurveNode* to = part.DeformPercent.GetCurveNode(layer, true);
            if (!to) continue;
            for (unsigned c = 0; c < from->GetChannelsCount() && c < to->GetChannelsCount(); ++c) {
                const int channel = static_cast<int>(c);
                (void)to->SetChannelValue(channel, from->GetChannel(channel).Get<double>());
                if (!from->IsAnimated()) continue;
                for (int i = 0; i < from->GetCurveCount(channel); ++i)
                    if (FbxAnimCurve* curve = from->GetCurve(channel, i))
                        (void)to->ConnectToChannel(curve, channel);
            }
        }
    }
}

/// Fits the part's clone of a blend shape to the part: each target shape
/// keeps the part's points, in the part's order, with their normals and
/// renumbered indices; each channel shares the source's animation.
bool SplitBlendShape(FbxGeometryConverter& converter, FbxBlendShape& part, FbxBlendShape& source,
                     FbxScene* scene, const SplitPart& owner) {
    const int pointCount = owner.mesh->GetControlPointsCount();
    const FbxArray<int>& toPart = owner.toPart;
    const FbxArray<int>& toSource = owner.toSource;
    const FbxArray<SplitVertexRecord>& records = owner.records;
    bool whole = part.GetChannelCount() == source.GetChannelCount();
    for (int k = 0; whole && k < source.GetChannelCount(); ++k) {
        FbxBlendShapeChannel* from = source.GetChannel(k);
        FbxBlendShapeChannel* to = part.GetChannel(k);
        if (!from || !to || from->GetTargetShapeCount() != to->GetTargetShapeCount()) return false;
        if (scene) SplitShareChannelAnimation(*scene, *from, *to);
        for (int t = 0; whole && t < from->GetTargetShapeCount(); ++t) {
            FbxShape* fromShape = from->GetTargetShape(t);
            FbxShape* toShape = to->GetTargetShape(t);
            if (!fromShape || !toShape) return false;
            toShape->Reset();
            whole = toShape->InitControlPoints(pointCount);
            for (int i = 0; whole && i < pointCount; ++i)
                whole = toShape->SetControlPointAt(fromShape->GetControlPointAt(toSource[i]), i);
            if (FbxLayerElementNormal* normals = SplitNormals(*toShape)) {
                normals->GetDirectArray().Clear();
                if (normals->GetReferenceMode() == FbxLayerElement::eIndexToDirect)
                    normals->GetIndexArray().Clear();
                for (int r = 0; r < records.GetCount(); ++r)
                    (void)converter.CopyNormalValue(toShape, fromShape, records[r].polygon,
                                                    records[r].controlPoint, records[r].polygonVertex,
                                                    records[r].present, false);
            }
            const int* indices = fromShape->GetControlPointIndices();
            for (int i = 0; indices && i < fromShape->GetControlPointIndicesCount(); ++i) {
                const int c = indices[i];
                if (c >= 0 && c < toPart.GetCount() && toPart[c] >= 0)
                    toShape->AddControlPointIndex(toPart[c]);
            }
        }
    }
    return whole;
}

}  // namespace

int FbxGeometryConverter::CopyUserDataValue(FbxLayerElementUserData* source, FbxLayerElementUserData* target,
                                            int arrayIndex, int valueIndex) {
    if (!source || !target || arrayIndex < 0 || arrayIndex >= source->GetDirectArrayCount()) return -1;
    using U = FbxLayerElementUserData;
    switch (source->GetDataType(arrayIndex).GetType()) {
        case kFbxTypeBool:
            return SplitAppendUserValue<bool>(*source, *target, arrayIndex, valueIndex,
                                              &U::GetDirectArrayBool);
        case kFbxTypeInteger:
            return SplitAppendUserValue<int>(*source, *target, arrayIndex, valueIndex, &U::GetDirectArrayInt);
        case kFbxTypeFloat:
            return SplitAppendUserValue<float>(*source, *target, arrayIndex, valueIndex,
                                               &U::GetDirectArrayFloat);
        case kFbxTypeNumber:
            return SplitAppendUserValue<double>(*source, *target, arrayIndex, valueIndex,
                                                &U::GetDirectArrayDouble);
        default:
            return -1;
    }
}

bool FbxGeometryConverter::CopyNormalValue(FbxGeometryBase* target, FbxGeometryBase* source, int polygon,
                                           int controlPoint, int polygonVertexIndex, bool present,
                                           bool polygonStage) {
    if (!target || !source) return false;
    SplitCopyValue(SplitNormals(*target), SplitNormals(*source), polygon, controlPoint, polygonVertexIndex,
                   present, polygonStage);
    return true;
}

bool FbxGeometryConverter::CopyPolygonVertexValues(FbxMesh* target, FbxMesh* source, int polygon, int vertex,
                                                   int polygonVertexIndex, bool present, bool polygonStage) {
    if (!target || !source) return false;
    const int controlPoint = polygonStage ? -1 : source->GetPolygonVertex(polygon, vertex);
    const int layers =
        target->GetLayerCount() < source->GetLayerCount() ? target->GetLayerCount() : source->GetLayerCount();
    for (int l = 0; l < layers; ++l) {
        FbxLayer* to = target->GetLayer(l);
        FbxLayer* from = source->GetLayer(l);
        if (!to || !from) continue;
        if (l == 0)
            (void)CopyNormalValue(target, source, polygon, controlPoint, polygonVertexIndex, present,
                                  polygonStage);
        SplitCopyValue(to->GetElementType7(), from->GetElementType7(), polygon, controlPoint,
                       polygonVertexIndex, present, polygonStage);
        for (int channel = kFbxTextureChannelFirst; channel <= kSplitLastUVChannel; ++channel)
            SplitCopyValue(to->GetUVs(channel), from->GetUVs(channel), polygon, controlPoint,
                           polygonVertexIndex, present, polygonStage);
        FbxLayerElementUserData* toData = to->GetElementType12();
        FbxLayerElementUserData* fromData = from->GetElementType12();
        if (!toData || !fromData) continue;
        const int entry = SplitSourceEntry(*toData, *fromData, polygon, controlPoint, polygonVertexIndex,
                                           present, polygonStage);
        if (entry < 0) continue;
        const int value = SplitResolve(*fromData, fromData->GetIndexArray(), entry);
        int position = -1;
        for (int a = 0; a < fromData->GetDirectArrayCount(); ++a) {
            const int added = CopyUserDataValue(fromData, toData, a, value);
            if (position < 0) position = added;
        }
        SplitIndexAppended(*toData, toData->GetIndexArray(), position);
    }
    return true;
}

bool FbxGeometryConverter::CreateSplitLayers(FbxMesh* target, FbxMesh* source) {
    if (!target || !source) return false;
    for (int l = 0; l < source->GetLayerCount(); ++l) {
        while (target->GetLayerCount() <= l)
            if (target->CreateLayer() < 0) return false;
        FbxLayer* to = target->GetLayer(l);
        const FbxLayer* from = source->GetLayer(l);
        if (!to || !from) return false;
        if (!SplitMakeEmptyLike(*to, from->GetElementType1(), eFbxLayerElementNormal, false) ||
            !SplitMakeEmptyLike(*to, from->GetElementType7(), eFbxLayerElementVertexColor, false))
            return false;
        for (int channel = kFbxTextureChannelFirst; channel <= kSplitLastUVChannel; ++channel)
            if (!SplitMakeEmptyLike(*to, from->GetUVs(channel), channel, true)) return false;
        // Every layer of a part holds one material, all the part's polygons
        // on index 0; the split sets layer 0's to the part's slot.
        auto* material =
            static_cast<FbxLayerElementMaterial*>(to->CreateLayerElementOfType(eFbxLayerElementMaterial));
        if (!material) return false;
        material->SetMappingMode(FbxLayerElement::eAllSame);
        material->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        if (material->GetIndexArray().Add(0) < 0) return false;
        if (const FbxLayerElementUserData* data = from->GetElementType12()) {
            FbxArray<FbxDataType> types;
            FbxArray<const char*> names;
            for (int a = 0; a < data->GetDirectArrayCount(); ++a)
                if (types.Add(data->GetDataType(a)) < 0 || names.Add(data->GetDataName(a)) < 0) return false;
            FbxLayerElementUserData* made =
                FbxLayerElementUserData::Create(target, data->GetName(), data->GetId(), types, names);
            if (!made) return false;
            made->SetMappingMode(data->GetMappingMode());
            made->SetReferenceMode(data->GetReferenceMode());
            to->SetElementType12(made);
        }
    }
    return true;
}

bool FbxGeometryConverter::SplitMeshPerMaterial(FbxMesh* mesh, bool replace) {
    if (!mesh || !mManager) return false;
    // The node's default geometry decides, as the mesh itself: a part made
    // from one of several material layers would lose the others.
    FbxNode* node = mesh->GetNode(0);
    const FbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
    if (!geometry || geometry->GetElementMaterialCount() > 1 || mesh->GetElementMaterialCount() > 1)
        return false;
    if (!FbxMeshPolygonsAreReadable(*mesh)) return false;

    // Slots: the node's materials, and one more for polygons without a valid one.
    const FbxLayerElementMaterial* element = mesh->GetElementMaterial(0);
    const int polygons = mesh->GetPolygonCount();
    const int materials = node->GetMaterialCount();
    if (!element || element->GetMappingMode() != FbxLayerElement::eByPolygon) return true;
    FbxLayerElementArrayTemplate<int>& materialIndices = element->GetIndexArray();
    FbxArray<int> slotOf;
    SplitParts parts;
    if (!slotOf.Resize(polygons) || !parts.Resize(materials + 1)) return false;
    bool extra = false;
    for (int p = 0; p < polygons; ++p) {
        const int index = p < materialIndices.RawCount() ? materialIndices.GetAt(p) : -1;
        slotOf[p] = index >= 0 && index < materials ? index : materials;
        extra = extra || slotOf[p] == materials;
    }
    const int slots = materials + (extra ? 1 : 0);
    if (slots < 2) return true;

    // Watched from here: any failed allocation undoes the whole split.
    const uint64_t failures = FbxAllocationFailureCount();
    bool whole = true;
    const int points = mesh->GetControlPointsCount();
    const int nodeCount = mesh->GetNodeCount();
    FbxArray<bool> used;
    whole = used.Resize(slots);
    for (int s = 0; whole && s < slots; ++s) used[s] = false;
    for (int p = 0; whole && p < polygons; ++p) used[slotOf[p]] = true;
    for (int s = 0; whole && s < slots; ++s) {
        if (!used[s]) continue;
        if (!parts.Make(s)) {
            whole = false;
            break;
        }
        SplitPart& part = *parts[s];
        // The kit's own formatter: the library's integer formatting keeps a
        // table in a unique symbol, which would pin every module linking
        // the kit in memory after it is unloaded.
        char suffix[32];
        (void)FbxFormat(suffix, sizeof(suffix), "_Material%d", s);
        FbxString name(node->GetName());
        name += suffix;
        part.mesh = FbxMesh::CreateInManager(mManager, name.Buffer());
        whole = part.mesh && part.toPart.Resize(points);
        for (int i = 0; whole && i < points; ++i) part.toPart[i] = -1;
        for (int n = 0; whole && n < nodeCount; ++n) whole = mesh->GetNode(n)->AddNodeAttribute(part.mesh);
        whole = whole && CreateSplitLayers(part.mesh, mesh);
        if (whole) part.mesh->GetLayer(0)->GetElementType4()->GetIndexArray().SetAt(0, s);
    }

    // Polygons in order, each onto its part, points numbered as first met.
    for (int p = 0, v = 0; whole && p < polygons; ++p) {
        SplitPart& part = *parts[slotOf[p]];
        part.mesh->BeginPolygon(-1, -1, -1, false);
        for (int i = 0; whole && i < mesh->GetPolygonSize(p); ++i, ++v) {
            const int c = mesh->GetPolygonVertex(p, i);
            const bool present = part.toPart[c] >= 0;
            if (!present) {
                part.toPart[c] = part.mesh->GetControlPointsCount();
                whole = part.toSource.Add(c) >= 0 &&
                        part.mesh->SetControlPointAt(mesh->GetControlPointAt(c), part.toPart[c]);
            }
            part.mesh->AddPolygon(part.toPart[c]);
            (void)CopyPolygonVertexValues(part.mesh, mesh, p, i, v, present, false);
            whole = whole && part.records.Add({p, c, v, present}) >= 0;
        }
        part.mesh->EndPolygon();
        (void)CopyPolygonVertexValues(part.mesh, mesh, p, 0, v, false, true);
    }

    // Tangents once every polygon is in: generated after the first polygon,
    // they would never be regenerated for the others.
    const FbxLayer* layer0 = geometry->GetLayer(0);
    const bool tangents = layer0 && layer0->GetElementType3();
    for (int s = 0; whole && s <= materials; ++s) {
        if (!parts[s]) continue;
        SplitPart& part = *parts[s];
        if (tangents) (void)part.mesh->GenerateTangentsDataForAllUVSets(false);
        part.mesh->CopyDeformers(*mesh);
        whole = part.mesh->GetDeformerCount() == mesh->GetDeformerCount();
        for (int d = 0; whole && d < mesh->GetDeformerCount(); ++d) {
            FbxDeformer* from = mesh->GetDeformer(d);
            FbxDeformer* to = part.mesh->GetDeformer(d);
            if (!from || !to || from->GetDeformerType() != to->GetDeformerType()) {
                whole = false;
            } else if (from->GetDeformerType() == FbxDeformer::eSkin) {
                whole =
                    SplitFilterSkin(*static_cast<FbxSkin*>(to), *static_cast<FbxSkin*>(from), part.toPart);
            } else if (from->GetDeformerType() == FbxDeformer::eBlendShape) {
                whole = SplitBlendShape(*this, *static_cast<FbxBlendShape*>(to),
                                        *static_cast<FbxBlendShape*>(from), node->GetScene(), part);
            }
        }
    }

    // The nodes are listed before the check: each removal below shortens the
    // mesh's node list, and nothing after the check may fail.
    FbxArray<FbxNode*> users;
    whole = whole && users.Reserve(nodeCount);
    for (int n = 0; whole && n < nodeCount; ++n) (void)users.Add(mesh->GetNode(n));
    if (!whole || FbxAllocationFailureCount() != failures) {
        for (int s = 0; s <= materials; ++s) {
            FbxMesh* made = parts[s] ? parts[s]->mesh : nullptr;
            if (!made) continue;
            for (int n = 0; n < nodeCount; ++n) (void)mesh->GetNode(n)->RemoveNodeAttribute(made);
            DiscardGeometry(made);
        }
        return false;
    }
    if (!replace) return true;
    for (int n = 0; n < users.GetCount(); ++n) {
        (void)users[n]->RemoveNodeAttribute(mesh);
        users[n]->DefaultAttributeIndex.Set(0);
    }
    // The curves stay: the parts' channels share them.
    DestroyBlendShapes(mesh, mesh->GetDeformerCount(FbxDeformer::eBlendShape) == 0);
    mesh->Destroy();
    return true;
}

bool FbxGeometryConverter::SplitSceneMeshesPerMaterial(FbxScene* scene, bool replace) {
    if (!scene) return false;
    const FbxCriteria criteria = FbxCriteria::ObjectType(FbxMesh::ClassId);
    const int count = scene->GetRootProperty().GetSrcObjectCountByCriteria(criteria);
    // Listed first: each split creates and may destroy meshes.
    FbxArray<FbxMesh*> meshes;
    if (count > 0 && !meshes.Reserve(count)) return false;
    for (int i = 0; i < count; ++i)
        (void)meshes.Add(static_cast<FbxMesh*>(scene->GetRootProperty().GetSrcObjectByCriteria(criteria, i)));
    bool result = true;
    for (int i = 0; i < meshes.GetCount(); ++i)
        if (!SplitMeshPerMaterial(meshes[i], replace)) result = false;
    return result;
}

}  // namespace orvan
