#pragma once

#include <cstddef>

namespace orvan {

// Texts of the kit are null-terminated UTF-8; wide texts are null-terminated
// runs of 16-bit UTF-16 units. The local code page is UTF-8 on this platform.
// Each converter allocates its result with FbxMalloc at a size fixed before
// conversion and hands it out through `out`; the caller frees it with
// FbxFree. A null input, or no memory, leaves `out` null (and the optional
// size or count 0). Input that is not valid (a malformed or truncated UTF-8
// sequence, an encoded surrogate, an unpaired UTF-16 surrogate) converts to
// the empty text in a block of the usual size.

/// Allocates length + 1 zeroed units; `count` receives length + 1.
void FbxUTF8ToWide(const char* text, char16_t*& out, size_t* count = nullptr);
/// Allocates (units + 1) × 8 bytes; `size` receives that byte count.
void FbxWideToUTF8(const char16_t* text, char*& out, size_t* size = nullptr);
/// As FbxUTF8ToWide, from the local code page.
void FbxLocalToWide(const char* text, char16_t*& out, size_t* count = nullptr);
/// Allocates (units + 1) × 3 bytes, room for the local code page's longest
/// form of every unit; `size` receives that byte count.
void FbxWideToLocal(const char16_t* text, char*& out, size_t* size = nullptr);
/// Allocates exactly the UTF-8 size; `size` receives it, terminator included.
void FbxLocalToUTF8(const char* text, char*& out, size_t* size = nullptr);
/// Allocates length + 1 bytes; `size` receives length + 1.
void FbxUTF8ToLocal(const char* text, char*& out, size_t* size = nullptr);

/// Decodes the UTF-8 sequence that starts `text` (`length` bytes readable):
/// stores its code point in `code` and answers the bytes it takes. An
/// ill-formed sequence (a bad lead byte, an overlong form, an encoded
/// surrogate, a value past U+10FFFF, a sequence cut short) gives U+FFFD for
/// its longest valid start, at least one byte, and `valid` false. 0 for no
/// text or a length of 0.
size_t FbxUTF8DecodeOne(const char* text, size_t length, char32_t* code, bool* valid = nullptr);
/// UTF-16 units of `length` bytes of UTF-8, each ill-formed sequence decoded
/// as U+FFFD (as FbxUTF8DecodeOne). `out`, when given, holds the count a call
/// with a null `out` answers; nothing is terminated. 0 for a null text.
size_t FbxUTF8ToUTF16Units(const char* text, size_t length, char16_t* out);
/// UTF-8 bytes of `units` UTF-16 units, each unpaired surrogate encoded as
/// U+FFFD; `out` as for FbxUTF8ToUTF16Units.
size_t FbxUTF16ToUTF8Bytes(const char16_t* text, size_t units, char* out);

/// Bounded formatting with the "C" numeric rules whatever the host's locale.
/// The result is always terminated; returns the characters written without
/// the terminator (size - 1 when the text was cut), 0 for no buffer.
int FormatString(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

/// The C library's text searches; a null text gives null. The wide forms
/// work on 16-bit units and find the terminator when asked for unit 0.
const char* FbxStrChr(const char* text, int character);
char* FbxStrChr(char* text, int character);
const char* FbxStrRChr(const char* text, int character);
char* FbxStrRChr(char* text, int character);
const char* FbxStrPBrk(const char* text, const char* set);
char* FbxStrPBrk(char* text, const char* set);
const char* FbxStrStr(const char* text, const char* find);
char* FbxStrStr(char* text, const char* find);
const char16_t* FbxWcsChr(const char16_t* text, char16_t unit);
char16_t* FbxWcsChr(char16_t* text, char16_t unit);
const char16_t* FbxWcsRChr(const char16_t* text, char16_t unit);
char16_t* FbxWcsRChr(char16_t* text, char16_t unit);

/// Stores `count` copies of `value`; returns `buffer`.
char16_t* FbxFillWide(char16_t* buffer, char16_t value, size_t count);

}  // namespace orvan
