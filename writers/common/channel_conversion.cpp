// The conversion of animation curve nodes into the channel trees of the
// older layouts: engine mirrors, their storage, time warps, and the
// animation queries and curve sharing the writers use.
#include "writers/common/channel_conversion.h"

#include <cstring>

#include "animation/curves/anim_curve.h"
#include "animation/curves/kfcurve.h"
#include "animation/curves/kfcurve_engine.h"
#include "animation/curves/kfcurve_node.h"
#include "animation/curves/kfcurve_store.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/pointer_map.h"
#include "io/fbx/curve_field_writer.h"
#include "io/fbx/field_file.h"
#include "object/object.h"
#include "object/property.h"
#include "scene/scene.h"

namespace orvan {

// The handle only points at the mirror, which is released through the anim curve node and not
// through the handle. Whoever holds the handle must clear it after FbxReleaseKFCurveNode, since
// that call cannot reach it.
FbxCurveNodeHandle& FbxGetKFCurveNode(FbxCurveNodeHandle& out, FbxAnimCurveNode* node) {
    out.mNode = node ? node->GetKFCurveNode(false) : nullptr;
    return out;
}

bool FbxStoreCurveNodeChannel(const FbxCurveNodeHandle& handle, FbxFieldFile* file, int keyVersion) {
    // True means that nothing failed, not that a channel was written, so a node without a mirror
    // does not make the caller fail its save.
    if (!handle.mNode || !file) return true;
    FbxCurveFieldWriter writer(*file);
    return KFCurveNodeStore(*handle.mNode, writer, false, true, true, "Channel", true, keyVersion);
}

void FbxReleaseKFCurveNode(FbxAnimCurveNode* node) {
    if (node) node->ReleaseKFCurveNode();
}

KFCurveNode* FbxCreateTimeWarpNode(FbxObject* object, const char* defaultName) {
    FbxAnimCurve* curve = FbxCast<FbxAnimCurve>(object);
    if (!curve) return nullptr;
    const char* name = curve->GetName();
    // A null name and an empty one both fall back to the default, and a null default becomes "",
    // so the engine is not handed a null name.
    if (!name || !*name) name = defaultName ? defaultName : "";
    KFCurveNode* node = KFCurveNodeCreateFromTypeName("", name, "TimeWarp");
    if (!node) return nullptr;
    // The curve stays its object's: the node only borrows it, and gives it
    // back before it goes (FbxDestroyTimeWarpNode).
    (void)node->SetCurve(curve->GetKFCurve(), false);
    return node;
}

void FbxDestroyTimeWarpNode(KFCurveNode* node) {
    // Null is accepted, so the result of a failed FbxCreateTimeWarpNode can be passed straight on.
    if (!node) return;
    (void)node->SetCurve(nullptr, false);
    KFCurveNodeDestroy(node);
}

namespace {

/// The first curve of the node's first channel that has one.
FbxAnimCurve* FirstCurveOf(FbxAnimCurveNode* node) {
    const unsigned int channels = node->GetChannelsCount();
    for (unsigned int c = 0; c < channels; ++c)
        if (FbxAnimCurve* curve = node->GetCurve(static_cast<int>(c), 0)) return curve;
    return nullptr;
}

// Takes source number 0 whatever layer it belongs to; keys that sit only in a later curve node of
// the property are not seen by the queries below.
FbxAnimCurveNode* FirstCurveNodeOf(const FbxProperty& property) {
    return FbxCast<FbxAnimCurveNode>(property.GetSrcObjectOfClass(FbxAnimCurveNode::ClassId, 0));
}

/// Whether some channel of the node has a first curve with a key.
bool AnyChannelKeyed(FbxAnimCurveNode* node) {
    const unsigned int channels = node->GetChannelsCount();
    for (unsigned int c = 0; c < channels; ++c) {
        const FbxAnimCurve* curve = node->GetCurve(static_cast<int>(c), 0);
        // A curve that exists but holds no key does not count as animation.
        if (curve && curve->KeyGetCount() > 0) return true;
    }
    return false;
}

}  // namespace

// Works from the node up to its first layer and that layer's first stack, takes the scene's warp
// set by the stack's name, and goes from there to a number and to the engine node kept under it.
void FbxLinkTimeWarp(FbxAnimCurveNode* node, KFCurveNode* engineNode, FbxPointerMap* timeWarpNodes) {
    if (!node || !engineNode || !timeWarpNodes) return;
    FbxAnimCurve* curve = FirstCurveOf(node);
    FbxScene* scene = node->GetScene();
    FbxAnimLayer* layer =
        FbxCast<FbxAnimLayer>(node->GetRootProperty().GetDstObjectOfClass(FbxAnimLayer::ClassId, 0));
    FbxAnimStack* stack =
        layer ? FbxCast<FbxAnimStack>(layer->GetRootProperty().GetDstObjectOfClass(FbxAnimStack::ClassId, 0))
              : nullptr;
    FbxTimeWarpSet* set = scene && stack ? scene->GetTakeTimeWarpSet(stack->GetName()) : nullptr;
    if (!curve || !set) return;
    for (int i = 0; i < set->mTimeWarps.GetCount(); ++i) {
        uintptr_t id = 0;
        // The set keeps curve addresses as its values, so the match is by identity and not by
        // name. If the entry with number 7 holds this curve, 7 is the key looked up in the map.
        if (set->mTimeWarps.GetAt(i, &id) != reinterpret_cast<uintptr_t>(curve)) continue;
        int index = -1;
        // The index, which stays at -1 or is set by the search, decides whether the number was
        // found; the returned value is not tested.
        const uintptr_t warp = timeWarpNodes->Find(id, &index);
        // A warp that would lead back to the node is refused by the engine;
        // the channel is then stored without one.
        if (index >= 0) (void)engineNode->SetTimeWarp(reinterpret_cast<KFCurveNode*>(warp));
        return;
    }
}

bool FbxHasAnimatedProperty(FbxObject* object) {
    if (!object) return false;
    // The guard lives until the function returns, so the name index is closed on the early return
    // as well as at the end of the walk.
    FbxPropertyNameIndexGuard index(object->GetRootProperty());
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        if (!property.GetFlag(kFbxPropertyAnimatable)) continue;
        FbxAnimCurveNode* node = FirstCurveNodeOf(property);
        if (node && AnyChannelKeyed(node)) return true;
    }
    return false;
}

bool FbxIsChannelAnimated(FbxObject* object, const char* propertyName, const char* channelName) {
    if (!object || !propertyName || !channelName) return false;
    FbxPropertyNameIndexGuard index(object->GetRootProperty());
    const FbxProperty property = object->FindProperty(propertyName, true);
    if (!property.IsValid() || !property.GetFlag(kFbxPropertyAnimatable)) return false;
    FbxAnimCurveNode* node = FirstCurveNodeOf(property);
    // A property without a curve node and a channel name the node does not know both end as a
    // negative index, so one test covers them.
    const int channel = node ? node->GetChannelIndex(channelName) : -1;
    if (channel < 0) return false;
    const FbxAnimCurve* curve = node->GetCurve(channel, 0);
    return curve && curve->KeyGetCount() > 0;
}

FbxPropertyNameIndexGuard::FbxPropertyNameIndexGuard(const FbxProperty& property)
    : mHandle(property.GetHandle()), mOpen(false) {
    // The result is kept because the destructor may only end an index that this guard began. When
    // none was opened, the walk simply goes on without it.
    mOpen = mHandle.BeginNameIndex();
}

FbxPropertyNameIndexGuard::~FbxPropertyNameIndexGuard() {
    if (mOpen) mHandle.EndNameIndex();
}

}  // namespace orvan
