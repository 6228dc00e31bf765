#include "core/platform/c_locale.h"

namespace orvan {

// The system's C library has no per-thread locale, and switching the
// process's locale would change it under the host's other threads: here the
// guard switches nothing. Number texts must not depend on it on this system.
FbxScopedCLocale::FbxScopedCLocale() : mPrevious(nullptr) {}

FbxScopedCLocale::~FbxScopedCLocale() {}

}  // namespace orvan
