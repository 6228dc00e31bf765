#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "geometry/layer_element.h"
#include "object/data_type.h"

namespace orvan {

/// Application data per component: named arrays of bool, int, float or
/// double under an id. The direct array holds one pointer per data type to
/// an array the element owns (null for a data type of another kind).
class FbxLayerElementUserData : public FbxLayerElementTemplate<void*> {
public:
    /// A new element with copies of the types and names (one name per type;
    /// missing names are empty), listed by `owner`. Null when memory runs out.
    static FbxLayerElementUserData* Create(FbxLayerContainer* owner, const char* name, int id,
                                           const FbxArray<FbxDataType>& dataTypes,
                                           const FbxArray<const char*>& dataNames);
    /// A copy of `other` (id, types, names, values, and its modes and index
    /// array), listed by `owner`. Null for a null other or when memory runs out.
    static FbxLayerElementUserData* Clone(FbxLayerContainer* owner, const FbxLayerElementUserData* other);

    FbxLayerElementUserData();
    ~FbxLayerElementUserData() override;

    /// Destroys the user arrays, the types and names, then empties both arrays.
    bool Clear() override;
    int MemorySize() const override;
    /// The template's arrays, then one user array per data type.
    bool AllocateArrays() override;
    /// Pointers read back must be this element's own arrays, in order.
    bool AcceptReadValues(const void* values, int count) const override;

    int GetId() const { return mId; }
    int GetDirectArrayCount() const { return mDirectArray ? mDirectArray->RawCount() : 0; }
    /// The index-th user array; null with `status` false out of range.
    void* GetDirectArrayVoid(int index, bool* status = nullptr);
    FbxLayerElementArrayTemplate<bool>* GetDirectArrayBool(int index, bool* status = nullptr) {
        return TypedArray<bool>(index, status, kFbxTypeBool);
    }
    FbxLayerElementArrayTemplate<int>* GetDirectArrayInt(int index, bool* status = nullptr) {
        return TypedArray<int>(index, status, kFbxTypeInteger);
    }
    FbxLayerElementArrayTemplate<float>* GetDirectArrayFloat(int index, bool* status = nullptr) {
        return TypedArray<float>(index, status, kFbxTypeFloat);
    }
    FbxLayerElementArrayTemplate<double>* GetDirectArrayDouble(int index, bool* status = nullptr) {
        return TypedArray<double>(index, status, kFbxTypeNumber);
    }
    /// The invalid data type out of range.
    FbxDataType GetDataType(int index) const;
    /// "" out of range.
    const char* GetDataName(int index) const;

private:
    template <typename T>
    FbxLayerElementArrayTemplate<T>* TypedArray(int index, bool* status, FbxTypeCode code) {
        void* array = GetDirectArrayVoid(index, status);
        // A typed form hands out only an array of its own kind.
        if (array && GetDataType(index).GetType() != code) return nullptr;
        return static_cast<FbxLayerElementArrayTemplate<T>*>(array);
    }
    /// Copies the types and names; false when memory runs out.
    bool TakeDefinitions(const FbxArray<FbxDataType>& dataTypes, const FbxArray<const char*>& dataNames);
    void DestroyUserArrays();

    int32_t mId;
    FbxArray<FbxDataType> mDataTypes;
    FbxArray<FbxString*> mDataNames;
};

}  // namespace orvan
