#pragma once

#include <cstdint>

namespace orvan {

/// A 32-bit IFF chunk tag packed from four characters, the first in the most
/// significant byte, so that writing the value big-endian puts the characters
/// on disk in reading order. Each character is taken as an unsigned byte.
struct qvIffTag {
    constexpr qvIffTag(char a, char b, char c, char d)
        : mValue(static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24 |
                 static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16 |
                 static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8 |
                 static_cast<uint32_t>(static_cast<unsigned char>(d))) {}
    explicit constexpr qvIffTag(uint32_t value = 0) : mValue(value) {}
    /// The first four characters of `text`; a shorter text (or null) leaves
    /// the missing bytes zero.
    explicit constexpr qvIffTag(const char* text) : mValue(0) {
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = text ? static_cast<unsigned char>(text[i]) : 0;
            mValue |= static_cast<uint32_t>(c) << (24 - 8 * i);
            if (!c) break;
        }
    }
    constexpr qvIffTag& operator=(uint32_t value) {
        mValue = value;
        return *this;
    }
    constexpr uint32_t GetValue() const { return mValue; }
    constexpr operator uint32_t() const { return mValue; }  // NOLINT: tags travel as their value
    /// Turns the value between memory order and file order (big-endian).
    constexpr void SwapBytes() {
        mValue = (mValue >> 24) | ((mValue >> 8) & 0xFF00u) | ((mValue << 8) & 0xFF0000u) | (mValue << 24);
    }
    uint32_t mValue;
};

constexpr bool operator==(qvIffTag a, qvIffTag b) { return a.mValue == b.mValue; }
constexpr bool operator!=(qvIffTag a, qvIffTag b) { return a.mValue != b.mValue; }

/// Cursors over chunk data held in memory: each takes one value at `cursor`,
/// lowers `remaining` by its size and answers the advanced cursor. With
/// fewer bytes remaining than the value needs, nothing is read and the answer
/// is null, so a short chunk can never be read past its end.
inline const unsigned char* qvIffTakeInt32(uint32_t* valueOut, int32_t* remainingInOut, const unsigned char* cursor) {
    if (!cursor || !remainingInOut || *remainingInOut < 4) return nullptr;
    const uint32_t value = static_cast<uint32_t>(cursor[0]) << 24 | static_cast<uint32_t>(cursor[1]) << 16 |
                           static_cast<uint32_t>(cursor[2]) << 8 | static_cast<uint32_t>(cursor[3]);
    if (valueOut) *valueOut = value;
    *remainingInOut -= 4;
    return cursor + 4;
}
inline const unsigned char* qvIffTakeByte(unsigned char* valueOut, int32_t* remainingInOut,
                                          const unsigned char* cursor) {
    if (!cursor || !remainingInOut || *remainingInOut < 1) return nullptr;
    if (valueOut) *valueOut = *cursor;
    *remainingInOut -= 1;
    return cursor + 1;
}
/// A byte of 1 is true, any other false.
inline const unsigned char* qvIffTakeFlag(bool* valueOut, int32_t* remainingInOut, const unsigned char* cursor) {
    unsigned char byte = 0;
    const unsigned char* next = qvIffTakeByte(&byte, remainingInOut, cursor);
    if (next && valueOut) *valueOut = byte == 1;
    return next;
}

/// The reserved chunk IDs of the IFF library. Only the group tags ("FOR4" to
/// "PRO8", "GEND", "PATH", "INCL") take part in the chunk layer's rules; the
/// others are names for the library's users.
constexpr qvIffTag kQvTagFOR4{'F', 'O', 'R', '4'};
constexpr qvIffTag kQvTagFOR8{'F', 'O', 'R', '8'};
constexpr qvIffTag kQvTagCAT4{'C', 'A', 'T', '4'};
constexpr qvIffTag kQvTagCAT8{'C', 'A', 'T', '8'};
constexpr qvIffTag kQvTagLIS4{'L', 'I', 'S', '4'};
constexpr qvIffTag kQvTagLIS8{'L', 'I', 'S', '8'};
constexpr qvIffTag kQvTagPRO4{'P', 'R', 'O', '4'};
constexpr qvIffTag kQvTagPRO8{'P', 'R', 'O', '8'};
constexpr qvIffTag kQvTagPATH{'P', 'A', 'T', 'H'};
constexpr qvIffTag kQvTagINCL{'I', 'N', 'C', 'L'};
constexpr qvIffTag kQvTagGEND{'G', 'E', 'N', 'D'};
constexpr qvIffTag kQvTagEOVC{'E', 'O', 'V', 'C'};
constexpr qvIffTag kQvTagAIFF{'A', 'I', 'F', 'F'};
constexpr qvIffTag kQvTagAIFC{'A', 'I', 'F', 'C'};
constexpr qvIffTag kQvTagAUTH{'A', 'U', 'T', 'H'};
constexpr qvIffTag kQvTagNAME{'N', 'A', 'M', 'E'};
/// "(c) ": the copyright chunk.
constexpr qvIffTag kQvTagCOPYRIGHT{'(', 'c', ')', ' '};
constexpr qvIffTag kQvTagANNO{'A', 'N', 'N', 'O'};
constexpr qvIffTag kQvTagCOMM{'C', 'O', 'M', 'M'};
constexpr qvIffTag kQvTagSSND{'S', 'S', 'N', 'D'};
constexpr qvIffTag kQvTagCOMT{'C', 'O', 'M', 'T'};
constexpr qvIffTag kQvTagDATE{'D', 'A', 'T', 'E'};
constexpr qvIffTag kQvTagBODY{'B', 'O', 'D', 'Y'};
constexpr qvIffTag kQvTagFVER{'F', 'V', 'E', 'R'};
constexpr qvIffTag kQvTagFILE{'F', 'I', 'L', 'E'};
constexpr qvIffTag kQvTagDATA{'D', 'A', 'T', 'A'};
constexpr qvIffTag kQvTagMANY{'M', 'A', 'N', 'Y'};
constexpr qvIffTag kQvTagUSER{'U', 'S', 'E', 'R'};
constexpr qvIffTag kQvTagWDGT{'W', 'D', 'G', 'T'};
constexpr qvIffTag kQvTagCIMG{'C', 'I', 'M', 'G'};
constexpr qvIffTag kQvTagTBHD{'T', 'B', 'H', 'D'};
constexpr qvIffTag kQvTagFLDS{'F', 'L', 'D', 'S'};
constexpr qvIffTag kQvTagCMAP{'C', 'M', 'A', 'P'};
constexpr qvIffTag kQvTagRAYT{'R', 'A', 'Y', 'T'};
constexpr qvIffTag kQvTagTBMP{'T', 'B', 'M', 'P'};
constexpr qvIffTag kQvTagRGBA{'R', 'G', 'B', 'A'};
constexpr qvIffTag kQvTagZBUF{'Z', 'B', 'U', 'F'};
constexpr qvIffTag kQvTagABUF{'A', 'B', 'U', 'F'};
constexpr qvIffTag kQvTagICON{'I', 'C', 'O', 'N'};
constexpr qvIffTag kQvTagRGB2{'R', 'G', 'B', '2'};
constexpr qvIffTag kQvTagFONT{'F', 'O', 'N', 'T'};
constexpr qvIffTag kQvTagFHDR{'F', 'H', 'D', 'R'};
constexpr qvIffTag kQvTagFCHR{'F', 'C', 'H', 'R'};
constexpr qvIffTag kQvTagMDLF{'M', 'D', 'L', 'F'};
constexpr qvIffTag kQvTagMHDR{'M', 'H', 'D', 'R'};
constexpr qvIffTag kQvTagSGRP{'S', 'G', 'R', 'P'};
constexpr qvIffTag kQvTagPGSH{'P', 'G', 'S', 'H'};
constexpr qvIffTag kQvTagSHEL{'S', 'H', 'E', 'L'};
constexpr qvIffTag kQvTagSHDR{'S', 'H', 'D', 'R'};
constexpr qvIffTag kQvTagVRTX{'V', 'R', 'T', 'X'};
constexpr qvIffTag kQvTagEDGE{'E', 'D', 'G', 'E'};
constexpr qvIffTag kQvTagPOLY{'P', 'O', 'L', 'Y'};
constexpr qvIffTag kQvTagCURV{'C', 'U', 'R', 'V'};
constexpr qvIffTag kQvTagSURF{'S', 'U', 'R', 'F'};
constexpr qvIffTag kQvTagTBUF{'T', 'B', 'U', 'F'};
constexpr qvIffTag kQvTagRPBM{'R', 'P', 'B', 'M'};
constexpr qvIffTag kQvTagGPBM{'G', 'P', 'B', 'M'};
constexpr qvIffTag kQvTagBPBM{'B', 'P', 'B', 'M'};
constexpr qvIffTag kQvTagAPBM{'A', 'P', 'B', 'M'};
constexpr qvIffTag kQvTagHTXT{'H', 'T', 'X', 'T'};
constexpr qvIffTag kQvTagPATN{'P', 'A', 'T', 'N'};
constexpr qvIffTag kQvTagPBGD{'P', 'B', 'G', 'D'};
constexpr qvIffTag kQvTagPAGE{'P', 'A', 'G', 'E'};
constexpr qvIffTag kQvTagPDEF{'P', 'D', 'E', 'F'};
constexpr qvIffTag kQvTagSHOW{'S', 'H', 'O', 'W'};
constexpr qvIffTag kQvTagSTYL{'S', 'T', 'Y', 'L'};
constexpr qvIffTag kQvTagFTXT{'F', 'T', 'X', 'T'};
constexpr qvIffTag kQvTagRECT{'R', 'E', 'C', 'T'};
constexpr qvIffTag kQvTagCIRC{'C', 'I', 'R', 'C'};
constexpr qvIffTag kQvTagCARC{'C', 'A', 'R', 'C'};
constexpr qvIffTag kQvTagRCRV{'R', 'C', 'R', 'V'};
constexpr qvIffTag kQvTagSIMG{'S', 'I', 'M', 'G'};
constexpr qvIffTag kQvTagLINK{'L', 'I', 'N', 'K'};
constexpr qvIffTag kQvTagASDG{'A', 'S', 'D', 'G'};
constexpr qvIffTag kQvTagPROJ{'P', 'R', 'O', 'J'};
constexpr qvIffTag kQvTagGUIO{'G', 'U', 'I', 'O'};
constexpr qvIffTag kQvTagMRPH{'M', 'R', 'P', 'H'};
constexpr qvIffTag kQvTagPREV{'P', 'R', 'E', 'V'};
constexpr qvIffTag kQvTagOUTP{'O', 'U', 'T', 'P'};
constexpr qvIffTag kQvTagCOLR{'C', 'O', 'L', 'R'};
constexpr qvIffTag kQvTagGRUP{'G', 'R', 'U', 'P'};
constexpr qvIffTag kQvTagFRAM{'F', 'R', 'A', 'M'};
constexpr qvIffTag kQvTagSHAP{'S', 'H', 'A', 'P'};

/// The three characters that name a group kind, with a zero fourth byte, and
/// the mask that keeps them.
constexpr qvIffTag kQvTagPrefixMask{0xFFFFFF00u};
constexpr qvIffTag kQvTagFORPrefix{'F', 'O', 'R', '\0'};
constexpr qvIffTag kQvTagCATPrefix{'C', 'A', 'T', '\0'};
constexpr qvIffTag kQvTagLISPrefix{'L', 'I', 'S', '\0'};
constexpr qvIffTag kQvTagPROPrefix{'P', 'R', 'O', '\0'};

/// The chunk tags of cache files.
constexpr qvIffTag kQvTagMYCH{'M', 'Y', 'C', 'H'};
constexpr qvIffTag kQvTagSIZE{'S', 'I', 'Z', 'E'};
constexpr qvIffTag kQvTagBOOL{'B', 'O', 'O', 'L'};
constexpr qvIffTag kQvTagINT3{'I', 'N', 'T', '3'};
constexpr qvIffTag kQvTagINTA{'I', 'N', 'T', 'A'};
constexpr qvIffTag kQvTagFVCA{'F', 'V', 'C', 'A'};
constexpr qvIffTag kQvTagFBCA{'F', 'B', 'C', 'A'};
constexpr qvIffTag kQvTagCACH{'C', 'A', 'C', 'H'};
constexpr qvIffTag kQvTagSTIM{'S', 'T', 'I', 'M'};
constexpr qvIffTag kQvTagETIM{'E', 'T', 'I', 'M'};
constexpr qvIffTag kQvTagVRSN{'V', 'R', 'S', 'N'};
constexpr qvIffTag kQvTagDVCA{'D', 'V', 'C', 'A'};
constexpr qvIffTag kQvTagDBLA{'D', 'B', 'L', 'A'};
constexpr qvIffTag kQvTagTIME{'T', 'I', 'M', 'E'};
constexpr qvIffTag kQvTagCHNM{'C', 'H', 'N', 'M'};

}  // namespace orvan
