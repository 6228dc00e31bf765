#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/number_format.h"

namespace orvan {

/// What an array of element type T is in a file: its binary type code, the
/// bytes a value takes, and its ASCII text. The signed and unsigned types of
/// a width share a code; bool is stored as its byte and written as 0 or 1;
/// floats are written "%.7g" of the value widened to double, doubles "%.15g",
/// the integers in plain decimal.
template <typename T>
struct FbxArrayElement {
    static_assert(std::is_arithmetic<T>::value, "arrays hold numbers");
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "no such width");

    /// The type the values are read as: bool as the byte it is stored in.
    using Stored = std::conditional_t<std::is_same<T, bool>::value, unsigned char, T>;

    static constexpr int64_t kWidth = static_cast<int64_t>(sizeof(T));
    static constexpr char kCode = std::is_same<T, bool>::value       ? 'b'
                                  : std::is_floating_point<T>::value ? (sizeof(T) == 4 ? 'f' : 'd')
                                  : sizeof(T) == 1                   ? 'c'
                                  : sizeof(T) == 2                   ? 'h'
                                  : sizeof(T) == 4                   ? 'i'
                                                                     : 'l';
    static constexpr int kPrecision = sizeof(T) == 4 ? 7 : 15;
    /// The most bytes Format stores.
    static constexpr size_t kTextRoom =
        std::is_floating_point<T>::value ? FbxGeneralTextRoom(kPrecision) : kFbxDecimalTextRoom;

    static size_t Format(char* out, Stored value) {
        if constexpr (std::is_floating_point<T>::value)
            return FbxFormatGeneral(out, static_cast<double>(value), kPrecision);
        else
            return FbxFormatDecimal(out, value);
    }
};

/// Every array element type with the name of its entry point on
/// FbxFieldFile (FieldWriteArray<Name>): X(Name, T) once for each.
#define ORVAN_FBX_ARRAY_ELEMENT_TYPES(X) \
    X(Byte, signed char)                  \
    X(UByte, unsigned char)               \
    X(Bool, bool)                         \
    X(Short, int16_t)                     \
    X(UShort, uint16_t)                   \
    X(Int, int32_t)                       \
    X(UInt, uint32_t)                     \
    X(Float, float)                       \
    X(LongLong, int64_t)                  \
    X(ULongLong, uint64_t)                \
    X(Double, double)

}  // namespace orvan
