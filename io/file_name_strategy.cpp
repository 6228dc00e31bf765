/*
 * Gives a number to object names that were already used in a save, and turns characters that a
 * file cannot carry in a name into codes and back. RenameScene walks the scene's class groups,
 * loads each name into a record, lets the virtual EncodeName or DecodeName change it and writes
 * the result to the object. EncodeName looks names up in mNames, whose values point to counters
 * held in mCounts, so the two are filled and cleared together. The escape functions stand apart
 * from the strategies and keep no state between calls.
 */
#include "io/file_name_strategy.h"

#include <atomic>
#include <cstring>

#include "core/alloc.h"
#include "core/text_conversion.h"
#include "geometry/shape.h"
#include "io/name_strategy.h"
#include "object/object.h"
#include "object/property.h"
#include "scene/scene.h"

namespace orvan {

namespace {

constexpr const char* kClashSuffix = "_ncl1_";

// Suffixes names like "scene" in every save of the process, so that two
// saves never write the same scene-object name; it is never reset.
std::atomic<int32_t> gSceneNameCounter{1};

bool IsAsciiLetter(unsigned value) { return (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z'); }
bool IsAsciiDigit(unsigned value) { return value >= '0' && value <= '9'; }

bool IsAllowedByte(unsigned char byte, const char* allowed) {
    if (!allowed) return false;
    for (const char* c = allowed; *c; ++c)
        if (static_cast<unsigned char>(*c) == byte) return true;
    return false;
}

bool IsAllowedUnit(char16_t unit, const char16_t* allowed) {
    if (!allowed) return false;
    for (const char16_t* c = allowed; *c; ++c)
        if (*c == unit) return true;
    return false;
}

// Letters of the common alphabets, the same whatever locale the host runs
// in: names written to a file must not depend on it.
bool IsWideLetter(char16_t unit) {
    // Both ends of a range belong to it. Surrogates are in none of them, so a character beyond
    // 0xFFFF, which arrives as two units, is not a letter.
    struct Range {
        char16_t first, last;
    };
    static const Range kLetters[] = {
        {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA},
        {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x02AF}, {0x0370, 0x0373}, {0x0376, 0x0377},
        {0x037B, 0x037D}, {0x0386, 0x0386}, {0x0388, 0x03FF}, {0x0400, 0x0481}, {0x048A, 0x052F},
        {0x0531, 0x0556}, {0x0561, 0x0587}, {0x05D0, 0x05EA}, {0x0620, 0x064A}, {0x0904, 0x0939},
        {0x0E01, 0x0E30}, {0x10A0, 0x10FF}, {0x1E00, 0x1FFF}, {0x3041, 0x3096}, {0x30A1, 0x30FA},
        {0x3105, 0x312F}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
        {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
    };
    for (const Range& range : kLetters)
        if (unit >= range.first && unit <= range.last) return true;
    return false;
}

// The code that follows a prefix: `width` characters at most.
int ReadCode(const char* code, int width, int base) {
    // Reading stops at the first character that is no digit of the base, and no digits at all give
    // 0, which FbxNameUnescape treats as undecodable. "065" in base 10 gives 65 and "000E9" in
    // base 16 gives 233. Five hexadecimal digits at most keep the value far from overflow.
    int value = 0;
    for (int i = 0; i < width && code[i]; ++i) {
        const unsigned c = static_cast<unsigned char>(code[i]);
        int digit;
        if (IsAsciiDigit(c))
            digit = static_cast<int>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<int>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<int>(c - 'A' + 10);
        else
            break;
        value = value * base + digit;
    }
    return value;
}

int CodeLength(const char* code, int width) {
    // Stops at the terminator, so a code cut off by the end of the name is not stepped past that
    // end.
    int length = 0;
    while (length < width && code[length]) ++length;
    return length;
}

}  // namespace

FbxFileNameStrategy::FbxFileNameStrategy(int32_t separator) : mSeparator(separator) {}

FbxFileNameStrategy::~FbxFileNameStrategy() { ClearNames(); }

void FbxFileNameStrategy::ClearNames() {
    // The map's values point into the counter blocks, so the map is emptied before the blocks are
    // handed out again.
    mNames.Clear();
    mCounts.Reuse();
}

FbxFbx6NameStrategy::FbxFbx6NameStrategy() : FbxFileNameStrategy(':') {}

bool FbxFbx6NameStrategy::DecodeScene(FbxScene*) { return false; }

bool FbxFbx6NameStrategy::DecodeName(FbxObjectName*) { return false; }

bool FbxFbx6NameStrategy::EncodeScene(FbxScene* scene) { return RenameScene(scene, false, true); }

bool FbxFileNameStrategy::RenameScene(FbxScene* scene, bool decode, bool keepShapeNames) {
    if (!scene) return false;
    bool changed = false;
    // The names are not forgotten between groups: a name is unique across
    // all of them.
    const FbxNameClassGroupLists lists(scene);
    for (int group = 0; group < kFbxNameClassGroupCount; ++group) {
        const int count = lists.GetCount(group);
        for (int i = 0; i < count; ++i) {
            FbxObject* object = lists.ObjectAt(group, i);
            if (!object) break;
            // Kept shapes do not reach EncodeName, so their names are not remembered either and do
            // not push a suffix onto a later object.
            if (keepShapeNames && group == 1 && FbxShape::ClassId.IsValid() &&
                object->GetClassId().Is(FbxShape::ClassId))
                continue;
            FbxObjectName record(object->GetName());
            // EncodeName may set the record's name space and still answer false, so the object is
            // updated whatever the answer.
            if (decode ? DecodeName(&record) : EncodeName(&record, false)) changed = true;
            if (decode) {
                object->SetNameSpace(record.GetNameSpace());
                object->SetName(record.GetName());
            } else {
                object->SetName(record.GetName());
                object->SetNameSpace(record.GetNameSpace());
            }
        }
    }
    return changed;
}

bool FbxFbx6NameStrategy::EncodeName(FbxObjectName* record, bool skipSceneNameTest) {
    if (!record) return false;
    bool changed = false;
    FbxString name(record->GetName());
    if (!skipSceneNameTest && name.Upper().EqualsText("SCENE")) {
        // fetch_add gives the value before the increment, so the first such object in the process
        // gets _ncl1_1. The suffixed name then goes through the lookup below like others.
        FbxNameAppendClashSuffix(name, gSceneNameCounter.fetch_add(1));
        record->SetName(name.Buffer());
        changed = true;
    }
    if (FbxNameCount* entry = reinterpret_cast<FbxNameCount*>(mNames.Find(name.Buffer()))) {
        // The number belongs to the name as first stored: when the count becomes 2, a repeated
        // Cube turns into Cube_ncl1_2, and the next one takes 3.
        ++entry->mCount;
        name = entry->Name();
        FbxNameAppendClashSuffix(name, entry->mCount);
        record->SetName(name.Buffer());
        changed = true;
    }
    const int last = name.ReverseFindChar(static_cast<char>(mSeparator));
    // The last separator counts, so "a:b:Cube" has the name space "a:b"; the record's name keeps
    // its full text.
    if (last >= 0) record->SetNameSpace(name.Left(last).Buffer());
    // Without memory the name is simply not remembered; it is still written.
    if (FbxNameCount* added = FbxNameCount::New(mCounts, name.Buffer()))
        (void)mNames.Add(name.Buffer(), reinterpret_cast<uintptr_t>(added));
    return changed;
}

bool FbxNameAppendClashSuffix(FbxString& name, int n) {
    name.AppendText(kClashSuffix);
    name.AppendInt(n);
    return true;
}

bool FbxNameEscapeBytes(FbxString& name, bool firstMustBeLetter, const char* allowed) {
    FbxString escaped;
    bool any = false;
    const char* text = name.Buffer();
    for (size_t i = 0; text[i]; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        bool passes;
        if (i == 0 && firstMustBeLetter)
            passes = byte < 0x80 && (IsAsciiLetter(byte) || IsAllowedByte(byte, allowed));
        else
            passes = IsAllowedByte(byte, allowed) || (byte < 0x80 && (IsAsciiLetter(byte) || IsAsciiDigit(byte)));
        if (passes) {
            escaped.AppendChar(static_cast<char>(byte));
        } else {
            char code[16];
            // With no extra characters allowed, "a b" becomes "aFBXASC032b"; where the first
            // character must be a letter, the 1 of "1a" turns into FBXASC049.
            FormatString(code, sizeof(code), "FBXASC%.3u", static_cast<unsigned>(byte));
            escaped.AppendText(code);
            any = true;
        }
    }
    if (any) name.Swap(escaped);
    return any;
}

bool FbxNameEscape(FbxString& name, bool firstMustBeLetter, const char* allowed, bool byteMode) {
    if (byteMode) return FbxNameEscapeBytes(name, firstMustBeLetter, allowed);
    if (name.IsEmpty()) return false;
    char16_t* wide = nullptr;
    FbxUTF8ToWide(name.Buffer(), wide);
    // A name that is not valid UTF-8 converts to the empty text: keep it.
    if (!wide || wide[0] == 0) {
        FbxFree(wide);
        return false;
    }
    char16_t* wideAllowed = nullptr;
    if (allowed && *allowed) {
        FbxUTF8ToWide(allowed, wideAllowed);
        // Without the converted list the allowed characters would be escaped too, so the name is
        // left alone.
        if (!wideAllowed) {
            FbxFree(wide);
            return false;
        }
    }
    // The size test below keeps units * 11 + 1 wide characters from wrapping. If the test or the
    // allocation fails, out stays null and the function answers false with the name unchanged.
    size_t units = 0;
    while (wide[units]) ++units;
    // Each unit takes at most the prefix and five digits.
    char16_t* out = units < (SIZE_MAX / sizeof(char16_t) - 1) / 11
                        ? static_cast<char16_t*>(FbxMalloc((units * 11 + 1) * sizeof(char16_t)))
                        : nullptr;
    bool any = false;
    if (out) {
        size_t o = 0;
        for (size_t i = 0; i < units; ++i) {
            // Other alphabets pass only in the first place and only under firstMustBeLetter,
            // unless allowed: "éé" then keeps its first letter and becomes "éFBXCHR000E9".
            const char16_t unit = wide[i];
            bool passes;
            if (i == 0 && firstMustBeLetter)
                passes = IsWideLetter(unit) || IsAllowedUnit(unit, wideAllowed);
            else
                passes = IsAllowedUnit(unit, wideAllowed) || (unit < 0x80 && (IsAsciiLetter(unit) || IsAsciiDigit(unit)));
            if (passes) {
                out[o++] = unit;
            } else {
                char code[16];
                FormatString(code, sizeof(code), "FBXCHR%.5X", static_cast<unsigned>(unit));
                for (const char* c = code; *c; ++c) out[o++] = static_cast<char16_t>(*c);
                any = true;
            }
        }
        out[o] = 0;
        if (any) {
            char* utf8 = nullptr;
            // The name is replaced only once the UTF-8 text exists, so a failed conversion leaves
            // it whole.
            FbxWideToUTF8(out, utf8);
            if (utf8)
                name = utf8;
            else
                any = false;
            FbxFree(utf8);
        }
    }
    FbxFree(out);
    FbxFree(wideAllowed);
    FbxFree(wide);
    return any;
}

bool FbxNameUnescape(FbxString& name) {
    const char* prefix;
    int width;
    bool bytes;
    if (name.FindText("FBXASC") >= 0) {
        prefix = "FBXASC";
        width = 3;
        bytes = true;
    } else if (name.FindText("FBXCHR") >= 0) {
        prefix = "FBXCHR";
        width = 5;
        bytes = false;
    } else {
        return false;
    }
    const int prefixLength = 6;
    // Codes that stay undecoded are stepped over, so the search never finds
    // the same one again.
    int start = 0;
    for (;;) {
        // After a decoded code start stays where it is. The loop still ends, since at least seven
        // bytes are replaced by at most four.
        const int p = name.FindText(prefix, start);
        if (p < 0) break;
        const char* code = name.Buffer() + p + prefixLength;
        int codeLength = CodeLength(code, width);
        const int value = ReadCode(code, width, bytes ? 10 : 16);
        char decoded[16] = {0};
        bool ok = false;
        if (bytes) {
            if (value > 0 && value <= 255) {
                // Each code gives one raw byte, so a UTF-8 character comes back from several codes
                // in turn: 195 and then 169 make "é".
                decoded[0] = static_cast<char>(value);
                ok = true;
            }
        } else if (value > 0 && value <= 0xFFFF) {
            char16_t units[3] = {static_cast<char16_t>(value), 0, 0};
            // A high surrogate is no character alone. "FBXCHR0D83DFBXCHR0DE00" gives the units
            // D83D and DE00, which become one four-byte character; codeLength grows from 5 to 16
            // so that both codes are replaced.
            if (value >= 0xD800 && value <= 0xDBFF) {
                // A pair written as two codes decodes as one character.
                const char* next = code + codeLength;
                if (std::strncmp(next, prefix, prefixLength) == 0) {
                    const char* low = next + prefixLength;
                    const int lowValue = ReadCode(low, width, 16);
                    if (lowValue >= 0xDC00 && lowValue <= 0xDFFF) {
                        units[1] = static_cast<char16_t>(lowValue);
                        codeLength += prefixLength + CodeLength(low, width);
                        ok = true;
                    }
                }
            } else if (value < 0xDC00 || value > 0xDFFF) {
                ok = true;
            }
            if (ok) {
                char* utf8 = nullptr;
                FbxWideToUTF8(units, utf8);
                // The strict length test leaves room for the terminator, which is copied too.
                ok = utf8 && utf8[0] && std::strlen(utf8) < sizeof(decoded);
                if (ok) std::memcpy(decoded, utf8, std::strlen(utf8) + 1);
                FbxFree(utf8);
            }
        }
        const int end = p + prefixLength + codeLength;
        if (!ok) {
            start = end;
            continue;
        }
        FbxString rebuilt = name.Left(p);
        rebuilt.AppendText(decoded);
        // The tail is read from the old buffer, so the swap comes after it.
        rebuilt.AppendText(name.Buffer() + end);
        name.Swap(rebuilt);
    }
    return true;
}

}  // namespace orvan
