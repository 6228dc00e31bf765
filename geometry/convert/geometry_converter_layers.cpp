#include <type_traits>

#include "geometry/convert/geometry_converter.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"

namespace orvan {
namespace {

/// The zero value a missing entry reads as; a colour's is (0, 0, 0, 0), not
/// the white a new colour holds.
template <typename T>
T RemapZeroValue() {
    return T{};
}
template <>
FbxColor RemapZeroValue<FbxColor>() {
    return FbxColor(0.0, 0.0, 0.0, 0.0);
}

bool RemapHasKnownReference(const FbxLayerElement& element) {
    const int reference = element.GetReferenceMode();
    return reference == FbxLayerElement::eDirect || reference == FbxLayerElement::eIndex ||
           reference == FbxLayerElement::eIndexToDirect;
}

/// The carried elements of a layer in the order they are visited: normals,
/// binormals, tangents, materials, polygon groups, colours, smoothing, then
/// per texture channel its textures and its UVs. `visit` gets the element
/// (null when absent), the type and whether it is a UV slot. The kind-6 slot
/// is channel 14's UV set and is met there; creases, holes, user data and
/// visibility are not carried.
template <typename Visit>
void ForEachCarriedElement(FbxLayer& layer, Visit&& visit) {
    visit(layer.GetElementType1(), eFbxLayerElementNormal, false);
    visit(layer.GetElementType2(), eFbxLayerElementBinormal, false);
    visit(layer.GetElementType3(), eFbxLayerElementTangent, false);
    visit(layer.GetElementType4(), eFbxLayerElementMaterial, false);
    visit(layer.GetElementType5(), eFbxLayerElementPolygonGroup, false);
    visit(layer.GetElementType7(), eFbxLayerElementVertexColor, false);
    visit(layer.GetElementType8(), eFbxLayerElementSmoothing, false);
    for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel) {
        visit(layer.GetTextures(channel), channel, false);
        visit(layer.GetUVs(channel), channel, true);
    }
}

/// Empties (with `clear`) the working array of a by-polygon-vertex or
/// by-polygon element and gives it the new count of zero values.
template <typename T>
void ResizeElementForTriangles(FbxLayerElementTemplate<T>* element, int polygonVertexCount, int polygonCount,
                               bool clear) {
    if (!element || !RemapHasKnownReference(*element)) return;
    int count = 0;
    if (element->GetMappingMode() == FbxLayerElement::eByPolygonVertex)
        count = polygonVertexCount;
    else if (element->GetMappingMode() == FbxLayerElement::eByPolygon)
        count = polygonCount;
    else
        return;
    FbxLayerElementArray& working = element->GetReferenceMode() == FbxLayerElement::eDirect
                                        ? static_cast<FbxLayerElementArray&>(element->GetDirectArray())
                                        : element->GetIndexArray();
    if (clear) working.Clear();
    working.SetCount(count);
}

/// Moves entries of the working arrays of a target element and its source:
/// whole values when the target references them directly, else indices.
/// `saved`, when set, holds the smoothing groups that the polygons' values
/// come from in place of the source's per-edge array.
template <typename T>
class ElementRemap {
public:
    ElementRemap(FbxLayerElementTemplate<T>& target, FbxLayerElementTemplate<T>& source, bool useSaved,
                 const int32_t* saved, int savedCount)
        : mTarget(target),
          mSource(source),
          mDirect(target.GetReferenceMode() == FbxLayerElement::eDirect),
          mUseSaved(useSaved),
          mSaved(saved),
          mSavedCount(savedCount) {}

    int SourceCount() const {
        return mDirect ? mSource.GetDirectArray().RawCount() : mSource.GetIndexArray().RawCount();
    }
    void Copy(int to, int from) {
        if (mDirect)
            mTarget.GetDirectArray().SetAt(to, mSource.GetDirectArray().GetAt(from));
        else
            mTarget.GetIndexArray().SetAt(to, mSource.GetIndexArray().GetAt(from));
    }
    void CopyPolygon(int to, int polygon) {
        if constexpr (std::is_same<T, int>::value) {
            if (mUseSaved) {
                const int value = mSaved && polygon >= 0 && polygon < mSavedCount ? mSaved[polygon] : 0;
                if (mDirect) mTarget.GetDirectArray().SetAt(to, value);
                return;
            }
        }
        Copy(to, polygon);
    }
    void Zero(int to) {
        if (mDirect)
            mTarget.GetDirectArray().SetAt(to, RemapZeroValue<T>());
        else
            mTarget.GetIndexArray().SetAt(to, 0);
    }

private:
    FbxLayerElementTemplate<T>& mTarget;
    FbxLayerElementTemplate<T>& mSource;
    bool mDirect;
    bool mUseSaved;
    const int32_t* mSaved;
    int mSavedCount;
};

/// Where one source polygon's values go, and where they come from.
struct PolygonRemap {
    int size;
    int first;
    int polygon;
    int vertexCounter;
    int polygonCounter;
};

/// Corners given as positions inside the polygon.
template <typename T>
void RemapElementByCorner(ElementRemap<T>& remap, FbxLayerElement::MappingInformationType mapping,
                          const PolygonRemap& at, const int* corners) {
    const int n = at.size;
    if (n < 3) return;
    if (mapping == FbxLayerElement::eByPolygonVertex) {
        if (n == 3) {
            for (int k = 0; k < 3; ++k) remap.Copy(at.vertexCounter + k, at.first + k);
            return;
        }
        for (int i = 0; i < 3 * (n - 2); ++i) remap.Copy(at.vertexCounter + i, at.first + corners[i]);
    } else if (mapping == FbxLayerElement::eByPolygon) {
        for (int i = 0; i < n - 2; ++i) remap.CopyPolygon(at.polygonCounter + i, at.polygon);
    }
}

/// Corners given as control points: each takes the value of the polygon's
/// first vertex on that control point. A polygon that gave no triangle
/// writes nothing, so no slot of another polygon is touched.
template <typename T>
void RemapElementByControlPoint(ElementRemap<T>& remap, FbxLayerElement::MappingInformationType mapping,
                                const PolygonRemap& at, const int* corners, const int* polygonVertices,
                                int polygonVertexCount, int triangles) {
    if (at.size < 3 || triangles <= 0) return;
    if (mapping == FbxLayerElement::eByPolygonVertex) {
        if (triangles < 2) {
            for (int k = 0; k < 3; ++k) remap.Copy(at.vertexCounter + k, at.first + k);
            return;
        }
        const int sourceCount = remap.SourceCount();
        const int limit = polygonVertexCount < sourceCount ? polygonVertexCount : sourceCount;
        for (int i = 0; i < 3 * triangles; ++i) {
            int j = at.first;
            while (j < limit && polygonVertices[j] != corners[i]) ++j;
            if (j < limit)
                remap.Copy(at.vertexCounter + i, j);
            else
                remap.Zero(at.vertexCounter + i);
        }
    } else if (mapping == FbxLayerElement::eByPolygon) {
        for (int i = 0; i < triangles; ++i) remap.CopyPolygon(at.polygonCounter + i, at.polygon);
    }
}

}  // namespace

const int32_t* FbxGeometryConverter::SavedSmoothing(int layer, int& count) const {
    count = 0;
    if (layer < 0 || layer >= mSavedRanges.GetCount() || mSavedRanges[layer].start < 0) return nullptr;
    count = mSavedRanges[layer].count;
    return mSavedValues.GetArray() + mSavedRanges[layer].start;
}

void FbxGeometryConverter::PrepareLayerElements(FbxMesh* mesh, int polygonVertexCount, int polygonCount,
                                                bool clear) {
    mSavedRanges.Clear();
    mSavedValues.Clear();
    if (!mesh) return;
    const int layers = mesh->GetLayerCount();
    // A failure here leaves a layer's groups unsaved (its triangles read 0);
    // the caller's allocation watch then refuses the result.
    const bool ranges = layers == 0 || mSavedRanges.Resize(layers);
    for (int l = 0; ranges && l < layers; ++l) mSavedRanges[l] = {-1, 0};
    for (int l = 0; l < layers; ++l) {
        FbxLayer* layer = mesh->GetLayer(l);
        if (!layer) continue;
        ForEachCarriedElement(*layer, [&](auto* element, int, bool) {
            using Element = std::remove_pointer_t<decltype(element)>;
            if constexpr (std::is_same<Element, FbxLayerElementSmoothing>::value) {
                if (ranges && element && element->GetMappingMode() == FbxLayerElement::eByPolygon &&
                    element->GetReferenceMode() == FbxLayerElement::eDirect) {
                    auto& values = element->GetDirectArray();
                    const int start = mSavedValues.GetCount();
                    bool saved = true;
                    for (int i = 0; saved && i < values.RawCount(); ++i)
                        saved = mSavedValues.Add(values.GetAt(i)) >= 0;
                    if (saved) mSavedRanges[l] = {start, values.RawCount()};
                }
            }
            ResizeElementForTriangles(element, polygonVertexCount, polygonCount, clear);
        });
    }
}

namespace {

/// Walks the target's layers beside the source's and hands each pair of
/// carried elements of one type, with what they need, to `remap`.
template <typename Remap>
void ForEachElementPair(FbxMesh& target, FbxMesh& source, Remap&& remap) {
    for (int l = 0; l < target.GetLayerCount(); ++l) {
        FbxLayer* targetLayer = target.GetLayer(l);
        FbxLayer* sourceLayer = source.GetLayer(l);
        if (!targetLayer || !sourceLayer) continue;
        ForEachCarriedElement(*targetLayer, [&](auto* element, int type, bool isUV) {
            using Element = std::remove_pointer_t<decltype(element)>;
            if (!element || !RemapHasKnownReference(*element)) return;
            auto* from = static_cast<Element*>(sourceLayer->GetLayerElementOfType(type, isUV));
            if (!from) return;
            // Groups the smoothing conversion gave the target's polygons
            // stand in for the source's per-edge values.
            const bool converted = type == eFbxLayerElementSmoothing &&
                                   element->GetMappingMode() == FbxLayerElement::eByPolygon &&
                                   from->GetMappingMode() == FbxLayerElement::eByEdge;
            remap(*element, *from, l, converted);
        });
    }
}

}  // namespace

void FbxGeometryConverter::RemapPolygonLayerElementsLegacy(FbxMesh* target, FbxMesh* source, int polygon,
                                                           const int* localCorners, int& polygonVertexCounter,
                                                           int& polygonCounter) {
    if (!target || !source || !localCorners) return;
    const PolygonRemap at = {source->GetPolygonSize(polygon), source->GetPolygonVertexIndex(polygon), polygon,
                             polygonVertexCounter, polygonCounter};
    // A polygon of fewer than three vertices has no triangle and no slots.
    if (at.size < 3) return;
    ForEachElementPair(*target, *source, [&](auto& element, auto& from, int layer, bool converted) {
        int savedCount = 0;
        const int32_t* saved = converted ? SavedSmoothing(layer, savedCount) : nullptr;
        using T = std::remove_reference_t<decltype(element.GetDirectArray().GetAt(0))>;
        ElementRemap<T> remap(element, from, converted, saved, savedCount);
        RemapElementByCorner(remap, element.GetMappingMode(), at, localCorners);
    });
    polygonVertexCounter += 3 * at.size - 6;
    polygonCounter += at.size - 2;
}

void FbxGeometryConverter::RemapPolygonLayerElements(FbxMesh* target, FbxMesh* source, int polygon,
                                                     const int* controlPointCorners, int polygonVertexCounter,
                                                     int polygonCounter, int triangleCount) {
    if (!target || !source || !controlPointCorners) return;
    const PolygonRemap at = {source->GetPolygonSize(polygon), source->GetPolygonVertexIndex(polygon), polygon,
                             polygonVertexCounter, polygonCounter};
    const int* vertices = source->GetPolygonVertices();
    const int vertexCount = source->GetPolygonVertexCount();
    ForEachElementPair(*target, *source, [&](auto& element, auto& from, int layer, bool converted) {
        int savedCount = 0;
        const int32_t* saved = converted ? SavedSmoothing(layer, savedCount) : nullptr;
        using T = std::remove_reference_t<decltype(element.GetDirectArray().GetAt(0))>;
        ElementRemap<T> remap(element, from, converted, saved, savedCount);
        RemapElementByControlPoint(remap, element.GetMappingMode(), at, controlPointCorners, vertices,
                                   vertexCount, triangleCount);
    });
}

}  // namespace orvan
