#pragma once

#include <libxml/tree.h>

#include "core/fbx_string.h"
#include "writers/collada/collada_elements.h"

namespace orvan {

class FbxAnimCurve;

/// One curve's keys in the form of a Collada transform animation: times in
/// seconds, values over a divisor, an interpolation name per key and, when a
/// key is cubic, two-dimensional in and out tangent points. The arrays are
/// owned and made by FillFromCurve.
class FbxColladaAnimationChannel : public ColladaElement {
public:
    FbxColladaAnimationChannel() = default;
    ~FbxColladaAnimationChannel() override;

    /// Takes the keys of `curve`, each value divided by `divisor`; false
    /// (and the channel empty) when memory runs out.
    [[nodiscard]] bool FillFromCurve(FbxAnimCurve* curve, double divisor);
    /// An `animation` under `parent` with the sources and sampler of ids
    /// made from `baseName` and `target`, and the channel aimed at
    /// "elementId/target"; false when an element cannot be made.
    bool WriteAnimation(xmlNode* parent, const char* baseName, const char* elementId, const char* target);

    int mKeyCount = 0;
    double* mTimes = nullptr;
    double* mOutputs = nullptr;
    /// Counted array ("STEP", "LINEAR", "BEZIER" or empty per key).
    FbxString* mInterpolations = nullptr;
    /// (x, y) pairs, only when some key is "BEZIER".
    double* mInTangents = nullptr;
    double* mOutTangents = nullptr;

private:
    void Clear();
};

/// "STEP", "LINEAR" or "BEZIER" for the interpolations 2, 4 and 8; empty
/// for any other.
const char* ColladaInterpolationName(unsigned int interpolation);

}  // namespace orvan
