/*
 * Holds the motion writers' shared error reports and their rounding of times to frame counts.
 */
#include "writers/motion/motion_output.h"

#include <climits>
#include <cmath>

#include "io/status.h"

namespace orvan {

// Replaces an error already in the status, unlike the out-of-memory report.
void FbxMotionSetOpenFailed(FbxStatus* status, const char* fileName) {
    if (status)
        status->SetCode(FbxStatus::UnknownError, "Cannot open file \"%s\" for writing",
                        fileName ? fileName : "");
}

void FbxMotionSetOutOfMemory(FbxStatus* status) {
    if (status && !status->Error()) status->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
}

// Halves go up for negatives too: 12.5 gives 13, -2.5 gives -2. Clamping precedes the cast, which
// is undefined outside int.
int FbxMotionRoundHalfUp(FbxTime time, double rate, double add) {
    const double x = time.GetSecondDouble() * rate + add;
    if (std::isnan(x)) return 0;
    const double f = std::floor(x);
    const double rounded = x - f >= 0.5 ? f + 1.0 : f;
    if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(rounded);
}

}  // namespace orvan
