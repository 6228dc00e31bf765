#include "core/text_conversion.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/number_format.h"

namespace orvan {
namespace {

size_t WideLength(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes `length` bytes of UTF-8 into `out`, which holds at least `length`
// units (no sequence yields more units than bytes). Returns the units
// written, or SIZE_MAX for input that is not well-formed UTF-8: overlong
// forms, encoded surrogates, values above U+10FFFF and sequences cut short
// by the end of the input. Never reads at or past `length`.
size_t DecodeUtf8(const char* text, size_t length, char16_t* out) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    size_t units = 0;
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            if (out) out[units] = lead;
            ++units;
            ++i;
            continue;
        }
        size_t extra;
        uint32_t code;
        // The allowed range of the second byte excludes overlong forms,
        // surrogates and values past U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return SIZE_MAX;
        }
        if (extra > length - i - 1) return SIZE_MAX;
        if (in[i + 1] < low || in[i + 1] > high) return SIZE_MAX;
        for (size_t k = 1; k <= extra; ++k) {
            if (!IsContinuation(in[i + k])) return SIZE_MAX;
            code = (code << 6) | (in[i + k] & 0x3F);
        }
        i += extra + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            if (out) {
                out[units] = static_cast<char16_t>(0xD800 + (code >> 10));
                out[units + 1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            }
            units += 2;
        } else {
            if (out) out[units] = static_cast<char16_t>(code);
            ++units;
        }
    }
    return units;
}

// Encodes `units` UTF-16 units as UTF-8 into `out` of `capacity` bytes.
// Returns the bytes written, or SIZE_MAX for an unpaired surrogate or a
// result that would not fit.
size_t EncodeUtf8(const char16_t* text, size_t units, char* out, size_t capacity) {
    size_t bytes = 0;
    for (size_t i = 0; i < units; ++i) {
        uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= units || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return SIZE_MAX;
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return SIZE_MAX;
        }
        const size_t need = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (need > capacity - bytes) return SIZE_MAX;
        unsigned char* o = reinterpret_cast<unsigned char*>(out + bytes);
        switch (need) {
            case 1:
                o[0] = static_cast<unsigned char>(code);
                break;
            case 2:
                o[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
                o[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
                break;
            case 3:
                o[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
                o[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
                o[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
                break;
            default:
                o[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
                o[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
                o[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
                o[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
                break;
        }
        bytes += need;
    }
    return bytes;
}

template <typename Unit>
Unit* AllocateUnits(size_t units) {
    if (units > SIZE_MAX / sizeof(Unit)) return nullptr;
    return static_cast<Unit*>(FbxMalloc(units * sizeof(Unit)));
}

void SetSize(size_t* size, size_t value) {
    if (size) *size = value;
}

// UTF-16 from UTF-8 into a zeroed block of length + 1 units.
void Utf8ToWide(const char* text, char16_t*& out, size_t* count) {
    out = nullptr;
    SetSize(count, 0);
    if (!text) return;
    const size_t length = std::strlen(text);
    char16_t* wide = AllocateUnits<char16_t>(length + 1);
    if (!wide) return;
    std::memset(wide, 0, (length + 1) * sizeof(char16_t));
    if (DecodeUtf8(text, length, wide) == SIZE_MAX) std::memset(wide, 0, (length + 1) * sizeof(char16_t));
    out = wide;
    SetSize(count, length + 1);
}

// UTF-8 from UTF-16 into a block of (units + 1) × `factor` bytes.
void WideToUtf8(const char16_t* text, char*& out, size_t* size, size_t factor) {
    out = nullptr;
    SetSize(size, 0);
    if (!text) return;
    const size_t units = WideLength(text);
    if (units + 1 > SIZE_MAX / factor) return;
    const size_t bytes = (units + 1) * factor;
    char* result = static_cast<char*>(FbxMalloc(bytes));
    if (!result) return;
    const size_t written = EncodeUtf8(text, units, result, bytes - 1);
    result[written == SIZE_MAX ? 0 : written] = '\0';
    out = result;
    SetSize(size, bytes);
}

}  // namespace

void FbxUTF8ToWide(const char* text, char16_t*& out, size_t* count) { Utf8ToWide(text, out, count); }

void FbxWideToUTF8(const char16_t* text, char*& out, size_t* size) { WideToUtf8(text, out, size, 8); }

void FbxLocalToWide(const char* text, char16_t*& out, size_t* count) { Utf8ToWide(text, out, count); }

void FbxWideToLocal(const char16_t* text, char*& out, size_t* size) { WideToUtf8(text, out, size, 3); }

void FbxLocalToUTF8(const char* text, char*& out, size_t* size) {
    out = nullptr;
    SetSize(size, 0);
    if (!text) return;
    const size_t length = std::strlen(text);
    // The UTF-8 form of valid local text is the text itself.
    const bool valid = DecodeUtf8(text, length, nullptr) != SIZE_MAX;
    const size_t bytes = valid ? length + 1 : 1;
    char* result = static_cast<char*>(FbxMalloc(bytes));
    if (!result) return;
    if (valid) std::memcpy(result, text, bytes);
    else result[0] = '\0';
    out = result;
    SetSize(size, bytes);
}

void FbxUTF8ToLocal(const char* text, char*& out, size_t* size) {
    out = nullptr;
    SetSize(size, 0);
    if (!text) return;
    const size_t length = std::strlen(text);
    char* result = static_cast<char*>(FbxMalloc(length + 1));
    if (!result) return;
    if (DecodeUtf8(text, length, nullptr) != SIZE_MAX) std::memcpy(result, text, length + 1);
    else std::memset(result, 0, length + 1);
    out = result;
    SetSize(size, length + 1);
}

int FormatString(char* buffer, size_t size, const char* format, ...) {
    if (!buffer || size == 0) return 0;
    if (!format) {
        buffer[0] = '\0';
        return 0;
    }
    va_list args;
    va_start(args, format);
    const int written = FbxFormatV(buffer, size, format, args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    if (static_cast<size_t>(written) >= size) return static_cast<int>(size - 1);
    return written;
}

const char* FbxStrChr(const char* text, int character) { return text ? std::strchr(text, character) : nullptr; }
char* FbxStrChr(char* text, int character) { return text ? std::strchr(text, character) : nullptr; }
const char* FbxStrRChr(const char* text, int character) { return text ? std::strrchr(text, character) : nullptr; }
char* FbxStrRChr(char* text, int character) { return text ? std::strrchr(text, character) : nullptr; }
const char* FbxStrPBrk(const char* text, const char* set) { return text && set ? std::strpbrk(text, set) : nullptr; }
char* FbxStrPBrk(char* text, const char* set) { return text && set ? std::strpbrk(text, set) : nullptr; }
const char* FbxStrStr(const char* text, const char* find) { return text && find ? std::strstr(text, find) : nullptr; }
char* FbxStrStr(char* text, const char* find) { return text && find ? std::strstr(text, find) : nullptr; }

const char16_t* FbxWcsChr(const char16_t* text, char16_t unit) {
    if (!text) return nullptr;
    for (;; ++text) {
        if (*text == unit) return text;
        if (*text == 0) return nullptr;
    }
}

char16_t* FbxWcsChr(char16_t* text, char16_t unit) {
    return const_cast<char16_t*>(FbxWcsChr(static_cast<const char16_t*>(text), unit));
}

const char16_t* FbxWcsRChr(const char16_t* text, char16_t unit) {
    const char16_t* found = nullptr;
    if (!text) return nullptr;
    for (;; ++text) {
        if (*text == unit) found = text;
        if (*text == 0) return found;
    }
}

char16_t* FbxWcsRChr(char16_t* text, char16_t unit) {
    return const_cast<char16_t*>(FbxWcsRChr(static_cast<const char16_t*>(text), unit));
}

char16_t* FbxFillWide(char16_t* buffer, char16_t value, size_t count) {
    if (!buffer) return buffer;
    for (size_t i = 0; i < count; ++i) buffer[i] = value;
    return buffer;
}

}  // namespace orvan
