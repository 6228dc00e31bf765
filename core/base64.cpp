/*
 * Turns bytes into base64 text and back, keeping no state between calls. Encoding checks the
 * output capacity once, up front, and then writes unchecked; the string form sizes its buffer by
 * the same formula before running the same encoder. Decoding shifts 6-bit values into an
 * accumulator and stores three bytes for every four characters, with a shorter tail.
 */
#include "core/base64.h"

#include <cstring>

namespace orvan {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a base64 character, -1 outside the alphabet.
int DecodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The capacity the encoder asks for: (4 × length + 8) ÷ 3, at least 4,
// computed wide so that large lengths cannot wrap.
int64_t RequiredCapacity(int32_t length) {
    // Covers the padded text for each remainder: 1 byte gives 12 / 3 = 4, 3 bytes give 20 / 3 = 6
    // where 4 are written, and 4 bytes give 24 / 3 = 8.
    const int64_t required = (4 * static_cast<int64_t>(length) + 8) / 3;
    return required < 4 ? 4 : required;
}

}  // namespace

int32_t FbxBase64Encoder::Encode(const void* data, int32_t length, char* out, int32_t capacity) const {
    if (!data) return length == 0 ? 0 : -1;
    if (length <= 0) return 0;
    if (!out || capacity < RequiredCapacity(length)) return -1;
    const unsigned char* in = static_cast<const unsigned char*>(data);
    char* o = out;
    int32_t i = 0;
    // Lengths whose text would exceed a 32-bit capacity were refused above, so i + 3 cannot
    // overflow here.
    for (; i + 3 <= length; i += 3) {
        // Bytes 01 02 03 form 0x010203, which splits into 0, 16, 8 and 3: "AQID".
        const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        *o++ = kAlphabet[(group >> 18) & 63];
        *o++ = kAlphabet[(group >> 12) & 63];
        *o++ = kAlphabet[(group >> 6) & 63];
        *o++ = kAlphabet[group & 63];
    }
    const int32_t rest = length - i;
    if (rest > 0) {
        // The missing low bytes stay zero: a lone 0x4D becomes 0x4D0000, giving 19, 16 and two
        // pads, "TQ==".
        uint32_t group = uint32_t{in[i]} << 16;
        if (rest == 2) group |= uint32_t{in[i + 1]} << 8;
        *o++ = kAlphabet[(group >> 18) & 63];
        *o++ = kAlphabet[(group >> 12) & 63];
        *o++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *o++ = '=';
    }
    return static_cast<int32_t>(o - out);
}

int32_t FbxBase64Encoder::EncodeToString(const void* data, int32_t length, FbxString& out) const {
    // Emptied before any check, so a refused call leaves no old text; data must therefore not
    // point into out.
    out.Clear();
    if (!data) return length == 0 ? 0 : -1;
    if (length <= 0) return 0;
    const int64_t capacity = RequiredCapacity(length);
    if (capacity > INT32_MAX) return -1;
    // The working text is the output string itself; a failed reservation
    // leaves it empty and is refused like a short buffer.
    if (!out.ReserveBuffer(static_cast<int>(capacity))) return -1;
    const int32_t n = Encode(data, length, out.Buffer(), static_cast<int32_t>(capacity));
    if (n <= 0) {
        out.Clear();
        return n;
    }
    // Encode writes no terminator and may use less than was reserved, so the text is ended at the
    // real count.
    out.Buffer()[n] = '\0';
    return n;
}

int32_t FbxBase64Decoder::Decode(const char* text, int32_t length, void* out, int32_t capacity) const {
    if (length <= 0) return 0;
    // Padding counts towards the capacity: "TQ==" needs room for 3 bytes although only 1 is
    // stored.
    if (!text || length % 4 != 0 || capacity < static_cast<int64_t>(length) * 3 / 4) return -1;
    if (!out) return -1;
    unsigned char* o = static_cast<unsigned char*>(out);
    uint32_t group = 0;
    int pending = 0;
    int32_t written = 0;
    for (int32_t i = 0; i < length && text[i] != '='; ++i) {
        const int value = DecodeChar(text[i]);
        // Groups decoded before the bad character have already been stored in out.
        if (value < 0) return -1;
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++pending == 4) {
            o[written++] = static_cast<unsigned char>(group >> 16);
            o[written++] = static_cast<unsigned char>(group >> 8);
            o[written++] = static_cast<unsigned char>(group);
            group = 0;
            pending = 0;
        }
    }
    // A last group of 2 or 3 characters carries 1 or 2 bytes; a single
    // character carries fewer than 8 bits and gives none.
    if (pending == 2) {
        // 12 bits are held and the low 4 are dropped: "TQ" gives 19 × 64 + 16 = 1232, and 1232 >>
        // 4 is 0x4D.
        o[written++] = static_cast<unsigned char>(group >> 4);
    } else if (pending == 3) {
        // 18 bits are held: two bytes, then 2 spare bits to drop.
        o[written++] = static_cast<unsigned char>(group >> 10);
        o[written++] = static_cast<unsigned char>(group >> 2);
    }
    return written;
}

int32_t FbxBase64Decoder::DecodeString(const char* text, void* out, int32_t capacity) const {
    if (!text) return -1;
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX)) return -1;
    return Decode(text, static_cast<int32_t>(length), out, capacity);
}

}  // namespace orvan
