#pragma once

#include "core/fbx_string.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxBindingOperator;
class FbxBindingTable;
class FbxManager;

/// How a look is realised for one shading language and render API: the
/// language and API with their versions, a compound of named constants,
/// and the binding tables and operators joined to it as sources. The tables
/// and operators stay objects of their own, owned by the manager.
class FbxImplementation : public FbxObject {
public:
    static FbxClassId ClassId;

    static FbxImplementation* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxImplementation* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxImplementation(FbxManager* manager, const char* name);
    ~FbxImplementation() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;

    /// The direct property "Constants"; invalid when there is none.
    FbxProperty GetConstantsProperty() const { return FindProperty("Constants", true); }

    /// A new table named after the target with the next number of the
    /// process-wide table counter ("T 3"), made in the implementation's
    /// document when it has one and joined to it as a source. Null, with
    /// nothing left behind, when it cannot be made or joined.
    FbxBindingTable* AddBindingTable(const char* targetName, const char* targetType);
    /// The table whose "TargetName" is the value of "RootBindingName".
    FbxBindingTable* FindRootTable() const;
    int GetBindingTableCount() const;
    /// Null for an index out of range.
    FbxBindingTable* GetBindingTable(int index) const;
    /// The first table, in source order, whose "TargetName" (or
    /// "TargetType") is exactly `name`; null when none is.
    FbxBindingTable* FindTableByTargetName(const char* name) const;
    FbxBindingTable* FindTableByTargetType(const char* name) const;

    /// A new operator named after the target with the next number of its
    /// own process-wide counter, made in the manager without a container,
    /// with its function name and target set, joined as a source. Null, with
    /// nothing left behind, when it cannot be made or joined.
    FbxBindingOperator* AddBindingOperator(const char* targetName, const char* functionName);
    int GetBindingOperatorCount() const;
    FbxBindingOperator* GetBindingOperator(int index) const;
    FbxBindingOperator* FindOperatorByTargetName(const char* name) const;

    FbxPropertyT<FbxString> Language;
    FbxPropertyT<FbxString> LanguageVersion;
    FbxPropertyT<FbxString> RenderAPI;
    FbxPropertyT<FbxString> RenderAPIVersion;
    FbxPropertyT<FbxString> RootBindingName;
};

}  // namespace orvan
