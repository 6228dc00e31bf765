#include "writers/common/object_ids.h"

namespace orvan {

int64_t FbxWriterObjectIds::Get(const FbxObject* object, const FbxObject* rootNode) {
    if (!object || object == rootNode) return 0;
    const auto added = mIds.Insert(object, mNext);
    if (!added.first) return -1;
    if (!added.second) return added.first->GetValue();
    return mNext++;
}

void FbxWriterObjectIds::Clear() {
    mIds.Clear();
    mNext = 1;
}

}  // namespace orvan
