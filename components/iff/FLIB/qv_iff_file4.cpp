/*
 * Instantiates the 32-bit file class here, once, and lets it adopt a stream that is already open.
 */
#include "components/iff/FLIB/qv_iff_file4.h"

namespace orvan {

template class qvIffFileT<FlibWidth32>;

qvIffFile4::qvIffFile4(const char* name, const char* mode, int hint1, int hint2)
    : qvIffFileT<FlibWidth32>(name, mode, hint1, hint2) {}

// Passing the stream already held must not close it.
void qvIffFile4::SetStream(FlibStream* stream) {
    if (mStream && mStream != stream) Close();
    mStream = stream;
}

}  // namespace orvan
