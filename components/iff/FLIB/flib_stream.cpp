/*
 * Holds the state that the library's functions share: the last error, the system error number
 * behind it and the options. Code that fails records its reason here through FlibSetError or
 * FlibSetSystemError, and callers read it back afterwards. The 32-bit stream core is also
 * instantiated here.
 */
#include "components/iff/FLIB/flib_stream.h"

#include "components/iff/FLIB/flib_core_impl.h"

namespace orvan {

template class FlibCore<FlibWidth32>;

// Option 1 copies sequential input opened "r+" and maps the copy; options 3
// and 4 start filter programs and stay off unless asked for.
FlibLibraryState gFlibState = {0, 0, 0, 1, false, false, false, 0};

int FlibGetError() {
    return gFlibState.mLastError;
}

void FlibSetError(int code) {
    gFlibState.mLastError = code;
}

// The serial moves on with each call, so two failures with the same number can be told apart. A
// number of 0 clears the last error too.
void FlibSetSystemError(int number) {
    gFlibState.mSystemError = number;
    ++gFlibState.mSystemErrorSerial;
    gFlibState.mLastError = number ? kFlibSystemError : 0;
}

int FlibGetSystemError() {
    return gFlibState.mSystemError;
}

// Option 1 keeps its integer value, while 2 to 4 are reduced to on or off. An unknown option
// changes nothing.
void FlibSetOption(int option, int value) {
    switch (option) {
        case 1:
            gFlibState.mCopySequentialInput = value;
            break;
        case 2:
            gFlibState.mMapForReading = value != 0;
            break;
        case 3:
            gFlibState.mCompressFilter = value != 0;
            break;
        case 4:
            gFlibState.mDecompressFilter = value != 0;
            break;
        default:
            break;
    }
}

void FlibSetReadRetries(int count) {
    gFlibState.mReadRetries = count < 0 ? 0 : count;
}

// Only the first letter counts: "r+" gives 1, "wb" gives 2 and "a" gives 0.
int FlibModeOf(const char* mode) {
    if (!mode) return 0;
    return mode[0] == 'r' ? 1 : mode[0] == 'w' ? 2 : 0;
}

int FlibAddNote() {
    return kFlibNotSupported;
}

int FlibIsTerminal(const char* name) {
    if (!name || !*name) return 0;
    if (!std::strcmp(name, "stdin")) return platform::DescriptorIsTerminal(platform::StreamDescriptor(stdin));
    if (!std::strcmp(name, "stdout"))
        return platform::DescriptorIsTerminal(platform::StreamDescriptor(stdout));
    if (!std::strcmp(name, "stderr"))
        return platform::DescriptorIsTerminal(platform::StreamDescriptor(stderr));
    const char* colon = std::strchr(name, ':');
    // A colon in second place marks a drive, so such a name is tested as a path. "fd:1" has its
    // colon at 2 and asks about descriptor 1.
    if (colon && name[1] != ':') {
        const size_t length = static_cast<size_t>(colon - name);
        if (length == 2 && !std::strncmp(name, "fd", 2)) {
            const int descriptor = flib_detail::DescriptorOf(colon + 1);
            return descriptor >= 0 && platform::DescriptorIsTerminal(descriptor);
        }
        if ((length == 4 && !std::strncmp(name, "mmap", 4)) || flib_detail::IsFormWord(name, length))
            return 0;
    }
    return platform::PathIsTerminal(name) ? 1 : 0;
}

}  // namespace orvan
