#pragma once

#include <cstdint>

#include "core/fbx_map.h"

namespace orvan {

class FbxObject;

/// Object ids of one write: the root node of the scene written is 0, every
/// other object gets 1, 2, ... in the order its id is first asked for, so
/// two saves of one scene match and no address reaches a file. The ids sit
/// in a tree: a sorted array would move half its entries on each new object.
class FbxWriterObjectIds {
public:
    /// -1 when the id cannot be remembered for lack of memory.
    int64_t Get(const FbxObject* object, const FbxObject* rootNode);
    void Clear();
    int GetCount() const { return mIds.GetSize(); }

private:
    FbxMap<const FbxObject*, int64_t> mIds;
    int64_t mNext = 1;
};

}  // namespace orvan
