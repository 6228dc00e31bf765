/*
 * Fixes the shared FLIB core to its 64-bit width and wraps it in plain inline functions. A stream
 * comes from one of the open functions, is handed to the operations and ends with a close.
 * Functions that need no width, such as those for errors, options and modes, forward to FLIB's
 * own, so a value set through either prefix is seen through both.
 */
#pragma once

// FLIB8, the stream layer of IFF files with 64-bit sizes and positions and
// 16-byte chunk headers: the FLIB functions (flib_stream.h) with the prefix
// Flib8 over Flib8Stream, from the same implementation. Lengths, offsets and
// sizes are 64-bit; bytes held whole in memory are still counted in 32 bits.
// The last-error value and the options are the ones FLIB has.

#include "components/iff/FLIB/flib_core.h"

namespace orvan {

using Flib8Stream = FlibStreamT<FlibWidth64>;
using Flib8Level = FlibLevelT<FlibWidth64>;
using FlibCore64 = FlibCore<FlibWidth64>;
// Keeps the files that include this header from instantiating the core themselves;
// flib8_stream.cpp supplies the one copy they link to.
extern template class FlibCore<FlibWidth64>;

inline Flib8Stream* Flib8Open(const char* name, const char* mode) {
    return FlibCore64::Open(name, mode);
}
inline Flib8Stream* Flib8OpenSized(const char* name, const char* mode, uint32_t recordSize) {
    return FlibCore64::OpenSized(name, mode, recordSize);
}
/// Flib8Open; the hints are not used.
inline Flib8Stream* Flib8OpenWithHints(const char* name, const char* mode, int /*hint1*/, int /*hint2*/) {
    return FlibCore64::Open(name, mode);
}
inline Flib8Stream* Flib8OpenFile(const char* name, const char* mode) {
    return FlibCore64::OpenFile(name, mode);
}
// The size is the count of bytes already there and the capacity the room for writing: a reader
// passes its length and 0, a writer of an empty region 0 and its length. The memory stays the
// caller's and must last until the stream is closed.
inline Flib8Stream* Flib8OpenMemory(void* address, int64_t size, int64_t capacity, const char* mode) {
    return FlibCore64::OpenMemory(address, size, capacity, mode);
}
// The stream comes last, as in freopen.
inline Flib8Stream* Flib8Reopen(const char* name, const char* mode, Flib8Stream* stream) {
    return FlibCore64::Reopen(name, mode, stream);
}
inline int Flib8Close(Flib8Stream* stream) {
    return FlibCore64::Close(stream);
}
inline int Flib8CloseUnfinished(Flib8Stream* stream) {
    return FlibCore64::CloseUnfinished(stream);
}

// The result is the count of bytes read, so a caller that needs them all compares it with the
// length it asked for.
inline int64_t Flib8Read(Flib8Stream* stream, void* buffer, int64_t length) {
    return FlibCore64::Read(stream, buffer, length);
}
inline int64_t Flib8Write(Flib8Stream* stream, const void* data, int64_t length) {
    return FlibCore64::Write(stream, data, length);
}
inline int64_t Flib8ReadChunkBytes(Flib8Stream* stream, void* buffer, int64_t length) {
    return FlibCore64::ReadChunkBytes(stream, buffer, length);
}
inline int64_t Flib8WriteChunkBytes(Flib8Stream* stream, const void* data, int64_t length) {
    return FlibCore64::WriteChunkBytes(stream, data, length);
}
// The whence values are those of fseek: 0 counts from the start, 1 from the current position.
// Seeking forward while writing a chunk to a file leaves a gap that counts as chunk data.
inline int Flib8Seek(Flib8Stream* stream, int64_t offset, int whence) {
    return FlibCore64::Seek(stream, offset, whence);
}
inline int Flib8SeekRaw(Flib8Stream* stream, int64_t offset, int whence) {
    return FlibCore64::SeekRaw(stream, offset, whence);
}
// Counts from the start of the file, headers included: after a first chunk of n bytes in a group,
// with n a multiple of 8, it gives 16 + 4 + 16 + n.
inline int64_t Flib8Tell(Flib8Stream* stream) {
    return FlibCore64::Tell(stream);
}
inline int64_t Flib8PushBack(Flib8Stream* stream, const void* data, int64_t length) {
    return FlibCore64::PushBack(stream, data, length);
}
inline int64_t Flib8PushBackChunkBytes(Flib8Stream* stream, const void* data, int64_t length) {
    return FlibCore64::PushBackChunkBytes(stream, data, length);
}
// The length is 32-bit because the bytes are handed out in one piece; Flib8Read takes longer ones.
inline void* Flib8ReadPointer(Flib8Stream* stream, int32_t length) {
    return FlibCore64::ReadPointer(stream, length);
}
inline void* Flib8Reserve(Flib8Stream* stream, int32_t length) {
    return FlibCore64::Reserve(stream, length);
}
inline int Flib8Commit(Flib8Stream* stream, int32_t length) {
    return FlibCore64::Commit(stream, length);
}
inline void* Flib8Shift(Flib8Stream* stream, int64_t delta) {
    return FlibCore64::Shift(stream, delta);
}
inline int Flib8FlushBuffer(Flib8Stream* stream) {
    return FlibCore64::FlushBuffer(stream);
}
inline int Flib8Flush(Flib8Stream* stream) {
    return FlibCore64::Flush(stream);
}
inline void Flib8SetUnlinkOnClose(Flib8Stream* stream, int flag) {
    FlibCore64::SetUnlinkOnClose(stream, flag);
}
inline int Flib8IsRaw(Flib8Stream* stream) {
    return FlibCore64::IsRaw(stream);
}
inline int Flib8SetWriteBuffer(Flib8Stream* stream, uint32_t capacity) {
    return FlibCore64::SetWriteBuffer(stream, capacity);
}
inline int64_t Flib8MemoryUsage(Flib8Stream* stream, int64_t* overhead) {
    return FlibCore64::MemoryUsage(stream, overhead);
}
inline int Flib8CanCreate(const char* name) {
    return FlibCore64::CanCreate(name);
}
inline int Flib8RemoveNote(Flib8Stream* stream, uint32_t value) {
    return FlibCore64::RemoveNote(stream, value);
}
inline int Flib8FindNote(Flib8Stream* stream, uint32_t value) {
    return FlibCore64::FindNote(stream, value);
}

// There is one last error for both widths, so a later FLIB call can replace the code of a failed
// Flib8 call; read it at once.
inline int Flib8GetError() {
    return FlibGetError();
}
inline void Flib8SetError(int code) {
    FlibSetError(code);
}
inline void Flib8SetSystemError(int number) {
    FlibSetSystemError(number);
}
inline int Flib8GetSystemError() {
    return FlibGetSystemError();
}
// No stream is named: the option holds for FLIB streams as well.
inline void Flib8SetOption(int option, int value) {
    FlibSetOption(option, value);
}
// Also shared with FLIB, so a change here alters how its streams read too.
inline void Flib8SetReadRetries(int count) {
    FlibSetReadRetries(count);
}
inline int Flib8ModeOf(const char* mode) {
    return FlibModeOf(mode);
}
// Takes no stream, unlike the functions that find and remove notes, and so can forward to FLIB's
// own.
inline int Flib8AddNote() {
    return FlibAddNote();
}
inline int Flib8IsTerminal(const char* name) {
    return FlibIsTerminal(name);
}

// Any nonzero filter counts as true. With a stream given, the child is put between the caller and
// that stream; go on with the returned stream and close that one, not the one passed in.
inline Flib8Stream* Flib8OpenPipe(const char* command, const char* mode, Flib8Stream* stream, int filter) {
    return FlibCore64::OpenPipe(command, mode, stream, filter != 0);
}
// The list holds the program first, then its arguments, and must end with a null pointer, as no
// count is passed.
inline Flib8Stream* Flib8OpenPipeArgs(const char* const* arguments, const char* mode, Flib8Stream* stream,
                                      int filter) {
    return FlibCore64::OpenPipeArgs(arguments, mode, stream, filter != 0);
}
// Flib8OpenPipe with the filter flag fixed to true, for running an open stream through a child.
inline Flib8Stream* Flib8OpenFilter(const char* command, const char* mode, Flib8Stream* stream) {
    return FlibCore64::OpenPipe(command, mode, stream, true);
}
// The same call with the flag fixed to false.
inline Flib8Stream* Flib8OpenCommand(const char* command, const char* mode, Flib8Stream* stream) {
    return FlibCore64::OpenPipe(command, mode, stream, false);
}
// Has no earlier stream to build on, so the core gets null for it.
inline Flib8Stream* Flib8OpenCommandStream(const char* command, const char* mode) {
    return FlibCore64::OpenPipe(command, mode, nullptr, false);
}

/// Adaptors from allocator interfaces that pass two leading arguments of
/// their own (ignored) to the kit's allocation hooks.
void Flib8Free(void* block);
// The size is the third argument here, and the block or count comes third in the two below,
// because the ignored pair always leads.
void* Flib8Malloc(void* first, void* second, size_t size);
void* Flib8Calloc(void* first, void* second, size_t count, size_t size);
void* Flib8Realloc(void* first, void* second, void* block, size_t size);

}  // namespace orvan
