#pragma once

#include <cstdint>

#include "core/fbx_map.h"

namespace orvan {

class FbxCriteria;
class FbxObject;

/// A set of objects in address order.
using FbxObjectSet = FbxSet<FbxObject*>;

/// Adds to `set` every object connected as a source to any property of
/// `object` that `criteria` accepts, and the owners of source properties
/// connected to them, recursing into each newly added object while `depth`
/// levels remain (1 adds the direct sources only). Objects already in the
/// set are neither counted nor visited again, so cycles end. Answers the
/// number of objects added; 0 for a null object, an empty criteria or a
/// depth outside 1..255; -1 when memory ran out while adding (the set then
/// holds what was added before).
int FbxCollectConnectedSources(FbxObjectSet& set, FbxObject* object, const FbxCriteria& criteria, int32_t depth);

}  // namespace orvan
