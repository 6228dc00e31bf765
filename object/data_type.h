#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan {

class FbxObject;

/// The value kind of a property value. Codes 1 to 23 are valid; 0 is the
/// undefined kind and every code above 23 is refused by the per-code
/// operations.
using FbxTypeCode = uint32_t;

constexpr FbxTypeCode kFbxTypeUndefined = 0;
constexpr FbxTypeCode kFbxTypeByte = 1;        // int8_t
constexpr FbxTypeCode kFbxTypeUByte = 2;       // uint8_t
constexpr FbxTypeCode kFbxTypeShort = 3;       // int16_t
constexpr FbxTypeCode kFbxTypeUShort = 4;      // uint16_t
constexpr FbxTypeCode kFbxTypeUInteger = 5;    // uint32_t
constexpr FbxTypeCode kFbxTypeLongLong = 6;    // int64_t
constexpr FbxTypeCode kFbxTypeULongLong = 7;   // uint64_t
constexpr FbxTypeCode kFbxTypeHalfFloat = 8;   // FbxHalfFloat
constexpr FbxTypeCode kFbxTypeBool = 9;        // bool, 0 or 1
constexpr FbxTypeCode kFbxTypeInteger = 10;    // int32_t
constexpr FbxTypeCode kFbxTypeFloat = 11;      // float
constexpr FbxTypeCode kFbxTypeNumber = 12;     // double
constexpr FbxTypeCode kFbxTypeVector2 = 13;    // FbxDouble2
constexpr FbxTypeCode kFbxTypeVector = 14;     // FbxDouble3
constexpr FbxTypeCode kFbxTypeVector4 = 15;    // FbxDouble4
constexpr FbxTypeCode kFbxTypeMatrix = 16;     // FbxDouble4x4
constexpr FbxTypeCode kFbxTypeEnum = 17;       // int32_t index into the enum list
constexpr FbxTypeCode kFbxTypeKString = 18;    // FbxString
constexpr FbxTypeCode kFbxTypeTime = 19;       // FbxTime
constexpr FbxTypeCode kFbxTypeReference = 20;  // FbxReference
constexpr FbxTypeCode kFbxTypeBlob = 21;       // FbxBlob
constexpr FbxTypeCode kFbxTypeDistance = 22;   // FbxDistance
constexpr FbxTypeCode kFbxTypeDateTime = 23;   // FbxDateTime
/// Number of code values, the undefined one included; codes at or above it are invalid.
constexpr FbxTypeCode kFbxTypeCodeCount = 24;

/// The value of the "Reference" code: a borrowed pointer to an object.
using FbxReference = FbxObject*;

/// Bytes of one value of the code (the real width of pointers and of the
/// classes that hold them); 0 for code 0 and invalid codes.
size_t FbxTypeSizeOf(FbxTypeCode code);
/// Numeric components of the code (16 for the matrix); 0 for the codes
/// whose values are not plain numbers.
int FbxTypeComponentCount(FbxTypeCode code);
/// A new zero value of the code from FbxMalloc (a zero matrix, an empty text,
/// 0 cm, a cleared date-time); null for code 0, invalid codes or no memory.
void* FbxTypeAllocate(FbxTypeCode code);
/// Destroys and frees a value made by FbxTypeAllocate; null is accepted.
/// False only for code 0 and invalid codes.
bool FbxTypeDeallocate(FbxTypeCode code, void* value);
/// A zero value of the code built in `storage` (at least FbxTypeSizeOf(code)
/// bytes, aligned for any type); null for code 0, invalid codes or null storage.
void* FbxTypeConstructAt(FbxTypeCode code, void* storage);
/// Destroys a value built by FbxTypeConstructAt, leaving its storage.
void FbxTypeDestroyAt(FbxTypeCode code, void* value);

/// A zero value of a code in storage of its own, for a value that lives only
/// while one call reads, converts or compares through it: no allocation.
class FbxTypeScratch {
public:
    static constexpr size_t kCapacity = 128;
    explicit FbxTypeScratch(FbxTypeCode code) : mCode(code), mValue(FbxTypeConstructAt(code, mStorage)) {}
    ~FbxTypeScratch() { FbxTypeDestroyAt(mCode, mValue); }
    FbxTypeScratch(const FbxTypeScratch&) = delete;
    FbxTypeScratch& operator=(const FbxTypeScratch&) = delete;
    /// Null for code 0 and invalid codes.
    void* Get() const { return mValue; }

private:
    alignas(std::max_align_t) unsigned char mStorage[kCapacity];
    FbxTypeCode mCode;
    void* mValue;
};

/// True when two values of the code are equal. References, code 0, invalid
/// codes and null values are never equal.
bool FbxTypeCompare(const void* value, const void* other, FbxTypeCode code);

class FbxPropertyHandle;
class FbxPropertyPage;

/// A named descriptor of property values with one type code ("Number",
/// "Color", "Lcl Translation", ...): a handle to the root property of a
/// property page of its own, whose name and code are the data type's.
/// Copies refer to the same page, data types are equal only when they are
/// the same page and property, and destroying a handle releases nothing.
/// The registry creates and destroys the pages; a handle kept after that
/// must not be used.
class FbxDataType {
public:
    /// The invalid data type: no page, property -1.
    constexpr FbxDataType() : mPage(nullptr), mIndex(-1) {}
    /// The data type defined by the property `handle` addresses.
    explicit FbxDataType(const FbxPropertyHandle& handle);

    /// Makes this handle refer to a new page whose root property has the
    /// name and code. False, and the handle left invalid, when memory runs out.
    bool Create(const char* name, FbxTypeCode code);
    /// A new page whose root property has its own name and is an instance
    /// of `parent`'s root property, taking its code from it (0 when the
    /// parent is invalid).
    bool CreateDerived(const char* name, const FbxDataType& parent);
    /// Destroys the definition this handle refers to (the whole page for a
    /// root property) and makes the handle invalid; every other copy then
    /// dangles. False for a handle without a page.
    bool Destroy();

    bool IsValid() const { return mPage != nullptr && mIndex != -1; }
    /// The type code, followed through the definitions it derives from; 0
    /// for an invalid data type.
    FbxTypeCode GetType() const;
    /// The name; "" for an invalid data type.
    const char* GetName() const;
    /// The property that defines the data type; invalid for an invalid one.
    FbxPropertyHandle GetTypeInfoHandle() const;

    /// Identity of the definitions, not equality of names or codes.
    bool IsEqual(const FbxDataType& other) const { return mPage == other.mPage && mIndex == other.mIndex; }
    bool operator==(const FbxDataType& other) const { return IsEqual(other); }
    bool operator!=(const FbxDataType& other) const { return !IsEqual(other); }

private:
    FbxPropertyPage* mPage;
    int32_t mIndex;
};

/// The primary data type of each code, invalid until the data-type registry
/// gives them their definitions when the first manager starts.
extern FbxDataType FbxDataTypeByte;
extern FbxDataType FbxDataTypeUByte;
extern FbxDataType FbxDataTypeShort;
extern FbxDataType FbxDataTypeUShort;
extern FbxDataType FbxDataTypeUInteger;
extern FbxDataType FbxDataTypeLongLong;
extern FbxDataType FbxDataTypeULongLong;
extern FbxDataType FbxDataTypeHalfFloat;
extern FbxDataType FbxDataTypeBool;
extern FbxDataType FbxDataTypeInteger;
extern FbxDataType FbxDataTypeFloat;
extern FbxDataType FbxDataTypeNumber;
extern FbxDataType FbxDataTypeVector2;
extern FbxDataType FbxDataTypeVector;
extern FbxDataType FbxDataTypeVector4;
extern FbxDataType FbxDataTypeMatrix;
extern FbxDataType FbxDataTypeEnum;
extern FbxDataType FbxDataTypeKString;
extern FbxDataType FbxDataTypeTime;
extern FbxDataType FbxDataTypeReference;
extern FbxDataType FbxDataTypeBlob;
extern FbxDataType FbxDataTypeDistance;
extern FbxDataType FbxDataTypeDateTime;
/// Invalid for the whole run: the answer for "no such data type".
extern const FbxDataType FbxDataTypeUndefined;

/// The primary data type of the code; the undefined data type for code 0 and
/// invalid codes.
const FbxDataType& FbxGetDataTypeForTypeCode(FbxTypeCode code);
/// The name under which files record the data type: the row of the file-name
/// table that is this very data type, else the first row of the same code
/// ("event" for an invalid one), else "unknown".
const char* FbxGetDataTypeNameForIO(const FbxDataType& dataType);

}  // namespace orvan
