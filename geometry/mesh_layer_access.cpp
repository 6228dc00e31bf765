// Shortcuts to the layer elements the writers and converters use most: UVs
// of a channel, material and texture indices, creases and holes.

#include "geometry/layer.h"
#include "geometry/mesh.h"

namespace orvan {

namespace {

// Gives the mesh direct access to common layer data: UVs, material and texture indices, smoothing,
// creases and holes. The Init methods work on layer 0, creating the layer and the element when
// they are missing, then set the modes and size the arrays; the getters and setters that follow
// use what is there and report a missing element or an unsuitable mode through their result or by
// doing nothing. Creases and holes share a few templates that differ just in value type, mapping
// and the mesh count that bounds the index.
FbxLayerElementUV* ChannelUVs(const FbxLayer* layer, int channel) {
    return layer && FbxIsTextureChannel(channel) ? layer->GetUVs(channel) : nullptr;
}

// Creases and holes live in the first layer holding their kind, with the
// stated mapping and direct values.
template <typename T>
FbxLayerElementArrayTemplate<T>* SubdivisionValues(FbxLayerElementTemplate<T>* element,
                                                   FbxLayerElement::MappingInformationType mapping) {
    // The callers index the direct array by edge, control point or polygon number, which is right
    // for this mapping and direct reference alone. Any other arrangement counts as absent.
    if (!element || element->GetMappingMode() != mapping ||
        element->GetReferenceMode() != FbxLayerElement::eDirect)
        return nullptr;
    return &element->GetDirectArray();
}

// Hands out the element's own array, not a copy. *out becomes null when the element does not fit.
template <typename T>
bool GetSubdivisionArray(FbxLayerElementTemplate<T>* element, FbxLayerElement::MappingInformationType mapping,
                         FbxLayerElementArrayTemplate<T>** out) {
    if (!out) return false;
    *out = SubdivisionValues(element, mapping);
    return *out != nullptr;
}

// Writes one value under a read-write lock. The index must lie within the mesh's own count, passed
// as limit, and within the stored array, which can be shorter; the array is not grown.
template <typename T>
bool SetSubdivisionValue(FbxLayerElementTemplate<T>* element, FbxLayerElement::MappingInformationType mapping,
                         int index, int limit, const T& value) {
    FbxLayerElementArrayTemplate<T>* values = SubdivisionValues(element, mapping);
    if (!values || index < 0 || index >= limit || index >= values->RawCount()) return false;
    T* data = values->GetLocked(eFbxLayerArrayReadWriteLock);
    if (!data) return false;
    data[index] = value;
    // Each successful GetLocked is paired with a Release; a return in between would leave the
    // array locked.
    values->Release(&data);
    return true;
}

// Copies as many values as both the element and the source hold: a shorter
// source is never read past its end.
template <typename T>
bool SetSubdivisionValues(FbxLayerElementTemplate<T>* element,
                          FbxLayerElement::MappingInformationType mapping, const FbxArray<T>& source) {
    FbxLayerElementArrayTemplate<T>* values = SubdivisionValues(element, mapping);
    if (!values || values->RawCount() == 0) return false;
    // With five stored values and a source of three, the first three are replaced and the last two
    // keep their values. An empty source changes nothing and still counts as success.
    const int count = values->RawCount() < source.GetCount() ? values->RawCount() : source.GetCount();
    T* data = values->GetLocked(eFbxLayerArrayReadWriteLock);
    if (!data) return false;
    for (int i = 0; i < count; ++i) data[i] = source[i];
    values->Release(&data);
    return true;
}

// Returns zero or false when the element does not fit or the index is out of range, so a caller
// cannot tell a missing value from one that is stored as zero.
template <typename T>
T GetSubdivisionValue(FbxLayerElementTemplate<T>* element, FbxLayerElement::MappingInformationType mapping,
                      int index, int limit) {
    FbxLayerElementArrayTemplate<T>* values = SubdivisionValues(element, mapping);
    if (!values || index < 0 || index >= limit) return T{};
    return values->GetAt(index);  // zero outside the array
}

// Makes the element refer by index, with one index per polygon for eByPolygon. Any other mapping
// is turned into eAllSame with a single index.
void InitIndices(FbxLayerElementTemplate<FbxTexture*>* element,
                 FbxLayerElement::MappingInformationType mapping, int polygons) {
    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    FbxLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
    indices.Clear();
    if (mapping == FbxLayerElement::eByPolygon) {
        element->SetMappingMode(FbxLayerElement::eByPolygon);
        indices.Resize(polygons);
    } else {
        element->SetMappingMode(FbxLayerElement::eAllSame);
        indices.Resize(1);
    }
}

}  // namespace

// ---- UVs of a texture channel

void FbxMesh::InitTextureUV(int count, int channel) {
    // A channel outside the texture range is refused before a layer gets created for it.
    if (!FbxIsTextureChannel(channel)) return;
    // A mesh without layers gets its first one here; the null test after it covers a creation that
    // failed.
    FbxLayer* layer = GetLayer(0) ? GetLayer(0) : GetLayer(CreateLayer());
    if (!layer) return;
    FbxLayerElementUV* uvs = layer->GetUVs(channel);
    // The true asks for the channel's UV element; InitTextureIndices passes false to get its
    // texture element.
    if (!uvs) uvs = static_cast<FbxLayerElementUV*>(layer->CreateLayerElementOfType(channel, true));
    if (!uvs) return;
    // Clearing before resizing drops the old coordinates instead of carrying them over. Mapping
    // and reference modes are left alone; InitTextureUVIndices sets those.
    uvs->GetDirectArray().Clear();
    uvs->GetDirectArray().Resize(count);
}

// Chooses how the channel's UVs are addressed. Per polygon vertex they go through indices, while
// by control point or all the same they are read directly. The index array is not sized here:
// SetTextureUVIndex does that on its first write.
void FbxMesh::InitTextureUVIndices(FbxLayerElement::MappingInformationType mapping, int channel) {
    if (!FbxIsTextureChannel(channel)) return;
    FbxLayer* layer = GetLayer(0) ? GetLayer(0) : GetLayer(CreateLayer());
    if (!layer) return;
    FbxLayerElementUV* uvs = layer->GetUVs(channel);
    if (!uvs) uvs = static_cast<FbxLayerElementUV*>(layer->CreateLayerElementOfType(channel, true));
    if (!uvs) return;
    // The modes are set after Clear, so the ones chosen below stand whatever it resets.
    uvs->Clear();
    switch (mapping) {
        case FbxLayerElement::eByControlPoint:
        case FbxLayerElement::eAllSame:
            uvs->SetMappingMode(mapping);
            uvs->SetReferenceMode(FbxLayerElement::eDirect);
            break;
        case FbxLayerElement::eByPolygonVertex:
            uvs->SetMappingMode(mapping);
            uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            break;
        // Other mappings, such as eByPolygon, are stored as eNone, and GetTextureUVIndex then
        // answers -1.
        default:
            uvs->SetMappingMode(FbxLayerElement::eNone);
            uvs->SetReferenceMode(FbxLayerElement::eDirect);
            break;
    }
}

// Appends to the channel's coordinates in layer 0. Does nothing when the element does not exist,
// so InitTextureUV has to come first.
void FbxMesh::AddTextureUV(const FbxVector2& uv, int channel) {
    if (FbxLayerElementUV* uvs = ChannelUVs(GetLayer(0), channel)) uvs->GetDirectArray().Add(uv);
}

bool FbxMesh::GetTextureUV(FbxLayerElementArrayTemplate<FbxVector2>** out, int channel) const {
    if (!out) return false;
    FbxLayerElementUV* uvs = ChannelUVs(GetLayer(0), channel);
    *out = uvs ? &uvs->GetDirectArray() : nullptr;
    return uvs != nullptr;
}

int FbxMesh::GetTextureUVCount(int channel) const {
    FbxLayerElementUV* uvs = ChannelUVs(GetLayer(0), channel);
    return uvs ? uvs->GetDirectArray().RawCount() : 0;
}

// Finds the UV index of one polygon corner: position 2 of a polygon with mIndex 3 reads entry 5.
// Returns -1 for a bad argument, other modes or an index array that is too short.
int FbxMesh::GetTextureUVIndex(int polygon, int position, int channel) const {
    FbxLayerElementUV* uvs = ChannelUVs(GetLayer(0), channel);
    if (!uvs || uvs->GetMappingMode() != FbxLayerElement::eByPolygonVertex ||
        uvs->GetReferenceMode() != FbxLayerElement::eIndexToDirect)
        return -1;
    if (polygon < 0 || polygon >= GetPolygonCount() || position < 0 || position >= mPolygons[polygon].mSize)
        return -1;
    const int vertex = mPolygons[polygon].mIndex + position;
    FbxLayerElementArrayTemplate<int>& indices = uvs->GetIndexArray();
    return vertex < indices.RawCount() ? indices.GetAt(vertex) : -1;
}

void FbxMesh::SetTextureUVIndex(int polygon, int position, int uvIndex, int channel) {
    FbxLayerElementUV* uvs = ChannelUVs(GetLayer(0), channel);
    if (!uvs || uvs->GetMappingMode() != FbxLayerElement::eByPolygonVertex ||
        uvs->GetReferenceMode() != FbxLayerElement::eIndexToDirect)
        return;
    if (polygon < 0 || polygon >= GetPolygonCount() || position < 0 || position >= mPolygons[polygon].mSize)
        return;
    const int vertex = mPolygons[polygon].mIndex + position;
    FbxLayerElementArrayTemplate<int>& indices = uvs->GetIndexArray();
    // Grows the array to cover the whole mesh at once, so filling corner by corner resizes it a
    // single time. The test on the next line still guards the write in case the growth failed.
    if (indices.RawCount() < mPolygonVertices.GetCount()) indices.Resize(mPolygonVertices.GetCount());
    if (vertex < indices.RawCount()) indices.SetAt(vertex, uvIndex);
}

// Counts layers that hold at least one UV set, not the sets themselves: a layer with three sets
// adds one.
int FbxMesh::GetUVLayerCount() const {
    int count = 0;
    for (int i = 0; i < GetLayerCount(); ++i)
        if (GetLayer(i)->GetUVSetCount() > 0) ++count;
    return count;
}

// Appends to the caller's array without clearing it, so results of several layers can be gathered;
// the same array is returned for chaining.
FbxArray<int>& FbxMesh::GetUVSetChannelsOfLayer(FbxArray<int>& channels, int layerIndex) const {
    const FbxLayer* layer = GetLayer(layerIndex);
    if (!layer) return channels;
    for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel)
        if (layer->GetUVs(channel)) (void)channels.Add(channel);  // void interface: short when memory runs out
    return channels;
}

// ---- Per polygon vertex, by UV set name

bool FbxMesh::GetPolygonVertexUV(int polygon, int position, const char* uvSetName, FbxVector2& uv,
                                 bool& unmapped) const {
    // The set is looked up by name on each call, which GetPolygonVertexUVs repeats for each
    // corner.
    const FbxLayerElementUV* uvs = GetElementUV(uvSetName);
    int index = -1;
    if (!uvs || !GetPolygonVertexElementIndex(uvs, polygon, position, index)) return false;
    // An index of -1 means the corner has no UV. That is a success with unmapped set and uv left
    // untouched, while an index outside the array in any other way is a failure.
    unmapped = index == -1;
    if (unmapped) return true;
    FbxLayerElementArrayTemplate<FbxVector2>& direct = uvs->GetDirectArray();
    if (index < 0 || index >= direct.RawCount()) return false;
    uv = direct.GetAt(index);
    return true;
}

// Fills one UV per polygon vertex and lists the vertices without one, if asked. A single failing
// corner empties uvs and ends the call. With no polygon corners to visit the name is not looked
// up, so the result is true even for an unknown set.
bool FbxMesh::GetPolygonVertexUVs(const char* uvSetName, FbxArray<FbxVector2>& uvs,
                                  FbxArray<int>* unmappedVertices) const {
    uvs.Clear();
    if (unmappedVertices) unmappedVertices->Clear();
    const int vertexCount = mPolygonVertices.GetCount();
    if (vertexCount > 0 && !uvs.Resize(vertexCount)) return false;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        for (int k = 0; k < mPolygons[p].mSize; ++k) {
            const int v = mPolygons[p].mIndex + k;
            FbxVector2 uv;
            bool unmapped = false;
            if (v < 0 || v >= vertexCount || !GetPolygonVertexUV(p, k, uvSetName, uv, unmapped) ||
                (unmapped && unmappedVertices && unmappedVertices->Add(v) < 0)) {
                uvs.Clear();
                return false;
            }
            // Unmapped corners still take a slot, which keeps uvs indexed by polygon vertex.
            uvs[v] = unmapped ? FbxVector2() : uv;
        }
    }
    return true;
}

// ---- Materials and textures

void FbxMesh::InitMaterialIndices(FbxLayerElement::MappingInformationType mapping) {
    FbxLayer* layer = GetLayer(0) ? GetLayer(0) : GetLayer(CreateLayer());
    if (!layer) return;
    FbxLayerElementMaterial* materials = layer->GetElementType4();
    if (!materials)
        materials =
            static_cast<FbxLayerElementMaterial*>(layer->CreateLayerElementOfType(eFbxLayerElementMaterial));
    if (!materials) return;
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    FbxLayerElementArrayTemplate<int>& indices = materials->GetIndexArray();
    indices.Clear();
    if (mapping == FbxLayerElement::eByControlPoint) {
        // Without control points the call stops with the indices emptied and the earlier mapping
        // mode still in force.
        if (GetControlPointsCount() == 0) return;
        materials->SetMappingMode(mapping);
        indices.Resize(GetControlPointsCount());
    } else if (mapping == FbxLayerElement::eByPolygon) {
        materials->SetMappingMode(mapping);
        indices.Resize(GetPolygonCount());
    } else {
        materials->SetMappingMode(FbxLayerElement::eAllSame);
        indices.Resize(1);
    }
}

// Succeeds when the material element refers through indices. With direct reference there is no
// index array to use, so *out is set to null.
bool FbxMesh::GetMaterialIndices(FbxLayerElementArrayTemplate<int>** out) const {
    if (!out) return false;
    const FbxLayer* layer = GetLayer(0);
    FbxLayerElementMaterial* materials = layer ? layer->GetElementType4() : nullptr;
    *out = materials && materials->GetReferenceMode() != FbxLayerElement::eDirect
               ? &materials->GetIndexArray()
               : nullptr;
    return *out != nullptr;
}

void FbxMesh::InitTextureIndices(FbxLayerElement::MappingInformationType mapping, int channel) {
    if (!FbxIsTextureChannel(channel)) return;
    FbxLayer* layer = GetLayer(0) ? GetLayer(0) : GetLayer(CreateLayer());
    if (!layer) return;
    FbxLayerElementTexture* textures = layer->GetTextures(channel);
    if (!textures)
        textures = static_cast<FbxLayerElementTexture*>(layer->CreateLayerElementOfType(channel, false));
    // The element can still be null here if its creation failed; the callee checks for that.
    InitTextureIndicesOfElement(textures, mapping);
}

void FbxMesh::InitTextureIndicesOfElement(FbxLayerElementTexture* element,
                                          FbxLayerElement::MappingInformationType mapping) {
    if (element) InitIndices(element, mapping, GetPolygonCount());
}

// Follows the same rule as GetMaterialIndices, for the texture element of one channel.
bool FbxMesh::GetTextureIndices(FbxLayerElementArrayTemplate<int>** out, int channel) const {
    if (!out) return false;
    const FbxLayer* layer = GetLayer(0);
    FbxLayerElementTexture* textures =
        layer && FbxIsTextureChannel(channel) ? layer->GetTextures(channel) : nullptr;
    *out = textures && textures->GetReferenceMode() != FbxLayerElement::eDirect ? &textures->GetIndexArray()
                                                                                : nullptr;
    return *out != nullptr;
}

// Checks the layer and the channel, then leaves the writing to StoreIndex. A null layer or a
// channel outside the texture range is ignored.
void FbxMesh::SetLastPolygonTextureIndex(FbxLayer* layer, int textureIndex, int channel) {
    if (layer && FbxIsTextureChannel(channel)) StoreIndex(*layer, channel, textureIndex);
}

// Counts entries of the index array, not smoothing values held directly.
int FbxMesh::GetSmoothingIndexCount() const {
    const FbxLayer* layer = GetLayer(0);
    FbxLayerElementSmoothing* smoothing = layer ? layer->GetElementType8() : nullptr;
    return smoothing ? smoothing->GetIndexArray().RawCount() : 0;
}

// ---- Creases and holes

bool FbxMesh::GetEdgeCreaseArray(FbxLayerElementArrayTemplate<double>** out) const {
    // Edge creases need one value per edge, in the order of the edge list.
    return GetSubdivisionArray(GetElementEdgeCrease(0), FbxLayerElement::eByEdge, out);
}
bool FbxMesh::SetEdgeCrease(int edge, double value) {
    // The edge count is the upper bound, so a crease cannot be set before the edge list holds that
    // edge, even if the array is longer.
    return SetSubdivisionValue(GetElementEdgeCrease(0), FbxLayerElement::eByEdge, edge, GetMeshEdgeCount(),
                               value);
}
bool FbxMesh::SetEdgeCreases(const FbxArray<double>& values) {
    return SetSubdivisionValues(GetElementEdgeCrease(0), FbxLayerElement::eByEdge, values);
}
double FbxMesh::GetEdgeCrease(int edge) const {
    return GetSubdivisionValue(GetElementEdgeCrease(0), FbxLayerElement::eByEdge, edge, GetMeshEdgeCount());
}

bool FbxMesh::GetVertexCreaseArray(FbxLayerElementArrayTemplate<double>** out) const {
    return GetSubdivisionArray(GetElementVertexCrease(0), FbxLayerElement::eByControlPoint, out);
}
// Vertex creases belong to control points, not polygon vertices, so polygons meeting at a point
// share one value.
bool FbxMesh::SetVertexCrease(int controlPoint, double value) {
    return SetSubdivisionValue(GetElementVertexCrease(0), FbxLayerElement::eByControlPoint, controlPoint,
                               GetControlPointsCount(), value);
}
bool FbxMesh::SetVertexCreases(const FbxArray<double>& values) {
    return SetSubdivisionValues(GetElementVertexCrease(0), FbxLayerElement::eByControlPoint, values);
}
double FbxMesh::GetVertexCrease(int controlPoint) const {
    return GetSubdivisionValue(GetElementVertexCrease(0), FbxLayerElement::eByControlPoint, controlPoint,
                               GetControlPointsCount());
}

bool FbxMesh::GetPolygonHoleArray(FbxLayerElementArrayTemplate<bool>** out) const {
    return GetSubdivisionArray(GetElementHole(0), FbxLayerElement::eByPolygon, out);
}
// Fails without a hole element that is mapped by polygon with direct values; the element is not
// created here.
bool FbxMesh::SetPolygonHole(int polygon, bool hole) {
    return SetSubdivisionValue(GetElementHole(0), FbxLayerElement::eByPolygon, polygon, GetPolygonCount(),
                               hole);
}
bool FbxMesh::SetPolygonHoles(const FbxArray<bool>& holes) {
    return SetSubdivisionValues(GetElementHole(0), FbxLayerElement::eByPolygon, holes);
}
// A polygon without a stored flag, or one that does not exist, reads as not being a hole.
bool FbxMesh::GetPolygonHole(int polygon) const {
    return GetSubdivisionValue(GetElementHole(0), FbxLayerElement::eByPolygon, polygon, GetPolygonCount());
}

}  // namespace orvan
