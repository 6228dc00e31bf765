#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Format checks follow the C99 conversions the kit's formatter implements;
// MinGW's plain "printf" archetype would check against the Windows run-time's.
#if defined(__MINGW32__)
#define ORVAN_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#elif defined(__GNUC__)
#define ORVAN_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define ORVAN_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

namespace orvan {

// Number texts of the kit, free of the process locale: what the host set with
// setlocale never changes a byte of a file, and nothing here switches a
// locale (the Windows C run-time has no per-thread one).

/// The kit's own printf: formats `format` byte for byte as the C library's
/// snprintf does in the "C" locale, numbers through std::to_chars. It knows
/// the conversions d i u o x X c s p f F e E g G and %%, the flags - + space
/// # 0, widths and precisions (also `*`) and the length modifiers hh h l ll
/// j z t L q I32 I64; %n and unknown conversions write nothing. Returns the
/// length of the whole text, as snprintf does; at most `size` - 1 bytes are
/// stored and the result is terminated whenever `size` is not 0. -1 for a
/// null format (with an empty text stored).
int FbxFormat(char* buffer, size_t size, const char* format, ...) ORVAN_PRINTF_FORMAT(3, 4);
int FbxFormatV(char* buffer, size_t size, const char* format, va_list arguments);

/// The same formatter on UTF-16 text: sizes and the result count units.
/// Conversions take what the wide printf of the Windows C run-time takes,
/// on every platform: %s, %ls, %ws, %c, %lc, %wc wide (char16_t), %S, %hs,
/// %C, %hc narrow; a narrow text is decoded from UTF-8, each ill-formed
/// sequence as U+FFFD. Numbers are as FbxFormat prints them.
int FbxFormatWide(char16_t* buffer, size_t size, const char16_t* format, ...);
int FbxFormatWideV(char16_t* buffer, size_t size, const char16_t* format, va_list arguments);

// Direct forms of the conversions the ASCII writer prints a value at a time:
// the same bytes as FbxFormat gives (they share its code), without parsing a
// format text. They store no terminating zero and answer the length.

/// Precisions of the floating conversions above this are cut to it: no
/// double has more significant digits than that after its point.
constexpr int kFbxFormatMaxPrecision = 1100;

/// The bytes FbxFormatGeneral may store for `precision`: a sign, the digits,
/// a point and an exponent as long as "e-324".
constexpr size_t FbxGeneralTextRoom(int precision) {
    return static_cast<size_t>(precision < 0                        ? 6
                               : precision == 0                     ? 1
                               : precision > kFbxFormatMaxPrecision ? kFbxFormatMaxPrecision
                                                                    : precision) +
           7;
}

/// "%.<precision>g" of `value`, as FbxFormat prints it: "1.5", "-0", "1e+16",
/// "nan", "-inf". A negative precision is printf's default of 6. `out` needs
/// FbxGeneralTextRoom(precision) bytes (22 for "%.15g", 14 for "%.7g").
size_t FbxFormatGeneral(char* out, double value, int precision);

/// The bytes FbxFormatDecimal may store: "-9223372036854775808" and
/// "18446744073709551615" are 20 long.
constexpr size_t kFbxDecimalTextRoom = 20;

/// "%lld" and "%llu" of `value`; `out` needs kFbxDecimalTextRoom bytes.
size_t FbxFormatSignedDecimal(char* out, int64_t value);
size_t FbxFormatUnsignedDecimal(char* out, uint64_t value);
/// The same for values of 32 bits, which take 32-bit arithmetic throughout.
size_t FbxFormatSignedDecimal32(char* out, int32_t value);
size_t FbxFormatUnsignedDecimal32(char* out, uint32_t value);

/// The decimal text of an integer of any width, "%d" or "%u" as its type
/// is signed or not; `out` needs kFbxDecimalTextRoom bytes.
template <typename Integer>
inline size_t FbxFormatDecimal(char* out, Integer value) {
    static_assert(std::is_integral<Integer>::value && !std::is_same<Integer, bool>::value,
                  "decimal text of an integer type");
    if constexpr (sizeof(Integer) <= 4 && std::is_signed<Integer>::value)
        return FbxFormatSignedDecimal32(out, static_cast<int32_t>(value));
    else if constexpr (sizeof(Integer) <= 4)
        return FbxFormatUnsignedDecimal32(out, static_cast<uint32_t>(value));
    else if constexpr (std::is_signed<Integer>::value)
        return FbxFormatSignedDecimal(out, static_cast<int64_t>(value));
    else
        return FbxFormatUnsignedDecimal(out, static_cast<uint64_t>(value));
}

/// Reads a number as strtod and strtof do in the "C" locale: leading white
/// space, a sign, decimal or "0x" hexadecimal digits with an exponent, "inf",
/// "infinity", "nan" and "nan(...)" in any case. Out of range gives ±HUGE_VAL
/// or ±0. `end` (may be null) receives the first byte not read, `text` itself
/// when no number was read (then 0). A null text reads as no number.
double FbxParseDouble(const char* text, const char** end = nullptr);
float FbxParseFloat(const char* text, const char** end = nullptr);

}  // namespace orvan
