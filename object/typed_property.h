#pragma once

#include <cstdint>

#include "object/object.h"
#include "object/property.h"

namespace orvan {

/// The typed initialisation every class uses in ConstructProperties: finds
/// the named direct property of `owner` or creates it with an empty label;
/// a new property, or any with `force`, gets `flags` and the default value;
/// every one gets flag 1. An invalid handle when the owner has no page.
class FbxTypedProperty {
public:
    static FbxProperty Init(FbxObject* owner, const char* name, const FbxDataType& dataType,
                            const void* value, FbxTypeCode valueType, bool force, uint32_t flags) {
        bool found = false;
        FbxProperty property = FbxProperty::CreateOnObject(owner, dataType, name, "", true, &found);
        if (!property.IsValid()) return property;
        if (!found || force) {
            if (flags) property.ModifyFlag(flags, true);
            if (value) property.Set(value, valueType, false);
        }
        property.ModifyFlag(kFbxPropertyStatic, true);
        return property;
    }
    template <typename T>
    static FbxPropertyT<T> InitT(FbxObject* owner, const char* name, const FbxDataType& dataType,
                                 const T& value, bool force, uint32_t flags = 0) {
        return FbxPropertyT<T>(Init(owner, name, dataType, &value, FbxTypeOf<T>(), force, flags));
    }
    static FbxPropertyT<bool> InitBool(FbxObject* owner, const char* name, const FbxDataType& dataType,
                                       bool value, bool force, uint32_t flags = 0) {
        return InitT<bool>(owner, name, dataType, value, force, flags);
    }
    static FbxPropertyT<int32_t> InitInt(FbxObject* owner, const char* name, const FbxDataType& dataType,
                                         int32_t value, bool force, uint32_t flags = 0) {
        return InitT<int32_t>(owner, name, dataType, value, force, flags);
    }
    static FbxPropertyT<double> InitDouble(FbxObject* owner, const char* name, const FbxDataType& dataType,
                                           double value, bool force, uint32_t flags = 0) {
        return InitT<double>(owner, name, dataType, value, force, flags);
    }
    static FbxPropertyT<FbxDouble3> InitDouble3(FbxObject* owner, const char* name,
                                                const FbxDataType& dataType, const FbxDouble3& value,
                                                bool force, uint32_t flags = 0) {
        return InitT<FbxDouble3>(owner, name, dataType, value, force, flags);
    }
    /// An enumeration stored as its 32-bit index; the labels are added only
    /// to a property that has none yet, so a second object adds no copies.
    static FbxPropertyT<int32_t> InitEnum(FbxObject* owner, const char* name, int32_t value, bool force,
                                          const char* const* labels, int labelCount, uint32_t flags = 0) {
        FbxProperty property = Init(owner, name, FbxDataTypeEnum, &value, kFbxTypeEnum, force, flags);
        if (property.IsValid() && property.GetEnumCount() == 0)
            for (int i = 0; i < labelCount; ++i) property.AddEnumValue(labels[i]);
        return FbxPropertyT<int32_t>(property);
    }
};

}  // namespace orvan
