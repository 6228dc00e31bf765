#pragma once

#include <cstdint>

namespace orvan {

/// Writes the PC2 file at `pc2Path` as a multi-channel cache `directory` +
/// `baseName` (directory ending with a separator; one file per frame or one
/// file; format "mcc" or "mcx"): one DoubleVectorArray channel named after
/// the PC2 file, interpretation "Points", sample i at cache tick
/// (i × sample rate + start frame) × ticks per frame. A sample that cannot
/// be read ends the loop; the description is still written and the call fails.
[[nodiscard]] bool FbxConvertPC2ToMC(const char* pc2Path, const char* directory, const char* baseName,
                                     bool oneFilePerFrame, const char* format, int32_t ticksPerFrame);

/// Writes channel `channelIndex` (DoubleVectorArray or FloatVectorArray) of
/// the multi-channel cache `directory` + `baseName` as the PC2 file
/// `pc2Path`: every sample of a regular channel, or the channel read every
/// `ticksPerFrame` ticks from its start to its end when it is irregular.
/// The PC2 file takes its name only when it was written whole.
[[nodiscard]] bool FbxConvertMCToPC2(const char* pc2Path, const char* directory, const char* baseName,
                                     uint32_t channelIndex, int32_t ticksPerFrame);

}  // namespace orvan
