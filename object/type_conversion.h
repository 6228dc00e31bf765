#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "object/data_type.h"
#include "object/value_types.h"

namespace orvan {

/// Converts the value at `source` (of `sourceCode`) into the constructed
/// value at `destination` (of `destinationCode`) by the fixed conversion
/// table. False, with the destination untouched, for a refused pair, a null
/// value, an unreadable date-time text or no memory.
bool FbxTypeCopy(void* destination, FbxTypeCode destinationCode, const void* source, FbxTypeCode sourceCode);

/// Text readers. Numbers are read as the "C" locale reads them, whatever
/// locale the host set; 32-bit results saturate at the 32-bit limits and
/// 64-bit ones at the 64-bit limits. Text that holds no number gives 0. Each
/// answers true.
bool FbxTypeFromStringByte(int8_t& destination, const FbxString& text);         // low 8 bits of atoi
bool FbxTypeFromStringUByte(uint8_t& destination, const FbxString& text);       // low 8 bits of atoi
bool FbxTypeFromStringShort(int16_t& destination, const FbxString& text);       // low 16 bits of atoi
bool FbxTypeFromStringUShort(uint16_t& destination, const FbxString& text);     // low 16 bits of atoi
bool FbxTypeFromStringUInt(uint32_t& destination, const FbxString& text);       // strtoul, base 10
bool FbxTypeFromStringLongLong(int64_t& destination, const FbxString& text);    // strtoll, base 10
bool FbxTypeFromStringULongLong(uint64_t& destination, const FbxString& text);  // strtoull, base 10
/// True exactly for the text "true" (case-sensitive); anything else is false.
bool FbxTypeFromStringBool(bool& destination, const FbxString& text);
bool FbxTypeFromStringInt(int32_t& destination, const FbxString& text);    // atoi
bool FbxTypeFromStringDouble(double& destination, const FbxString& text);  // atof
/// atof narrowed to float, then to half.
bool FbxTypeFromStringHalfFloat(FbxHalfFloat& destination, const FbxString& text);

}  // namespace orvan
