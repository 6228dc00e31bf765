#pragma once

#include "object/object.h"

namespace orvan {

class FbxManager;
class FbxStringList;

/// An object with nothing of its own beyond what every object has (name,
/// properties, connections), written under its own file type name.
class FbxGenericNode : public FbxObject {
public:
    static FbxClassId ClassId;

    static FbxGenericNode* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxGenericNode* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Memory and the constructor only (FbxAllocateBareObject).
    static FbxGenericNode* AllocateBare(FbxManager& manager, const char* name);

    FbxGenericNode(FbxManager* manager, const char* name);
    ~FbxGenericNode() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// "GenericNode".
    void GetTypeFlags(FbxStringList& flags) const override;
};

}  // namespace orvan
