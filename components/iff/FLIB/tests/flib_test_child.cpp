// The child program the pipe tests run: "copy" copies its standard input to
// its standard output; anything else prints each argument on a line of its
// own, so that a test sees how its arguments arrived.

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc > 1 && std::strcmp(argv[1], "copy") == 0) {
        char piece[4096];
        size_t got;
        while ((got = std::fread(piece, 1, sizeof(piece), stdin)) > 0)
            if (std::fwrite(piece, 1, got, stdout) != got) return 1;
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    for (int i = 1; i < argc; ++i) std::printf("%s\n", argv[i]);
    return 0;
}
