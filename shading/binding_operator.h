#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "core/vector.h"
#include "object/data_type.h"
#include "object/value_types.h"
#include "shading/binding_table.h"

namespace orvan {

class FbxImplementation;

/// A value computed from an object by a registered function whose inputs
/// the operator's entries name: a property of the object, a constant of the
/// operator's implementation or another operator of that implementation.
/// Values handed out by an evaluation come from FbxTypeAllocate with their
/// type code; the caller owns them and frees them with FreeEvaluationResult.
class FbxBindingOperator : public FbxBindingTableBase {
public:
    static FbxClassId ClassId;

    /// What every function implements; functions keep no state.
    class Function {
    public:
        virtual ~Function() = default;
        /// The forward result for `object`; false when an input it needs fails.
        virtual bool Evaluate(const FbxBindingOperator* op, const FbxObject* object, FbxTypeCode* resultType,
                              void** result) const = 0;
        /// The input giving `input`, written into the target's property
        /// when `writeTarget`; false for functions without an inverse.
        virtual bool EvaluateInverse(const FbxBindingOperator* op, FbxObject* target, const void* input,
                                     void** result, FbxTypeCode* resultType, bool writeTarget, int index) const;
    };

    /// Makes the function of one registered name.
    class FunctionCreator {
    public:
        virtual ~FunctionCreator() = default;
        /// The registered name; the text must live as long as the registration.
        virtual const char* GetName() const = 0;
        /// A new function from FbxMalloc, or null when memory runs out.
        virtual Function* NewFunction() const = 0;
    };

    static FbxBindingOperator* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxBindingOperator* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxBindingOperator(FbxManager* manager, const char* name);
    ~FbxBindingOperator() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    /// Destroys the function, then the object model's destruction.
    void Destruct(bool recursive) override;

    /// The function's result for `object`. False for a null argument, when
    /// no function is registered under "FunctionName", and when the operator
    /// is already being evaluated further up the same chain. A caller given
    /// false owns no value, except after a "ConditionalOperator" whose
    /// predicate failed, which still hands out its "ifFalse" value.
    [[nodiscard]] bool Evaluate(const FbxObject* object, FbxTypeCode* resultType, void** result) const;
    /// The input that gives `input`; false for a null target, input or out
    /// pointer and when no function can be made.
    [[nodiscard]] bool EvaluateInverse(FbxObject* target, const void* input, void** result, FbxTypeCode* resultType,
                         bool writeTarget = false, int index = 0) const;

    /// The value of the input whose entry destination is `name`. On false
    /// nothing is handed out.
    [[nodiscard]] bool EvaluateInput(const FbxObject* object, const char* name, FbxTypeCode* type, void** value) const;
    /// The input converted to the asked type; `value` is untouched when the
    /// input fails or does not convert.
    [[nodiscard]] bool EvaluateInputAs(const FbxObject* object, const char* name, bool* value) const;
    [[nodiscard]] bool EvaluateInputAs(const FbxObject* object, const char* name, FbxString* value) const;
    [[nodiscard]] bool EvaluateInputAs(const FbxObject* object, const char* name, int32_t* value) const;
    [[nodiscard]] bool EvaluateInputAs(const FbxObject* object, const char* name, FbxDouble3* value) const;
    [[nodiscard]] bool EvaluateInputAs(const FbxObject* object, const char* name, float* value) const;
    [[nodiscard]] bool EvaluateInputAs(const FbxObject* object, const char* name, FbxDistance* value) const;
    /// The property that feeds a property or constant input: the handle, and
    /// true, when it is valid and not of the data type "Reference".
    [[nodiscard]] bool FindInputProperty(const FbxObject* object, const char* name, FbxProperty* property) const;
    /// The implementation the operator is joined to (its first one), or null.
    FbxImplementation* GetImplementation() const;

    /// Frees a value an evaluation handed out; nothing for null.
    static void FreeEvaluationResult(FbxTypeCode type, void* value);

    /// Puts the eighteen built-in functions into the registry; false when
    /// memory ran out for one of them.
    [[nodiscard]] static bool RegisterFunctions();
    /// Takes the eighteen built-in names out of the registry.
    static void UnregisterFunctions();
    /// Inserts the creator under its name; a name already present keeps its
    /// creator. False for null or when memory runs out.
    [[nodiscard]] static bool RegisterFunctionCreator(FunctionCreator* creator);
    /// Removes the entry of the creator's name; nothing when there is none.
    static void UnregisterFunctionCreator(FunctionCreator* creator);
    static FunctionCreator* FindFunctionCreator(const char* name);

    FbxPropertyT<FbxString> FunctionName;
    FbxPropertyT<FbxString> TargetName;

private:
    /// The function, made on first use from the registry; null while none
    /// can be made.
    const Function* GetFunction() const;
    void DestroyFunction();
    /// The property that the entry of `name` reads, invalid when the entry
    /// is missing, not a property or constant entry, or leads nowhere.
    FbxProperty InputProperty(const FbxObject* object, const FbxBindingTableEntry& entry) const;
    template <typename T>
    bool EvaluateInputAsCode(const FbxObject* object, const char* name, T* value, FbxTypeCode code) const;

    mutable Function* mFunction;
    /// Set while the operator's function runs: an operator entry that leads
    /// back here fails rather than recursing without end.
    mutable bool mEvaluating;
};

}  // namespace orvan
