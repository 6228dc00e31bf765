/*
 * Converts a property value from one type code to another through untyped pointers. FbxTypeCopy
 * checks its arguments, consults an acceptance table, and then picks a path: text and blob targets
 * first, then integer sources widened to 64 bits, then the remaining sources by code. The helpers
 * rely on the table having refused the pairs they do not handle. Text is read by one template,
 * which serves both FbxTypeCopy and the exported FbxTypeFromString functions. Nothing is kept
 * between calls, and a false result means the conversion was refused or failed.
 */
#include "object/type_conversion.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/fbx_time.h"
#include "core/number_format.h"

namespace orvan {
namespace {

// ---- The acceptance table: for each source code, a bit per destination code.

constexpr uint32_t Bit(FbxTypeCode code) {
    // The codes in the table end at 23, so each has its own bit in 32; a code of 32 or more would
    // make the shift undefined.
    return 1u << code;
}

// Both ends are included: Range(1, 14) sets bits 1 to 14, which is 0x7ffe.
constexpr uint32_t Range(FbxTypeCode first, FbxTypeCode last) {
    uint32_t bits = 0;
    for (FbxTypeCode code = first; code <= last; ++code) bits |= Bit(code);
    return bits;
}

constexpr uint32_t kToTextAndBlob = Bit(kFbxTypeKString) | Bit(kFbxTypeBlob);
// Enum is code 17, outside the ranges that end at 14, so it is added by hand.
constexpr uint32_t kIntegerTargets = Bit(kFbxTypeEnum) | kToTextAndBlob;

// The row's position is the source code; the numbers in the comments have no effect, so rows must
// stay in code order. Short accepts 3 to 14, so a copy to Byte is refused, while Integer accepts
// Byte and is narrowed. A new bit needs a matching branch below: FromInteger reports success even
// for a target that StoreInteger ignores.
constexpr uint32_t kAccepted[kFbxTypeCodeCount] = {
    /* 0 undefined */ 0,
    /* 1 Byte */ Range(1, 14) | kIntegerTargets,
    /* 2 UByte */ Range(1, 14) | kIntegerTargets,
    /* 3 Short */ Range(3, 14) | kIntegerTargets,
    /* 4 UShort */ Range(4, 14) | kIntegerTargets,
    /* 5 UInteger */ Range(5, 14) | kIntegerTargets,
    /* 6 LongLong */ (Range(5, 14) & ~Bit(kFbxTypeFloat)) | kIntegerTargets,
    /* 7 ULongLong */ (Range(5, 14) & ~Bit(kFbxTypeFloat)) | kIntegerTargets,
    /* 8 HalfFloat */ Bit(8) | Bit(11) | Bit(12) | Bit(13) | Bit(14) | kToTextAndBlob,
    /* 9 Bool */ Range(1, 14) | kIntegerTargets,
    /* 10 Integer */ Range(1, 14) | kIntegerTargets,
    /* 11 Float */ Range(1, 14) | kIntegerTargets,
    /* 12 Number */ Range(1, 14) | kIntegerTargets,
    /* 13 Vector2 */ Bit(12) | Bit(13) | kToTextAndBlob,
    /* 14 Vector */ Bit(12) | Bit(14) | Bit(15) | kToTextAndBlob,
    /* 15 Vector4 */ Bit(12) | Bit(14) | Bit(15) | kToTextAndBlob,
    /* 16 Matrix */ Bit(12) | Bit(16) | kToTextAndBlob,
    /* 17 Enum */ Range(1, 14) | kIntegerTargets,
    /* 18 KString */ Range(1, 7) | Bit(9) | Bit(10) | Bit(12) | Bit(17) | kToTextAndBlob | Bit(23),
    /* 19 Time */ Bit(12) | Bit(19) | kToTextAndBlob,
    /* 20 Reference */ 0,
    /* 21 Blob */ kToTextAndBlob,
    /* 22 Distance */ Bit(8) | Bit(11) | Bit(12) | Bit(18) | Bit(22),
    /* 23 DateTime */ Bit(18) | Bit(23),
};

// ---- Numbers as the "C" locale reads and writes them

// The digits of a base-10 integer as the C library's strtol family reads
// them: white space, an optional sign, digits. `overflow` is set when the
// magnitude does not fit 64 bits.
struct ParsedInteger {
    bool negative = false;
    bool overflow = false;
    // Held apart from the sign so that both 2^64 - 1 and -2^63 can be represented. After an
    // overflow it holds just the digits that still fitted, so readers must test `overflow` first.
    uint64_t magnitude = 0;
};

ParsedInteger ParseInteger(const char* text) {
    ParsedInteger parsed;
    // Null reads as empty text. Without digits the result is 0, and whatever follows the digits is
    // ignored: "12abc" gives 12.
    const char* p = text ? text : "";
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // The increment steps over either sign, while the comparison still sees the character before
    // the step.
    if (*p == '+' || *p == '-') parsed.negative = *p++ == '-';
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, because the product itself could wrap. With
        // 1844674407370955161 read so far, a next digit of 5 gives exactly UINT64_MAX and passes,
        // while 6 overflows. The flag stays set for the remaining digits.
        if (parsed.magnitude > (UINT64_MAX - digit) / 10) parsed.overflow = true;
        if (!parsed.overflow) parsed.magnitude = parsed.magnitude * 10 + digit;
    }
    return parsed;
}

// atoi with the 32-bit long of the target: saturates at the 32-bit limits.
int32_t ReadInt32(const char* text) {
    const ParsedInteger n = ParseInteger(text);
    // The negative side reaches one further than the positive. The subtraction wraps in 64 bits
    // and the cast keeps the low 32: "-5" becomes 0xfffffffb, which is -5.
    if (n.negative)
        return (n.overflow || n.magnitude > 2147483648u) ? INT32_MIN : static_cast<int32_t>(0 - n.magnitude);
    return (n.overflow || n.magnitude > INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n.magnitude);
}

// strtoul with a 32-bit unsigned long: a negative value wraps, an overflow saturates.
uint32_t ReadUInt32(const char* text) {
    const ParsedInteger n = ParseInteger(text);
    // The magnitude is tested before the sign is applied, so "-1" wraps to 4294967295 and
    // "-4294967296" saturates to that same value.
    if (n.overflow || n.magnitude > UINT32_MAX) return UINT32_MAX;
    const uint32_t value = static_cast<uint32_t>(n.magnitude);
    return n.negative ? 0u - value : value;
}

// Saturates at the 64-bit limits: "9223372036854775808" gives INT64_MAX, while the same digits
// after a minus sign are exactly INT64_MIN.
int64_t ReadInt64(const char* text) {
    const ParsedInteger n = ParseInteger(text);
    if (n.negative)
        return (n.overflow || n.magnitude > (uint64_t{1} << 63)) ? INT64_MIN
                                                                 : static_cast<int64_t>(0 - n.magnitude);
    return (n.overflow || n.magnitude > INT64_MAX) ? INT64_MAX : static_cast<int64_t>(n.magnitude);
}

// A negative value wraps modulo 2^64, so "-1" gives UINT64_MAX, but an overflow saturates whatever
// the sign.
uint64_t ReadUInt64(const char* text) {
    const ParsedInteger n = ParseInteger(text);
    if (n.overflow) return UINT64_MAX;
    return n.negative ? 0 - n.magnitude : n.magnitude;
}

double ReadDouble(const char* text) {
    return FbxParseDouble(text);
}

// "%f" with '.' as the decimal point; at most 317 characters for any double.
constexpr size_t kNumberTextSize = 400;

// Writes after the text already in the buffer, which must therefore be terminated before the first
// call. "%f" gives six decimals, so 0.0000001 comes out as "0.000000".
void AppendFixed(char* buffer, size_t size, double value) {
    const size_t used = std::strlen(buffer);
    FbxFormat(buffer + used, size - used, "%f", value);
}

// Float from double with the hardware's rounding, made explicit for values
// beyond the float range (where a plain conversion is undefined).
float NarrowToFloat(double value) {
    // A value exactly on this midpoint rounds to even, which is infinity, hence >= below. Values
    // between FLT_MAX and the midpoint, such as 3.4028235e38, go to the cast and give FLT_MAX. NaN
    // fails both comparisons and stays NaN through the cast.
    constexpr double kRoundsToInfinity = 3.4028235677973366e38;  // FLT_MAX plus half an ulp
    if (value >= kRoundsToInfinity) return HUGE_VALF;
    if (value <= -kRoundsToInfinity) return -HUGE_VALF;
    return static_cast<float>(value);
}

// Truncation toward zero; NaN and values outside the range give the smallest
// value, as the target's conversion instructions do.
int32_t TruncateToInt32(double value) {
    // The bounds are open because the fraction is dropped: -2147483648.9 still truncates to
    // INT32_MIN and 2147483647.9 to INT32_MAX. Negating the whole test sends NaN to the fallback,
    // since its comparisons are false.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int64_t TruncateToInt64(double value) {
    // Here the lower bound is included: a double has no fractions near -2^63, so no value just
    // below it could truncate into range.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(value);
}

// ---- Reading and writing the scalar codes

bool IsIntegerCode(FbxTypeCode code) {
    // HalfFloat is code 8, between ULongLong and Bool, so one range cannot cover the integers.
    return (code >= kFbxTypeByte && code <= kFbxTypeULongLong) || code == kFbxTypeBool ||
           code == kFbxTypeInteger || code == kFbxTypeEnum;
}

// Tells FromInteger how to read the widened 64 bits. Bool is listed for completeness of the set;
// its 0 or 1 reads the same either way.
bool IsUnsignedCode(FbxTypeCode code) {
    return code == kFbxTypeUByte || code == kFbxTypeUShort || code == kFbxTypeUInteger ||
           code == kFbxTypeULongLong || code == kFbxTypeBool;
}

// Copying bytes means the source needs no particular alignment, but T must be trivially copyable.
template <typename T>
T Load(const void* value) {
    T result;
    std::memcpy(&result, value, sizeof result);
    return result;
}

// The argument's type decides how many bytes are written, which is why callers cast to the
// destination's exact width first.
template <typename T>
void Store(void* value, T result) {
    std::memcpy(value, &result, sizeof result);
}

// The source extended to 64 bits by its own signedness.
uint64_t LoadInteger(const void* value, FbxTypeCode code) {
    switch (code) {
        case kFbxTypeByte:
            // Going through int64_t copies the sign upwards: the byte 0xff becomes -1 in 64 bits
            // here, but 255 under UByte.
            return static_cast<uint64_t>(static_cast<int64_t>(Load<int8_t>(value)));
        case kFbxTypeUByte:
            return Load<uint8_t>(value);
        case kFbxTypeShort:
            return static_cast<uint64_t>(static_cast<int64_t>(Load<int16_t>(value)));
        case kFbxTypeUShort:
            return Load<uint16_t>(value);
        case kFbxTypeUInteger:
            return Load<uint32_t>(value);
        case kFbxTypeLongLong:
            return static_cast<uint64_t>(Load<int64_t>(value));
        case kFbxTypeULongLong:
            return Load<uint64_t>(value);
        case kFbxTypeBool:
            // Read as a byte, not a bool, because a bool holding anything but 0 or 1 is undefined;
            // any nonzero byte becomes 1.
            return Load<uint8_t>(value) != 0 ? 1 : 0;
        default:
            return static_cast<uint64_t>(static_cast<int64_t>(Load<int32_t>(value)));  // Integer, Enum
    }
}

// Keeps the low bits that fit the destination; Bool tests all 64.
void StoreInteger(void* value, FbxTypeCode code, uint64_t bits) {
    switch (code) {
        case kFbxTypeByte:
        case kFbxTypeUByte:
            // Signed and unsigned targets share a case since their low bits are identical: 300 is
            // 0x12c and leaves 0x2c, which is 44.
            Store(value, static_cast<uint8_t>(bits));
            break;
        case kFbxTypeShort:
        case kFbxTypeUShort:
            Store(value, static_cast<uint16_t>(bits));
            break;
        case kFbxTypeUInteger:
        case kFbxTypeInteger:
        case kFbxTypeEnum:
            Store(value, static_cast<uint32_t>(bits));
            break;
        case kFbxTypeLongLong:
        case kFbxTypeULongLong:
            Store(value, bits);
            break;
        case kFbxTypeBool:
            // Testing before narrowing matters: 256 gives true, though its low byte is zero.
            Store(value, bits != 0);
            break;
        default:
            break;
    }
}

// A scalar fills each component, so 2 becomes (2, 2, 2) in a Vector. A Vector2 gets 16 bytes,
// because writing the third double would run past its end.
void StoreComponents(void* value, FbxTypeCode code, double component) {
    const int count = code == kFbxTypeVector2 ? 2 : 3;
    double components[3] = {component, component, component};
    std::memcpy(value, components, sizeof(double) * static_cast<size_t>(count));
}

bool FromInteger(void* destination, FbxTypeCode destinationCode, uint64_t bits, bool isUnsigned) {
    // The same bits mean different numbers: all ones is -1.0 from a signed source but 2^64 after
    // rounding from ULongLong.
    const double number =
        isUnsigned ? static_cast<double>(bits) : static_cast<double>(static_cast<int64_t>(bits));
    // Converted straight from the integer, not from `number`, so the value is rounded to float
    // once.
    const float single =
        isUnsigned ? static_cast<float>(bits) : static_cast<float>(static_cast<int64_t>(bits));
    switch (destinationCode) {
        case kFbxTypeFloat:
            Store(destination, single);
            return true;
        case kFbxTypeNumber:
            Store(destination, number);
            return true;
        case kFbxTypeVector2:
        case kFbxTypeVector:
            StoreComponents(destination, destinationCode, number);
            return true;
        case kFbxTypeHalfFloat:
            // The half has a small range: an integer of 65536 already becomes infinity.
            Store(destination, FbxHalfFloat(single));
            return true;
        default:
            // The table leaves integer targets for this branch, so StoreInteger has a case for
            // each of them.
            StoreInteger(destination, destinationCode, bits);
            return true;
    }
}

// `single` is the value as a float where the source was one (or a half),
// so that it reaches a half without a second rounding.
bool FromFloating(void* destination, FbxTypeCode destinationCode, double number, float single) {
    switch (destinationCode) {
        case kFbxTypeByte:
        case kFbxTypeUByte:
        case kFbxTypeShort:
        case kFbxTypeUShort:
        case kFbxTypeInteger:
        case kFbxTypeEnum:
            // Narrow targets take the low bits of the 32-bit result: 300.7 becomes 300 and then 44
            // in a byte. 1e10 is out of range, gives INT32_MIN, and so leaves 0 in a byte or a
            // short.
            StoreInteger(destination, destinationCode,
                         static_cast<uint64_t>(static_cast<int64_t>(TruncateToInt32(number))));
            return true;
        case kFbxTypeUInteger:
        case kFbxTypeLongLong:
        case kFbxTypeULongLong:
            // UInteger goes through 64 bits because 3000000000.0 exceeds the signed 32-bit range.
            // A negative value wraps, so -1.0 gives 4294967295.
            StoreInteger(destination, destinationCode, static_cast<uint64_t>(TruncateToInt64(number)));
            return true;
        case kFbxTypeBool:
            Store(destination, number != 0.0);
            return true;  // NaN gives true
        case kFbxTypeFloat:
            Store(destination, single);
            return true;
        case kFbxTypeNumber:
            Store(destination, number);
            return true;
        case kFbxTypeVector2:
        case kFbxTypeVector:
            StoreComponents(destination, destinationCode, number);
            return true;
        case kFbxTypeHalfFloat:
            Store(destination, FbxHalfFloat(single));
            return true;
        default:
            return false;
    }
}

// ---- Texts and blobs

bool SetText(void* destination, const char* text) {
    // The copy is finished before the destination changes, so a shortage of memory leaves the old
    // text in place. It also allows `text` to point into the destination's own buffer. The
    // destination must already be a constructed FbxString.
    FbxString copy(text);
    if (copy.Size() != std::strlen(text)) return false;  // no memory for the copy
    static_cast<FbxString*>(destination)->Swap(copy);
    return true;
}

bool ToText(void* destination, const void* source, FbxTypeCode sourceCode) {
    // Sized for the longest case, four matrix components: 4 * 317 characters and three commas make
    // 1271 of 1600, which is why the plain strcat calls below fit.
    char text[4 * kNumberTextSize];
    // AppendFixed measures the existing text with strlen, so the buffer must start out empty.
    text[0] = '\0';
    switch (sourceCode) {
        case kFbxTypeByte:
        case kFbxTypeUByte:
        case kFbxTypeShort:
        case kFbxTypeUShort:
        case kFbxTypeInteger:
        case kFbxTypeEnum:
            FbxFormat(text, sizeof text, "%d",
                          static_cast<int>(static_cast<int64_t>(LoadInteger(source, sourceCode))));
            break;
        // Unsigned and 64-bit values are written whole; "%d" of their low 32
        // bits would turn 3000000000 into a negative number.
        case kFbxTypeUInteger:
            FbxFormat(text, sizeof text, "%u", Load<uint32_t>(source));
            break;
        case kFbxTypeLongLong:
            FbxFormat(text, sizeof text, "%lld", static_cast<long long>(Load<int64_t>(source)));
            break;
        case kFbxTypeULongLong:
            FbxFormat(text, sizeof text, "%llu", static_cast<unsigned long long>(Load<uint64_t>(source)));
            break;
        case kFbxTypeBool:
            return SetText(destination, Load<uint8_t>(source) ? "true" : "false");
        case kFbxTypeHalfFloat:
            AppendFixed(text, sizeof text, Load<FbxHalfFloat>(source).ToFloat());
            break;
        case kFbxTypeFloat:
            AppendFixed(text, sizeof text, Load<float>(source));
            break;
        case kFbxTypeNumber:
            AppendFixed(text, sizeof text, Load<double>(source));
            break;
        case kFbxTypeVector2:
        case kFbxTypeVector:
        case kFbxTypeVector4:
        case kFbxTypeMatrix: {
            // Components are joined by commas without spaces: (1.5, 2, 3) gives
            // "1.500000,2.000000,3.000000".
            const int count = sourceCode == kFbxTypeVector2 ? 2 : sourceCode == kFbxTypeVector ? 3 : 4;
            const double* components = static_cast<const double*>(source);  // a matrix gives its first row
            for (int i = 0; i < count; ++i) {
                if (i > 0) std::strcat(text, ",");
                AppendFixed(text, sizeof text, components[i]);
            }
            break;
        }
        case kFbxTypeKString:
            // Copying a string onto itself succeeds without allocating.
            if (destination == source) return true;
            return SetText(destination, static_cast<const FbxString*>(source)->Buffer());
        case kFbxTypeTime:
            static_cast<const FbxTime*>(source)->GetTimeString(text, 128, 5, 0, 2);
            break;
        case kFbxTypeBlob:
            // A blob's bytes are not written out, so converting this text back yields a blob of
            // the marker, not the former content.
            return SetText(destination, "<blob>");
        case kFbxTypeDistance: {
            const FbxDistance& distance = *static_cast<const FbxDistance*>(source);
            AppendFixed(text, sizeof text, distance.GetValue());
            std::strcat(text, " ");
            const FbxString unit = distance.GetUnitName();
            // The limit for strncat does not count the terminator it adds, hence the extra 1; an
            // overlong unit name is cut short.
            std::strncat(text, unit.Buffer(), sizeof text - std::strlen(text) - 1);
            break;
        }
        case kFbxTypeDateTime: {
            // Kept in a local so that the buffer stays alive during SetText. A cleared date-time
            // has an empty text, and that still counts as success.
            const FbxString dateTime = static_cast<const FbxDateTime*>(source)->ToString();
            return SetText(destination, dateTime.Buffer());
        }
        default:
            return false;
    }
    return SetText(destination, text);
}

// Stores the value's bytes in the machine's own layout, with no record of the source type, so the
// reader has to know it.
bool ToBlob(void* destination, const void* source, FbxTypeCode sourceCode) {
    FbxBlob& blob = *static_cast<FbxBlob*>(destination);
    if (sourceCode == kFbxTypeBlob) {
        // Blob assignment shares the buffer until one side is modified.
        blob = *static_cast<const FbxBlob*>(source);
        return true;
    }
    if (sourceCode == kFbxTypeKString) {
        const FbxString& text = *static_cast<const FbxString*>(source);
        // The object bytes of an FbxString are not its text, so the characters are passed instead.
        return blob.Assign(text.Buffer(), text.GetLen());
    }
    if (sourceCode == kFbxTypeTime) {
        // Time is stored as its 64-bit tick count, which gives eight bytes.
        const int64_t ticks = static_cast<const FbxTime*>(source)->Get();
        return blob.Assign(&ticks, sizeof ticks);
    }
    // What the table leaves here are numbers, vectors and matrices, whose object bytes are the
    // value itself.
    return blob.Assign(source, static_cast<int>(FbxTypeSizeOf(sourceCode)));
}

/// The one text reader behind every FbxTypeFromString form: 32-bit and
/// narrower integers keep the low bits of the 32-bit reading.
template <typename T>
bool FromString(T& destination, const FbxString& text) {
    // Bool needs the exact text "true"; "True" and "1" give false. Narrow integers saturate at 32
    // bits first and are cut afterwards: "300" gives 44 in an int8_t, and "99999999999" becomes
    // INT32_MAX and then -1. The result is true even when no number was found, so callers cannot
    // use it to check the text.
    const char* buffer = text.Buffer();
    if constexpr (std::is_same<T, bool>::value)
        destination = std::strcmp(buffer, "true") == 0;
    else if constexpr (std::is_same<T, double>::value)
        destination = ReadDouble(buffer);
    else if constexpr (std::is_same<T, FbxHalfFloat>::value)
        destination = FbxHalfFloat(NarrowToFloat(ReadDouble(buffer)));
    else if constexpr (std::is_same<T, uint32_t>::value)
        destination = ReadUInt32(buffer);
    else if constexpr (std::is_same<T, int64_t>::value)
        destination = ReadInt64(buffer);
    else if constexpr (std::is_same<T, uint64_t>::value)
        destination = ReadUInt64(buffer);
    else
        destination = static_cast<T>(static_cast<std::make_unsigned_t<T>>(ReadInt32(buffer)));
    return true;
}

// Casts to a typed reference, so the destination must be a properly aligned object of its type,
// which Store does not require.
bool FromText(void* destination, FbxTypeCode destinationCode, const FbxString& text) {
    switch (destinationCode) {
        case kFbxTypeByte:
            return FromString(*static_cast<int8_t*>(destination), text);
        case kFbxTypeUByte:
            return FromString(*static_cast<uint8_t*>(destination), text);
        case kFbxTypeShort:
            return FromString(*static_cast<int16_t*>(destination), text);
        case kFbxTypeUShort:
            return FromString(*static_cast<uint16_t*>(destination), text);
        case kFbxTypeUInteger:
            return FromString(*static_cast<uint32_t*>(destination), text);
        case kFbxTypeLongLong:
            return FromString(*static_cast<int64_t*>(destination), text);
        case kFbxTypeULongLong:
            return FromString(*static_cast<uint64_t*>(destination), text);
        case kFbxTypeBool:
            return FromString(*static_cast<bool*>(destination), text);
        case kFbxTypeInteger:
        case kFbxTypeEnum:
            return FromString(*static_cast<int32_t*>(destination), text);
        case kFbxTypeNumber:
            return FromString(*static_cast<double*>(destination), text);
        case kFbxTypeDateTime:
            // The one reader here that can reject its text; the destination then keeps its former
            // value.
            return static_cast<FbxDateTime*>(destination)->FromString(text.Buffer());
        default:
            return false;
    }
}

bool FromVector(void* destination, FbxTypeCode destinationCode, const void* source, FbxTypeCode sourceCode) {
    const double* components = static_cast<const double*>(source);
    double* target = static_cast<double*>(destination);
    switch (destinationCode) {
        case kFbxTypeNumber:
            *target = components[0];
            // A scalar target receives the first component, which for a matrix is its first
            // element.
            return true;
        case kFbxTypeVector:
        case kFbxTypeVector4:
            if (sourceCode != destinationCode) {  // x, y and z only; a Vector4 keeps its w
                // Three doubles suit both directions between Vector and Vector4, and copying four
                // would overrun a Vector. memmove permits overlapping source and destination.
                std::memmove(target, components, 3 * sizeof(double));
                return true;
            }
            break;
        default:
            break;
    }
    // Source and destination codes are equal by now, so the source's size is also the
    // destination's. A copy onto itself is allowed, which memcpy would not permit.
    std::memmove(destination, source, FbxTypeSizeOf(sourceCode));
    return true;
}

}  // namespace

bool FbxTypeCopy(void* destination, FbxTypeCode destinationCode, const void* source, FbxTypeCode sourceCode) {
    // The code checks must come before the table lookup and the shift in Bit, as both rely on
    // codes within range.
    if (!destination || !source || sourceCode >= kFbxTypeCodeCount || destinationCode >= kFbxTypeCodeCount)
        return false;
    if (!(kAccepted[sourceCode] & Bit(destinationCode))) return false;
    // Text and blob targets are settled before looking at the source, so the branches below never
    // meet them.
    if (destinationCode == kFbxTypeKString) return ToText(destination, source, sourceCode);
    if (destinationCode == kFbxTypeBlob) return ToBlob(destination, source, sourceCode);
    if (IsIntegerCode(sourceCode))
        return FromInteger(destination, destinationCode, LoadInteger(source, sourceCode),
                           IsUnsignedCode(sourceCode));
    switch (sourceCode) {
        case kFbxTypeHalfFloat: {
            // Copied as bits because a trip through float would change NaN payloads: 0x7e00 would
            // come back as 0x7fff.
            if (destinationCode == kFbxTypeHalfFloat) {
                std::memcpy(destination, source, sizeof(FbxHalfFloat));
                return true;
            }
            const float value = Load<FbxHalfFloat>(source).ToFloat();
            return FromFloating(destination, destinationCode, value, value);
        }
        case kFbxTypeFloat: {
            const float value = Load<float>(source);
            return FromFloating(destination, destinationCode, value, value);
        }
        case kFbxTypeNumber: {
            const double value = Load<double>(source);
            // Here the double is rounded to float before it can become a half, whereas the double
            // itself still serves Number and integer targets.
            return FromFloating(destination, destinationCode, value, NarrowToFloat(value));
        }
        case kFbxTypeVector2:
        case kFbxTypeVector:
        case kFbxTypeVector4:
        case kFbxTypeMatrix:
            return FromVector(destination, destinationCode, source, sourceCode);
        case kFbxTypeKString:
            return FromText(destination, destinationCode, *static_cast<const FbxString*>(source));
        case kFbxTypeTime:
            // As a number, a time is its seconds; the table leaves Time itself as the other
            // choice.
            if (destinationCode == kFbxTypeNumber) {
                *static_cast<double*>(destination) = static_cast<const FbxTime*>(source)->GetSecondDouble();
            } else {
                *static_cast<FbxTime*>(destination) = *static_cast<const FbxTime*>(source);
            }
            return true;
        case kFbxTypeDistance: {
            const FbxDistance& distance = *static_cast<const FbxDistance*>(source);
            if (destinationCode == kFbxTypeDistance) {
                *static_cast<FbxDistance*>(destination) = distance;
                return true;
            }
            // The unit is lost in a plain number, so the value is given in inches: 2.54 cm becomes
            // 1.
            const float inches = distance.GetInternalValue();
            return FromFloating(destination, destinationCode, inches, inches);
        }
        // Text targets were handled above, so the destination can only be another FbxDateTime.
        case kFbxTypeDateTime:
            *static_cast<FbxDateTime*>(destination) = *static_cast<const FbxDateTime*>(source);
            return true;
        default:
            return false;
    }
}

// Generates one exported function for each type; Name only completes the function's name, while T
// selects the branch in FromString.
#define ORVAN_TEXT_READER(Name, T) \
    bool FbxTypeFromString##Name(T& destination, const FbxString& text) { return FromString(destination, text); }
// These bypass the acceptance table. That matters for the half form, since FbxTypeCopy refuses to
// turn text into a half.
ORVAN_TEXT_READER(Byte, int8_t)
ORVAN_TEXT_READER(UByte, uint8_t)
ORVAN_TEXT_READER(Short, int16_t)
ORVAN_TEXT_READER(UShort, uint16_t)
ORVAN_TEXT_READER(UInt, uint32_t)
ORVAN_TEXT_READER(LongLong, int64_t)
ORVAN_TEXT_READER(ULongLong, uint64_t)
ORVAN_TEXT_READER(Bool, bool)
ORVAN_TEXT_READER(Int, int32_t)
ORVAN_TEXT_READER(Double, double)
ORVAN_TEXT_READER(HalfFloat, FbxHalfFloat)
#undef ORVAN_TEXT_READER

}  // namespace orvan
