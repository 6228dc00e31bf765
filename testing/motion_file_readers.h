#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvan::testing {

// Test-only readers of the motion-capture formats, written from the formats'
// public descriptions (and the layouts the common public parsers insist on),
// with their own parsing and matrix arithmetic; they share no code with the
// writers. Each answers world positions, in centimetres, frame by frame, and
// refuses (an empty answer, `error` set) a file a strict reader would refuse.

using Position = std::array<double, 3>;
/// Joint or marker name -> one position per frame.
using JointTracks = std::map<std::string, std::vector<Position>>;
using MarkerTracks = JointTracks;

/// BVH: one line per frame holding every channel of the hierarchy in order.
/// A joint's transform in its parent is the translation by its OFFSET plus
/// its position channels (the root's channels add to its OFFSET), then its
/// rotation channels, the one listed first being the outermost (Zrotation
/// Xrotation Yrotation is Rz·Rx·Ry). The track of a ROOT or JOINT is its
/// origin; End Sites have none.
JointTracks ReadBvhPositions(const std::string& text, std::string& error);

/// Acclaim ASF with its AMC motion (an empty AMC gives the skeleton's rest
/// pose as one frame). Lengths are in the units ":units length" names
/// (inches divided by it); "axis" angles turn in the order their token
/// names, X first for "XYZ", and so do a bone's DOFs in their listed order.
/// A bone's rotation is its parent's, then C·M·C⁻¹ (C its axis, M its DOF
/// rotations); it starts where its parent ends, moved by C times its
/// translation DOFs turned by its parent, and ends its direction times its
/// length further on. The root starts at its AMC translation plus ":root
/// position". The track of a bone is its start ("root" for the root). The
/// layout is held to what the common public parsers assert: an uppercase
/// axis order, "limits (min max)" one pair a line, nothing between the
/// limits and "end", no blank line inside the bone data.
JointTracks ReadAsfAmcPositions(const std::string& asf, const std::string& amc, std::string& error);

/// Motion Analysis HTR (HTRS): each segment's transform in its parent is the
/// translation by its base translation plus the frame's, then its base
/// rotation, then the frame's, each a rotation of Euler angles in the
/// header's EulerRotationOrder (ZYX: Rz·Ry·Rx, X turning first); positions
/// in CalibrationUnits (mm or cm). `basePose`, when given, receives the
/// segments' positions with every frame value zero (one entry each).
JointTracks ReadHtrPositions(const std::string& text, std::string& error,
                             std::map<std::string, Position>* basePose = nullptr);

/// Motion Analysis TRC: the header's NumFrames, NumMarkers and Units, the
/// marker names of the fourth line, then one tab-separated row per frame
/// (frame number, time, X Y Z per marker). A marker without a value in a
/// frame (three empty fields) holds NaN there.
MarkerTracks ReadTrcMarkers(const std::string& text, std::string& error);

/// AOA and MCD: the header line "frames = F nummarkers = M hz = R", then
/// F times M lines of three numbers (scene units), marker after marker
/// within a frame; markers are named "1", "2", ... by their order.
MarkerTracks ReadAoaMarkers(const std::string& text, std::string& error);

/// What a C3D file holds, as its header and POINT parameters say.
struct C3dPoint {
    Position mPosition{};  // millimetres, the file's axes
    bool mValid = false;
};
struct C3dContents {
    int mPointCount = 0;
    int mFirstFrame = 0;
    int mLastFrame = 0;
    double mScale = 0.0;
    double mFrameRate = 0.0;
    int mParameterStart = 0;   // block number, from 1
    int mParameterBlocks = 0;  // as the parameter section declares
    int mDataStart = 0;        // block number, from 1
    std::vector<std::string> mLabels;      // LABELS, LABELS2, ... in order, trailing blanks cut
    std::vector<std::string> mParameters;  // "GROUP:NAME" of every parameter, in file order
    std::vector<std::vector<C3dPoint>> mFrames;  // per frame, per point
};

/// The value of four DEC (VAX F) float bytes as they lie in the file.
double DecodeDecFloat(const uint8_t* bytes);
/// A C3D file of the DEC processor type: false with `error` set where the
/// file breaks the format's rules (frames numbered from 1, the parameter
/// section's block count ending where the data start, POINT:DATA_START,
/// FRAMES, USED, SCALE and RATE agreeing with the header, the data whole).
bool ReadC3d(const std::vector<uint8_t>& file, C3dContents& out, std::string& error);

}  // namespace orvan::testing
