#pragma once

#include "core/fbx_array.h"
#include "geometry/layer_element_array.h"

namespace orvan {

/// Removes ascending positions from a layer element array, the largest
/// first, so that the earlier positions keep their meaning; positions
/// outside the array are passed over. Shared by the mesh's edge deletion and
/// its repairs.
void FbxRemoveLayerArrayEntries(FbxLayerElementArray* array, const FbxArray<int>& positions);

}  // namespace orvan
