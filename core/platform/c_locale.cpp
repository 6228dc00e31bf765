#include "core/platform/c_locale.h"

#include <locale.h>

namespace orvan {
namespace {

// Made once and kept for the life of the process: threads may still be
// switched to it while static destructors run.
locale_t CNumericLocale() {
    static const locale_t kLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return kLocale;
}

}  // namespace

FbxScopedCLocale::FbxScopedCLocale() : mPrevious(nullptr) {
    const locale_t cLocale = CNumericLocale();
    if (cLocale != static_cast<locale_t>(0)) mPrevious = uselocale(cLocale);
}

FbxScopedCLocale::~FbxScopedCLocale() {
    if (mPrevious) uselocale(static_cast<locale_t>(mPrevious));
}

}  // namespace orvan
