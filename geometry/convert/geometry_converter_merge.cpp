/*
 * Joins the meshes of several nodes into one world-space mesh under a new node, and separately
 * shifts a scene whose centre lies too far from the origin. MergeNodeMeshes first checks every
 * node and gives each mesh a point offset, then the helpers append points, polygons, edges and
 * skin weights with that offset. Materials and layer 0 elements follow in the same mesh order, so
 * their entries line up with the appended items. An element kind on which the meshes disagree is
 * left out without failing the merge. Append results the helpers ignore are caught at the end
 * through the allocation failure count, which undoes everything.
 */
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/fbx_time.h"
#include "geometry/cluster.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/convert/mesh_readable.h"
#include "geometry/layer.h"
#include "geometry/layer_element_user_data.h"
#include "geometry/mesh.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "scene/scene.h"

namespace orvan {
namespace {

using MergeMapping = FbxLayerElement::MappingInformationType;

/// One listed node with its mesh, where its points start in the merged mesh
/// and its world geometry matrix.
struct MergeSource {
    FbxNode* node;
    FbxMesh* mesh;
    // The sum of the control point counts of the meshes before this one. With meshes of 8, 4 and 6
    // points the offsets are 0, 8 and 12, so point 3 of the second mesh becomes point 11.
    int offset;
    // Filled by MergeNodeMeshes through ComputeGeometryWorldMatrix; MergeTurnNormal reads it,
    // while MergeControlPoints computes the matrix again from the node.
    FbxAffineMatrix world;
};

/// The items an element mapped so has on a mesh; 0 for a mapping without items.
int MergeItemCount(const FbxMesh& mesh, MergeMapping mapping) {
    // The count decides how many values a mesh contributes, even when it lacks the element and is
    // padded with fallbacks. It must therefore come from the mesh and not from the length of the
    // element's arrays.
    switch (mapping) {
        case FbxLayerElement::eByControlPoint:
            return mesh.GetControlPointsCount();
        case FbxLayerElement::eByPolygonVertex:
            return mesh.GetPolygonVertexCount();
        case FbxLayerElement::eByPolygon:
            return mesh.GetPolygonCount();
        case FbxLayerElement::eByEdge:
            return mesh.GetMeshEdgeCount();
        default:
            return 0;
    }
}

bool MergeAllowed(MergeMapping mapping, std::initializer_list<MergeMapping> allowed) {
    for (MergeMapping m : allowed)
        if (m == mapping) return true;
    return false;
}

/// The element of a mesh's layer 0 that `pick` names; null without.
template <typename Pick>
auto MergeElementOf(FbxMesh& mesh, Pick pick) -> decltype(pick(std::declval<FbxLayer&>())) {
    // Only layer 0 takes part in the merge. A mesh without layers counts as one without the
    // element, so a kind that every mesh must have is then dropped.
    FbxLayer* layer = mesh.GetLayer(0);
    return layer ? pick(*layer) : nullptr;
}

/// The mapping every mesh's element shares. With `all`, every mesh must
/// have the element; otherwise those that have it must agree. eNone when
/// there is no agreement, or no element.
template <typename Pick>
MergeMapping MergeAgreedMapping(const FbxArray<MergeSource>& sources, Pick pick,
                                std::initializer_list<MergeMapping> allowed, bool all,
                                bool indexToDirect = false) {
    // eNone stands both for "nothing met yet" and for "no agreement", which is why no allowed list
    // contains it. Polygon, missing, polygon gives eByPolygon when `all` is false and eNone when
    // it is true; polygon followed by edge gives eNone either way.
    MergeMapping agreed = FbxLayerElement::eNone;
    for (int i = 0; i < sources.GetCount(); ++i) {
        const FbxLayerElement* element = MergeElementOf(*sources[i].mesh, pick);
        if (!element) {
            if (all) return FbxLayerElement::eNone;
            continue;
        }
        const MergeMapping mapping = element->GetMappingMode();
        // One unsuitable mesh ends the search for the whole kind. Merging only the others would
        // leave its items without values and shift the values of the meshes after it.
        if (!MergeAllowed(mapping, allowed) || (agreed != FbxLayerElement::eNone && mapping != agreed) ||
            (indexToDirect && element->GetReferenceMode() != FbxLayerElement::eIndexToDirect))
            return FbxLayerElement::eNone;
        agreed = mapping;
    }
    return agreed;
}

/// The value of item `i`, through the index array unless referenced directly.
template <typename T>
T MergeResolved(FbxLayerElementTemplate<T>& element, int i) {
    // With an index array holding 4, 0, 5, item 2 reads direct value 5; with a direct reference it
    // reads direct value 2. Resolving here lets the merged element be written without indices,
    // whatever mix of references the sources use.
    const int at =
        element.GetReferenceMode() == FbxLayerElement::eDirect ? i : element.GetIndexArray().GetAt(i);
    return element.GetDirectArray().GetAt(at);
}

/// A new element of `type` in the target's layer 0, mapped as agreed.
template <typename E>
E* MergeCreate(FbxMesh& target, int type, MergeMapping mapping,
               FbxLayerElement::ReferenceInformationType reference, bool keepReference = false) {
    // Layer 0 is made on first need and then shared by the kinds that follow, so the merged mesh
    // gets no layer when nothing is merged.
    if (target.GetLayerCount() == 0 && target.CreateLayer() < 0) return nullptr;
    // The second argument asks for the UV slot when `type` is a texture channel, because a channel
    // number alone names both a texture and a UV slot. The cast relies on the caller passing an E
    // that fits the type.
    auto* element =
        static_cast<E*>(target.GetLayer(0)->CreateLayerElementOfType(type, FbxIsTextureChannel(type)));
    if (!element) return nullptr;
    element->SetMappingMode(mapping);
    // With `keepReference` the element stays in the reference mode it was created with;
    // MergeLayerElements asks for this for creases and holes.
    if (!keepReference) element->SetReferenceMode(reference);
    return element;
}

/// Merges one kind of element: every item of every mesh, resolved and passed
/// through `convert`, or `fallback` for a mesh without the element.
template <typename E, typename T, typename Pick, typename Convert>
void MergeElement(FbxMesh& target, const FbxArray<MergeSource>& sources, int type, Pick pick,
                  std::initializer_list<MergeMapping> allowed, bool all, const T& fallback, Convert convert,
                  bool keepReference = false) {
    // An agreed mapping means each element found has the same mapping, so one item count per mesh
    // fits both its values and its padding. When holes exist only on the second of two meshes with
    // 4 and 2 polygons, the result is four times false, then the second mesh's two values.
    const MergeMapping mapping = MergeAgreedMapping(sources, pick, allowed, all);
    if (mapping == FbxLayerElement::eNone) return;
    E* merged = MergeCreate<E>(target, type, mapping, FbxLayerElement::eDirect, keepReference);
    if (!merged) return;
    for (int s = 0; s < sources.GetCount(); ++s) {
        // Null is possible only for kinds merged with `all` false, so the fallback is never used
        // for the others.
        E* element = MergeElementOf(*sources[s].mesh, pick);
        const int count = MergeItemCount(*sources[s].mesh, mapping);
        for (int i = 0; i < count; ++i)
            (void)merged->GetDirectArray().Add(element ? convert(MergeResolved<T>(*element, i), sources[s])
                                                       : fallback);
    }
}

/// A direction through the inverse transpose of the world geometry matrix.
FbxVector4 MergeTurnNormal(const FbxVector4& normal, const MergeSource& source) {
    // The inverse transpose keeps a normal perpendicular to its surface under uneven scaling: a
    // scale of 2 along x turns (1, 1, 0) into (0.5, 1, 0). The fourth component is 0 during the
    // product and the source's own value is put back afterwards, so whatever the matrix yields
    // there is discarded.
    const FbxVector4 direction(normal[0], normal[1], normal[2], 0.0);
    FbxVector4 turned = source.world.Inverse().Transpose().MultT(direction);
    turned[3] = normal[3];
    return turned;
}

// The pass-through `convert` for values that do not depend on the node's transform, such as
// groups, colours and flags.
template <typename T>
T MergeAsIs(const T& value, const MergeSource&) {
    return value;
}

/// Whether user data of this type is merged: the value types of the arrays.
bool MergeUserType(FbxTypeCode code) {
    // This list must match the four `append` calls at the end of MergeUserData. A type accepted
    // here without a call there would get an array that is never filled.
    return code == kFbxTypeBool || code == kFbxTypeInteger || code == kFbxTypeFloat || code == kFbxTypeNumber;
}

/// The array of `element` named `name` of type `code`; -1 when it has none.
int MergeUserArray(const FbxLayerElementUserData* element, const FbxString& name, FbxTypeCode code) {
    // Name and type must both match, so an int array and a float array of one name stay two
    // arrays. A null element skips the loop and gives -1.
    for (int a = 0; element && a < element->GetDirectArrayCount(); ++a)
        if (element->GetDataType(a).GetType() == code && name == element->GetDataName(a)) return a;
    return -1;
}

/// Every user-data array (bool, int, float or double) that some mesh holds,
/// one per name and type in the order they are first met, one value per
/// item: a mesh without that array, or without user data, gives the type's
/// zero (false) for its items.
void MergeUserData(FbxMesh& target, const FbxArray<MergeSource>& sources) {
    auto pick = [](FbxLayer& layer) { return layer.GetElementType12(); };
    const MergeMapping mapping = MergeAgreedMapping(
        sources, pick,
        {FbxLayerElement::eByPolygonVertex, FbxLayerElement::eByPolygon, FbxLayerElement::eByEdge}, false);
    if (mapping == FbxLayerElement::eNone) return;
    // The first user data element met lends its name and id to the merged one; those of later
    // meshes are not kept.
    FbxLayerElementUserData* first = nullptr;
    // `types` and `names` run in parallel, and position k in them is also the array number in the
    // merged element. The names are pointers taken from the source elements, so the sources must
    // stay alive until the merge is done.
    FbxArray<FbxDataType> types;
    FbxArray<const char*> names;
    for (int s = 0; s < sources.GetCount(); ++s) {
        FbxLayerElementUserData* element = MergeElementOf(*sources[s].mesh, pick);
        if (element && !first) first = element;
        for (int a = 0; element && a < element->GetDirectArrayCount(); ++a) {
            const FbxDataType type = element->GetDataType(a);
            const char* name = element->GetDataName(a);
            if (!MergeUserType(type.GetType())) continue;
            bool met = false;
            for (int k = 0; !met && k < types.GetCount(); ++k)
                met = types[k].GetType() == type.GetType() && FbxString(names[k]) == name;
            // If either list fails to grow the two may differ in length, so the function leaves
            // before anything is built from them.
            if (!met && (types.Add(type) < 0 || names.Add(name) < 0)) return;
        }
    }
    // User data holding only other value types leaves nothing to merge, and no empty element is
    // made.
    if (types.GetCount() == 0) return;
    if (target.GetLayerCount() == 0 && target.CreateLayer() < 0) return;
    FbxLayerElementUserData* merged =
        FbxLayerElementUserData::Create(&target, first->GetName(), first->GetId(), types, names);
    if (!merged) return;
    merged->SetMappingMode(mapping);
    merged->SetReferenceMode(FbxLayerElement::eDirect);
    target.GetLayer(0)->SetElementType12(merged);
    for (int k = 0; k < types.GetCount(); ++k) {
        const FbxString name(names[k]);
        const FbxTypeCode code = types[k].GetType();
        // The getter is passed as a member pointer because each value type has its own array
        // class; the generic lambda is instantiated once per type. A null `to` skips the filling.
        auto append = [&](auto getter) {
            auto* to = (merged->*getter)(k, nullptr);
            for (int s = 0; to && s < sources.GetCount(); ++s) {
                FbxLayerElementUserData* from = MergeElementOf(*sources[s].mesh, pick);
                const int array = MergeUserArray(from, name, code);
                auto* values = array >= 0 ? (from->*getter)(array, nullptr) : nullptr;
                const int count = MergeItemCount(*sources[s].mesh, mapping);
                for (int i = 0; i < count; ++i) {
                    // `values` is tested first because `from` may be null when there are none. For
                    // a present array the index array is followed unless the element is direct, as
                    // in MergeResolved.
                    const int at = !values || from->GetReferenceMode() == FbxLayerElement::eDirect
                                       ? i
                                       : from->GetIndexArray().GetAt(i);
                    (void)to->Add(values ? values->GetAt(at) : decltype(values->GetAt(0)){});
                }
            }
        };
        // MergeUserType let only these four codes in, so one call runs for each array.
        if (code == kFbxTypeBool) append(&FbxLayerElementUserData::GetDirectArrayBool);
        if (code == kFbxTypeInteger) append(&FbxLayerElementUserData::GetDirectArrayInt);
        if (code == kFbxTypeFloat) append(&FbxLayerElementUserData::GetDirectArrayFloat);
        if (code == kFbxTypeNumber) append(&FbxLayerElementUserData::GetDirectArrayDouble);
    }
}

/// The diffuse UV sets: every mesh's values in order, its indices moved past
/// the values of the meshes before it.
void MergeUVs(FbxMesh& target, const FbxArray<MergeSource>& sources) {
    // Unlike the other kinds, UVs keep their index arrays, so corners that share a UV value still
    // share it after the merge. This is why every mesh must have the set and hold it as index to
    // direct.
    auto pick = [](FbxLayer& layer) { return layer.GetUVs(eFbxLayerElementTextureDiffuse); };
    const MergeMapping mapping = MergeAgreedMapping(
        sources, pick, {FbxLayerElement::eByControlPoint, FbxLayerElement::eByPolygonVertex}, true, true);
    if (mapping == FbxLayerElement::eNone) return;
    auto* merged = MergeCreate<FbxLayerElementUV>(target, eFbxLayerElementTextureDiffuse, mapping,
                                                  FbxLayerElement::eIndexToDirect);
    if (!merged) return;
    merged->SetName("MergedUVSet0");
    // The number of UV values already written. With meshes of 4 and 6 values, index 2 of the
    // second becomes 6, and a third mesh would be moved by 10.
    int shift = 0;
    for (int s = 0; s < sources.GetCount(); ++s) {
        // No null test is needed: MergeAgreedMapping was asked for `all`, so an agreed mapping
        // means that every mesh has this set.
        FbxLayerElementUV* uvs = MergeElementOf(*sources[s].mesh, pick);
        const int values = uvs->GetDirectArray().RawCount();
        for (int i = 0; i < values; ++i) (void)merged->GetDirectArray().Add(uvs->GetDirectArray().GetAt(i));
        for (int i = 0; i < uvs->GetIndexArray().RawCount(); ++i)
            (void)merged->GetIndexArray().Add(uvs->GetIndexArray().GetAt(i) + shift);
        shift += values;
    }
}

void MergeLayerElements(FbxMesh& target, const FbxArray<MergeSource>& sources) {
    using L = FbxLayerElement;
    // Normals, tangents and binormals go through this conversion because the points are stored in
    // world space; values still in the node's own space would not fit them.
    const auto turn = &MergeTurnNormal;
    MergeElement<FbxLayerElementNormal, FbxVector4>(
        target, sources, eFbxLayerElementNormal, [](FbxLayer& l) { return l.GetElementType1(); },
        {L::eByControlPoint, L::eByPolygonVertex, L::eByPolygon}, true, FbxVector4(), turn);
    MergeElement<FbxLayerElementSmoothing, int>(
        target, sources, eFbxLayerElementSmoothing, [](FbxLayer& l) { return l.GetElementType8(); },
        {L::eByEdge, L::eByPolygon}, true, 0, &MergeAsIs<int>);
    MergeUVs(target, sources);
    // Colours by control point are carried too, point by point at each
    // mesh's offset, rather than leaving an element without values.
    MergeElement<FbxLayerElementVertexColor, FbxColor>(
        target, sources, eFbxLayerElementVertexColor, [](FbxLayer& l) { return l.GetElementType7(); },
        {L::eByPolygonVertex, L::eByPolygon, L::eByControlPoint}, true, FbxColor(), &MergeAsIs<FbxColor>);
    MergeElement<FbxLayerElementTangent, FbxVector4>(
        target, sources, eFbxLayerElementTangent, [](FbxLayer& l) { return l.GetElementType3(); },
        {L::eByPolygonVertex, L::eByPolygon}, true, FbxVector4(), turn);
    MergeElement<FbxLayerElementBinormal, FbxVector4>(
        target, sources, eFbxLayerElementBinormal, [](FbxLayer& l) { return l.GetElementType2(); },
        {L::eByPolygonVertex, L::eByPolygon}, true, FbxVector4(), turn);
    MergeElement<FbxLayerElementPolygonGroup, int>(
        target, sources, eFbxLayerElementPolygonGroup, [](FbxLayer& l) { return l.GetElementType5(); },
        {L::eByPolygonVertex, L::eByPolygon}, true, 0, &MergeAsIs<int>);
    // Creases, holes and visibility may be missing on some meshes. The fallbacks are the neutral
    // values: crease 0.0, not a hole, and visible. A visibility fallback of false would hide the
    // meshes that never had the element.
    MergeElement<FbxLayerElementCrease, double>(
        target, sources, eFbxLayerElementEdgeCrease, [](FbxLayer& l) { return l.GetElementType10(); },
        {L::eByEdge}, false, 0.0, &MergeAsIs<double>, true);
    MergeElement<FbxLayerElementHole, bool>(
        target, sources, eFbxLayerElementHole, [](FbxLayer& l) { return l.GetElementType11(); },
        {L::eByPolygon}, false, false, &MergeAsIs<bool>, true);
    MergeElement<FbxLayerElementVisibility, bool>(
        target, sources, eFbxLayerElementVisibility, [](FbxLayer& l) { return l.GetElementType13(); },
        {L::eByPolygonVertex, L::eByPolygon, L::eByEdge}, false, true, &MergeAsIs<bool>);
    MergeUserData(target, sources);
}

/// Takes back what a merge made: the mesh goes with its skin and clusters
/// (never the nodes they link), then the node.
void MergeUndo(FbxNode* node, FbxMesh* mesh) {
    // Either pointer may be null, since the merge can fail before the node or the mesh exists.
    if (mesh) mesh->Destroy();
    if (node) node->Destroy();
}

}  // namespace

// Writes the matrix that takes the mesh's points to world space; a null node gives identity.
void FbxGeometryConverter::ComputeGeometryWorldMatrix(FbxNode* node, FbxAffineMatrix& out) {
    if (!node) {
        out.SetIdentity();
        return;
    }
    FbxVector4 t, r, s;
    FbxAffineMatrix geometric;
    geometric.SetT(*node->GetGeometricTranslation(&t, 0));
    geometric.SetR(*node->GetGeometricRotation(&r, 0));
    geometric.SetS(*node->GetGeometricScaling(&s, 0));
    // The geometric transform is the right-hand factor, so it acts on a point first and the node's
    // global transform second. Swapping the two would apply the node's rotation and scale before
    // the geometric offset.
    out = node->EvaluateGlobalTransform(FbxTimeInfinite).Multiply(geometric);
}

// Writes to slots `offset` up to `offset` plus the mesh's point count, so the target must already
// have room, which MergeNodeMeshes provides through InitControlPoints. It stops at the first
// refused point and leaves the earlier ones written; the caller then discards the mesh.
bool FbxGeometryConverter::MergeControlPoints(FbxNode* node, FbxMesh* target, int offset) {
    FbxMesh* mesh = node ? node->GetMesh() : nullptr;
    if (!mesh || !target) return false;
    FbxAffineMatrix world;
    ComputeGeometryWorldMatrix(node, world);
    bool whole = true;
    for (int i = 0; whole && i < mesh->GetControlPointsCount(); ++i)
        whole = target->SetControlPointAt(world.MultT(mesh->GetControlPointAt(i)), offset + i);
    return whole;
}

// Polygons and their corners keep the source's order, which the layer merge relies on when it
// appends values by polygon and by corner. Materials are not set here; MergeMaterials writes them
// later for the whole mesh.
void FbxGeometryConverter::MergePolygons(FbxMesh* source, FbxMesh* target, int offset) {
    if (!source || !target) return;
    for (int p = 0; p < source->GetPolygonCount(); ++p) {
        target->BeginPolygon(-1, -1, -1, true);
        for (int i = 0; i < source->GetPolygonSize(p); ++i)
            target->AddPolygon(source->GetPolygonVertex(p, i) + offset);
        target->EndPolygon();
    }
}

// The target comes first here, while MergePolygons and MergeSkins take the source first. All are
// mesh pointers, so the compiler will not notice a swap.
void FbxGeometryConverter::MergeEdges(FbxMesh* target, FbxMesh* source, int offset) {
    if (!source || !target) return;
    for (int e = 0; e < source->GetMeshEdgeCount(); ++e) {
        // Both ends start at -1, so an edge whose ends are not filled in is skipped and not added
        // with a bare offset as its point.
        int start = -1, end = -1;
        source->GetMeshEdgeVertices(e, start, end);
        if (start >= 0 && end >= 0) (void)target->AddMeshEdge(start + offset, end + offset, false);
    }
}

// Expects nodes that are not null and have a mesh, which MergeNodeMeshes has checked. False means
// a failure that undoes the merge; true can also mean that no materials were carried.
bool FbxGeometryConverter::MergeMaterials(const FbxArray<FbxNode*>& nodes, FbxNode* node) {
    FbxMesh* target = node ? node->GetMesh() : nullptr;
    if (!target) return false;
    FbxArray<FbxSurfaceMaterial*> gathered;
    for (int n = 0; n < nodes.GetCount(); ++n) {
        // A single node without materials leaves the whole merged mesh without them, since its
        // polygons would have no index to take. This also guarantees that `count` is at least 1
        // below, so `table[0]` exists.
        if (nodes[n]->GetMaterialCount() == 0) return true;
        for (int m = 0; m < nodes[n]->GetMaterialCount(); ++m)
            if (gathered.AddIfAbsent(nodes[n]->GetMaterial(m)) < 0) return false;
    }
    if (target->GetLayerCount() == 0 && target->CreateLayer() < 0) return false;
    auto* merged = static_cast<FbxLayerElementMaterial*>(
        target->GetLayer(0)->CreateLayerElementOfType(eFbxLayerElementMaterial));
    if (!merged) return false;
    merged->SetMappingMode(FbxLayerElement::eByPolygon);
    merged->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // Maps a node's own material number to the number in `gathered`. If the first node has A and B
    // and the second has B and C, `gathered` is A, B, C and the second table is 1, 2, so that
    // node's polygon with index 1 gets 2.
    FbxArray<int> table;
    for (int n = 0; n < nodes.GetCount(); ++n) {
        FbxNode* from = nodes[n];
        const int count = from->GetMaterialCount();
        if (!table.Resize(count)) return false;
        for (int m = 0; m < count; ++m) table[m] = gathered.Find(from->GetMaterial(m));
        FbxMesh* mesh = from->GetMesh();
        FbxLayer* layer = mesh->GetLayer(0);
        FbxLayerElementMaterial* element = layer ? layer->GetElementType4() : nullptr;
        const MergeMapping mapping = element ? element->GetMappingMode() : FbxLayerElement::eNone;
        // A polygon whose material cannot be read takes its node's first, so
        // the merged element keeps one index per polygon.
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            int index = 0;
            if (mapping == FbxLayerElement::eByPolygon || mapping == FbxLayerElement::eAllSame) {
                // An all-same element keeps its one index in entry 0, which is read for every
                // polygon of the mesh.
                const int at = mapping == FbxLayerElement::eByPolygon ? p : 0;
                FbxLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
                index = at < indices.RawCount() ? indices.GetAt(at) : 0;
                if (index < 0 || index >= count) index = 0;
            }
            if (merged->GetIndexArray().Add(table[index]) < 0) return false;
        }
    }
    // Adding in the order of `gathered` makes the node's material slots match the indices just
    // written. This holds because the node is new and has no materials before.
    for (int m = 0; m < gathered.GetCount(); ++m)
        if (node->AddMaterial(gathered[m]) < 0) return false;
    return true;
}

// Called once per source mesh, and collects all of them in one skin on the target. A source
// without a skin is a success and adds nothing.
bool FbxGeometryConverter::MergeSkins(FbxMesh* source, FbxMesh* target, int offset, FbxScene* scene) {
    if (!source || !target || !scene) return false;
    auto* from = FbxCast<FbxSkin>(source->GetDeformer(0, FbxDeformer::eSkin));
    if (!from) return true;
    // Finds the skin that an earlier source mesh caused to be made, so only the first skinned mesh
    // creates one.
    auto* to = FbxCast<FbxSkin>(target->GetDeformer(0, FbxDeformer::eSkin));
    if (!to) {
        to = FbxSkin::Create(scene, "");
        if (!to) return false;
        // Until it is attached the new skin belongs to no mesh, so it must be destroyed here; once
        // attached, it goes with the mesh in MergeUndo. The same holds for a cluster refused
        // further down.
        if (target->AddDeformer(to) < 0) {
            to->Destroy();
            return false;
        }
    }
    for (int c = 0; c < from->GetClusterCount(); ++c) {
        FbxCluster* cluster = from->GetCluster(c);
        if (!cluster) continue;
        // Clusters are matched by the node they link, so two meshes bound to the same bone share
        // one cluster. Their points cannot collide, because each mesh has its own offset range.
        FbxCluster* same = nullptr;
        for (int k = 0; !same && k < to->GetClusterCount(); ++k)
            if (to->GetCluster(k) && to->GetCluster(k)->GetLink() == cluster->GetLink())
                same = to->GetCluster(k);
        const int* indices = cluster->GetControlPointIndices();
        const double* weights = cluster->GetControlPointWeights();
        const int count = cluster->GetControlPointIndicesCount();
        if (same) {
            for (int i = 0; indices && i < count; ++i)
                same->AddControlPointIndex(indices[i] + offset, weights[i]);
            continue;
        }
        FbxCluster* made = FbxCluster::Create(scene, "");
        if (!made) return false;
        made->Copy(*cluster);
        // The merged points are already in world space, so the mesh transform copied from the
        // source is replaced by identity; keeping it would apply the source's placement a second
        // time.
        made->SetTransformMatrix(FbxAffineMatrix());
        int* moved = made->GetControlPointIndices();
        // The copied indices still count from the source mesh's first point and are moved in
        // place. The weights need no change.
        for (int i = 0; moved && i < made->GetControlPointIndicesCount(); ++i) moved[i] += offset;
        if (!to->AddCluster(made)) {
            made->Destroy();
            return false;
        }
    }
    return true;
}

FbxNode* FbxGeometryConverter::MergeNodeMeshes(const FbxArray<FbxNode*>* nodes, const char* name,
                                               FbxScene* scene) {
    // An empty list gives null, not an empty node.
    if (!nodes || !scene || nodes->GetCount() == 0) return nullptr;
    // Every node is checked before anything is made.
    FbxArray<MergeSource> sources;
    if (!sources.Resize(nodes->GetCount())) return nullptr;
    // Held in 64 bits so that the sum cannot overflow before it is compared. Two meshes of 1.5
    // billion points give 3 billion, which is above INT32_MAX, and the merge is refused.
    int64_t total = 0;
    for (int n = 0; n < nodes->GetCount(); ++n) {
        FbxNode* node = (*nodes)[n];
        FbxMesh* mesh = node ? node->GetMesh() : nullptr;
        if (!mesh || !FbxMeshPolygonsAreReadable(*mesh)) return nullptr;
        sources[n] = {node, mesh, static_cast<int>(total), FbxAffineMatrix()};
        ComputeGeometryWorldMatrix(node, sources[n].world);
        total += mesh->GetControlPointsCount();
        // Tested after each addition, so the offset cast to int for the next mesh is always in
        // range.
        if (total > INT32_MAX) return nullptr;
    }

    // Watched from here: any failed allocation undoes the whole merge.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxNode* node = FbxNode::Create(scene, name ? name : "");
    FbxMesh* mesh = node ? FbxMesh::Create(scene, "") : nullptr;
    // The comma expression ignores what SetNodeAttribute returns and reads the attribute back, so
    // the merge goes on only if the node really holds the mesh. All points are allocated at once
    // here, before any offset is written to.
    bool whole = mesh && (node->SetNodeAttribute(mesh), node->GetNodeAttribute() == mesh) &&
                 mesh->InitControlPoints(static_cast<int>(total));
    for (int s = 0; whole && s < sources.GetCount(); ++s) {
        const MergeSource& source = sources[s];
        whole = MergeControlPoints(source.node, mesh, source.offset);
        if (!whole) break;
        MergePolygons(source.mesh, mesh, source.offset);
        MergeEdges(mesh, source.mesh, source.offset);
        whole = MergeSkins(source.mesh, mesh, source.offset, scene);
    }
    whole = whole && MergeMaterials(*nodes, node);
    if (whole) MergeLayerElements(*mesh, sources);
    // MergeLayerElements, MergePolygons and MergeEdges report nothing, so the failure count is
    // their only way to fail the merge. It must be read after the last of them has run.
    if (!whole || FbxAllocationFailureCount() != failures) {
        MergeUndo(node, mesh);
        return nullptr;
    }
    // The node is returned without being put under a parent here, and the listed nodes stay in
    // place beside it.
    return node;
}

// Puts all children of the root under one new node that carries the negated centre as its
// translation. False covers both a scene that needs no move and a move that failed.
bool FbxGeometryConverter::RecenterScene(FbxScene* scene, double threshold) {
    FbxNode* root = scene ? scene->GetRootNode() : nullptr;
    if (!root || root->GetChildCount() == 0) return false;
    FbxVector4 minimum, maximum, centre;
    // With a centre of (30, 40, 0) the distance is 50, so a threshold of 50 still moves the scene
    // and the new node gets (-30, -40, 0).
    if (!scene->ComputeBoundingBox(minimum, maximum, centre, false, FbxTimeInfinite)) return false;
    // A centre that is not a number is no reason to move anything.
    if (!(std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]) >= threshold))
        return false;

    // The children are listed beforehand because adding one to the new node takes it from the
    // root, which would shift the root's numbering during the loop.
    FbxArray<FbxNode*> children;
    if (!children.Resize(root->GetChildCount())) return false;
    for (int i = 0; i < children.GetCount(); ++i) children[i] = root->GetChild(i);
    FbxNode* top = FbxNode::Create(scene, "Re-center Root Node");
    if (!top) return false;
    top->LclTranslation.Set(FbxDouble3{{-centre[0], -centre[1], -centre[2]}});
    int moved = 0;
    while (moved < children.GetCount() && top->AddChild(children[moved])) ++moved;
    // The new node joins the root only after all children have moved. If that last step is
    // refused, `moved` equals the full count and every child goes back.
    if (moved == children.GetCount() && root->AddChild(top)) return true;
    // A refused move puts the moved ones back, in their order.
    for (int i = 0; i < moved; ++i) (void)root->AddChild(children[i]);
    // Destroyed only after the children have been taken out again, so that none is still under it.
    top->Destroy();
    return false;
}

}  // namespace orvan
