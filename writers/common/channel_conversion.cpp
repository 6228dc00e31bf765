// Animation queries and conversions the writers share.
#include "writers/common/channel_conversion.h"

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

bool FbxHasAnimatedProperty(FbxObject* object) {
    if (!object) return false;
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        if (!property.GetFlag(kFbxPropertyAnimatable)) continue;
        FbxAnimCurveNode* node =
            FbxCast<FbxAnimCurveNode>(property.GetSrcObjectOfClass(FbxAnimCurveNode::ClassId, 0));
        if (!node) continue;
        const unsigned int channels = node->GetChannelsCount();
        for (unsigned int c = 0; c < channels; ++c) {
            const FbxAnimCurve* curve = node->GetCurve(static_cast<int>(c), 0);
            if (curve && curve->KeyGetCount() > 0) return true;
        }
    }
    return false;
}

}  // namespace orvan
