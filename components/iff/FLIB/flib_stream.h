/*
 * Gives the 32-bit stream core plain function names. Each inline function passes its call to a
 * static member of FlibCore32 and keeps no state of its own, so behaviour is changed in the core
 * and not here. What this layer fixes is the interface: 32-bit argument types, the order of the
 * arguments and, for the pipe functions, the filter flag and the stream to use.
 */
#pragma once

// The FLIB stream layer: IFF streams with 32-bit sizes and positions. What
// each function does is told once, on FlibCore in flib_core.h; FLIB8 has the
// same functions over Flib8Stream (components/iff/FLIB8/flib8_stream.h).

#include "components/iff/FLIB/flib_core.h"

namespace orvan {

using FlibStream = FlibStreamT<FlibWidth32>;
using FlibLevel = FlibLevelT<FlibWidth32>;
using FlibCore32 = FlibCore<FlibWidth32>;
// Keeps units that include this header from instantiating the core's members themselves; they link
// to the one instantiation in flib_stream.cpp.
extern template class FlibCore<FlibWidth32>;

inline FlibStream* FlibOpen(const char* name, const char* mode) {
    return FlibCore32::Open(name, mode);
}
inline FlibStream* FlibOpenSized(const char* name, const char* mode, uint32_t recordSize) {
    return FlibCore32::OpenSized(name, mode, recordSize);
}
/// FlibOpen; the hints are not used.
inline FlibStream* FlibOpenWithHints(const char* name, const char* mode, int /*hint1*/, int /*hint2*/) {
    return FlibCore32::Open(name, mode);
}
inline FlibStream* FlibOpenFile(const char* name, const char* mode) {
    return FlibCore32::OpenFile(name, mode);
}
// Both sizes are signed 32-bit values, so a block of 2 GiB or more cannot be described here.
inline FlibStream* FlibOpenMemory(void* address, int32_t size, int32_t capacity, const char* mode) {
    return FlibCore32::OpenMemory(address, size, capacity, mode);
}
// The stream comes last, as in freopen, while the functions that work on an open stream take it
// first.
inline FlibStream* FlibReopen(const char* name, const char* mode, FlibStream* stream) {
    return FlibCore32::Reopen(name, mode, stream);
}
inline int FlibClose(FlibStream* stream) {
    return FlibCore32::Close(stream);
}
inline int FlibCloseUnfinished(FlibStream* stream) {
    return FlibCore32::CloseUnfinished(stream);
}

// Length and result are int32_t, so one call covers at most 2147483647 bytes. A longer transfer
// must be split by the caller before the length is narrowed to this type.
inline int32_t FlibRead(FlibStream* stream, void* buffer, int32_t length) {
    return FlibCore32::Read(stream, buffer, length);
}
inline int32_t FlibWrite(FlibStream* stream, const void* data, int32_t length) {
    return FlibCore32::Write(stream, data, length);
}
inline int32_t FlibReadChunkBytes(FlibStream* stream, void* buffer, int32_t length) {
    return FlibCore32::ReadChunkBytes(stream, buffer, length);
}
inline int32_t FlibWriteChunkBytes(FlibStream* stream, const void* data, int32_t length) {
    return FlibCore32::WriteChunkBytes(stream, data, length);
}
// The offset is signed and cannot exceed 2147483647; whence is passed on unchanged.
inline int FlibSeek(FlibStream* stream, int32_t offset, int whence) {
    return FlibCore32::Seek(stream, offset, whence);
}
inline int FlibSeekRaw(FlibStream* stream, int32_t offset, int whence) {
    return FlibCore32::SeekRaw(stream, offset, whence);
}
inline int32_t FlibTell(FlibStream* stream) {
    return FlibCore32::Tell(stream);
}
inline int32_t FlibPushBack(FlibStream* stream, const void* data, int32_t length) {
    return FlibCore32::PushBack(stream, data, length);
}
inline int32_t FlibPushBackChunkBytes(FlibStream* stream, const void* data, int32_t length) {
    return FlibCore32::PushBackChunkBytes(stream, data, length);
}
inline void* FlibReadPointer(FlibStream* stream, int32_t length) {
    return FlibCore32::ReadPointer(stream, length);
}
inline void* FlibReserve(FlibStream* stream, int32_t length) {
    return FlibCore32::Reserve(stream, length);
}
inline int FlibCommit(FlibStream* stream, int32_t length) {
    return FlibCore32::Commit(stream, length);
}
inline void* FlibShift(FlibStream* stream, int32_t delta) {
    return FlibCore32::Shift(stream, delta);
}
inline int FlibFlushBuffer(FlibStream* stream) {
    return FlibCore32::FlushBuffer(stream);
}
inline int FlibFlush(FlibStream* stream) {
    return FlibCore32::Flush(stream);
}
// The flag goes on as an int, unlike the filter flag of the pipe functions, which becomes a bool
// first.
inline void FlibSetUnlinkOnClose(FlibStream* stream, int flag) {
    FlibCore32::SetUnlinkOnClose(stream, flag);
}
inline int FlibIsRaw(FlibStream* stream) {
    return FlibCore32::IsRaw(stream);
}
// The capacity is unsigned, unlike the lengths above, so a negative argument turns into a very
// large one: -1 becomes 4294967295.
inline int FlibSetWriteBuffer(FlibStream* stream, uint32_t capacity) {
    return FlibCore32::SetWriteBuffer(stream, capacity);
}
inline int32_t FlibMemoryUsage(FlibStream* stream, int32_t* overhead) {
    return FlibCore32::MemoryUsage(stream, overhead);
}
inline int FlibCanCreate(const char* name) {
    return FlibCore32::CanCreate(name);
}
inline int FlibRemoveNote(FlibStream* stream, uint32_t value) {
    return FlibCore32::RemoveNote(stream, value);
}
inline int FlibFindNote(FlibStream* stream, uint32_t value) {
    return FlibCore32::FindNote(stream, value);
}

// Any nonzero filter counts as true, so 1 and 2 ask for the same thing. The command is a single
// text here; FlibOpenPipeArgs suits arguments that contain blanks.
inline FlibStream* FlibOpenPipe(const char* command, const char* mode, FlibStream* stream, int filter) {
    return FlibCore32::OpenPipe(command, mode, stream, filter != 0);
}
/// FlibOpenPipe with the program and each argument given as they are.
inline FlibStream* FlibOpenPipeArgs(const char* const* arguments, const char* mode, FlibStream* stream,
                                    int filter) {
    return FlibCore32::OpenPipeArgs(arguments, mode, stream, filter != 0);
}
// The same call as FlibOpenPipe with a nonzero filter.
inline FlibStream* FlibOpenFilter(const char* command, const char* mode, FlibStream* stream) {
    return FlibCore32::OpenPipe(command, mode, stream, true);
}
// The same call as FlibOpenPipe with a filter of 0.
inline FlibStream* FlibOpenCommand(const char* command, const char* mode, FlibStream* stream) {
    return FlibCore32::OpenPipe(command, mode, stream, false);
}
// Like FlibOpenCommand, but with null for the stream, so the caller has no existing stream to
// supply.
inline FlibStream* FlibOpenCommandStream(const char* command, const char* mode) {
    return FlibCore32::OpenPipe(command, mode, nullptr, false);
}

}  // namespace orvan
