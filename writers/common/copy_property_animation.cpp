// The animation of one property given to another, copied or shared, with or
// without a record of what the write must take back.
#include "writers/common/copy_property_animation.h"

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "object/property.h"
#include "scene/scene.h"
#include "writers/common/channel_conversion.h"
#include "writers/common/scene_changes.h"

namespace orvan {

namespace {

/// A curve the write connected to a channel it shares with another
/// property; taking it back disconnects it, and never destroys it.
class SharedCurve : public FbxSceneChange {
public:
    SharedCurve(FbxAnimCurveNode* node, int channel, FbxAnimCurve* curve)
        : mNode(node), mChannel(channel), mCurve(curve) {}
    void Undo() override { (void)mNode->DisconnectFromChannel(mCurve, mChannel); }

private:
    FbxAnimCurveNode* mNode;
    int mChannel;
    FbxAnimCurve* mCurve;
};

/// One layer's transfer; false when a record could not be made.
bool GiveInLayer(FbxWriterSceneChanges* changes, FbxProperty& destination, FbxAnimCurveNode& from,
                 FbxAnimLayer& layer, bool share) {
    FbxAnimCurveNode* to = destination.GetCurveNode(&layer, false);
    if (!to) {
        if (changes && !changes->ReserveCreated()) return false;
        to = destination.GetCurveNode(&layer, true);
        if (changes) changes->Created(to);
        if (!to) return true;  // the destination stays unanimated in this layer
        const unsigned int count = from.GetChannelsCount();
        for (unsigned int c = 0; c < count; ++c)
            (void)to->SetChannelValue(static_cast<int>(c), from.GetChannel(static_cast<int>(c)).Get<double>());
    }
    const int channels = static_cast<int>(from.GetChannelsCount());
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < from.GetCurveCount(c); ++k) {
            FbxAnimCurve* curve = from.GetCurve(c, k);
            if (!curve) continue;
            if (share) {
                if (changes && !changes->Record<SharedCurve>(to, c, curve)) return false;
                (void)to->ConnectToChannel(curve, c);  // a channel the node lacks takes nothing
                continue;
            }
            if (changes && !changes->ReserveCreated()) return false;
            FbxAnimCurve* copy = to->CreateCurve(to->GetName(), c);
            if (changes) changes->Created(copy);
            if (copy) copy->CopyFrom(*curve, true);
        }
    }
    return true;
}

bool Give(FbxWriterSceneChanges* changes, FbxProperty& destination, FbxProperty& source, FbxScene* scene,
          bool share) {
    if (!scene || !destination.IsValid() || !source.IsValid()) return true;
    for (int s = 0; s < scene->GetAnimStackCount(); ++s) {
        FbxAnimStack* stack = scene->GetAnimStack(s);
        for (int l = 0; stack && l < stack->GetLayerCount(); ++l) {
            FbxAnimLayer* layer = stack->GetLayer(l);
            FbxAnimCurveNode* from = layer ? source.GetCurveNode(layer, false) : nullptr;
            if (from && !GiveInLayer(changes, destination, *from, *layer, share)) return false;
        }
    }
    return true;
}

}  // namespace

void FbxCopyPropertyAnimation(FbxProperty& destination, FbxProperty& source, FbxScene* scene) {
    (void)Give(nullptr, destination, source, scene, false);  // without a record nothing can refuse
}

void FbxSharePropertyAnimation(FbxProperty& destination, FbxProperty& source, FbxAnimStack* stack) {
    if (!stack || !destination.IsValid() || !source.IsValid()) return;
    for (int l = 0; l < stack->GetLayerCount(); ++l) {
        FbxAnimLayer* layer = stack->GetLayer(l);
        FbxAnimCurveNode* from = layer ? source.GetCurveNode(layer, false) : nullptr;
        if (from) (void)GiveInLayer(nullptr, destination, *from, *layer, true);  // nothing to record
    }
}

bool FbxGivePropertyAnimation(FbxWriterSceneChanges& changes, FbxProperty& destination, FbxProperty& source,
                              FbxScene& scene, bool share) {
    return Give(&changes, destination, source, &scene, share);
}

}  // namespace orvan
