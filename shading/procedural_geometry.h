#pragma once

#include "geometry/geometry.h"

namespace orvan {

/// A geometry whose shape a procedure would compute: it carries what every
/// geometry carries and nothing of its own.
class FbxProceduralGeometry : public FbxGeometry {
public:
    static FbxClassId ClassId;

    static FbxProceduralGeometry* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxProceduralGeometry* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxProceduralGeometry(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}
    ~FbxProceduralGeometry() override;

    FbxClassId GetClassId() const override { return ClassId; }
};

}  // namespace orvan
