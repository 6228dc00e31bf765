#pragma once

#include "geometry/constraint.h"

namespace orvan {

/// Solves a chain of joints, from its first to its end joint, towards an
/// effector, with weighted pole-vector objects and a twist. Its sources are
/// none of the base's: it answers 0 sources and no constrained object.
class FbxConstraintSingleChainIK : public FbxConstraint {
public:
    static FbxClassId ClassId;

    static FbxConstraintSingleChainIK* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxConstraintSingleChainIK* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxConstraintSingleChainIK(FbxManager* manager, const char* name);
    ~FbxConstraintSingleChainIK() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;
    EType GetConstraintType() const override { return eSingleChainIK; }

    /// Connects the object to "Pole Vector Object" and stores its weight;
    /// nothing for null.
    void AddPoleVectorObject(FbxObject* object, double weight = 100.0);
    int GetPoleVectorObjectCount() const;
    /// Null for an index out of range.
    FbxObject* GetPoleVectorObject(int index) const;
    /// The object's weight; 100 when it has none.
    double GetPoleVectorObjectWeight(const FbxObject* object) const { return GetSourceWeight(object); }

    /// Each replaces its reference; false when refused or for null.
    [[nodiscard]] bool SetFirstJointObject(FbxObject* object);
    [[nodiscard]] bool SetEndJointObject(FbxObject* object);
    [[nodiscard]] bool SetEffectorObject(FbxObject* object);
    FbxObject* GetFirstJointObject() const;
    FbxObject* GetEndJointObject() const;
    FbxObject* GetEffectorObject() const;

    FbxPropertyT<int32_t> PoleVectorType;
    FbxPropertyT<int32_t> SolverType;
    FbxPropertyT<int32_t> EvaluateTSAnim;
    FbxProperty PoleVectorObjects;
    FbxPropertyT<FbxDouble3> PoleVector;
    FbxPropertyT<double> Twist;
    FbxProperty FirstJointObject;
    FbxProperty EndJointObject;
    FbxProperty EffectorObject;
};

}  // namespace orvan
