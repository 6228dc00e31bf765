#pragma once

#include "geometry/constraint.h"

namespace orvan {

/// What the position, rotation and scale constraints share: per-axis
/// switches, a list of weighted sources and the one constrained object.
/// Not a registered class of its own; each kind derives its class from it.
class FbxConstraintAxes : public FbxConstraint {
public:
    /// Connects the source to "Source" and stores its weight; nothing for
    /// a null source.
    void AddConstraintSource(FbxObject* source, double weight = 100.0);
    int GetConstraintSourceCount() const override;
    /// Null for an index out of range.
    FbxObject* GetConstraintSource(int index) const override;
    /// Replaces the constrained object; false when refused or for null.
    [[nodiscard]] bool SetConstrainedObject(FbxObject* object);
    FbxObject* GetConstrainedObject() const override;

    FbxPropertyT<bool> AffectX;
    FbxPropertyT<bool> AffectY;
    FbxPropertyT<bool> AffectZ;
    FbxProperty ConstraintSources;
    FbxProperty ConstrainedObject;

protected:
    FbxConstraintAxes(FbxManager* manager, const char* name) : FbxConstraint(manager, name) {}
    ~FbxConstraintAxes() override = default;

    /// The constraint's properties, then the references, the axis switches
    /// and the offset named `offsetName`, whose handle is answered.
    FbxPropertyT<FbxDouble3> ConstructAxisProperties(bool forceSet, const char* offsetName);
};

/// Drives the position of its object from the positions of its sources.
class FbxConstraintPosition : public FbxConstraintAxes {
public:
    static FbxClassId ClassId;

    static FbxConstraintPosition* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxConstraintPosition* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxConstraintPosition(FbxManager* manager, const char* name);
    ~FbxConstraintPosition() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;
    EType GetConstraintType() const override { return ePosition; }
    /// Disconnects the source from "Source"; its weight property stays, so
    /// adding it again reuses it. False for null.
    [[nodiscard]] bool RemoveConstraintSource(FbxObject* source);

    FbxPropertyT<FbxDouble3> Translation;
};

/// Drives the rotation of its object from the rotations of its sources.
class FbxConstraintRotation : public FbxConstraintAxes {
public:
    static FbxClassId ClassId;

    static FbxConstraintRotation* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxConstraintRotation* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxConstraintRotation(FbxManager* manager, const char* name);
    ~FbxConstraintRotation() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;
    EType GetConstraintType() const override { return eRotation; }

    FbxPropertyT<FbxDouble3> Rotation;
};

/// Drives the scaling of its object from the scalings of its sources.
class FbxConstraintScale : public FbxConstraintAxes {
public:
    static FbxClassId ClassId;

    static FbxConstraintScale* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxConstraintScale* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxConstraintScale(FbxManager* manager, const char* name);
    ~FbxConstraintScale() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;
    EType GetConstraintType() const override { return eScale; }

    FbxPropertyT<FbxDouble3> Scaling;
};

}  // namespace orvan
