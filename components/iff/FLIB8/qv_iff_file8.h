#pragma once

#include "components/iff/FLIB/qv_iff_file_impl.h"
#include "components/iff/FLIB8/flib8_chunk.h"

namespace orvan {

extern template class qvIffFileT<FlibWidth64>;

/// An IFF file over a FLIB8 stream: 16-byte chunk headers, 64-bit sizes,
/// groups "FOR8", "CAT8", "LIS8". The 32-bit arguments are widened; sizes
/// reported through them are the low 32 bits, and the walk's chunk reports
/// carry the whole size.
class qvIffFile8 final : public qvIffFileT<FlibWidth64> {
public:
    qvIffFile8() = default;
    qvIffFile8(const char* name, const char* mode, int hint1, int hint2);
};

}  // namespace orvan
