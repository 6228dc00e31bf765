#pragma once

#include "core/vector.h"
#include "geometry/constraint.h"

namespace orvan {

/// Makes its object follow the space of its weighted parent sources; each
/// source carries a translation and a rotation offset of its own.
class FbxConstraintParent : public FbxConstraint {
public:
    static FbxClassId ClassId;

    static FbxConstraintParent* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxConstraintParent* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxConstraintParent(FbxManager* manager, const char* name);
    ~FbxConstraintParent() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;
    EType GetConstraintType() const override { return eParent; }
    FbxObject* GetConstrainedObject() const override;
    int GetConstraintSourceCount() const override;
    /// Null for an index out of range.
    FbxObject* GetConstraintSource(int index) const override;

    /// Stores the rotation offset of `source` in its "<name>.Offset R"
    /// property, looked up under the source's current name; nothing for a
    /// null source or when that property does not exist.
    virtual void SetRotationOffset(const FbxObject* source, const FbxVector4& offset);
    /// The same for "<name>.Offset T".
    void SetTranslationOffset(const FbxObject* source, const FbxVector4& offset);
    /// The offsets as (x, y, z, 1), read under the source's initial name
    /// without its class prefix; (0, 0, 0, 1) for a null source or a
    /// missing property. A renamed source therefore reads the default.
    FbxVector4 GetTranslationOffset(const FbxObject* source) const;
    FbxVector4 GetRotationOffset(const FbxObject* source) const;

    /// Connects the source to "Source (Parent)", stores its weight and gives
    /// it both offsets, at (0, 0, 0, 1); nothing for a null source.
    void AddConstraintSource(FbxObject* source, double weight = 100.0);
    /// Replaces the constrained object; false when refused or for null.
    [[nodiscard]] bool SetConstrainedObject(FbxObject* object);

    FbxPropertyT<bool> AffectTranslationX;
    FbxPropertyT<bool> AffectTranslationY;
    FbxPropertyT<bool> AffectTranslationZ;
    FbxPropertyT<bool> AffectRotationX;
    FbxPropertyT<bool> AffectRotationY;
    FbxPropertyT<bool> AffectRotationZ;
    FbxPropertyT<bool> AffectScalingX;
    FbxPropertyT<bool> AffectScalingY;
    FbxPropertyT<bool> AffectScalingZ;
    FbxProperty ConstraintSources;
    FbxProperty ConstrainedObject;
};

}  // namespace orvan
