#pragma once

#include "components/iff/FLIB/flib_chunk.h"
#include "components/iff/FLIB/qv_iff_file_impl.h"

namespace orvan {

extern template class qvIffFileT<FlibWidth32>;

/// An IFF file over a FLIB stream: 8-byte chunk headers, 32-bit sizes,
/// groups "FOR4", "CAT4", "LIS4".
class qvIffFile4 final : public qvIffFileT<FlibWidth32> {
public:
    /// A closed file.
    qvIffFile4() = default;
    /// Opens at once, as Open does.
    qvIffFile4(const char* name, const char* mode, int hint1, int hint2);

    /// Takes over a FLIB stream opened elsewhere; a stream still open is
    /// closed first.
    void SetStream(FlibStream* stream);
};

}  // namespace orvan
