#include "writers/common/copy_property_animation.h"

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "object/property.h"
#include "scene/scene.h"

namespace orvan {

void FbxCopyPropertyAnimation(FbxProperty& destination, FbxProperty& source, FbxScene* scene) {
    if (!scene || !destination.IsValid() || !source.IsValid()) return;
    for (int s = 0; s < scene->GetAnimStackCount(); ++s) {
        FbxAnimStack* stack = scene->GetAnimStack(s);
        for (int l = 0; stack && l < stack->GetLayerCount(); ++l) {
            FbxAnimLayer* layer = stack->GetLayer(l);
            FbxAnimCurve* from = layer ? source.GetCurveByPropertyName(layer, false) : nullptr;
            if (!from) continue;
            // A curve that cannot be made leaves the destination unanimated
            // in that layer; its value was copied by the caller.
            if (FbxAnimCurve* to = destination.GetCurveByPropertyName(layer, true)) to->CopyFrom(*from, true);
        }
    }
}

}  // namespace orvan
