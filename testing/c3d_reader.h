#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvan::testing {

// A test-only C3D reader written from the public description of the format
// (DEC processor files only): its own DEC float decoding, parameters walked
// by their self-relative offsets. It shares no code with the writer.
struct C3dPoint {
    std::array<double, 3> mPosition{};
    bool mValid = false;
};
struct C3dContents {
    int mPointCount = 0;
    int mFirstFrame = 0;
    int mLastFrame = 0;
    double mScale = 0.0;
    double mFrameRate = 0.0;
    int mDataStart = 0;  // block number, from 1
    std::vector<std::string> mLabels;  // LABELS, LABELS2, ... in order, trailing blanks cut
    std::vector<std::string> mParameters;  // "GROUP:NAME" of every parameter, in file order
    std::vector<std::vector<C3dPoint>> mFrames;  // per frame, per point, in millimetres
};

/// The value of the four DEC float bytes as they lie in the file.
double DecodeDecFloat(const uint8_t* bytes);
/// False with `error` set when the bytes are no C3D file this reader knows.
bool ReadC3d(const std::vector<uint8_t>& file, C3dContents& out, std::string& error);

}  // namespace orvan::testing
