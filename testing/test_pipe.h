#pragma once

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <string>

namespace orvan::testing {

/// A pipe whose two ends are C run-time descriptors (binary on Windows), for
/// streams that cannot seek. Data written from the test's own thread must fit
/// the pipe's buffer (64 KiB). An end handed to a stream that closes it is
/// taken with Take*, so that the pipe does not close it again.
class TestPipe {
public:
    TestPipe() {
        int ends[2] = {-1, -1};
#if defined(_WIN32)
        if (_pipe(ends, 65536, _O_BINARY) != 0) return;
#else
        if (pipe(ends) != 0) return;
#endif
        mRead = ends[0];
        mWrite = ends[1];
    }
    ~TestPipe() {
        CloseRead();
        CloseWrite();
    }
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;

    bool Ok() const {
        return mRead >= 0 && mWrite >= 0;
    }
    /// "fd:N" of an end, which then belongs to whoever opens it.
    std::string TakeRead() {
        return Take(mRead);
    }
    std::string TakeWrite() {
        return Take(mWrite);
    }

    void CloseRead() {
        Close(mRead);
    }
    void CloseWrite() {
        Close(mWrite);
    }

    bool WriteAll(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
#if defined(_WIN32)
            const int n = _write(mWrite, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
#else
            const ssize_t n = write(mWrite, bytes.data() + done, bytes.size() - done);
#endif
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    /// Everything until the write end is closed.
    std::string ReadAll() {
        std::string out;
        char buffer[4096];
        for (;;) {
#if defined(_WIN32)
            const int n = _read(mRead, buffer, sizeof(buffer));
#else
            const ssize_t n = read(mRead, buffer, sizeof(buffer));
#endif
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }

private:
    static std::string Take(int& end) {
        const std::string name = "fd:" + std::to_string(end);
        end = -1;
        return name;
    }
    static void Close(int& end) {
        if (end < 0) return;
#if defined(_WIN32)
        _close(end);
#else
        close(end);
#endif
        end = -1;
    }

    int mRead = -1;
    int mWrite = -1;
};

}  // namespace orvan::testing
