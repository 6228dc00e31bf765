/*
 * Evaluates operators whose inputs are described by binding-table entries. An operator looks up
 * its function by name in a process-wide registry on first use, and the function calls back into
 * the operator to fetch its inputs. An input comes from a property of the object, a constant of
 * the implementation, or another operator, which makes evaluation recursive; a flag in the
 * operator stops cycles. Values travel as a type code with an allocated block, and whoever
 * receives them must free them with that same code.
 */
#include "shading/binding_operator.h"

#include <cstring>

#include "core/alloc.h"
#include "core/fbx_map.h"
#include "core/process_static.h"
#include "object/type_conversion.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "shading/implementation.h"
#include "shading/shading_create.h"

namespace orvan {

FbxClassId FbxBindingOperator::ClassId;

namespace {

// The entry types an input can have, compared as text. An entry of any other type yields an
// invalid property, so its input fails.
constexpr const char* kPropertyEntry = "FbxPropertyEntry";
constexpr const char* kConstantEntry = "FbxConstantEntry";
constexpr const char* kOperatorEntry = "FbxOperatorEntry";

// Compares the characters rather than the pointers, so a name held in another buffer still finds
// its record. The strcmp result is reduced to -1, 0 or 1.
struct CTextOrder {
    int operator()(const char* a, const char* b) const {
        const int order = std::strcmp(a, b);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
};

/// Function names to creators, shared by every manager of the process. The
/// names are the creators' own texts, not copies.
using FunctionRegistry = FbxMap<const char*, FbxBindingOperator::FunctionCreator*, CTextOrder>;

FunctionRegistry& Registry() {
    // Built on the first call, so creators can be registered without depending on the order in
    // which static objects are initialised.
    static FbxProcessStatic<FunctionRegistry> registry;
    return registry.Get();
}

bool IsType(const FbxBindingTableEntry& entry, const char* type) {
    return std::strcmp(entry.GetEntryType(true), type) == 0;
}

// "Reference" itself is refused; other data types of its code, such as
// "object", are read.
bool IsReadable(const FbxProperty& property) {
    return property.IsValid() && !(property.GetPropertyDataType() == FbxDataTypeReference);
}

// A new value of the property's type holding the property's value.
bool ReadProperty(const FbxProperty& property, FbxTypeCode* type, void** value) {
    const FbxTypeCode code = property.GetType();
    void* read = FbxTypeAllocate(code);
    if (!read) return false;
    if (code == kFbxTypeReference) {
        // A reference's value is the object joined to it, not a stored value.
        *static_cast<FbxReference*>(read) = property.GetReferencedObject();
    } else if (!property.Get(read, code)) {
        FbxTypeDeallocate(code, read);
        return false;
    }
    *type = code;
    *value = read;
    return true;
}

}  // namespace

// The default for functions that cannot be inverted; it leaves the result pointers as they were.
bool FbxBindingOperator::Function::EvaluateInverse(const FbxBindingOperator*, FbxObject*, const void*, void**,
                                                   FbxTypeCode*, bool, int) const {
    return false;
}

FbxBindingOperator* FbxBindingOperator::Create(FbxManager* manager, const char* name) {
    return FbxCreateShadingObject<FbxBindingOperator>(manager, name);
}

FbxBindingOperator* FbxBindingOperator::Create(FbxObject* container, const char* name) {
    return FbxCreateShadingObject<FbxBindingOperator>(container, name);
}

FbxObject* FbxBindingOperator::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxBindingOperator>(manager, name, from);
}

FbxBindingOperator::FbxBindingOperator(FbxManager* manager, const char* name)
    : FbxBindingTableBase(manager, name), mFunction(nullptr), mEvaluating(false) {}

FbxBindingOperator::~FbxBindingOperator() { DestroyFunction(); }

void FbxBindingOperator::Construct(const FbxObject* from) {
    FbxBindingTableBase::Construct(from);
    // Drops any function made earlier, so the next evaluation makes one from the name the operator
    // holds by then.
    DestroyFunction();
}

void FbxBindingOperator::ConstructProperties(bool forceSet) {
    FbxBindingTableBase::ConstructProperties(forceSet);
    FunctionName = FbxTypedProperty::InitT<FbxString>(this, "FunctionName", FbxDataTypeKString, FbxString(), forceSet);
    TargetName = FbxTypedProperty::InitT<FbxString>(this, "TargetName", FbxDataTypeKString, FbxString(), forceSet);
}

void FbxBindingOperator::Destruct(bool recursive) {
    // Runs before the base class takes the object apart, so the function does not outlive the
    // operator's properties.
    DestroyFunction();
    FbxBindingTableBase::Destruct(recursive);
}

void FbxBindingOperator::DestroyFunction() {
    FbxDestroyAndFree(mFunction);
    // Destruct and the destructor both come through here; the null keeps the second call from
    // freeing the function again, and lets GetFunction make a new one.
    mFunction = nullptr;
}

const FbxBindingOperator::Function* FbxBindingOperator::GetFunction() const {
    // Once made, the function stays: a later "FunctionName" does not replace it.
    if (!mFunction) {
        const FbxString name = FunctionName.Get();
        // A failed lookup is not remembered: mFunction stays null and the next call tries again,
        // so a creator registered later, or a name set later, still takes effect.
        if (FunctionCreator* creator = FindFunctionCreator(name.Buffer())) mFunction = creator->NewFunction();
    }
    return mFunction;
}

FbxImplementation* FbxBindingOperator::GetImplementation() const {
    // Without a valid class id there is nothing to search for, and the operator counts as having
    // no implementation. Constant and operator inputs then fail, while property inputs still work.
    if (!FbxImplementation::ClassId.IsValid()) return nullptr;
    return FbxCast<FbxImplementation>(mRootProperty.GetDstObjectOfClass(FbxImplementation::ClassId, 0));
}

bool FbxBindingOperator::Evaluate(const FbxObject* object, FbxTypeCode* resultType, void** result) const {
    // The flag is tested before anything runs. If A takes an input from B and B one from A, the
    // inner call on A returns false here, B's input fails, and the recursion ends.
    if (!object || !resultType || !result || mEvaluating) return false;
    const Function* function = GetFunction();
    if (!function) return false;
    mEvaluating = true;
    const bool done = function->Evaluate(this, object, resultType, result);
    // Cleared whether or not the function succeeded; otherwise one failure would make every later
    // evaluation of this operator fail.
    mEvaluating = false;
    return done;
}

bool FbxBindingOperator::EvaluateInverse(FbxObject* target, const void* input, void** result,
                                         FbxTypeCode* resultType, bool writeTarget, int index) const {
    // Shares the flag with Evaluate, so a function inverting this operator cannot evaluate the
    // same operator forward, directly or through other operators.
    if (!target || !input || !result || !resultType || mEvaluating) return false;
    const Function* function = GetFunction();
    if (!function) return false;
    mEvaluating = true;
    const bool done = function->EvaluateInverse(this, target, input, result, resultType, writeTarget, index);
    mEvaluating = false;
    return done;
}

// Turns an entry into the property it reads: the entry's source is a path searched from the
// object's root property, or from the implementation's constants. The object must not be null;
// both callers test that first. An operator entry gives an invalid property, as its value is
// computed rather than stored.
FbxProperty FbxBindingOperator::InputProperty(const FbxObject* object, const FbxBindingTableEntry& entry) const {
    if (IsType(entry, kPropertyEntry)) return object->GetRootProperty().FindHierarchical(entry.GetSource(), true);
    if (IsType(entry, kConstantEntry)) {
        const FbxImplementation* implementation = GetImplementation();
        if (!implementation) return FbxProperty();
        const FbxProperty constants = implementation->GetConstantsProperty();
        return constants.IsValid() ? constants.FindHierarchical(entry.GetSource(), true) : FbxProperty();
    }
    return FbxProperty();
}

bool FbxBindingOperator::EvaluateInput(const FbxObject* object, const char* name, FbxTypeCode* type,
                                       void** value) const {
    if (!object || !name || !type || !value) return false;
    // Entries are found by destination, the function's own name for the input; the entry's source
    // then says where the value comes from.
    const FbxBindingTableEntry* entry = FindEntryByDestination(name);
    if (!entry) return false;
    if (IsType(*entry, kOperatorEntry)) {
        const FbxImplementation* implementation = GetImplementation();
        // The source of an operator entry is matched against target names within the same
        // implementation, so operators can feed each other only when they are joined to it.
        const FbxBindingOperator* other =
            implementation ? implementation->FindOperatorByTargetName(entry->GetSource()) : nullptr;
        if (!other) return false;
        // Starting values that let the clean-up below run even when the nested evaluation handed
        // out nothing.
        FbxTypeCode innerType = kFbxTypeUndefined;
        void* inner = nullptr;
        if (!other->Evaluate(object, &innerType, &inner)) {
            // A nested evaluation may hand out a value while failing; an
            // input that failed owns nothing.
            FreeEvaluationResult(innerType, inner);
            return false;
        }
        *type = innerType;
        *value = inner;
        return true;
    }
    const FbxProperty property = InputProperty(object, *entry);
    // The type test comes first, so a property of the refused type is turned away before any
    // memory is allocated.
    return IsReadable(property) && ReadProperty(property, type, value);
}

bool FbxBindingOperator::FindInputProperty(const FbxObject* object, const char* name, FbxProperty* property) const {
    if (!object || !name || !property) return false;
    const FbxBindingTableEntry* entry = FindEntryByDestination(name);
    if (!entry) return false;
    const FbxProperty found = InputProperty(object, *entry);
    // An operator entry ends here as well: InputProperty gives an invalid handle for it, so only
    // property and constant inputs can be found this way.
    if (!IsReadable(found)) return false;
    *property = found;
    return true;
}

// Shared body of the typed overloads. T must be the type that the kit stores under the given code,
// because FbxTypeCopy writes into the scratch value knowing only its address and that code.
template <typename T>
bool FbxBindingOperator::EvaluateInputAsCode(const FbxObject* object, const char* name, T* value,
                                             FbxTypeCode code) const {
    if (!value) return false;
    FbxTypeCode type = kFbxTypeUndefined;
    void* evaluated = nullptr;
    if (!EvaluateInput(object, name, &type, &evaluated)) return false;
    // Converted into a scratch value first: a refused pair leaves the
    // caller's value as it was.
    T converted{};
    const bool done = FbxTypeCopy(&converted, code, evaluated, type);
    // Freed before the result is looked at, so the evaluated block is released whether or not the
    // conversion worked. The type is the one EvaluateInput reported, not the one asked for.
    FreeEvaluationResult(type, evaluated);
    if (done) *value = converted;
    return done;
}

bool FbxBindingOperator::EvaluateInputAs(const FbxObject* object, const char* name, bool* value) const {
    return EvaluateInputAsCode(object, name, value, kFbxTypeBool);
}
bool FbxBindingOperator::EvaluateInputAs(const FbxObject* object, const char* name, FbxString* value) const {
    return EvaluateInputAsCode(object, name, value, kFbxTypeKString);
}
bool FbxBindingOperator::EvaluateInputAs(const FbxObject* object, const char* name, int32_t* value) const {
    return EvaluateInputAsCode(object, name, value, kFbxTypeInteger);
}
bool FbxBindingOperator::EvaluateInputAs(const FbxObject* object, const char* name, FbxDouble3* value) const {
    return EvaluateInputAsCode(object, name, value, kFbxTypeVector);
}
bool FbxBindingOperator::EvaluateInputAs(const FbxObject* object, const char* name, float* value) const {
    return EvaluateInputAsCode(object, name, value, kFbxTypeFloat);
}
bool FbxBindingOperator::EvaluateInputAs(const FbxObject* object, const char* name, FbxDistance* value) const {
    return EvaluateInputAsCode(object, name, value, kFbxTypeDistance);
}

// The type must be the code handed out with the value, since it tells the deallocator what kind of
// block it gets.
void FbxBindingOperator::FreeEvaluationResult(FbxTypeCode type, void* value) {
    if (value) FbxTypeDeallocate(type, value);
}

bool FbxBindingOperator::RegisterFunctionCreator(FunctionCreator* creator) {
    if (!creator || !creator->GetName()) return false;
    // The map holds the pointer and the creator's own name text, so both must stay alive until the
    // name is removed. True means that the name has a record, which may belong to an earlier
    // creator: registering a second creator under a used name returns true and leaves the first in
    // force.
    return Registry().Insert(creator->GetName(), creator).first != nullptr;
}

void FbxBindingOperator::UnregisterFunctionCreator(FunctionCreator* creator) {
    // Removal goes by name, not by pointer: a creator whose name was already taken by another
    // removes that other's record.
    if (creator && creator->GetName()) Registry().Remove(creator->GetName());
}

FbxBindingOperator::FunctionCreator* FbxBindingOperator::FindFunctionCreator(const char* name) {
    if (!name) return nullptr;
    const auto* record = Registry().Find(name);
    // An unknown name gives null, which GetFunction treats as no function for now.
    return record ? record->GetValue() : nullptr;
}

}  // namespace orvan
