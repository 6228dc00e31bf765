#pragma once

// Character classes, case mapping, text conversion and counted formatting
// under the in-house string classes. Wide text is UTF-16 (char16_t) on every
// platform; "local" narrow text is in the C library's current locale (LC_CTYPE),
// which callers do not change while converting.

#include <cstdarg>
#include <cstddef>

#include "core/number_format.h"

namespace orvan {

/// What a character that does not convert becomes.
constexpr char kQvNarrowReplacement = '?';
constexpr char16_t kQvWideReplacement = u'?';
char qvGetNarrowReplacement();
char16_t qvGetWideReplacement();

// Narrow forms pass the byte to the C library as a value 0-255; wide forms
// give the UTF-16 unit to its wide classification. The wide classes count
// the letter-like units (U+2103, U+3005, U+309B-U+309E, U+30FC-U+30FE) as
// letters whatever the C library says.
bool qvIsAscii(char c);
bool qvIsAscii(char16_t c);
bool qvIsUpper(char c);
bool qvIsUpper(char16_t c);
bool qvIsLower(char c);
bool qvIsLower(char16_t c);
bool qvIsDigit(char c);
bool qvIsDigit(char16_t c);
bool qvIsHexDigit(char c);
bool qvIsHexDigit(char16_t c);
bool qvIsSpace(char c);
bool qvIsSpace(char16_t c);
bool qvIsControl(char c);
bool qvIsControl(char16_t c);
bool qvIsNewline(char c);
bool qvIsNewline(char16_t c);
bool qvIsTab(char c);
bool qvIsTab(char16_t c);
/// Always false for a byte.
bool qvIsLetterLike(char c);
bool qvIsLetterLike(char16_t c);
bool qvIsAlnum(char c);
bool qvIsAlnum(char16_t c);
bool qvIsPunct(char c);
bool qvIsPunct(char16_t c);
bool qvIsPrint(char c);
bool qvIsPrint(char16_t c);
bool qvIsGraph(char c);
bool qvIsGraph(char16_t c);
/// Alphanumeric and not a digit.
bool qvIsAlpha(char c);
bool qvIsAlpha(char16_t c);

/// The C library's case mapping in the current locale; a surrogate unit maps
/// to itself.
char qvToUpper(char c);
char16_t qvToUpper(char16_t c);
char qvToLower(char c);
char16_t qvToLower(char16_t c);

/// Formats into at most `n` bytes with the kit's formatter ("C" numbers).
/// Returns the characters written when that is below n - 1, else -1: a
/// result that fills n - 1 or n characters counts as cut, so a success
/// always leaves room for the terminator. -1 for a null buffer or format.
int qvVsnprintf(char* buffer, size_t n, const char* format, va_list arguments);
int qvSnprintf(char* buffer, size_t n, const char* format, ...) ORVAN_PRINTF_FORMAT(3, 4);

/// The same for UTF-16 text, `n` counting units. The format is first passed
/// through qvSwapFormatWidth, so that in the caller's format %s and %c take
/// narrow (UTF-8) arguments and %S and %C wide ones, as in narrow formats;
/// %ls and %hs keep their meaning (wide and narrow).
int qvVsnwprintf(char16_t* buffer, size_t n, const char16_t* format, va_list arguments);
int qvSnwprintf(char16_t* buffer, size_t n, const char16_t* format, ...);

/// A copy of `format` (from FbxStrDupWide; the caller frees it with FbxFree)
/// in which the s, c, S and C of every conversion with at most a '-' flag, a
/// width and a precision are exchanged with S, C, s and c. Other flags, size
/// prefixes and '*' leave a conversion as written. Null for a null format or
/// no memory.
char16_t* qvSwapFormatWidth(const char16_t* format);

// Conversions. Each returns a count of characters (bytes or UTF-16 units,
// without a terminator), 0 on failure; a null destination asks for the count
// needed. A destination whose capacity is below that count gets nothing and
// the result is 0; when the capacity exceeds it, a terminator follows.

/// Decodes UTF-8 (`count` bytes, or up to the terminator when negative), each
/// ill-formed sequence as U+FFFD. Unless `keepSignature`, a leading UTF-8
/// signature (EF BB BF) is skipped.
int qvUtf8ToWide(const char* text, int count, char16_t* destination, int capacity, bool keepSignature = false);
/// Encodes UTF-16 (`count` units, or up to the terminator when negative) as
/// UTF-8, each unpaired surrogate as U+FFFD.
int qvWideToUtf8(const char16_t* text, int count, char* destination, int capacity);
/// 3 when `text` starts with the UTF-8 signature (and holds at least 3 bytes,
/// or `count` is negative), else 0.
int qvUtf8SignatureLength(const char* text, int count);

/// Decodes zero-terminated local text. When some byte sequence does not
/// decode, the count asked for is `count` itself and the decoding goes
/// character by character, each byte that starts no character giving U+003F.
int qvLocalToWide(const char* text, int count, char16_t* destination, int capacity);
/// Encodes zero-terminated wide text in the current locale (`count` is not
/// used). When some character has no local form, the count is the number of
/// units and every unit that does not encode to exactly one byte becomes '?';
/// `exact` (when given) tells whether nothing was replaced.
int qvWideToLocal(const char16_t* text, int count, char* destination, int capacity, bool* exact = nullptr);
/// The C library's mbstowcs in UTF-16 units: (size_t)-1 for text that does
/// not decode; at most `capacity` units are stored, terminated when room
/// is left.
size_t qvMbsToWcs(char16_t* destination, const char* text, size_t capacity);

}  // namespace orvan
