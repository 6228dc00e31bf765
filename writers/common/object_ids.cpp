#include "writers/common/object_ids.h"

namespace orvan {

int64_t FbxWriterObjectIds::Get(const FbxObject* object, const FbxObject* rootNode) {
    if (!object || object == rootNode) return 0;
    const uintptr_t key = reinterpret_cast<uintptr_t>(object);
    int index = -1;
    const uintptr_t id = mIds.Find(key, &index);
    if (index >= 0) return static_cast<int64_t>(id);
    if (!mIds.Add(key, static_cast<uintptr_t>(mNext))) return -1;
    return mNext++;
}

void FbxWriterObjectIds::Clear() {
    mIds.Clear();
    mNext = 1;
}

}  // namespace orvan
