/*
 * Gives the chunk and group operations of FLIB8 as inline functions that pass their arguments
 * unchanged to the 64-bit core. The open groups and chunks are tracked in the stream, so calls
 * must nest: a writer ends a chunk before its group, and a reader leaves a group it has entered
 * before it enters the one that follows.
 */
#pragma once

// The FLIB8 chunk layer: 16-byte headers (tag, 4 zero bytes, 64-bit size),
// deferred sizes of 64 bits and padding of unrecorded sizes to 8 bytes; the
// same operations as FLIB's (components/iff/FLIB/flib_chunk.h).

#include "components/iff/FLIB8/flib8_stream.h"

namespace orvan {

// A size of -1 leaves the size open until Flib8EndChunk; on a pipe, where nothing can be patched,
// a terminator then marks the end.
inline int Flib8BeginChunk(Flib8Stream* stream, uint32_t tag, int64_t size) {
    return FlibCore64::BeginChunk(stream, tag, size);
}
inline int Flib8EndChunk(Flib8Stream* stream) {
    return FlibCore64::EndChunk(stream);
}
// Writes header, data and padding in one call, so no Flib8EndChunk follows.
inline int Flib8WriteChunk(Flib8Stream* stream, uint32_t tag, int64_t size, const void* data) {
    return FlibCore64::WriteChunk(stream, tag, size, data);
}
/// One chunk of `size` bytes: `word` as it lies in memory, then size - 4
/// bytes of `data`.
inline int Flib8WriteChunkWithWord(Flib8Stream* stream, uint32_t tag, int64_t size, const void* data,
                                   uint32_t word) {
    // Here the size counts the word. In the qvIffFile method of the same name it does not: there 2
    // with "xy" makes a chunk of 6.
    return FlibCore64::WriteChunkWithWord(stream, tag, size, data, word);
}
inline int Flib8BeginGroup(Flib8Stream* stream, uint32_t groupTag, uint32_t type) {
    return FlibCore64::BeginGroup(stream, groupTag, type);
}
inline int Flib8EndGroup(Flib8Stream* stream) {
    return FlibCore64::EndGroup(stream);
}
// Returns 0 with a header, 1 at the end of the group and another code on an error, so a reading
// loop must tell 1 from failure.
inline int Flib8ReadChunkHeader(Flib8Stream* stream, uint32_t* tag, int64_t* size) {
    return FlibCore64::ReadChunkHeader(stream, tag, size);
}
// Skips whatever the caller left unread, including the terminator of a chunk of deferred size.
inline int Flib8EndReadChunk(Flib8Stream* stream) {
    return FlibCore64::EndReadChunk(stream);
}
inline void* Flib8ReadChunk(Flib8Stream* stream, uint32_t* tag, int64_t* size) {
    return FlibCore64::ReadChunk(stream, tag, size);
}
inline void* Flib8ReadChunkAlloc(Flib8Stream* stream, uint32_t* tag, int64_t* size) {
    return FlibCore64::ReadChunkAlloc(stream, tag, size);
}
// The size is 32-bit, so one from a chunk header needs a range check before it is narrowed:
// 0x100001000 would become 0x1000.
inline void* Flib8ReadChunkData(Flib8Stream* stream, int32_t size) {
    return FlibCore64::ReadChunkData(stream, size);
}
inline int Flib8EnterGroup(Flib8Stream* stream, uint32_t* groupTag, uint32_t* type) {
    return FlibCore64::EnterGroup(stream, groupTag, type);
}
inline int Flib8LeaveGroup(Flib8Stream* stream) {
    return FlibCore64::LeaveGroup(stream);
}
inline int Flib8SkipGroup(Flib8Stream* stream) {
    return FlibCore64::SkipGroup(stream);
}
inline void* Flib8BeginScratchChunk(Flib8Stream* stream, uint32_t tag, int32_t size) {
    return FlibCore64::BeginScratchChunk(stream, tag, size);
}
inline int Flib8EndScratchChunk(Flib8Stream* stream, int32_t actualSize) {
    return FlibCore64::EndScratchChunk(stream, actualSize);
}
inline char* Flib8ReadLine(Flib8Stream* stream, char* buffer, int capacity) {
    return FlibCore64::ReadLine(stream, buffer, capacity);
}
inline int Flib8WriteString(Flib8Stream* stream, const char* text) {
    return FlibCore64::WriteString(stream, text);
}
inline int Flib8SetChunk(Flib8Stream* stream, uint32_t tag, int64_t size) {
    return FlibCore64::SetChunk(stream, tag, size);
}
inline int Flib8PushLevel(Flib8Stream* stream) {
    return FlibCore64::PushLevel(stream);
}
inline void Flib8PopLevel(Flib8Stream* stream) {
    FlibCore64::PopLevel(stream);
}

}  // namespace orvan
