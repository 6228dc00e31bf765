#pragma once

#include <cstdarg>
#include <cstddef>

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

/// Reads a number as strtod and strtof do in the "C" locale: leading white
/// space, a sign, decimal or "0x" hexadecimal digits with an exponent, "inf",
/// "infinity", "nan" and "nan(...)" in any case. Out of range gives ±HUGE_VAL
/// or ±0. `end` (may be null) receives the first byte not read, `text` itself
/// when no number was read (then 0). A null text reads as no number.
double FbxParseDouble(const char* text, const char** end = nullptr);
float FbxParseFloat(const char* text, const char** end = nullptr);

}  // namespace orvan
