#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace orvan::testing {

// Test-only readers of the skeleton motion formats, written from the public
// descriptions of BVH and of Acclaim ASF/AMC with their own parsing and
// matrix arithmetic; they share no code with the writers. Each answers the
// world position of every joint at every frame, in the file's units (ASF and
// AMC values are read as inches and turned into centimetres).

using Position = std::array<double, 3>;
/// Joint name -> one position per frame.
using JointTracks = std::map<std::string, std::vector<Position>>;

/// BVH: a joint with position channels takes its translation from them,
/// every other joint from its OFFSET; rotation channels apply in the order
/// listed, the last listed first. Empty with `error` set when the text
/// cannot be read.
JointTracks ReadBvhPositions(const std::string& text, std::string& error);

/// ASF with the AMC motion: a bone starts where its parent ends (the root's
/// children at the root's position) and ends at its direction times its
/// length, turned by the rotations C·M·C⁻¹ of it and its ancestors (C from
/// the bone's axis, M from its DOF values, first listed applied first). The
/// track of a bone is its start, so a bone named after a node gives that
/// node's position; "root" is the root.
JointTracks ReadAsfAmcPositions(const std::string& asf, const std::string& amc, std::string& error);

/// HTR (HTRS): "[SegmentNames&Hierarchy]" gives each segment's parent
/// ("GLOBAL" for none), "[BasePosition]" its base translation and Euler
/// angles, and a section per segment one line per frame: translation and
/// angles that add to the base translation and turn after the base
/// rotation. A segment's transform in its parent is translation (base +
/// frame), then base rotation, then frame rotation, each rotation of angles
/// (x, y, z) in degrees turning about X first, then Y, then Z. Positions in
/// the file's units.
JointTracks ReadHtrPositions(const std::string& text, std::string& error);

/// Marker name (or, without names, "1", "2", ... by column) -> one
/// position per frame; a frame where the marker has no value (occluded in
/// TRC) holds NaN.
using MarkerTracks = std::map<std::string, std::vector<Position>>;

/// TRC: the header's NumFrames and NumMarkers, the marker names of the
/// fifth line, then one tab-separated row per frame (frame number, time,
/// X Y Z per marker, empty fields for a marker without a value). Empty with
/// `error` set when the text cannot be read or a count does not match.
MarkerTracks ReadTrcMarkers(const std::string& text, std::string& error);

/// AOA and MCD: "frames = F markers = M Hz = R", then F times M lines of
/// three numbers, marker after marker within a frame.
MarkerTracks ReadAoaMarkers(const std::string& text, std::string& error);

}  // namespace orvan::testing
