#pragma once

#include <cstring>

#include "core/fbx_string.h"
#include "object/object.h"
#include "scene/manager.h"

namespace orvan {

/// The two creation forms every shading class offers. In a manager: null
/// without one or while the class is not registered. From a container: the
/// container's manager makes the object and joins it to the container as a
/// source; null without a container or when it has no manager.
template <typename T>
T* FbxCreateShadingObject(FbxManager* manager, const char* name) {
    return manager ? static_cast<T*>(manager->CreateObjectOfClass(T::ClassId, name)) : nullptr;
}

template <typename T>
T* FbxCreateShadingObject(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<T*>(container->GetManager()->CreateObjectOfClass(T::ClassId, name, container));
}

/// Replaces `target` with a copy of `name`, leaving it as it was and
/// answering false when the copy cannot be made.
inline bool FbxStoreName(FbxString& target, const char* name) {
    FbxString copy;
    if (!copy.AssignBuffer(std::strlen(name), name)) return false;
    target.Swap(copy);
    return true;
}

/// Binds every shading class built so far to its row of the class table.
void FbxBindShadingClasses();

}  // namespace orvan
