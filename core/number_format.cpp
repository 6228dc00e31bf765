#include "core/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

#include "core/text_conversion.h"

namespace orvan {
namespace {

// "%f" of -DBL_MAX takes 317 characters; with a precision the digits after
// the point come on top.
constexpr int kMaxPrecision = kFbxFormatMaxPrecision;
constexpr size_t kNumberBufferSize = 320 + kMaxPrecision + 16;

static_assert(sizeof(uintmax_t) == sizeof(uint64_t), "integer magnitudes are formatted in 64 bits");

// Two digits at a time. By hand: the integer std::to_chars keeps its digit
// tables in process-unique symbols, which would keep a module using the kit
// from ever unloading; this table has internal linkage.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/// The count of decimal digits of `value`, 1 for 0.
template <typename Unsigned>
unsigned DecimalDigitCount(Unsigned value) {
    unsigned count = 1;
    for (;;) {
        if (value < 10) return count;
        if (value < 100) return count + 1;
        if (value < 1000) return count + 2;
        if (value < 10000) return count + 3;
        value /= 10000;
        count += 4;
    }
}

/// Stores the digits of `value` ending just before `end`, last pair first.
template <typename Unsigned>
void PutDecimalBackwards(char* end, Unsigned value) {
    while (value >= 100) {
        const unsigned pair = static_cast<unsigned>(value % 100) * 2;
        value /= 100;
        end -= 2;
        end[0] = kDigitPairs[pair];
        end[1] = kDigitPairs[pair + 1];
    }
    if (value >= 10) {
        const unsigned pair = static_cast<unsigned>(value) * 2;
        end[-2] = kDigitPairs[pair];
        end[-1] = kDigitPairs[pair + 1];
    } else {
        end[-1] = static_cast<char>('0' + value);
    }
}

/// The decimal digits of `magnitude` (no sign) at `out`; returns their
/// count, at most 20. Values that fit 32 bits take 32-bit divisions, which
/// a 32-bit target does without a library call.
size_t DecimalDigits(char* out, uint64_t magnitude) {
    if (magnitude <= UINT32_MAX) {
        const uint32_t narrow = static_cast<uint32_t>(magnitude);
        const unsigned count = DecimalDigitCount(narrow);
        PutDecimalBackwards(out + count, narrow);
        return count;
    }
    const unsigned count = DecimalDigitCount(magnitude);
    PutDecimalBackwards(out + count, magnitude);
    return count;
}

/// The text of a NaN or an infinity without its sign.
const char* NonFiniteText(double value, bool upper) {
    return std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
}

// ---------------------------------------------------------------------------
// "%.<precision>g" by exact integer arithmetic, for the precisions and
// magnitudes the ASCII writers print nearly all of their values with: the
// general std::to_chars of a precision is several times slower than these
// few multiplications.

/// The most significant digits the exact form makes: 10^17 fits 64 bits.
constexpr int kExactMaxPrecision = 17;
/// The largest power of five that fits 64 bits is 5^27.
constexpr int kExactMaxScale = 27;

constexpr uint64_t PowerOf(uint64_t base, int exponent) {
    uint64_t power = 1;
    for (int i = 0; i < exponent; ++i) power *= base;
    return power;
}

constexpr uint64_t kPowersOfFive[kExactMaxScale + 1] = {
    PowerOf(5, 0),  PowerOf(5, 1),  PowerOf(5, 2),  PowerOf(5, 3),  PowerOf(5, 4),  PowerOf(5, 5),  PowerOf(5, 6),
    PowerOf(5, 7),  PowerOf(5, 8),  PowerOf(5, 9),  PowerOf(5, 10), PowerOf(5, 11), PowerOf(5, 12), PowerOf(5, 13),
    PowerOf(5, 14), PowerOf(5, 15), PowerOf(5, 16), PowerOf(5, 17), PowerOf(5, 18), PowerOf(5, 19), PowerOf(5, 20),
    PowerOf(5, 21), PowerOf(5, 22), PowerOf(5, 23), PowerOf(5, 24), PowerOf(5, 25), PowerOf(5, 26), PowerOf(5, 27),
};
constexpr uint64_t kPowersOfTen[kExactMaxPrecision + 1] = {
    PowerOf(10, 0),  PowerOf(10, 1),  PowerOf(10, 2),  PowerOf(10, 3),  PowerOf(10, 4),  PowerOf(10, 5),
    PowerOf(10, 6),  PowerOf(10, 7),  PowerOf(10, 8),  PowerOf(10, 9),  PowerOf(10, 10), PowerOf(10, 11),
    PowerOf(10, 12), PowerOf(10, 13), PowerOf(10, 14), PowerOf(10, 15), PowerOf(10, 16), PowerOf(10, 17),
};

/// A 128-bit product.
struct Wide {
    uint64_t mHigh;
    uint64_t mLow;
};

Wide MultiplyWide(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Product;
    const Product p = static_cast<Product>(a) * b;
    return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
#else
    // In 32-bit halves, for the targets without a 128-bit type.
    const uint64_t aLow = a & 0xffffffffu, aHigh = a >> 32, bLow = b & 0xffffffffu, bHigh = b >> 32;
    const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
    const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xffffffffu) + (highLow & 0xffffffffu);
    return {aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & 0xffffffffu)};
#endif
}

/// Bit `index` (0 to 127) of `w`.
bool WideBit(const Wide& w, int index) {
    return ((index >= 64 ? w.mHigh >> (index - 64) : w.mLow >> index) & 1u) != 0;
}

/// Whether any of the `count` (0 to 127) lowest bits of `w` is set.
bool WideLowBits(const Wide& w, int count) {
    if (count == 0) return false;
    if (count < 64) return (w.mLow & ((uint64_t{1} << count) - 1)) != 0;
    if (w.mLow != 0) return true;
    return count > 64 && (w.mHigh & ((uint64_t{1} << (count - 64)) - 1)) != 0;
}

/// `w` shifted right by `shift` (1 to 127), when the result fits 64 bits.
uint64_t WideShift(const Wide& w, int shift) {
    if (shift >= 64) return w.mHigh >> (shift - 64);
    return (w.mLow >> shift) | (w.mHigh << (64 - shift));
}

/// floor(log10(2^power)), for powers of two far inside a double's range.
int FloorLog10OfPowerOfTwo(int power) {
    // 78913 / 2^18 is log10(2) closely enough for |power| up to 1650.
    if (power >= 0) return static_cast<int>((static_cast<uint32_t>(power) * 78913u) >> 18);
    return -static_cast<int>(((static_cast<uint32_t>(-power) * 78913u) >> 18) + 1);
}

/// The `places` digits of `value`, leading zeros included, ending just
/// before `end`; last pair first.
void PutPlacesBackwards(char* end, uint32_t value, int places) {
    for (; places >= 2; places -= 2) {
        const uint32_t rest = value / 100;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (value - rest * 100), 2);
        value = rest;
    }
    if (places == 1) end[-1] = static_cast<char>('0' + value);
}

/// `value` (below 10^17) / 10^8 and % 10^8. A 32-bit target divides 64 bits
/// in a library call, so there the quotient is the double product's,
/// corrected by the remainder: the product is off by less than one.
void SplitAtEighthPlace(uint64_t value, uint32_t& high, uint32_t& low) {
#if defined(__SIZEOF_INT128__)
    const uint64_t quotient = value / 100000000u;
    high = static_cast<uint32_t>(quotient);
    low = static_cast<uint32_t>(value - quotient * 100000000u);
#else
    uint32_t quotient = static_cast<uint32_t>(static_cast<double>(value) * 1e-8);
    int64_t rest = static_cast<int64_t>(value - static_cast<uint64_t>(quotient) * 100000000u);
    if (rest < 0) {
        --quotient;
        rest += 100000000;
    } else if (rest >= 100000000) {
        ++quotient;
        rest -= 100000000;
    }
    high = quotient;
    low = static_cast<uint32_t>(rest);
#endif
}

/// The text "%g" makes of `precision` significant digits `digits` (exactly
/// that many, the first not 0) times 10^(exponent - precision + 1): the
/// fixed form while -4 <= exponent < precision, else the exponent form,
/// trailing zeros of the fraction dropped. No byte past the text is
/// touched: the digits are stored where they go, or one place after it
/// when a point comes before some of them.
size_t LayOutGeneral(char* out, uint64_t digits, int precision, int exponent) {
    // In 32-bit parts, which a 32-bit target divides without a library call:
    // `high` (below 10^9) then the `places` digits of `low`.
    uint32_t high, low;
    SplitAtEighthPlace(digits, high, low);
    int places = precision > 8 ? 8 : precision;
    int count = precision;  // the significant digits without the trailing zeros
    if (high != 0 && low == 0) {
        count -= 8;
        low = high;
        high = 0;
        places = count;
    }
    // The steps do not wait on each other unless they strip zeros.
    if (low % 10000 == 0) {
        low /= 10000;
        count -= 4;
        places -= 4;
    }
    if (low % 100 == 0) {
        low /= 100;
        count -= 2;
        places -= 2;
    }
    while (low % 10 == 0) {
        low /= 10;
        --count;
        --places;
    }
    // The digits at `at`, `count` of them.
    auto put = [&](char* at) {
        PutPlacesBackwards(at + count, low, places);
        if (high != 0) PutDecimalBackwards(at + count - places, high);
    };
    const size_t n = static_cast<size_t>(count);
    if (exponent < -4 || exponent >= precision) {
        // The first digit moves before the point.
        put(out + 1);
        out[0] = out[1];
        size_t length = 1;
        if (count > 1) {
            out[1] = '.';
            length = n + 1;
        }
        out[length++] = 'e';
        out[length++] = exponent < 0 ? '-' : '+';
        const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
        if (magnitude >= 100) out[length++] = static_cast<char>('0' + magnitude / 100);
        out[length++] = static_cast<char>('0' + magnitude / 10 % 10);
        out[length++] = static_cast<char>('0' + magnitude % 10);
        return length;
    }
    if (exponent < 0) {
        // "0.", at most three zeros, the digits.
        const size_t zeros = static_cast<size_t>(-exponent - 1);
        out[0] = '0';
        out[1] = '.';
        for (size_t i = 0; i < zeros; ++i) out[2 + i] = '0';
        put(out + 2 + zeros);
        return 2 + zeros + n;
    }
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (n <= whole) {
        put(out);
        for (size_t i = n; i < whole; ++i) out[i] = '0';
        return whole;
    }
    // The whole part moves one place to the front to make room for the point.
    put(out + 1);
    for (size_t i = 0; i < whole; ++i) out[i] = out[i + 1];
    out[whole] = '.';
    return n + 1;
}

/// "%.<precision>g" of a finite magnitude (no sign) computed exactly:
/// magnitude * 10^s, s = precision - 1 - its decimal exponent, is the
/// 53-bit mantissa times 5^s over a power of two, rounded to nearest. Covers
/// precisions up to 17 and the magnitudes from about 10^(precision - 28) up to
/// 2^53; answers 0 elsewhere, and at an exact tie, whose rounding is left to
/// std::to_chars.
size_t ExactGeneralDigits(char* out, double magnitude, int precision) {
    if (precision > kExactMaxPrecision) return 0;
    if (magnitude == 0) {
        out[0] = '0';
        return 1;
    }
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = static_cast<int>(bits >> 52);
    if (biased == 0) return 0;  // a subnormal
    const int binary = biased - 1075;  // magnitude = mantissa * 2^binary
    if (binary > 0) return 0;
    const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    // 2^(biased - 1023) <= magnitude: the decimal exponent is this or one more.
    int exponent = FloorLog10OfPowerOfTwo(biased - 1023);
    for (int attempt = 0; attempt < 2; ++attempt, ++exponent) {
        const int scale = precision - 1 - exponent;
        const int shift = -binary - scale;
        if (scale < 0 || scale > kExactMaxScale || shift < 1 || shift > 127) return 0;
        const Wide scaled = MultiplyWide(mantissa, kPowersOfFive[scale]);
        uint64_t digits = WideShift(scaled, shift);
        if (digits >= kPowersOfTen[precision]) continue;  // the exponent is one more
        if (WideBit(scaled, shift - 1)) {
            if (!WideLowBits(scaled, shift - 1)) return 0;
            if (++digits == kPowersOfTen[precision]) {
                digits = kPowersOfTen[precision - 1];
                ++exponent;
            }
        }
        return LayOutGeneral(out, digits, precision, exponent);
    }
    return 0;
}

/// "%.<precision>g" digits of a finite magnitude (no sign), precision 1 or
/// more, without the '#' flag; returns the length.
size_t GeneralDigits(char* out, char* end, double magnitude, int precision) {
    if (const size_t length = ExactGeneralDigits(out, magnitude, precision)) return length;
    const std::to_chars_result r = std::to_chars(out, end, magnitude, std::chars_format::general, precision);
    return static_cast<size_t>(r.ptr - out);
}

/// Where the formatted characters go: the caller's buffer as far as it
/// reaches, while the length counts every character of the whole text. A
/// wide sink takes the formatter's bytes (ASCII) one unit each.
template <typename Out>
struct Sink {
    Out* mBuffer;
    size_t mSize;
    size_t mLength;

    void Put(char c) {
        if (mLength + 1 < mSize) mBuffer[mLength] = static_cast<Out>(static_cast<unsigned char>(c));
        ++mLength;
    }
    void PutUnit(Out c) {
        if (mLength + 1 < mSize) mBuffer[mLength] = c;
        ++mLength;
    }
    template <typename In>
    void Put(const In* text, size_t count) {
        if (count == 0) return;
        if (mLength + 1 < mSize) {
            const size_t room = mSize - 1 - mLength;
            const size_t n = count < room ? count : room;
            if constexpr (std::is_same<In, Out>::value) {
                std::memcpy(mBuffer + mLength, text, n * sizeof(Out));
            } else {
                for (size_t i = 0; i < n; ++i)
                    mBuffer[mLength + i] = static_cast<Out>(static_cast<std::make_unsigned_t<In>>(text[i]));
            }
        }
        mLength += count;
    }
    void Repeat(char c, int count) {
        for (int i = 0; i < count; ++i) Put(c);
    }
    void Terminate() {
        if (mSize == 0) return;
        mBuffer[mLength < mSize ? mLength : mSize - 1] = Out(0);
    }
};

struct Spec {
    bool mLeft = false;
    bool mPlus = false;
    bool mSpace = false;
    bool mAlternate = false;
    bool mZero = false;
    int mWidth = 0;
    int mPrecision = -1;  // -1: none given
    enum Length { kNone, kChar, kShort, kLong, kLongLong, kMax, kSize, kPtrDiff, kLongDouble, k32, k64 } mLength = kNone;
};

/// Sign or prefix, zeros, digits and padding of one field, as printf lays
/// them out: the '0' flag pads between the prefix and the digits.
template <typename Out, typename Body>
void PutField(Sink<Out>& out, const Spec& spec, const char* prefix, size_t prefixLength, int zeros, const Body* body,
              size_t bodyLength, bool zeroPad) {
    const long long used = static_cast<long long>(prefixLength) + zeros + static_cast<long long>(bodyLength);
    int padding = spec.mWidth > used ? static_cast<int>(spec.mWidth - used) : 0;
    if (!spec.mLeft && !zeroPad) out.Repeat(' ', padding);
    out.Put(prefix, prefixLength);
    if (!spec.mLeft && zeroPad) out.Repeat('0', padding);
    out.Repeat('0', zeros);
    out.Put(body, bodyLength);
    if (spec.mLeft) out.Repeat(' ', padding);
}

template <typename Out>
void PutInteger(Sink<Out>& out, const Spec& spec, char conversion, uintmax_t magnitude, bool negative) {
    const int base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    char digits[72];
    size_t length = 0;
    // Precision 0 prints no digit for the value 0.
    const bool digitless = magnitude == 0 && spec.mPrecision == 0;
    if (!digitless && base == 10) {
        length = DecimalDigits(digits, magnitude);
    } else if (!digitless) {
        // By hand, as the decimal digits are.
        const char* const alphabet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        char reversed[72];
        uintmax_t rest = magnitude;
        do {
            reversed[length++] = alphabet[rest % static_cast<unsigned>(base)];
            rest /= static_cast<unsigned>(base);
        } while (rest != 0);
        for (size_t i = 0; i < length; ++i) digits[i] = reversed[length - 1 - i];
    }
    char prefix[3];
    size_t prefixLength = 0;
    const bool isSigned = conversion == 'd' || conversion == 'i';
    if (isSigned) {
        if (negative)
            prefix[prefixLength++] = '-';
        else if (spec.mPlus)
            prefix[prefixLength++] = '+';
        else if (spec.mSpace)
            prefix[prefixLength++] = ' ';
    }
    if (spec.mAlternate && base == 16 && magnitude != 0) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = conversion;
    }
    int zeros = spec.mPrecision > static_cast<int>(length) ? spec.mPrecision - static_cast<int>(length) : 0;
    // "%#o" makes the first digit a 0.
    if (spec.mAlternate && base == 8 && zeros == 0 && (length == 0 || digits[0] != '0')) zeros = 1;
    PutField(out, spec, prefix, prefixLength, zeros, digits, length, spec.mZero && spec.mPrecision < 0);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// The digits of a finite magnitude (no sign) in `out`; returns the length.
size_t FloatDigits(char* out, size_t size, double magnitude, char conversion, int precision, bool alternate) {
    char* const end = out + size;
    const char lower = static_cast<char>(conversion | 0x20);
    if (lower == 'f') {
        const std::to_chars_result r = std::to_chars(out, end, magnitude, std::chars_format::fixed, precision);
        size_t length = static_cast<size_t>(r.ptr - out);
        if (alternate && precision == 0) out[length++] = '.';
        return length;
    }
    if (lower == 'e') {
        const std::to_chars_result r = std::to_chars(out, end, magnitude, std::chars_format::scientific, precision);
        size_t length = static_cast<size_t>(r.ptr - out);
        if (alternate && precision == 0) {
            // "1e+00" becomes "1.e+00".
            std::memmove(out + 2, out + 1, length - 1);
            out[1] = '.';
            ++length;
        }
        return length;
    }
    const int p = precision == 0 ? 1 : precision;
    if (!alternate) return GeneralDigits(out, end, magnitude, p);
    // "%#g" keeps its trailing zeros: the style is chosen from the exponent
    // the "%e" form would have, as the C standard says.
    char probe[40];
    const std::to_chars_result r = std::to_chars(probe, probe + sizeof probe, magnitude, std::chars_format::scientific, p - 1);
    const char* e = static_cast<const char*>(std::memchr(probe, 'e', static_cast<size_t>(r.ptr - probe)));
    int exponent = 0;
    if (e) {
        const bool negative = e[1] == '-';
        for (const char* d = e + 2; d < r.ptr; ++d) exponent = exponent * 10 + (*d - '0');
        if (negative) exponent = -exponent;
    }
    if (p > exponent && exponent >= -4) return FloatDigits(out, size, magnitude, 'f', p - 1 - exponent, true);
    return FloatDigits(out, size, magnitude, 'e', p - 1, true);
}

template <typename Out>
void PutFloat(Sink<Out>& out, const Spec& spec, char conversion, double value) {
    const bool upper = conversion >= 'A' && conversion <= 'Z';
    char prefix[1];
    size_t prefixLength = 0;
    if (std::signbit(value))
        prefix[prefixLength++] = '-';
    else if (spec.mPlus)
        prefix[prefixLength++] = '+';
    else if (spec.mSpace)
        prefix[prefixLength++] = ' ';
    if (!std::isfinite(value)) {
        PutField(out, spec, prefix, prefixLength, 0, NonFiniteText(value, upper), 3, false);
        return;
    }
    int precision = spec.mPrecision < 0 ? 6 : spec.mPrecision;
    if (precision > kMaxPrecision) precision = kMaxPrecision;
    char digits[kNumberBufferSize];
    size_t length = FloatDigits(digits, sizeof digits, std::fabs(value), conversion, precision, spec.mAlternate);
    if (upper)
        for (size_t i = 0; i < length; ++i) digits[i] = Upper(digits[i]);
    PutField(out, spec, prefix, prefixLength, 0, digits, length, spec.mZero);
}

template <typename Out>
void PutText(Sink<Out>& out, const Spec& spec, const char* text) {
    // The GNU C library's text for a null pointer, which it drops when the
    // precision would cut it.
    if (!text) text = spec.mPrecision < 0 || spec.mPrecision >= 6 ? "(null)" : "";
    size_t length = 0;
    while ((spec.mPrecision < 0 || length < static_cast<size_t>(spec.mPrecision)) && text[length]) ++length;
    PutField(out, spec, nullptr, 0, 0, text, length, false);
}

template <typename Signed>
uintmax_t Magnitude(Signed value, bool& negative) {
    negative = value < 0;
    // In the widest unsigned type, so that the smallest value of any width
    // has its magnitude too.
    const uintmax_t bits = static_cast<uintmax_t>(static_cast<intmax_t>(value));
    return negative ? uintmax_t(0) - bits : bits;
}

// va_list travels by pointer: on some targets it is an array type.
uintmax_t SignedArgument(const Spec& spec, va_list* arguments, bool& negative) {
    switch (spec.mLength) {
        case Spec::kChar: return Magnitude(static_cast<signed char>(va_arg(*arguments, int)), negative);
        case Spec::kShort: return Magnitude(static_cast<short>(va_arg(*arguments, int)), negative);
        case Spec::kLong: return Magnitude(va_arg(*arguments, long), negative);
        case Spec::kLongLong: return Magnitude(va_arg(*arguments, long long), negative);
        case Spec::kMax: return Magnitude(va_arg(*arguments, intmax_t), negative);
        case Spec::kSize: return Magnitude(va_arg(*arguments, std::make_signed_t<size_t>), negative);
        case Spec::kPtrDiff: return Magnitude(va_arg(*arguments, ptrdiff_t), negative);
        case Spec::k64: return Magnitude(va_arg(*arguments, int64_t), negative);
        case Spec::k32: return Magnitude(va_arg(*arguments, int32_t), negative);
        default: return Magnitude(va_arg(*arguments, int), negative);
    }
}

uintmax_t UnsignedArgument(const Spec& spec, va_list* arguments) {
    switch (spec.mLength) {
        case Spec::kChar: return static_cast<unsigned char>(va_arg(*arguments, unsigned));
        case Spec::kShort: return static_cast<unsigned short>(va_arg(*arguments, unsigned));
        case Spec::kLong: return va_arg(*arguments, unsigned long);
        case Spec::kLongLong: return va_arg(*arguments, unsigned long long);
        case Spec::kMax: return va_arg(*arguments, uintmax_t);
        case Spec::kSize: return va_arg(*arguments, size_t);
        case Spec::kPtrDiff: return static_cast<uintmax_t>(va_arg(*arguments, ptrdiff_t));
        case Spec::k64: return va_arg(*arguments, uint64_t);
        case Spec::k32: return va_arg(*arguments, uint32_t);
        default: return va_arg(*arguments, unsigned);
    }
}

template <typename Char>
int ReadNumber(const Char*& p) {
    long long n = 0;
    while (*p >= '0' && *p <= '9') {
        if (n < std::numeric_limits<int>::max()) n = n * 10 + (*p - '0');
        ++p;
    }
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(n);
}

/// A narrow text (%S, %hs) in a wide format: UTF-8 decoded, each ill-formed
/// sequence as U+FFFD; the precision counts the UTF-16 units written.
void PutNarrowInWide(Sink<char16_t>& out, const Spec& spec, const char* text) {
    if (!text) text = spec.mPrecision < 0 || spec.mPrecision >= 6 ? "(null)" : "";
    const size_t bytes = std::strlen(text);
    const size_t limit = spec.mPrecision < 0 ? SIZE_MAX : static_cast<size_t>(spec.mPrecision);
    // One pass to count what fits the precision, for the padding; one to write.
    size_t units = 0;
    size_t used = 0;
    while (used < bytes) {
        char32_t code;
        const size_t step = FbxUTF8DecodeOne(text + used, bytes - used, &code);
        const size_t need = code >= 0x10000 ? 2 : 1;
        if (units + need > limit) break;
        units += need;
        used += step;
    }
    const int padding = spec.mWidth > 0 && static_cast<size_t>(spec.mWidth) > units
                            ? static_cast<int>(static_cast<size_t>(spec.mWidth) - units)
                            : 0;
    if (!spec.mLeft) out.Repeat(' ', padding);
    for (size_t i = 0; i < used;) {
        char32_t code;
        i += FbxUTF8DecodeOne(text + i, used - i, &code);
        if (code >= 0x10000) {
            out.PutUnit(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.PutUnit(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.PutUnit(static_cast<char16_t>(code));
        }
    }
    if (spec.mLeft) out.Repeat(' ', padding);
}

/// A wide text (%s, %ls in a wide format); the precision counts units.
void PutWideText(Sink<char16_t>& out, const Spec& spec, const char16_t* text) {
    if (!text) {
        PutText(out, spec, static_cast<const char*>(nullptr));
        return;
    }
    size_t length = 0;
    while ((spec.mPrecision < 0 || length < static_cast<size_t>(spec.mPrecision)) && text[length]) ++length;
    PutField(out, spec, nullptr, 0, 0, text, length, false);
}

/// Formats one conversion whose '%' `p` has passed; `p` ends after it. An
/// unknown conversion writes nothing. In a wide format the conversions take
/// what the wide printf of the Windows C run-time takes: %s, %ls, %ws and %c
/// wide, %S, %hs and %C narrow.
template <typename Char>
void FormatOne(Sink<Char>& out, const Char*& p, va_list* arguments) {
    constexpr bool kWide = !std::is_same<Char, char>::value;
    Spec spec;
    for (;; ++p) {
        if (*p == '-') spec.mLeft = true;
        else if (*p == '+') spec.mPlus = true;
        else if (*p == ' ') spec.mSpace = true;
        else if (*p == '#') spec.mAlternate = true;
        else if (*p == '0') spec.mZero = true;
        else break;
    }
    if (*p == '*') {
        ++p;
        const int width = va_arg(*arguments, int);
        if (width < 0) {
            spec.mLeft = true;
            spec.mWidth = width == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -width;
        } else {
            spec.mWidth = width;
        }
    } else {
        spec.mWidth = ReadNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            const int precision = va_arg(*arguments, int);
            spec.mPrecision = precision < 0 ? -1 : precision;
        } else {
            spec.mPrecision = ReadNumber(p);
        }
    }
    switch (*p) {
        case 'h':
            ++p;
            spec.mLength = Spec::kShort;
            if (*p == 'h') {
                ++p;
                spec.mLength = Spec::kChar;
            }
            break;
        case 'l':
            ++p;
            spec.mLength = Spec::kLong;
            if (*p == 'l') {
                ++p;
                spec.mLength = Spec::kLongLong;
            }
            break;
        case 'q': ++p; spec.mLength = Spec::kLongLong; break;
        case 'j': ++p; spec.mLength = Spec::kMax; break;
        case 'z': ++p; spec.mLength = Spec::kSize; break;
        case 't': ++p; spec.mLength = Spec::kPtrDiff; break;
        case 'L': ++p; spec.mLength = Spec::kLongDouble; break;
        case 'I':
            // The Windows C run-time's widths, which its <cinttypes> may use.
            if (p[1] == '6' && p[2] == '4') {
                p += 3;
                spec.mLength = Spec::k64;
            } else if (p[1] == '3' && p[2] == '2') {
                p += 3;
                spec.mLength = Spec::k32;
            }
            break;
        case 'w':
            if (kWide) {
                ++p;
                spec.mLength = Spec::kLong;
            }
            break;
        default: break;
    }
    // A unit beyond ASCII is no conversion, whatever its low byte.
    const char conversion = static_cast<uint32_t>(*p) < 0x80 ? static_cast<char>(*p) : '\x7F';
    if (*p == Char(0)) return;
    ++p;
    switch (conversion) {
        case '%': out.Put('%'); break;
        case 'd':
        case 'i': {
            bool negative = false;
            const uintmax_t magnitude = SignedArgument(spec, arguments, negative);
            PutInteger(out, spec, conversion, magnitude, negative);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': PutInteger(out, spec, conversion, UnsignedArgument(spec, arguments), false); break;
        case 'c':
        case 'C': {
            const int value = va_arg(*arguments, int);
            const bool wideChar = kWide && (conversion == 'c' ? spec.mLength != Spec::kShort : spec.mLength == Spec::kLong);
            if (wideChar) {
                const char16_t c = static_cast<char16_t>(value);
                PutField(out, spec, nullptr, 0, 0, &c, 1, false);
            } else if (conversion == 'C' && !kWide) {
                // Not a conversion of narrow formats.
            } else {
                const char c = static_cast<char>(static_cast<unsigned char>(value));
                // A lone byte past ASCII is no character of UTF-8.
                if (kWide && static_cast<unsigned char>(c) >= 0x80) {
                    const char16_t replacement = 0xFFFD;
                    PutField(out, spec, nullptr, 0, 0, &replacement, 1, false);
                } else {
                    PutField(out, spec, nullptr, 0, 0, &c, 1, false);
                }
            }
            break;
        }
        case 's':
        case 'S':
            if constexpr (kWide) {
                const bool wideText = conversion == 's' ? spec.mLength != Spec::kShort : spec.mLength == Spec::kLong;
                if (wideText)
                    PutWideText(out, spec, va_arg(*arguments, const char16_t*));
                else
                    PutNarrowInWide(out, spec, va_arg(*arguments, const char*));
            } else if (conversion == 's') {
                PutText(out, spec, va_arg(*arguments, const char*));
            }
            break;
        case 'p': {
            const void* pointer = va_arg(*arguments, const void*);
            if (!pointer) {
                Spec text = spec;
                text.mPrecision = -1;
                PutField(out, text, nullptr, 0, 0, "(nil)", 5, false);
                break;
            }
            Spec hex = spec;
            hex.mAlternate = true;
            PutInteger(out, hex, 'x', static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(pointer)), false);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            const double value = spec.mLength == Spec::kLongDouble
                                     ? static_cast<double>(va_arg(*arguments, long double))
                                     : va_arg(*arguments, double);
            PutFloat(out, spec, conversion, value);
            break;
        }
        case 'n': (void)va_arg(*arguments, void*); break;  // never stores through a pointer
        default: break;
    }
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// For a number too large or too small for the type: true when the text
/// [first, last) is too large (a positive order of magnitude).
bool Overflows(const char* first, const char* last, bool hex) {
    long long order = 0;
    bool seenDigit = false, afterPoint = false;
    const char* p = first;
    for (; p < last; ++p) {
        const char c = *p;
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (!(hex ? IsHexDigit(c) : IsDigit(c))) break;
        if (!seenDigit && c == '0') {
            if (afterPoint) --order;
            continue;
        }
        if (!seenDigit) seenDigit = true;
        if (!afterPoint) ++order;
    }
    long long exponent = 0;
    if (p < last) {
        ++p;  // 'e' or 'p'
        bool negative = false;
        if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
        for (; p < last && IsDigit(*p); ++p)
            if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return (hex ? order * 4 : order) + exponent > 0;
}

template <typename T>
T ParseNumber(const char* text, const char** end) {
    if (end) *end = text;
    if (!text) return T(0);
    const char* p = text;
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* const last = p + std::strlen(p);
    T value = T(0);
    std::from_chars_result r{};
    bool hex = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && (IsHexDigit(p[2]) || (p[2] == '.' && IsHexDigit(p[3])))) {
        hex = true;
        r = std::from_chars(p + 2, last, value, std::chars_format::hex);
    } else {
        r = std::from_chars(p, last, value, std::chars_format::general);
    }
    if (r.ec == std::errc::invalid_argument) return T(0);
    if (r.ec == std::errc::result_out_of_range)
        value = Overflows(hex ? p + 2 : p, r.ptr, hex) ? std::numeric_limits<T>::infinity() : T(0);
    if (end) *end = r.ptr;
    return negative ? -value : value;
}

template <typename Char>
int FormatText(Char* buffer, size_t size, const Char* format, va_list arguments) {
    Sink<Char> out{buffer, buffer ? size : 0, 0};
    if (!format) {
        out.Terminate();
        return -1;
    }
    va_list copy;
    va_copy(copy, arguments);
    for (const Char* p = format; *p;) {
        if (*p != Char('%')) {
            const Char* run = p;
            while (*p && *p != Char('%')) ++p;
            out.Put(run, static_cast<size_t>(p - run));
            continue;
        }
        ++p;
        FormatOne(out, p, &copy);
    }
    va_end(copy);
    out.Terminate();
    const size_t limit = static_cast<size_t>(std::numeric_limits<int>::max());
    return static_cast<int>(out.mLength < limit ? out.mLength : limit);
}

}  // namespace

int FbxFormatV(char* buffer, size_t size, const char* format, va_list arguments) {
    return FormatText(buffer, size, format, arguments);
}

int FbxFormatWideV(char16_t* buffer, size_t size, const char16_t* format, va_list arguments) {
    return FormatText(buffer, size, format, arguments);
}

int FbxFormatWide(char16_t* buffer, size_t size, const char16_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = FbxFormatWideV(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

int FbxFormat(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = FbxFormatV(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

size_t FbxFormatGeneral(char* out, double value, int precision) {
    // The steps of FbxFormat's "%g" without flags: sign, then the text of a
    // non-finite value or the digits of the magnitude.
    int p = precision < 0 ? 6 : precision > kMaxPrecision ? kMaxPrecision : precision;
    if (p == 0) p = 1;
    char* const end = out + FbxGeneralTextRoom(precision);
    size_t length = 0;
    if (std::signbit(value)) out[length++] = '-';
    if (!std::isfinite(value)) {
        std::memcpy(out + length, NonFiniteText(value, false), 3);
        return length + 3;
    }
    return length + GeneralDigits(out + length, end, std::fabs(value), p);
}

size_t FbxFormatSignedDecimal(char* out, int64_t value) {
    bool negative = false;
    const uintmax_t magnitude = Magnitude(value, negative);
    if (!negative) return DecimalDigits(out, magnitude);
    out[0] = '-';
    return 1 + DecimalDigits(out + 1, magnitude);
}

size_t FbxFormatUnsignedDecimal(char* out, uint64_t value) { return DecimalDigits(out, value); }

size_t FbxFormatSignedDecimal32(char* out, int32_t value) {
    // The magnitude in 32 bits unsigned, where that of INT32_MIN fits too.
    uint32_t magnitude = static_cast<uint32_t>(value);
    size_t sign = 0;
    if (value < 0) {
        out[0] = '-';
        magnitude = 0u - magnitude;
        sign = 1;
    }
    const unsigned count = DecimalDigitCount(magnitude);
    PutDecimalBackwards(out + sign + count, magnitude);
    return sign + count;
}

size_t FbxFormatUnsignedDecimal32(char* out, uint32_t value) {
    const unsigned count = DecimalDigitCount(value);
    PutDecimalBackwards(out + count, value);
    return count;
}

double FbxParseDouble(const char* text, const char** end) { return ParseNumber<double>(text, end); }

float FbxParseFloat(const char* text, const char** end) { return ParseNumber<float>(text, end); }

}  // namespace orvan
