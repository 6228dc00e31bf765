/*
 * Gives the 32-bit instantiation FlibCore32 its plain function names. The wrappers only forward
 * their calls and keep nothing themselves: the current chunk and the nesting live in the stream's
 * levels. Chunks and groups are therefore ended innermost first, and a reader leaves a group it
 * entered before going on in the enclosing one.
 */
#pragma once

// The FLIB chunk layer over FlibStream: chunks and groups begun, ended,
// written, read and skipped, with the alignment of their groups, deferred
// sizes and the terminators of sequential streams (see FlibCore).

#include "components/iff/FLIB/flib_stream.h"

namespace orvan {

// The size is signed because the lowest values are sentinels, not lengths: INT32_MIN + 1 marks a
// size patched in later, INT32_MIN + 2 one of a sequential stream.
inline int FlibBeginChunk(FlibStream* stream, uint32_t tag, int32_t size) {
    return FlibCore32::BeginChunk(stream, tag, size);
}
inline int FlibEndChunk(FlibStream* stream) {
    return FlibCore32::EndChunk(stream);
}
inline int FlibWriteChunk(FlibStream* stream, uint32_t tag, int32_t size, const void* data) {
    return FlibCore32::WriteChunk(stream, tag, size, data);
}
/// One chunk of `size` bytes: `word` as it lies in memory, then size - 4
/// bytes of `data`.
inline int FlibWriteChunkWithWord(FlibStream* stream, uint32_t tag, int32_t size, const void* data,
                                  uint32_t word) {
    // The word counts towards the size: a chunk of 12 bytes takes 4 from the word and 8 from the
    // data.
    return FlibCore32::WriteChunkWithWord(stream, tag, size, data, word);
}
inline int FlibBeginGroup(FlibStream* stream, uint32_t groupTag, uint32_t type) {
    return FlibCore32::BeginGroup(stream, groupTag, type);
}
inline int FlibEndGroup(FlibStream* stream) {
    return FlibCore32::EndGroup(stream);
}
// A nonzero result need not be a failure: 31 announces a group and 1 that no chunk follows, and
// neither is stored as the last error.
inline int FlibReadChunkHeader(FlibStream* stream, uint32_t* tag, int32_t* size) {
    return FlibCore32::ReadChunkHeader(stream, tag, size);
}
inline int FlibEndReadChunk(FlibStream* stream) {
    return FlibCore32::EndReadChunk(stream);
}
inline void* FlibReadChunk(FlibStream* stream, uint32_t* tag, int32_t* size) {
    return FlibCore32::ReadChunk(stream, tag, size);
}
inline void* FlibReadChunkAlloc(FlibStream* stream, uint32_t* tag, int32_t* size) {
    return FlibCore32::ReadChunkAlloc(stream, tag, size);
}
inline void* FlibReadChunkData(FlibStream* stream, int32_t size) {
    return FlibCore32::ReadChunkData(stream, size);
}
// Success adds a level that FlibLeaveGroup releases; 32 reports a plain chunk.
inline int FlibEnterGroup(FlibStream* stream, uint32_t* groupTag, uint32_t* type) {
    return FlibCore32::EnterGroup(stream, groupTag, type);
}
inline int FlibLeaveGroup(FlibStream* stream) {
    return FlibCore32::LeaveGroup(stream);
}
inline int FlibSkipGroup(FlibStream* stream) {
    return FlibCore32::SkipGroup(stream);
}
inline void* FlibBeginScratchChunk(FlibStream* stream, uint32_t tag, int32_t size) {
    return FlibCore32::BeginScratchChunk(stream, tag, size);
}
inline int FlibEndScratchChunk(FlibStream* stream, int32_t actualSize) {
    return FlibCore32::EndScratchChunk(stream, actualSize);
}
inline char* FlibReadLine(FlibStream* stream, char* buffer, int capacity) {
    return FlibCore32::ReadLine(stream, buffer, capacity);
}
inline int FlibWriteString(FlibStream* stream, const char* text) {
    return FlibCore32::WriteString(stream, text);
}
inline int FlibSetChunk(FlibStream* stream, uint32_t tag, int32_t size) {
    return FlibCore32::SetChunk(stream, tag, size);
}
inline int FlibPushLevel(FlibStream* stream) {
    return FlibCore32::PushLevel(stream);
}
inline void FlibPopLevel(FlibStream* stream) {
    FlibCore32::PopLevel(stream);
}

}  // namespace orvan
