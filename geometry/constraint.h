#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxManager;
class FbxStringList;

/// The base of every constraint: an active switch, a lock and an overall
/// weight, plus one animatable weight property per source object, named
/// after the source. Constraints are pure data; nothing here solves them.
class FbxConstraint : public FbxObject {
public:
    /// The constraint kinds, as GetConstraintType answers them.
    enum EType : int32_t {
        eUnknown = 0,
        ePosition = 1,
        eRotation = 2,
        eScale = 3,
        eParent = 4,
        eSingleChainIK = 5,
        eAim = 6,
        eCharacter = 7,
        eCustom = 8
    };

    static FbxClassId ClassId;

    static FbxConstraint* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxConstraint* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxConstraint(FbxManager* manager, const char* name);
    ~FbxConstraint() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// "Active" true, "Lock" false, "Weight" 100 (animatable), in this order.
    void ConstructProperties(bool forceSet) override;

    virtual EType GetConstraintType() const { return eUnknown; }
    /// The object the constraint drives; null in the base.
    virtual FbxObject* GetConstrainedObject() const { return nullptr; }
    virtual int GetConstraintSourceCount() const { return 0; }
    /// Null in the base and for an index out of range.
    virtual FbxObject* GetConstraintSource(int index) const {
        (void)index;
        return nullptr;
    }

    /// The source's current name (name space included) followed by
    /// ".Weight"; "" for a null source.
    static FbxString GetWeightPropertyName(const FbxObject* source);
    /// The value of the source's weight property; 100 for a null source or
    /// when the constraint has no property of that name.
    double GetSourceWeight(const FbxObject* source) const;
    /// Creates the source's weight property (or takes the existing one of
    /// that name), makes it animatable and stores `weight`; nothing for a
    /// null source.
    void SetSourceWeight(const FbxObject* source, double weight);

    FbxPropertyT<bool> Active;
    FbxPropertyT<bool> Lock;
    FbxPropertyT<double> Weight;

protected:
    static FbxObject* CreateOfClass(const FbxClassId& classId, FbxManager* manager, const char* name);
    static FbxObject* CreateOfClass(const FbxClassId& classId, FbxObject* container, const char* name);

    /// Empties a single-object reference and connects `object` to it. False,
    /// with nothing changed, when the owner refuses the change; false, with
    /// the reference left empty, when `object` cannot be connected (null).
    [[nodiscard]] static bool SetSingleReference(FbxProperty& reference, FbxObject* object);
    /// A reference property (data type "object", no flags beyond the
    /// class-declared one) created or found on this constraint.
    FbxProperty InitReference(const char* name, bool forceSet);
    /// Connects a source to a many-object reference and stores its weight;
    /// nothing for a null source.
    void AddWeightedSource(FbxProperty& sources, FbxObject* source, double weight);
};

/// A constraint whose meaning its user defines; it has no members of its own.
class FbxConstraintCustom : public FbxConstraint {
public:
    static FbxClassId ClassId;

    static FbxConstraintCustom* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxConstraintCustom* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxConstraintCustom(FbxManager* manager, const char* name);
    ~FbxConstraintCustom() override;

    FbxClassId GetClassId() const override { return ClassId; }
    EType GetConstraintType() const override { return eCustom; }
};

/// Binds the rows of the constraints, the character, the control set plug,
/// the character pose and the generic node, and gives the clone manager
/// its character service.
void FbxBindConstraintClasses();

}  // namespace orvan
