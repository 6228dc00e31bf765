#include "testing/comma_locale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#include <ftw.h>
#include <sys/stat.h>
#endif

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

#if defined(_WIN32) || !defined(ORVAN_TEST_LOCALES)
// Windows knows its locales by name; there is nothing to compile.
bool TryCompiled() { return false; }
#else

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// Compiles de_DE.UTF-8 into the build folder's locales (where the test script
// compiles it too), once for every process that runs from that build, and
// points LOCPATH at them. A process that finds it missing compiles it into a
// fresh folder beside it and renames that into place, so that processes
// running side by side never see half of one; the one that comes second
// keeps the first one's.
bool TryCompiled() {
    static const bool built = [] {
        const std::string folder = ORVAN_TEST_LOCALES;
        const std::string target = folder + "/de_DE.UTF-8";
        struct stat status;
        if (stat(target.c_str(), &status) != 0) {
            (void)mkdir(folder.c_str(), 0755);  // there already when another process made it
            std::string work = folder + "/.making-XXXXXX";
            if (!mkdtemp(&work[0])) return false;
            const std::string made = work + "/de_DE.UTF-8";
            // localedef may warn and still write the locale: what it wrote decides.
            (void)std::system(("localedef -i de_DE -f UTF-8 '" + made + "' >/dev/null 2>&1").c_str());
            if (stat(made.c_str(), &status) == 0) (void)std::rename(made.c_str(), target.c_str());
            (void)nftw(work.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
            if (stat(target.c_str(), &status) != 0) return false;
        }
        setenv("LOCPATH", folder.c_str(), 1);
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
