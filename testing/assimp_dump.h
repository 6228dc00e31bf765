#pragma once

#include <string>

#include "testing/motion_file_readers.h"

namespace orvan::testing {

/// The world position of every node of the XML dump that `assimp dump`
/// writes of an animated file, at each of the first `frames` key times (0,
/// 1, ... ticks): a node with a channel in the dump's first animation takes
/// its local transform from that channel's keys at the time (translation,
/// then rotation, then scaling), every other node its matrix. Empty with
/// `error` set when the dump cannot be read.
JointTracks AssimpDumpPositions(const std::string& dump, int frames, std::string& error);

}  // namespace orvan::testing
