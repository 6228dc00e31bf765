/*
 * Stores the control points of a geometry and manages the normals, tangents, binormals and UV sets
 * attached to its layers. The points are in mControlPoints, while the vectors and UVs are layer
 * elements, so their methods first look up a layer and, when creating, may add one. The Init
 * methods for vectors share InitVectors, and the matching getters share GetVectors. BBoxMin and
 * BBoxMax are properties that change with ComputeBBox, not with edits to the points.
 * ContentWriteTo and ContentReadFrom have to agree on the order and size of what they stream.
 */
#include "geometry/geometry_base.h"

#include <cfloat>
#include <cstring>

#include "core/file.h"
#include "core/string_list.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

FbxClassId FbxGeometryBase::ClassId;

FbxGeometryBase* FbxGeometryBase::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxGeometryBase*>(CreateOfClass(ClassId, manager, name));
}

FbxGeometryBase* FbxGeometryBase::Create(FbxObject* container, const char* name) {
    return static_cast<FbxGeometryBase*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxGeometryBase::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxGeometryBase>(manager, name, from);
}

FbxGeometryBase::FbxGeometryBase(FbxManager* manager, const char* name) : FbxLayerContainer(manager, name) {}

FbxGeometryBase::~FbxGeometryBase() = default;

// The base's properties come first, then the five of this class with their defaults: an empty box
// at the origin and all three flags on. The flag names contain spaces, unlike the members, and a
// lookup by name has to use them in that form.
void FbxGeometryBase::ConstructProperties(bool forceSet) {
    FbxLayerContainer::ConstructProperties(forceSet);
    const FbxDouble3 zero = {{0.0, 0.0, 0.0}};
    BBoxMin = FbxTypedProperty::InitDouble3(this, "BBoxMin", FbxDataTypeVector, zero, forceSet);
    BBoxMax = FbxTypedProperty::InitDouble3(this, "BBoxMax", FbxDataTypeVector, zero, forceSet);
    PrimaryVisibility =
        FbxTypedProperty::InitBool(this, "Primary Visibility", FbxDataTypeBool, true, forceSet);
    CastShadow = FbxTypedProperty::InitBool(this, "Casts Shadows", FbxDataTypeBool, true, forceSet);
    ReceiveShadow = FbxTypedProperty::InitBool(this, "Receive Shadows", FbxDataTypeBool, true, forceSet);
}

FbxObject& FbxGeometryBase::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxLayerContainer::Copy(other);
    const FbxGeometryBase& source = static_cast<const FbxGeometryBase&>(other);
    // The points are copied as one block of memory, which needs equal counts on both sides, hence
    // the resize first. The count test keeps memcpy from being called with the null pointer an
    // empty array may have.
    if (mControlPoints.Resize(source.mControlPoints.GetCount()) && source.mControlPoints.GetCount() > 0)
        std::memcpy(static_cast<void*>(mControlPoints.GetArray()), source.mControlPoints.GetArray(),
                    sizeof(FbxVector4) * static_cast<size_t>(source.mControlPoints.GetCount()));
    return *this;
}

void FbxGeometryBase::Compact() {
    if (!mControlPoints.Resize(mControlPoints.GetCount())) return;  // count and capacity are equal already
}

void FbxGeometryBase::ContentClear() {
    mControlPoints.Clear();
    ClearLayers();
}

// ---- Control points

bool FbxGeometryBase::InitControlPoints(int count) {
    if (count < 0) return false;
    // Old points are dropped before the array grows again, whereas SetControlPointCount resizes
    // what is there.
    mControlPoints.Clear();
    return mControlPoints.Resize(count);
}

bool FbxGeometryBase::SetControlPointAt(const FbxVector4& point, int index) {
    // Negative indices name no point: nothing is touched.
    if (index < 0) return false;
    // Writing past the end grows the array just enough: index 5 in an array of 3 points gives a
    // count of 6.
    if (index >= mControlPoints.GetCount() && !mControlPoints.Resize(index + 1)) return false;
    mControlPoints[index] = point;
    return true;
}

void FbxGeometryBase::SetControlPointAt(const FbxVector4& point, const FbxVector4& normal, int index,
                                        bool indexedSearch) {
    FbxLayer* layer = GetLayer(0);
    // Without layer 0 the point is not written either. With a layer but no normals, the point is
    // set and the normal ignored.
    if (!layer) return;
    if (!SetControlPointAt(point, index)) return;
    if (layer->GetElementType1()) SetControlPointNormalAt(normal, index, indexedSearch);
}

FbxVector4 FbxGeometryBase::GetControlPointAt(int index) const {
    // A bad index gives a vector of four zeros, which cannot be told apart from a stored point
    // with those values.
    if (index < 0 || index >= mControlPoints.GetCount()) return FbxVector4(0.0, 0.0, 0.0, 0.0);
    return mControlPoints[index];
}

// Sets one normal in layer 0 and never creates the element. In direct mode the value goes straight
// to the given index; in other modes it goes into the direct array and the index array receives
// its position.
void FbxGeometryBase::SetControlPointNormalAt(const FbxVector4& normal, int index, bool indexedSearch) {
    FbxLayer* layer = GetLayer(0);
    FbxLayerElementNormal* normals = layer ? layer->GetElementType1() : nullptr;
    if (!normals || index < 0) return;
    FbxLayerElementArrayTemplate<FbxVector4>& direct = normals->GetDirectArray();
    if (normals->GetReferenceMode() == FbxLayerElement::eDirect) {
        // SetAt needs an existing entry, so the array is grown first when the index lies past its
        // end.
        if (index >= direct.RawCount()) direct.Resize(index + 1);
        direct.SetAt(index, normal);
        return;
    }
    int position = -1;
    // The search reuses an equal normal that is already stored. Without it, or without a match,
    // the normal is appended: after 4 stored values the new one gets position 4, and that number
    // goes into the index array. Setting the same index again therefore adds values and does not
    // remove the old one.
    if (indexedSearch) position = direct.Find(&normal, kFbxTypeVector4);
    if (position < 0) position = direct.Add(normal);
    if (position < 0) return;
    FbxLayerElementArrayTemplate<int>& indices = normals->GetIndexArray();
    if (index >= indices.RawCount()) indices.Resize(index + 1);
    indices.SetAt(index, position);
}

FbxVector4* FbxGeometryBase::GetControlPoints(FbxStatus* status) const {
    (void)status;
    // Hands out writable access to the array itself from a const method. The pointer must not be
    // kept across a call that changes the number of points, as the array may move.
    return const_cast<FbxVector4*>(mControlPoints.GetArray());
}

bool FbxGeometryBase::SetControlPointCount(int count) {
    return mControlPoints.Resize(count);
}

int FbxGeometryBase::MemoryUsage() const {
    // Each point counts as 32 bytes, four doubles, so 1000 points add 32000. The number of points
    // is used, not the room reserved.
    int total = static_cast<int>(sizeof(*this)) + 32 * mControlPoints.GetCount();
    for (int i = 0; i < GetLayerCount(); ++i) total += GetLayer(i)->MemoryUsage();
    return total;
}

// ---- Normals, tangents and binormals

FbxLayer* FbxGeometryBase::LayerOrNew(int layerIndex) {
    if (FbxLayer* layer = GetLayer(layerIndex)) return layer;
    // The new layer has the index CreateLayer gives it, which need not be the one asked for.
    // Callers test the result for null.
    return GetLayer(CreateLayer());
}

// Prepares a normal, tangent or binormal element with zeroed direct values, reusing one the layer
// already has. The reused element loses its old values and indices.
void FbxGeometryBase::InitVectors(int type, int count, int layerIndex, const char* name) {
    FbxLayer* layer = LayerOrNew(layerIndex);
    if (!layer) return;
    auto* element = static_cast<FbxLayerElementTemplate<FbxVector4>*>(layer->GetLayerElementOfType(type));
    if (!element) {
        switch (type) {
            case eFbxLayerElementNormal:
                element = CreateLayerElementType1(this, name);
                break;
            case eFbxLayerElementBinormal:
                element = CreateLayerElementType2(this, name);
                break;
            // Any type other than normal and binormal lands here, so a caller has to pass one of
            // the three vector types.
            default:
                element = CreateLayerElementType3(this, name);
                break;
        }
        if (!element) return;
        layer->SetLayerElementOfType(element, type);
    }
    const int points = GetControlPointsCount();
    // A count of zero or less means one value for each control point. For 8 points, a count of 0
    // gives 8 values mapped by control point, and 24 gives 24 values mapped by polygon vertex. A
    // count equal to the number of points is also mapped by control point.
    const int size = count > 0 ? count : points;
    // The room comes first, so that running out of memory leaves the element
    // as it was; cut to nothing and grown again within that room, every value
    // reads zero without a second allocation.
    FbxLayerElementArrayTemplate<FbxVector4>& direct = element->GetDirectArray();
    direct.Resize(size);
    // The size is checked because the result of Resize is not used; modes and indices stay
    // unchanged after a shortage.
    if (direct.RawCount() != size) return;
    direct.Resize(0);
    direct.Resize(size);
    element->SetMappingMode(count > 0 && count != points ? FbxLayerElement::eByPolygonVertex
                                                         : FbxLayerElement::eByControlPoint);
    // The old indices refer to values that have just been cleared, so they must not survive the
    // switch to direct mode.
    if (element->GetReferenceMode() != FbxLayerElement::eDirect) element->GetIndexArray().Clear();
    element->SetReferenceMode(FbxLayerElement::eDirect);
}

void FbxGeometryBase::InitNormals(int count) {
    InitVectors(eFbxLayerElementNormal, count, 0, "");
}

void FbxGeometryBase::InitTangents(int count, int layerIndex, const char* name) {
    InitVectors(eFbxLayerElementTangent, count, layerIndex, name);
}

void FbxGeometryBase::InitBinormals(int count, int layerIndex, const char* name) {
    InitVectors(eFbxLayerElementBinormal, count, layerIndex, name);
}

// Returns either array of an element through an untyped pointer. The caller has to match indices
// with the pointer type it passes: false gives an array of vectors, true an array of int. After a
// failure the output is null, provided out itself is not.
bool FbxGeometryBase::GetVectors(int type, int layerIndex, bool indices, void** out) const {
    if (!out) return false;
    *out = nullptr;
    const FbxLayer* layer = GetLayer(layerIndex);
    auto* element =
        layer ? static_cast<FbxLayerElementTemplate<FbxVector4>*>(layer->GetLayerElementOfType(type))
              : nullptr;
    if (!element) return false;
    if (!indices) {
        *out = &element->GetDirectArray();
        return true;
    }
    // In direct mode the index array has no meaning, so asking for it fails.
    if (element->GetReferenceMode() == FbxLayerElement::eDirect) return false;
    *out = &element->GetIndexArray();
    return true;
}

bool FbxGeometryBase::GetNormals(FbxLayerElementArrayTemplate<FbxVector4>** out) const {
    // The cast drops the array type, so the false here has to go with a vector array; the index
    // getters pass true with an array of int.
    return GetVectors(eFbxLayerElementNormal, 0, false, reinterpret_cast<void**>(out));
}
bool FbxGeometryBase::GetNormalsIndices(FbxLayerElementArrayTemplate<int>** out) const {
    return GetVectors(eFbxLayerElementNormal, 0, true, reinterpret_cast<void**>(out));
}
bool FbxGeometryBase::GetTangents(FbxLayerElementArrayTemplate<FbxVector4>** out, int layerIndex) const {
    return GetVectors(eFbxLayerElementTangent, layerIndex, false, reinterpret_cast<void**>(out));
}
bool FbxGeometryBase::GetTangentsIndices(FbxLayerElementArrayTemplate<int>** out, int layerIndex) const {
    return GetVectors(eFbxLayerElementTangent, layerIndex, true, reinterpret_cast<void**>(out));
}
bool FbxGeometryBase::GetBinormals(FbxLayerElementArrayTemplate<FbxVector4>** out, int layerIndex) const {
    return GetVectors(eFbxLayerElementBinormal, layerIndex, false, reinterpret_cast<void**>(out));
}
bool FbxGeometryBase::GetBinormalsIndices(FbxLayerElementArrayTemplate<int>** out, int layerIndex) const {
    return GetVectors(eFbxLayerElementBinormal, layerIndex, true, reinterpret_cast<void**>(out));
}

// ---- Layer elements by kind

FbxLayerElement* FbxGeometryBase::CreateElementOfType(int type) {
    // Fills every existing layer that has no element of this type and returns the last one made.
    // With three layers where only layer 1 has one, elements go into layers 0 and 2, and the one
    // in layer 2 is returned. A new layer is added only when nothing was made that way, for
    // instance when there are no layers.
    FbxLayerElement* created = nullptr;
    for (int i = 0; i < GetLayerCount(); ++i) {
        FbxLayer* layer = GetLayer(i);
        if (layer->GetLayerElementOfType(type)) continue;
        if (FbxLayerElement* element = layer->CreateLayerElementOfType(type)) created = element;
    }
    if (created) return created;
    FbxLayer* layer = GetLayer(CreateLayer());
    return layer ? layer->CreateLayerElementOfType(type) : nullptr;
}

bool FbxGeometryBase::RemoveElementOfType(int type, FbxLayerElement* element) {
    if (!element) return false;
    for (int i = 0; i < GetLayerCount(); ++i) {
        FbxLayer* layer = GetLayer(i);
        // The element is matched by address, so a different element of the same type is not taken
        // for it.
        if (layer->GetLayerElementOfType(type) != element) continue;
        layer->SetLayerElementOfType(nullptr, type);
        return true;
    }
    return false;
}

FbxLayerElement* FbxGeometryBase::GetElementOfType(int type, int index) const {
    const FbxLayer* layer = GetLayerOfType(index, type);
    return layer ? layer->GetLayerElementOfType(type) : nullptr;
}

// ---- UV sets

FbxLayerElementUV* FbxGeometryBase::CreateElementUV(const char* name, int channel) {
    // A set name has to be unused on all layers and texture channels, not just on this channel.
    if (!FbxIsTextureChannel(channel) || GetElementUV(name)) return nullptr;
    FbxLayerElementUV* created = nullptr;
    for (int i = 0; i < GetLayerCount(); ++i) {
        FbxLayer* layer = GetLayer(i);
        // Layers that already have UVs on this channel are left alone. When several layers receive
        // a new element, only the last one is given the name and returned.
        if (layer->GetUVs(channel)) continue;
        if (auto* uv = static_cast<FbxLayerElementUV*>(layer->CreateLayerElementOfType(channel, true)))
            created = uv;
    }
    if (!created) {
        FbxLayer* layer = GetLayer(CreateLayer());
        created =
            layer ? static_cast<FbxLayerElementUV*>(layer->CreateLayerElementOfType(channel, true)) : nullptr;
    }
    if (created) created->SetName(name);
    return created;
}

// The channel is not passed in, so every texture channel of every layer is searched for this very
// element.
bool FbxGeometryBase::RemoveElementUV(FbxLayerElementUV* element) {
    if (!element) return false;
    for (int i = 0; i < GetLayerCount(); ++i) {
        FbxLayer* layer = GetLayer(i);
        for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel) {
            if (layer->GetUVs(channel) != element) continue;
            layer->SetUVs(nullptr, channel);
            return true;
        }
    }
    return false;
}

FbxLayerElementUV* FbxGeometryBase::GetElementUV(int index, int channel) const {
    if (index < 0) return nullptr;
    for (int i = 0; i < GetLayerCount(); ++i) {
        const FbxLayer* layer = GetLayer(i);
        for (int c = kFbxTextureChannelFirst; c <= kFbxTextureChannelLast; ++c) {
            // Channel 0 acts as a wildcard for all texture channels.
            if ((channel != 0 && c != channel) || !layer->GetUVs(c)) continue;
            // The index goes down only at a match, because the test above skips the rest. If layer
            // 0 has UVs on two channels and layer 1 on one, index 2 with channel 0 counts past the
            // first two and returns the one on layer 1.
            if (index-- == 0) return layer->GetUVs(c);
        }
    }
    return nullptr;
}

// Uses the same channel rule as GetElementUV, whose valid indices for that channel are therefore 0
// to this count minus 1.
int FbxGeometryBase::GetElementUVCount(int channel) const {
    int count = 0;
    for (int i = 0; i < GetLayerCount(); ++i)
        for (int c = kFbxTextureChannelFirst; c <= kFbxTextureChannelLast; ++c)
            if ((channel == 0 || c == channel) && GetLayer(i)->GetUVs(c)) ++count;
    return count;
}

FbxLayerElementUV* FbxGeometryBase::GetElementUV(const char* name) const {
    // strcmp must not be given a null pointer, so a null name is searched as an empty one.
    if (!name) name = "";
    for (int i = 0; i < GetLayerCount(); ++i)
        for (int c = kFbxTextureChannelFirst; c <= kFbxTextureChannelLast; ++c)
            if (FbxLayerElementUV* uv = GetLayer(i)->GetUVs(c))
                if (std::strcmp(uv->GetName(), name) == 0) return uv;
    return nullptr;
}

void FbxGeometryBase::GetUVSetNames(FbxStringList& names) const {
    // The previous content of the list is discarded. The names follow in the order GetElementUV
    // uses for its index: by layer, then by channel.
    names.Clear();
    for (int i = 0; i < GetLayerCount(); ++i)
        for (int c = kFbxTextureChannelFirst; c <= kFbxTextureChannelLast; ++c)
            if (FbxLayerElementUV* uv = GetLayer(i)->GetUVs(c)) (void)names.Add(uv->GetName(), 0);  // void interface: short when memory runs out
}

// ---- Bounding box

void FbxGeometryBase::ComputeBBox() {
    // Without loaded content the points say nothing about the real extent, so the stored box is
    // kept.
    if (!IsContentLoaded()) return;
    FbxDouble3 low = {{0.0, 0.0, 0.0}};
    FbxDouble3 high = {{0.0, 0.0, 0.0}};
    // With no points both corners stay at zero; the extreme starting values would otherwise end up
    // in the properties.
    if (mControlPoints.GetCount() > 0) {
        for (int axis = 0; axis < 3; ++axis) {
            // Starting from the opposite extremes lets the first point set both corners. For x
            // values 2, -1 and 5, low goes 2, -1, -1 and high goes 2, 2, 5. The start for high is
            // -DBL_MAX because DBL_MIN is a tiny positive number.
            low[axis] = DBL_MAX;
            high[axis] = -DBL_MAX;
        }
        for (int i = 0; i < mControlPoints.GetCount(); ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                const double value = mControlPoints[i][axis];
                if (!(low[axis] < value)) low[axis] = value;
                if (!(high[axis] > value)) high[axis] = value;
            }
        }
    }
    BBoxMin.Set(low);
    BBoxMax.Set(high);
}

// ---- Content stream

bool FbxGeometryBase::ContentWriteTo(FbxStream& stream) const {
    // The stream holds the point count in 4 bytes, the points at 32 bytes each, the layer count in
    // 4 bytes and then the layers. The points are written as they lie in memory. A false result
    // may leave part of this in the stream.
    const int32_t count = mControlPoints.GetCount();
    if (stream.Write(&count, 4) != 4) return false;
    if (count > 0) {
        const int bytes = count * 32;
        if (count > INT32_MAX / 32 || stream.Write(mControlPoints.GetArray(), bytes) != bytes) return false;
    }
    const int32_t layers = GetLayerCount();
    if (stream.Write(&layers, 4) != 4) return false;
    for (int i = 0; i < layers; ++i)
        if (!GetLayer(i)->ContentWriteTo(stream)) return false;
    return true;
}

bool FbxGeometryBase::ContentReadFrom(FbxStream& stream) {
    int32_t count = 0;
    // The upper limit, 67108863 points, keeps count times 32 within an int in the reads below.
    if (stream.Read(&count, 4) != 4 || count < 0 || count > INT32_MAX / 32) return false;
    // The points arrive in pieces, so a forged count costs memory only as
    // far as the stream has data.
    int32_t have = 0;
    // Drops the old points, so that the array holds only what has been read. If a later read
    // fails, the part loaded so far stays in the object.
    if (!SetControlPointCount(0)) return false;
    // Each piece is twice the last and the final one is cut to what remains: 5000 points arrive as
    // 1024, 2048 and 1928.
    for (int32_t piece = 1024; have < count; piece *= 2) {
        const int32_t chunk = count - have < piece ? count - have : piece;
        if (!SetControlPointCount(have + chunk)) return false;
        // The array may have moved when it grew, so the address is fetched again for each piece.
        if (stream.Read(mControlPoints.GetArray() + have, chunk * 32) != chunk * 32) return false;
        have += chunk;
        // Caps the piece so that the doubling in the loop header cannot overflow.
        if (piece > INT32_MAX / 2) piece = INT32_MAX / 2;
    }
    int32_t layers = 0;
    if (stream.Read(&layers, 4) != 4 || layers < 0) return false;
    for (int32_t i = 0; i < layers; ++i) {
        // Layers that already exist are read into, and missing ones are created on the way.
        FbxLayer* layer = GetLayer(i);
        if (!layer) layer = GetLayer(CreateLayer());
        if (!layer || !layer->ContentReadFrom(stream)) return false;
    }
    return true;
}

}  // namespace orvan
