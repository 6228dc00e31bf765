/*
 * Reads a C3D file held in memory, front to back: the header words, the parameter section, then
 * the point data. The header gives the block numbers of the other two sections, and the sign of
 * its scale decides how points are stored. Labels, parameters and frames are appended to the
 * result, so it should come in empty; after a failure it may be partly filled.
 */
#include "testing/c3d_reader.h"

#include <cmath>
#include <map>

namespace orvan::testing {
namespace {

// Low byte first; the caller must make sure that at + 1 is inside the file.
int Word(const std::vector<uint8_t>& f, size_t at) { return f[at] | (f[at + 1] << 8); }
int SignedWord(const std::vector<uint8_t>& f, size_t at) {
    const int w = Word(f, at);
    // Two's complement by hand: 0xFFFF becomes 65535 - 65536 = -1.
    return w >= 0x8000 ? w - 0x10000 : w;
}

}  // namespace

// Bytes 80 40 00 00 (hex) give the high word 0x4080, so exponent 129 and fraction 0: 0.5 * 2^(129
// - 128) = 1.
double DecodeDecFloat(const uint8_t* bytes) {
    // Two little-endian words, the one with sign and exponent first; the
    // mantissa has a hidden leading bit after the binary point.
    const uint32_t high = bytes[0] | (bytes[1] << 8);
    const uint32_t low = bytes[2] | (bytes[3] << 8);
    const int exponent = static_cast<int>((high >> 7) & 0xFF);
    if (exponent == 0) return 0.0;
    // 23 stored bits over 2^24 stay below 0.5, so adding the hidden 0.5 gives a mantissa from 0.5
    // up to 1.
    const double fraction = static_cast<double>(((high & 0x7F) << 16) | low) / 16777216.0;
    const double magnitude = std::ldexp(0.5 + fraction, exponent - 128);
    return (high & 0x8000) ? -magnitude : magnitude;
}

bool ReadC3d(const std::vector<uint8_t>& f, C3dContents& out, std::string& error) {
    // Two full 512-byte blocks also keep the fixed header reads below in range.
    if (f.size() < 1024 || f[1] != 0x50) {
        error = "no C3D header";
        return false;
    }
    // Blocks count from 1, so block 2 starts at byte 512.
    const size_t parameters = (static_cast<size_t>(f[0]) - 1) * 512;
    if (parameters + 4 > f.size() || f[parameters + 3] != 85) {
        error = "no DEC parameter section";
        return false;
    }
    out.mPointCount = Word(f, 2);
    out.mFirstFrame = Word(f, 6);
    out.mLastFrame = Word(f, 8);
    out.mScale = DecodeDecFloat(&f[12]);
    out.mDataStart = Word(f, 16);
    out.mFrameRate = DecodeDecFloat(&f[20]);
    std::map<int, std::string> groups;
    size_t at = parameters + 4;
    while (at + 4 <= f.size()) {
        // The sign of the length is a flag and not part of the size, hence the absolute value.
        const int nameLength = std::abs(static_cast<int8_t>(f[at]));
        const int id = static_cast<int8_t>(f[at + 1]);
        if (nameLength == 0) break;
        const std::string name(reinterpret_cast<const char*>(&f[at + 2]), static_cast<size_t>(nameLength));
        const size_t offsetAt = at + 2 + static_cast<size_t>(nameLength);
        const int offset = Word(f, offsetAt);
        // A negative id defines a group, and the same id made positive marks the parameters that
        // belong to it.
        if (id < 0) {
            groups[-id] = name;
        } else {
            out.mParameters.push_back(groups[id] + ":" + name);
            // A prefix test, so that LABELS2 and its successors add to the same list.
            if (groups[id] == "POINT" && name.rfind("LABELS", 0) == 0) {
                size_t v = offsetAt + 2;
                const int type = static_cast<int8_t>(f[v]);
                const int dimensions = f[v + 1];
                if (type != -1 || dimensions != 2) {
                    error = "labels are not a 2-dimensional character array";
                    return false;
                }
                const int width = f[v + 2], count = f[v + 3];
                v += 4;
                for (int i = 0; i < count; ++i) {
                    std::string label(reinterpret_cast<const char*>(&f[v + static_cast<size_t>(i * width)]),
                                      static_cast<size_t>(width));
                    while (!label.empty() && label.back() == ' ') label.pop_back();
                    out.mLabels.push_back(label);
                }
            }
        }
        if (offset == 0) break;
        // The offset counts from its own position, not from the start of the record; 0 marks the
        // last record.
        at = offsetAt + static_cast<size_t>(offset);
    }
    // Both ends count: frames 1 to 10 are 10 frames.
    const size_t frames = static_cast<size_t>(out.mLastFrame - out.mFirstFrame + 1);
    const bool real = out.mScale < 0.0;
    // Four values per point, as 4-byte floats or 2-byte words.
    const size_t pointSize = real ? 16 : 8;
    size_t data = (static_cast<size_t>(out.mDataStart) - 1) * 512;
    if (data + frames * static_cast<size_t>(out.mPointCount) * pointSize > f.size()) {
        error = "data section cut short";
        return false;
    }
    for (size_t i = 0; i < frames; ++i) {
        std::vector<C3dPoint> frame;
        for (int p = 0; p < out.mPointCount; ++p, data += pointSize) {
            C3dPoint point;
            if (real) {
                for (int c = 0; c < 3; ++c) point.mPosition[c] = DecodeDecFloat(&f[data + 4 * c]);
                point.mValid = DecodeDecFloat(&f[data + 12]) >= 0.0;
            } else {
                // Stored integers need the scale to become positions; the float form above already
                // holds them unscaled. In both, a negative fourth value marks the point as
                // invalid.
                for (int c = 0; c < 3; ++c) point.mPosition[c] = SignedWord(f, data + 2 * c) * out.mScale;
                point.mValid = SignedWord(f, data + 6) >= 0;
            }
            frame.push_back(point);
        }
        out.mFrames.push_back(frame);
    }
    return true;
}

}  // namespace orvan::testing
