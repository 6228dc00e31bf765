#pragma once

#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"

namespace orvan {

class FbxFieldFile;
class FbxPointerMap;
class FbxShape;

// The parts of layer element blocks and "Layer" blocks that every FBX
// writer writes alike, each into the block that is open.

/// The texts files store for a layer element's mapping mode, reference mode
/// and a texture element's blend mode; a value outside the table gives
/// "NoMappingInformation", "Direct" and "Normal".
const char* FbxMappingModeName(int mode);
const char* FbxReferenceModeName(int mode);
const char* FbxBlendModeName(int mode);

/// Whether a block of `element`, of layer element type `type` (a texture
/// channel for UVs), gives a reader every value its mapping maps: strict
/// readers refuse a whole file for one element short of its values, so such
/// an element (an empty one among them) is neither written nor listed.
bool FbxLayerElementHoldsItsValues(const FbxGeometry& geometry, int type, const FbxLayerElement& element);

/// Calls `visit(element, typedIndex)` for every element of kind `type` (1 to
/// 13) a file may hold, in layer order: the i-th layer holding one gives
/// typed index i, less the elements before it that are short of their
/// values, which are neither visited nor numbered.
template <typename Visit>
void FbxVisitWholeLayerElements(FbxGeometry& geometry, int type, Visit visit) {
    const int n = geometry.GetLayerCountOfType(type, false);
    int unwritten = 0;
    for (int i = 0; i < n; ++i) {
        FbxLayer* layer = geometry.GetLayerOfType(i, type, false);
        FbxLayerElement* element = layer ? layer->GetLayerElementOfType(type, false) : nullptr;
        if (!element) continue;
        if (!FbxLayerElementHoldsItsValues(geometry, type, *element)) {
            ++unwritten;
            continue;
        }
        visit(*element, i - unwritten);
    }
}

/// Whether a file holds the UV set of texture channel `channel`: never in
/// "Index" mode, and only with every value its mapping maps.
bool FbxIsWrittenUVSet(const FbxGeometry& geometry, int channel, const FbxLayerElementUV& uvs);

/// Opens a layer element's block: the field `blockName` with the typed
/// index, then "Version", "Name" and the texts of its two modes.
void FbxBeginLayerElementBlock(FbxFieldFile& file, const char* blockName, int typedIndex, int version,
                               const FbxLayerElement& element);

/// The "Layer" blocks of a geometry, numbered from 0 over the layers that
/// list an element (empty layers take no number), each element listed with
/// its typed index in `map` (0 when absent). With `onlyWholeElements` an
/// element short of the values its mapping asks for is not listed.
void FbxWriteLayerBlocks(FbxFieldFile& file, FbxGeometry& geometry, FbxPointerMap& map, bool onlyWholeElements);

/// Calls `visit` with the first target shape of every channel of every
/// blend shape of the geometry, in deformer and channel order.
void FbxVisitFirstTargetShapes(const FbxGeometry& geometry, void (*visit)(void* context, FbxShape* shape),
                               void* context);

}  // namespace orvan
