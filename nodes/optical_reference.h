#pragma once

#include "nodes/node_attribute.h"

namespace orvan {

/// The node attribute of an optical reference; it has no data of its own.
class FbxOpticalReference : public FbxNodeAttribute {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxOpticalReference* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxOpticalReference* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxOpticalReference(FbxManager* manager, const char* name);
    ~FbxOpticalReference() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeOpticalReference; }
    /// The list "Marker".
    void GetTypeFlags(FbxStringList& flags) const override;
};

}  // namespace orvan
