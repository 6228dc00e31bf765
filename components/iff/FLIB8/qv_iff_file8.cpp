/*
 * Instantiates the 64-bit IFF file template once and forwards the opening constructor.
 */
#include "components/iff/FLIB8/qv_iff_file8.h"

namespace orvan {

template class qvIffFileT<FlibWidth64>;

qvIffFile8::qvIffFile8(const char* name, const char* mode, int hint1, int hint2)
    : qvIffFileT<FlibWidth64>(name, mode, hint1, hint2) {}

}  // namespace orvan
