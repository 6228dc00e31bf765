#pragma once

#include "geometry/geometry_base.h"

namespace orvan {

class FbxBlendShapeChannel;

/// A target shape of a blend-shape channel: control points (and layers) of
/// its own. Only what the geometry needs so far.
class FbxShape : public FbxGeometryBase {
public:
    static FbxClassId ClassId;

    static FbxShape* Create(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxShape(FbxManager* manager, const char* name) : FbxGeometryBase(manager, name) {}

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeShape; }
    /// The first channel the shape is connected to, or null.
    FbxBlendShapeChannel* GetBlendShapeChannel() const;
};

}  // namespace orvan
