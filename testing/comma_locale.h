#pragma once

#include <string>

namespace orvan::testing {

/// Switches the process's LC_NUMERIC to a locale whose decimal point is ','
/// for the object's lifetime, so tests can prove that number texts ignore the
/// host's locale. When no such locale is installed, one is compiled with
/// localedef into the build folder's locales, once for the build. Active() is
/// false when neither works; the previous locale comes back on destruction.
class ScopedCommaLocale {
public:
    ScopedCommaLocale();
    ~ScopedCommaLocale();
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;
    bool Active() const { return mActive; }

private:
    std::string mSaved;
    bool mActive = false;
};

}  // namespace orvan::testing
