/*
 * Creates and finds the binding tables and operators joined to an implementation as sources. No
 * list of them is kept here: counts, index lookups and name searches ask the root property's
 * connections each time. The two Add methods number a name, create the object, fill its texts and
 * connect it last, destroying it when a step fails. The templates in the unnamed namespace do the
 * shared work for both kinds of object.
 */
#include "shading/implementation.h"

#include <cstdio>
#include <cstring>

#include "object/criteria.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "scene/document.h"
#include "shading/binding_operator.h"
#include "shading/binding_table.h"
#include "shading/shading_create.h"

namespace orvan {

FbxClassId FbxImplementation::ClassId;

namespace {

// Process-wide name counters, never reset, one for tables and one for
// operators; the first name of each ends in 1.
int gNextTableNumber = 1;
int gNextOperatorNumber = 1;

// A target "Diffuse" with number 3 gives "Diffuse 3", and a null target gives " 3". The buffer has
// room to spare: a space, the 11 characters of the longest 32-bit int and the terminator take 13
// of its 16 bytes.
FbxString NumberedName(const char* targetName, int number) {
    char digits[16];
    std::snprintf(digits, sizeof(digits), " %d", number);
    return FbxString(targetName ? targetName : "") + digits;
}

template <typename T>
int CountOf(const FbxObject& owner) {
    // A zero count also keeps FindByText from entering its loop when the class has no valid id.
    if (!T::ClassId.IsValid()) return 0;
    return owner.GetRootProperty().GetSrcObjectCountByCriteria(FbxCriteria::ObjectType(T::ClassId));
}

// The index counts sources of class T alone. With table A, operator X and table B joined in that
// order, table index 1 is B and operator index 0 is X.
template <typename T>
T* SourceOf(const FbxObject& owner, int index) {
    if (index < 0 || !T::ClassId.IsValid()) return nullptr;
    return FbxCast<T>(owner.GetRootProperty().GetSrcObjectOfClass(T::ClassId, index));
}

// The first source of class T whose text property (picked by `field`) is
// exactly `name`.
template <typename T, typename Field>
T* FindByText(const FbxObject& owner, const char* name, Field field) {
    // Null matches nothing, whereas an empty name is compared like any other text.
    if (!name) return nullptr;
    const int count = CountOf<T>(owner);
    for (int i = 0; i < count; ++i) {
        T* object = SourceOf<T>(owner, i);
        // Should Get return a temporary string, it lives until the end of this whole expression,
        // so its buffer stays valid through strcmp.
        if (object && std::strcmp(field(*object).Get().Buffer(), name) == 0) return object;
    }
    return nullptr;
}

// Sets the text and reads it back: a property that kept its old value
// because memory ran out tells on itself here (a set of the inherited
// value answers false, so the answer of Set cannot tell).
bool SetText(FbxPropertyT<FbxString>& property, const char* text) {
    // Null is turned into an empty text once, so the value set and the value compared afterwards
    // are the same.
    const char* value = text ? text : "";
    property.Set(FbxString(value));
    return std::strcmp(property.Get().Buffer(), value) == 0;
}

}  // namespace

FbxImplementation* FbxImplementation::Create(FbxManager* manager, const char* name) {
    return FbxCreateShadingObject<FbxImplementation>(manager, name);
}

FbxImplementation* FbxImplementation::Create(FbxObject* container, const char* name) {
    return FbxCreateShadingObject<FbxImplementation>(container, name);
}

FbxObject* FbxImplementation::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxImplementation>(manager, name, from);
}

FbxImplementation::FbxImplementation(FbxManager* manager, const char* name) : FbxObject(manager, name) {}

FbxImplementation::~FbxImplementation() = default;

void FbxImplementation::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    // Gives the five text properties the same data type and passes forceSet on to each.
    auto text = [this, forceSet](const char* name, const char* value) {
        return FbxTypedProperty::InitT<FbxString>(this, name, FbxDataTypeKString, FbxString(value), forceSet);
    };
    // Property names and member names differ here: Language is held under "ShaderLanguage", so a
    // lookup by name has to use the longer form.
    Language = text("ShaderLanguage", "MentalRaySL");
    LanguageVersion = text("ShaderLanguageVersion", "");
    RenderAPI = text("RenderAPI", "MentalRay");
    RenderAPIVersion = text("RenderAPIVersion", "");
    RootBindingName = text("RootBindingName", "");
    // Found again when it exists, so the constants under it stay.
    FbxTypedProperty::Init(this, "Constants", FbxDataTypeCompound, nullptr, kFbxTypeUndefined, forceSet, 0);
}

FbxBindingTable* FbxImplementation::AddBindingTable(const char* targetName, const char* targetType) {
    // The number is spent before the table exists, so a failed call leaves a gap: if the call that
    // took 4 fails, the next table gets 5.
    const FbxString name = NumberedName(targetName, gNextTableNumber++);
    FbxDocument* document = GetDocument();
    FbxBindingTable* table = document ? FbxBindingTable::Create(document, name.Buffer())
                                      : FbxBindingTable::Create(GetManager(), name.Buffer());
    if (!table) return nullptr;
    // A table that could not be filled or joined is not handed out.
    if (!SetText(table->TargetName, targetName) || !SetText(table->TargetType, targetType) ||
        !mRootProperty.ConnectSrcObject(table)) {
        // Connecting is the last of the three tests, so a table that reaches this point has not
        // been joined to the implementation.
        table->Destroy();
        return nullptr;
    }
    return table;
}

// Works as AddBindingTable does, but with a separate counter, so a table and an operator for
// target "T" can both be called "T 1". Names alone therefore do not tell the two kinds apart.
FbxBindingOperator* FbxImplementation::AddBindingOperator(const char* targetName, const char* functionName) {
    const FbxString name = NumberedName(targetName, gNextOperatorNumber++);
    FbxBindingOperator* op = FbxBindingOperator::Create(GetManager(), name.Buffer());
    if (!op) return nullptr;
    // The tests stop at the first failure, so an operator with incomplete texts is never
    // connected, not even briefly.
    if (!SetText(op->FunctionName, functionName) || !SetText(op->TargetName, targetName) ||
        !mRootProperty.ConnectSrcObject(op)) {
        op->Destroy();
        return nullptr;
    }
    return op;
}

FbxBindingTable* FbxImplementation::FindRootTable() const {
    // Read on each call, so a changed root name takes effect at once. The local string keeps the
    // buffer alive during the search.
    const FbxString root = RootBindingName.Get();
    return FindTableByTargetName(root.Buffer());
}

int FbxImplementation::GetBindingTableCount() const { return CountOf<FbxBindingTable>(*this); }

FbxBindingTable* FbxImplementation::GetBindingTable(int index) const { return SourceOf<FbxBindingTable>(*this, index); }

FbxBindingTable* FbxImplementation::FindTableByTargetName(const char* name) const {
    // The `auto&` return type hands FindByText the table's own property; plain `auto` would copy
    // it.
    return FindByText<FbxBindingTable>(*this, name, [](FbxBindingTable& t) -> auto& { return t.TargetName; });
}

FbxBindingTable* FbxImplementation::FindTableByTargetType(const char* name) const {
    return FindByText<FbxBindingTable>(*this, name, [](FbxBindingTable& t) -> auto& { return t.TargetType; });
}

int FbxImplementation::GetBindingOperatorCount() const { return CountOf<FbxBindingOperator>(*this); }

FbxBindingOperator* FbxImplementation::GetBindingOperator(int index) const {
    return SourceOf<FbxBindingOperator>(*this, index);
}

// AddBindingOperator does not check for an existing target name, so several operators may share
// one; the earliest in source order is returned.
FbxBindingOperator* FbxImplementation::FindOperatorByTargetName(const char* name) const {
    return FindByText<FbxBindingOperator>(*this, name, [](FbxBindingOperator& o) -> auto& { return o.TargetName; });
}

}  // namespace orvan
