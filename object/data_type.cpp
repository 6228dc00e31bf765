/*
 * Implements the value operations behind each type code (size, component count, construct,
 * destroy, compare) and the data type handles that are defined by properties on pages of their
 * own. The per-code switches depend on one another: allocation asks for the size first and then
 * constructs, while freeing destroys first and then releases the block, so a code has to be
 * treated alike in all of them. The data type globals start invalid and are filled in later, which
 * is why the two lookup tables hold their addresses and not copies. Lookups by code go straight
 * through one table; lookups of a file name try the identity of the handle first and its code
 * second.
 */
#include "object/data_type.h"

#include <cstring>
#include <new>

#include "core/alloc.h"
#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "object/property_handle.h"
#include "object/value_types.h"
#include "scene/data_type_registry.h"

namespace orvan {

// The constexpr default constructor makes these constant-initialized to a null page and index -1,
// so code running during static initialization already sees a well-defined invalid handle. They
// are not const because Create and CreateDerived assign to them in place.
FbxDataType FbxDataTypeByte;
FbxDataType FbxDataTypeUByte;
FbxDataType FbxDataTypeShort;
FbxDataType FbxDataTypeUShort;
FbxDataType FbxDataTypeUInteger;
FbxDataType FbxDataTypeLongLong;
FbxDataType FbxDataTypeULongLong;
FbxDataType FbxDataTypeHalfFloat;
FbxDataType FbxDataTypeBool;
FbxDataType FbxDataTypeInteger;
FbxDataType FbxDataTypeFloat;
FbxDataType FbxDataTypeNumber;
FbxDataType FbxDataTypeVector2;
FbxDataType FbxDataTypeVector;
FbxDataType FbxDataTypeVector4;
FbxDataType FbxDataTypeMatrix;
FbxDataType FbxDataTypeEnum;
FbxDataType FbxDataTypeKString;
FbxDataType FbxDataTypeTime;
FbxDataType FbxDataTypeReference;
FbxDataType FbxDataTypeBlob;
FbxDataType FbxDataTypeDistance;
FbxDataType FbxDataTypeDateTime;
// Being const, it cannot be the target of Create, CreateDerived or Destroy, so a reference to it
// stays a reliable "none" answer.
const FbxDataType FbxDataTypeUndefined;

namespace {

// Indexed directly by type code, so the order must follow the kFbxType constants: entry 0 is the
// undefined type, entry 12 is FbxDataTypeNumber, entry 23 is FbxDataTypeDateTime. A new code needs
// its entry here together with a larger kFbxTypeCodeCount; a missing entry would be a null pointer
// that FbxGetDataTypeForTypeCode dereferences.
const FbxDataType* const kPrimaryDataTypes[kFbxTypeCodeCount] = {
    &FbxDataTypeUndefined, &FbxDataTypeByte,     &FbxDataTypeUByte,    &FbxDataTypeShort,
    &FbxDataTypeUShort,    &FbxDataTypeUInteger, &FbxDataTypeLongLong, &FbxDataTypeULongLong,
    &FbxDataTypeHalfFloat, &FbxDataTypeBool,     &FbxDataTypeInteger,  &FbxDataTypeFloat,
    &FbxDataTypeNumber,    &FbxDataTypeVector2,  &FbxDataTypeVector,   &FbxDataTypeVector4,
    &FbxDataTypeMatrix,    &FbxDataTypeEnum,     &FbxDataTypeKString,  &FbxDataTypeTime,
    &FbxDataTypeReference, &FbxDataTypeBlob,     &FbxDataTypeDistance, &FbxDataTypeDateTime,
};

// Row order matters, because the search by code takes the first match: code 14 gives "ColorRGB"
// although "KTimeCode" and "Vector3D" share it, and code 9 gives "Action" before "bool". The
// declared array size must match the number of rows, since leftover rows would be zero-filled and
// their null dataType dereferenced.
struct IONameRow {
    // Points at the global, so a definition assigned to it after start-up is seen without touching
    // the table.
    const FbxDataType* dataType;
    FbxTypeCode code;  // the code the registry gives that data type
    const char* name;
};

// The code column lets the fallback by code answer without reading handles
// that may not be registered (or no longer be).
const IONameRow kIONames[40] = {
    {&FbxDataTypeByte, 1, "Byte"},
    {&FbxDataTypeUByte, 2, "UByte"},
    {&FbxDataTypeShort, 3, "Short"},
    {&FbxDataTypeUShort, 4, "UShort"},
    {&FbxDataTypeUInteger, 5, "UInteger"},
    {&FbxDataTypeLongLong, 6, "LongLong"},
    {&FbxDataTypeULongLong, 7, "ULongLong"},
    {&FbxDataTypeHalfFloat, 8, "HalfFloat"},
    {&FbxDataTypeAction, 9, "Action"},
    {&FbxDataTypeBool, 9, "bool"},
    {&FbxDataTypeInteger, 10, "int"},
    {&FbxDataTypeColor, 14, "ColorRGB"},
    {&FbxDataTypeColorAndAlpha, 15, "ColorRGBA"},
    {&FbxDataTypeTime, 19, "KTime"},
    {&FbxDataTypeTimeCode, 14, "KTimeCode"},
    {&FbxDataTypeEnum, 17, "enum"},
    {&FbxDataTypeNumber, 12, "double"},
    {&FbxDataTypeVector2, 13, "Vector2D"},
    {&FbxDataTypeVector, 14, "Vector3D"},
    {&FbxDataTypeVector4, 15, "Vector4D"},
    {&FbxDataTypeReferenceProperty, 20, "ReferenceProperty"},
    {&FbxDataTypeKString, 18, "KString"},
    {&FbxDataTypeObject, 20, "object"},
    {&FbxDataTypeEvent, 0, "event"},
    {&FbxDataTypeStringList, 17, "stringlist"},
    {&FbxDataTypeFloat, 11, "float"},
    {&FbxDataTypeCharPtr, 18, "charptr"},
    {&FbxDataTypeBlob, 21, "Blob"},
    {&FbxDataTypeMatrix, 16, "matrix4x4"},
    {&FbxDataTypeCompound, 0, "Compound"},
    {&FbxDataTypeDistance, 22, "Distance"},
    {&FbxDataTypePresets, 17, "Presets"},
    {&FbxDataTypeStatistics, 18, "Statistics"},
    {&FbxDataTypeUnits, 18, "Units"},
    {&FbxDataTypeWarning, 18, "Warning"},
    {&FbxDataTypeDateTime, 23, "DateTime"},
    {&FbxDataTypeWeb, 18, "Web"},
    {&FbxDataTypeTextLine, 18, "TextLine"},
    {&FbxDataTypeAlias, 17, "Alias"},
    {&FbxDataTypeVisibilityInheritance, 9, "Visibility Inheritance"},
};

// Equality is that of T's own operator==. For float and double this means NaN differs from itself
// and -0.0 equals 0.0.
template <typename T>
bool Same(const void* a, const void* b) {
    return *static_cast<const T*>(a) == *static_cast<const T*>(b);
}

// Compares exactly, with no tolerance, and one NaN component makes the values unequal. T must be
// laid out as at least `count` consecutive doubles, because the value is walked as a flat array;
// the 4x4 matrix is passed with a count of 16.
template <typename T>
bool SameComponents(const void* a, const void* b, int count) {
    const double* x = reinterpret_cast<const double*>(static_cast<const T*>(a));
    const double* y = reinterpret_cast<const double*>(static_cast<const T*>(b));
    for (int i = 0; i < count; ++i)
        if (!(x[i] == y[i])) return false;
    return true;
}

}  // namespace

// A result of 0 doubles as the "no such value" signal that makes FbxTypeAllocate refuse a code
// before it requests memory.
size_t FbxTypeSizeOf(FbxTypeCode code) {
    switch (code) {
        case kFbxTypeByte:
            return sizeof(int8_t);
        case kFbxTypeUByte:
            return sizeof(uint8_t);
        case kFbxTypeShort:
            return sizeof(int16_t);
        case kFbxTypeUShort:
            return sizeof(uint16_t);
        case kFbxTypeUInteger:
            return sizeof(uint32_t);
        case kFbxTypeLongLong:
            return sizeof(int64_t);
        case kFbxTypeULongLong:
            return sizeof(uint64_t);
        case kFbxTypeHalfFloat:
            return sizeof(FbxHalfFloat);
        case kFbxTypeBool:
            return sizeof(bool);
        case kFbxTypeInteger:
            return sizeof(int32_t);
        case kFbxTypeFloat:
            return sizeof(float);
        case kFbxTypeNumber:
            return sizeof(double);
        case kFbxTypeVector2:
            return sizeof(FbxDouble2);
        case kFbxTypeVector:
            return sizeof(FbxDouble3);
        case kFbxTypeVector4:
            return sizeof(FbxDouble4);
        case kFbxTypeMatrix:
            return sizeof(FbxDouble4x4);
        case kFbxTypeEnum:
            return sizeof(int32_t);
        case kFbxTypeKString:
            return sizeof(FbxString);
        case kFbxTypeTime:
            return sizeof(FbxTime);
        // This is the size of a pointer, so it differs between 32-bit and 64-bit builds and should
        // not be taken as a fixed width for stored data.
        case kFbxTypeReference:
            return sizeof(FbxReference);
        case kFbxTypeBlob:
            return sizeof(FbxBlob);
        case kFbxTypeDistance:
            return sizeof(FbxDistance);
        case kFbxTypeDateTime:
            return sizeof(FbxDateTime);
        default:
            return 0;
    }
}

// Enums count as one number because their value is a plain int32_t index. Times, distances and
// date-times give 0, as do texts, blobs and references, so a caller must not treat those values as
// arrays of numbers.
int FbxTypeComponentCount(FbxTypeCode code) {
    switch (code) {
        case kFbxTypeByte:
        case kFbxTypeUByte:
        case kFbxTypeShort:
        case kFbxTypeUShort:
        case kFbxTypeUInteger:
        case kFbxTypeLongLong:
        case kFbxTypeULongLong:
        case kFbxTypeHalfFloat:
        case kFbxTypeBool:
        case kFbxTypeInteger:
        case kFbxTypeFloat:
        case kFbxTypeNumber:
        case kFbxTypeEnum:
            return 1;
        case kFbxTypeVector2:
            return 2;
        case kFbxTypeVector:
            return 3;
        case kFbxTypeVector4:
            return 4;
        case kFbxTypeMatrix:
            return 16;
        default:
            return 0;
    }
}

// Uses placement new, so nothing is allocated and the caller keeps ownership of the storage. The
// empty parentheses matter for the built-in types: `new (storage) int32_t()` writes 0, whereas
// without them the old bytes would remain as an indeterminate value.
void* FbxTypeConstructAt(FbxTypeCode code, void* storage) {
    if (!storage) return nullptr;
    switch (code) {
        case kFbxTypeByte:
            return new (storage) int8_t();
        case kFbxTypeUByte:
            return new (storage) uint8_t();
        case kFbxTypeShort:
            return new (storage) int16_t();
        case kFbxTypeUShort:
            return new (storage) uint16_t();
        case kFbxTypeUInteger:
            return new (storage) uint32_t();
        case kFbxTypeLongLong:
            return new (storage) int64_t();
        case kFbxTypeULongLong:
            return new (storage) uint64_t();
        case kFbxTypeHalfFloat:
            return new (storage) FbxHalfFloat();
        case kFbxTypeBool:
            return new (storage) bool();
        case kFbxTypeInteger:
            return new (storage) int32_t();
        case kFbxTypeFloat:
            return new (storage) float();
        case kFbxTypeNumber:
            return new (storage) double();
        case kFbxTypeVector2:
            return new (storage) FbxDouble2();
        case kFbxTypeVector:
            return new (storage) FbxDouble3();
        case kFbxTypeVector4:
            return new (storage) FbxDouble4();
        case kFbxTypeMatrix:
            return new (storage) FbxDouble4x4();
        case kFbxTypeEnum:
            return new (storage) int32_t();
        case kFbxTypeKString:
            return new (storage) FbxString();
        case kFbxTypeTime:
            return new (storage) FbxTime();
        case kFbxTypeReference:
            return new (storage) FbxReference();
        case kFbxTypeBlob:
            return new (storage) FbxBlob();
        case kFbxTypeDistance:
            return new (storage) FbxDistance();
        case kFbxTypeDateTime:
            return new (storage) FbxDateTime();
        default:
            return nullptr;
    }
}

// Pair the result with FbxTypeDeallocate and the same code, since the block itself carries no
// record of its type.
void* FbxTypeAllocate(FbxTypeCode code) {
    const size_t size = FbxTypeSizeOf(code);
    if (size == 0) return nullptr;
    void* block = FbxMalloc(size);
    if (!block) return nullptr;
    // The size check above has already turned away code 0 and invalid codes. A code given a size
    // but no case in FbxTypeConstructAt would yield null here and lose the block.
    return FbxTypeConstructAt(code, block);
}

// Only class values need a destructor call. A reference falls into the default case because it is
// a borrowed pointer, so the object it points to is left alone. Null is accepted because a
// FbxTypeScratch made for an invalid code holds a null value.
void FbxTypeDestroyAt(FbxTypeCode code, void* value) {
    if (!value) return;
    switch (code) {
        case kFbxTypeKString:
            static_cast<FbxString*>(value)->~FbxString();
            break;
        case kFbxTypeTime:
            static_cast<FbxTime*>(value)->~FbxTime();
            break;
        case kFbxTypeBlob:
            static_cast<FbxBlob*>(value)->~FbxBlob();
            break;
        case kFbxTypeDistance:
            static_cast<FbxDistance*>(value)->~FbxDistance();
            break;
        case kFbxTypeDateTime:
            static_cast<FbxDateTime*>(value)->~FbxDateTime();
            break;
        default:
            break;  // plain numbers and records of doubles
    }
}

bool FbxTypeDeallocate(FbxTypeCode code, void* value) {
    // The code is checked before the value is touched, so after false the value is neither
    // destroyed nor freed and still belongs to the caller. A null value with a valid code gives
    // true.
    if (code == kFbxTypeUndefined || code >= kFbxTypeCodeCount) return false;
    FbxTypeDestroyAt(code, value);
    FbxFree(value);
    return true;
}

// Every value fits a scratch value's storage.
static_assert(sizeof(FbxDouble4x4) <= FbxTypeScratch::kCapacity && sizeof(FbxString) <= FbxTypeScratch::kCapacity &&
                  sizeof(FbxBlob) <= FbxTypeScratch::kCapacity && sizeof(FbxDistance) <= FbxTypeScratch::kCapacity &&
                  sizeof(FbxDateTime) <= FbxTypeScratch::kCapacity && sizeof(FbxTime) <= FbxTypeScratch::kCapacity,
              "a value code outgrows FbxTypeScratch");

// Integer codes are grouped by width: for equality, signed and unsigned values of the same size
// give the same answer, so int8_t -1 can be compared as the byte 255.
bool FbxTypeCompare(const void* value, const void* other, FbxTypeCode code) {
    if (!value || !other) return false;
    switch (code) {
        case kFbxTypeByte:
        case kFbxTypeUByte:
        case kFbxTypeBool:
            return Same<uint8_t>(value, other);
        case kFbxTypeShort:
        case kFbxTypeUShort:
        case kFbxTypeHalfFloat:
            // Half floats are compared by their 16 bits and not as numbers, so unlike float and
            // double, a NaN pattern equals an identical one.
            return Same<uint16_t>(value, other);
        case kFbxTypeUInteger:
        case kFbxTypeInteger:
        case kFbxTypeEnum:
            return Same<uint32_t>(value, other);
        case kFbxTypeLongLong:
        case kFbxTypeULongLong:
            return Same<uint64_t>(value, other);
        case kFbxTypeFloat:
            return Same<float>(value, other);
        case kFbxTypeNumber:
            return Same<double>(value, other);
        case kFbxTypeVector2:
            return SameComponents<FbxDouble2>(value, other, 2);
        case kFbxTypeVector:
            return SameComponents<FbxDouble3>(value, other, 3);
        case kFbxTypeVector4:
            return SameComponents<FbxDouble4>(value, other, 4);
        case kFbxTypeMatrix:
            return SameComponents<FbxDouble4x4>(value, other, 16);
        case kFbxTypeKString:
            // Compares the text and not the buffer addresses. strcmp stops at the first zero byte,
            // so anything stored after one does not count.
            return std::strcmp(static_cast<const FbxString*>(value)->Buffer(),
                               static_cast<const FbxString*>(other)->Buffer()) == 0;
        case kFbxTypeTime:
            return Same<FbxTime>(value, other);
        case kFbxTypeBlob:
            return Same<FbxBlob>(value, other);
        case kFbxTypeDistance:
            return Same<FbxDistance>(value, other);
        case kFbxTypeDateTime:
            return Same<FbxDateTime>(value, other);
        default:
            return false;  // undefined, references, invalid codes
    }
}

// ---- FbxDataType

FbxDataType::FbxDataType(const FbxPropertyHandle& handle) : mPage(handle.GetPage()), mIndex(handle.GetIndex()) {}

// Whatever this handle addressed before is overwritten, not destroyed. Call Destroy first if the
// old definition should go.
bool FbxDataType::Create(const char* name, FbxTypeCode code) {
    const FbxPropertyHandle root = FbxPropertyHandle::CreateNamedRootPage(name, code);
    *this = FbxDataType(root);
    return IsValid();
}

// The new type compares unequal to its parent even though GetType gives the same code, because
// equality looks at page and index. An invalid parent is passed on as an empty property handle.
bool FbxDataType::CreateDerived(const char* name, const FbxDataType& parent) {
    const FbxPropertyHandle root = FbxPropertyHandle::CreateDerivedRootPage(name, parent.GetTypeInfoHandle());
    *this = FbxDataType(root);
    return IsValid();
}

bool FbxDataType::Destroy() {
    if (!mPage) return false;
    // The definition is destroyed through a temporary property handle, and the fields are reset
    // only afterwards because they are needed to address it. The reset makes a second Destroy on
    // this handle return false.
    FbxPropertyHandle definition(mPage, mIndex);
    definition.DestroyProperty();
    *this = FbxDataType();
    return true;
}

FbxTypeCode FbxDataType::GetType() const { return IsValid() ? GetTypeInfoHandle().GetType() : kFbxTypeUndefined; }

// The result is never null: a missing page and a definition without a name both end as the empty
// string.
const char* FbxDataType::GetName() const {
    const char* name = mPage ? GetTypeInfoHandle().GetName() : nullptr;
    return name ? name : "";
}

FbxPropertyHandle FbxDataType::GetTypeInfoHandle() const {
    return IsValid() ? FbxPropertyHandle(mPage, mIndex) : FbxPropertyHandle();
}

// The code is unsigned, so the single upper bound also catches a negative number converted to it.
// The result refers to the global itself, so it reflects later changes: code 12 gives
// FbxDataTypeNumber, code 24 the undefined type.
const FbxDataType& FbxGetDataTypeForTypeCode(FbxTypeCode code) {
    return code < kFbxTypeCodeCount ? *kPrimaryDataTypes[code] : FbxDataTypeUndefined;
}

// A derived type that has no row of its own is named by its code: one derived from
// FbxDataTypeNumber matches no row by identity, has code 12 and is recorded as "double".
const char* FbxGetDataTypeNameForIO(const FbxDataType& dataType) {
    // An invalid handle is no registered data type, even while the rows'
    // statics are still invalid themselves.
    if (dataType.IsValid()) {
        for (const IONameRow& row : kIONames)
            if (*row.dataType == dataType) return row.name;
    }
    const FbxTypeCode code = dataType.GetType();
    // Compares only the code column. An invalid data type arrives here with code 0 and gets
    // "event", the first row with that code.
    for (const IONameRow& row : kIONames)
        if (row.code == code) return row.name;
    // The table has a row for each code from 0 to 23, so this is reached only by a code above that
    // range.
    return "unknown";
}

}  // namespace orvan
