#include "testing/comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace orvan::testing {
namespace {

bool TrySet(const char* name) {
    return std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',';
}

bool TryInstalled() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "German_Germany.1252"})
        if (TrySet(name)) return true;
    return false;
}

#if defined(_WIN32)
// Windows knows its locales by name; there is nothing to compile.
bool TryCompiled() { return false; }
#else

// Compiles de_DE.UTF-8 into a private folder and points LOCPATH at it.
bool TryCompiled() {
    static const bool built = [] {
        char dir[] = "/tmp/orvan-locale-XXXXXX";
        if (!mkdtemp(dir)) return false;
        const std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + dir +
                                "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return false;
        setenv("LOCPATH", dir, 1);
        return true;
    }();
    return built && TrySet("de_DE.UTF-8");
}
#endif

}  // namespace

ScopedCommaLocale::ScopedCommaLocale() : mSaved(std::setlocale(LC_NUMERIC, nullptr)) {
    mActive = TryInstalled() || TryCompiled();
    if (!mActive) std::setlocale(LC_NUMERIC, mSaved.c_str());
}

ScopedCommaLocale::~ScopedCommaLocale() { std::setlocale(LC_NUMERIC, mSaved.c_str()); }

}  // namespace orvan::testing
