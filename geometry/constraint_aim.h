#pragma once

#include "geometry/constraint.h"

namespace orvan {

/// Turns its object to aim at the weighted "Aim At Object" sources, with an
/// up direction taken from a world-up object or vector.
class FbxConstraintAim : public FbxConstraint {
public:
    static FbxClassId ClassId;

    static FbxConstraintAim* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxConstraintAim* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxConstraintAim(FbxManager* manager, const char* name);
    ~FbxConstraintAim() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;
    EType GetConstraintType() const override { return eAim; }
    FbxObject* GetConstrainedObject() const override;
    int GetConstraintSourceCount() const override;
    /// Null for an index out of range.
    FbxObject* GetConstraintSource(int index) const override;

    /// Connects the source to "Aim At Object" and stores its weight; nothing
    /// for a null source.
    void AddConstraintSource(FbxObject* source, double weight = 100.0);
    /// Replaces the constrained object; false when refused or for null.
    [[nodiscard]] bool SetConstrainedObject(FbxObject* object);
    /// Replaces the world-up object; false when refused or for null.
    [[nodiscard]] bool SetWorldUpObject(FbxObject* object);
    FbxObject* GetWorldUpObject() const;

    FbxPropertyT<FbxDouble3> RotationOffset;
    FbxProperty AimAtObjects;
    FbxProperty ConstrainedObject;
    FbxPropertyT<int32_t> WorldUpType;
    FbxProperty WorldUpObject;
    FbxPropertyT<FbxDouble3> WorldUpVector;
    FbxPropertyT<FbxDouble3> UpVector;
    FbxPropertyT<FbxDouble3> AimVector;
    FbxPropertyT<bool> AffectX;
    FbxPropertyT<bool> AffectY;
    FbxPropertyT<bool> AffectZ;
};

}  // namespace orvan
