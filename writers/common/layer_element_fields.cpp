/*
 * Decides which layer elements of a geometry are fit for a file, opens their blocks and writes the
 * "Layer" blocks that refer to them. The fitness test compares the size of an element's arrays
 * with the number of values its mapping mode asks for on that geometry. Element blocks come first:
 * the caller numbers them and records each number in the pointer map under the element's address.
 * The layer blocks then look those numbers up, so the same test should decide both what gets a
 * block and what gets listed.
 */
#include "writers/common/layer_element_fields.h"

#include <cstdint>

#include "core/pointer_map.h"
#include "core/vector.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/deformer.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "io/fbx/field_file.h"
#include "object/value_types.h"

namespace orvan {

namespace {

constexpr int kLayerBlockVersion = 100;

/// How many values a reader maps through `mapping` on `geometry`; 1 where
/// only a mesh would say (polygons and edges of other geometry).
int MappedCount(const FbxGeometry& geometry, int mapping) {
    // The cast gives null for geometry that is not a mesh, and the polygon and edge cases then
    // fall back to 1.
    const FbxMesh* mesh = FbxCast<FbxMesh>(&geometry);
    switch (mapping) {
        case FbxLayerElement::eByControlPoint:
            return geometry.GetControlPointsCount();
        case FbxLayerElement::eByPolygonVertex:
            return mesh ? mesh->GetPolygonVertexCount() : 1;
        case FbxLayerElement::eByPolygon:
            return mesh ? mesh->GetPolygonCount() : 1;
        case FbxLayerElement::eByEdge:
            return mesh ? mesh->GetMeshEdgeCount() : 1;
        default:
            return 1;
    }
}

// T must be the value type the element was made with, because the cast to the typed template is
// unchecked. Only counts are compared. For 8 mapped values, a direct element needs 8 direct
// values, and an indexed one needs 8 indices and at least one direct value. With
// `valuesAreIndices` the index array alone has to hold 8, and neither the direct array nor the
// reference mode is looked at.
template <typename T>
bool ArraysHoldMapped(const FbxLayerElement& element, int mapped, bool valuesAreIndices) {
    const auto& typed = static_cast<const FbxLayerElementTemplate<T>&>(element);
    const int indices = typed.GetIndexArray().GetCount();
    if (valuesAreIndices) return indices >= mapped;
    const int direct = typed.GetDirectArray().GetCount();
    if (element.GetReferenceMode() == FbxLayerElement::eDirect) return direct >= mapped;
    return direct > 0 && indices >= mapped;
}

}  // namespace

const char* FbxMappingModeName(int mode) {
    // The bound is the last mode that has a name, so a mode added after eAllSame falls back to
    // entry 0 until both the table and this test are extended.
    return mode >= 0 && mode <= FbxLayerElement::eAllSame ? FbxLayerElement::MappingNames[mode]
                                                          : FbxLayerElement::MappingNames[0];
}

const char* FbxReferenceModeName(int mode) {
    return mode >= 0 && mode <= FbxLayerElement::eIndexToDirect ? FbxLayerElement::ReferenceNames[mode]
                                                                : FbxLayerElement::ReferenceNames[0];
}

const char* FbxBlendModeName(int mode) {
    return FbxLayerElementTexture::GetBlendModeName(mode);
}

bool FbxLayerElementHoldsItsValues(const FbxGeometry& geometry, int type, const FbxLayerElement& element) {
    int mapped = MappedCount(geometry, element.GetMappingMode());
    // Without this, a geometry with no control points would ask for 0 values, and an element with
    // empty arrays would pass as 0 >= 0.
    if (mapped < 1) mapped = 1;  // an element with nothing to map is of no use either
    // Texture channels are handled before the switch because they form a range with no cases of
    // their own. A UV set is looked up by its channel number, and its values are two-component
    // vectors.
    if (type >= kFbxTextureChannelFirst && type <= kFbxTextureChannelLast)
        return ArraysHoldMapped<FbxVector2>(element, mapped, false);
    switch (type) {
        case eFbxLayerElementNormal:
        case eFbxLayerElementBinormal:
        case eFbxLayerElementTangent:
            return ArraysHoldMapped<FbxVector4>(element, mapped, false);
        // Materials and polygon groups are judged by their index array alone. Smoothing below also
        // uses int, but its values are in the direct array, so it passes false.
        case eFbxLayerElementMaterial:
            return ArraysHoldMapped<FbxSurfaceMaterial*>(element, mapped, true);
        case eFbxLayerElementPolygonGroup:
            return ArraysHoldMapped<int>(element, mapped, true);
        case eFbxLayerElementUV:
            return ArraysHoldMapped<FbxVector2>(element, mapped, false);
        case eFbxLayerElementVertexColor:
            return ArraysHoldMapped<FbxColor>(element, mapped, false);
        case eFbxLayerElementSmoothing:
            return ArraysHoldMapped<int>(element, mapped, false);
        case eFbxLayerElementVertexCrease:
        case eFbxLayerElementEdgeCrease:
            return ArraysHoldMapped<double>(element, mapped, false);
        case eFbxLayerElementHole:
        case eFbxLayerElementVisibility:
            return ArraysHoldMapped<bool>(element, mapped, false);
        default:
            return true;  // user data names its own arrays
    }
}

bool FbxIsWrittenUVSet(const FbxGeometry& geometry, int channel, const FbxLayerElementUV& uvs) {
    // The channel is passed on as the element type, so it has to lie in the texture channel range
    // to be checked as a UV set.
    return uvs.GetReferenceMode() != FbxLayerElement::eIndex && FbxLayerElementHoldsItsValues(geometry, channel, uvs);
}

void FbxVisitFirstTargetShapes(const FbxGeometry& geometry, void (*visit)(void* context, FbxShape* shape),
                               void* context) {
    const int blendShapes = geometry.GetDeformerCount(FbxDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        auto* blendShape = static_cast<FbxBlendShape*>(geometry.GetDeformer(b, FbxDeformer::eBlendShape, nullptr));
        if (!blendShape) continue;
        for (int c = 0; c < blendShape->GetChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            // Only target 0 is asked for, so a channel with several target shapes gives one visit.
            // A null channel or one without a shape is passed over. Nothing filters duplicates: a
            // shape that is first in two channels is visited twice.
            if (FbxShape* shape = channel ? channel->GetTargetShape(0) : nullptr) visit(context, shape);
        }
    }
}

// Returns with both the block and its field still open, so that the caller can add the element's
// arrays. The caller then has to end the block first and the field after it.
void FbxBeginLayerElementBlock(FbxFieldFile& file, const char* blockName, int typedIndex, int version,
                               const FbxLayerElement& element) {
    file.FieldWriteBegin(blockName);
    file.FieldWriteInt(typedIndex);
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", version);
    file.FieldWriteNamedString("Name", element.GetName());
    file.FieldWriteNamedString("MappingInformationType", FbxMappingModeName(element.GetMappingMode()));
    file.FieldWriteNamedString("ReferenceInformationType", FbxReferenceModeName(element.GetReferenceMode()));
}

void FbxWriteLayerBlocks(FbxFieldFile& file, FbxGeometry& geometry, FbxPointerMap& map, bool onlyWholeElements) {
    // The lookup uses the element's address as key, so the map must have been filled with these
    // same element objects. Callers of this lambda have already ruled out null.
    auto writeEntry = [&](const char* typeName, FbxLayerElement* element) {
        file.FieldWriteBegin("LayerElement");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Type", typeName);
        // An element no block was written for (filtered out) lists as 0.
        file.FieldWriteNamedInt(
            "TypedIndex",
            static_cast<int32_t>(static_cast<uint32_t>(map.Find(reinterpret_cast<uintptr_t>(element)))));
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    };
    // Elements short of their values have no block in FBX 7 files, so no
    // entry either; a layer left with no entry has no block.
    auto listed = [&](int type, FbxLayerElement* element) {
        return element && (!onlyWholeElements || FbxLayerElementHoldsItsValues(geometry, type, *element));
    };
    // Counts the blocks written, not the layers of the geometry. If the second of three layers
    // lists nothing, the blocks are numbered 0 and 1, and the third layer takes number 1.
    int number = 0;
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        FbxLayer* layer = geometry.GetLayer(l);
        if (!layer) continue;
        // A first pass only finds out whether the layer lists anything, because the "Layer" field
        // must not be begun for an empty one. Its conditions have to stay the same as those of the
        // writing loops below; otherwise a block could come out empty or a filled layer could be
        // left out.
        bool empty = true;
        for (int type = 1; type <= kFbxLayerElementLastNonTexture && empty; ++type)
            if (type != eFbxLayerElementUV && listed(type, layer->GetLayerElementOfType(type, false)))
                empty = false;
        // A texture element counts by being there, without the check of its values, while a UV set
        // goes through `listed`. The writing loop below makes the same distinction.
        for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast && empty; ++channel)
            if (layer->GetTextures(channel) || listed(channel, layer->GetUVs(channel))) empty = false;
        if (empty) continue;
        file.FieldWriteBegin("Layer");
        file.FieldWriteInt(number);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Version", kLayerBlockVersion);
        for (int type = 1; type <= kFbxLayerElementLastNonTexture; ++type) {
            // The plain UV slot repeats the diffuse channel's UV set.
            if (type == eFbxLayerElementUV) continue;
            FbxLayerElement* element = layer->GetLayerElementOfType(type, false);
            if (listed(type, element)) writeEntry(FbxLayerElement::NonTextureNames[type], element);
        }
        for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel) {
            // The texture name tables start at the first channel, so the channel number is shifted
            // to begin at 0. The same index picks the texture's name and the name of its UV set.
            const int k = channel - kFbxTextureChannelFirst;
            if (FbxLayerElementTexture* textures = layer->GetTextures(channel))
                writeEntry(FbxLayerElement::TextureNames[k], textures);
            // The UV set is looked up whether or not the channel has a texture, so a channel can
            // list either one alone, or the texture followed by its UVs.
            FbxLayerElementUV* uvs = layer->GetUVs(channel);
            if (listed(channel, uvs)) writeEntry(FbxLayerElement::TextureUVNames[k], uvs);
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        ++number;
    }
}

}  // namespace orvan
