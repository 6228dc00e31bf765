/*
 * Creates animation stacks, keeps their description and two time spans as properties, and folds
 * several layers into one. The layer and curve node accessors filter the stack's members by class
 * id, and those ids are bound by the function at the end. BakeLayers works in phases: it checks
 * its arguments, gathers the animated properties and a sample buffer, then samples the evaluator
 * and writes new curve nodes on the base layer. After that it destroys the replaced nodes and the
 * upper layers. The scene's current stack is shared state, switched for the bake and put back
 * afterwards.
 */
#include "animation/evaluation/anim_stack.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_key.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_evaluator.h"
#include "animation/evaluation/anim_layer.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/property_page.h"
#include "object/typed_property.h"
#include "scene/class_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "scene/take_info.h"

namespace orvan {

FbxClassId FbxAnimStack::ClassId;

// The cast relies on ClassId being bound to Allocate below, which makes FbxAnimStack objects.
FbxAnimStack* FbxAnimStack::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxAnimStack*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxAnimStack* FbxAnimStack::Create(FbxObject* container, const char* name) {
    FbxManager* manager = container ? container->GetManager() : nullptr;
    return manager ? static_cast<FbxAnimStack*>(manager->CreateObjectOfClass(ClassId, name, container)) : nullptr;
}

// Handed to the class table by FbxBindAnimStackClasses, so that creation by class id ends up here.
FbxObject* FbxAnimStack::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxAnimStack>(manager, name, from);
}

FbxAnimStack* FbxAnimStack::AllocateAndConstruct(FbxManager* manager, const char* name) {
    return FbxConstructNew<FbxAnimStack>(manager, name);
}

FbxAnimStack::FbxAnimStack(FbxManager* manager, const char* name) : FbxCollection(manager, name) {}

FbxAnimStack::~FbxAnimStack() = default;

void FbxAnimStack::ConstructProperties(bool forceSet) {
    // The base class sets up its own properties first. The stack then adds a description and four
    // times, all starting empty or zero, and hands forceSet on unchanged to each.
    FbxCollection::ConstructProperties(forceSet);
    Description = FbxTypedProperty::InitT<FbxString>(this, "Description", FbxDataTypeKString, FbxString(), forceSet);
    LocalStart = FbxTypedProperty::InitT<FbxTime>(this, "LocalStart", FbxDataTypeTime, FbxTime(0), forceSet);
    LocalStop = FbxTypedProperty::InitT<FbxTime>(this, "LocalStop", FbxDataTypeTime, FbxTime(0), forceSet);
    ReferenceStart = FbxTypedProperty::InitT<FbxTime>(this, "ReferenceStart", FbxDataTypeTime, FbxTime(0), forceSet);
    ReferenceStop = FbxTypedProperty::InitT<FbxTime>(this, "ReferenceStop", FbxDataTypeTime, FbxTime(0), forceSet);
}

void FbxAnimStack::Destruct(bool recursive) {
    // The scene is asked before the base class tears the object down.
    FbxScene* scene = GetScene();
    if (scene && scene->GetCurrentAnimStack() == this) scene->SetCurrentAnimStack(nullptr);
    FbxCollection::Destruct(recursive);
}

bool FbxAnimStack::Reset(const FbxTakeInfo* takeInfo) {
    Description.Set(takeInfo ? takeInfo->mDescription : FbxString());
    // All four times go to zero first, so a reset without a take leaves no times from earlier use
    // behind.
    const FbxTime zero(0);
    LocalStart.Set(zero);
    LocalStop.Set(zero);
    ReferenceStart.Set(zero);
    ReferenceStop.Set(zero);
    if (takeInfo) {
        LocalStart.Set(takeInfo->mLocalTimeStart);
        LocalStop.Set(takeInfo->mLocalTimeStop);
        ReferenceStart.Set(takeInfo->mReferenceTimeStart);
        ReferenceStop.Set(takeInfo->mReferenceTimeStop);
    }
    return true;
}

FbxTimeSpan FbxAnimStack::GetLocalTimeSpan() const { return FbxTimeSpan(LocalStart.Get(), LocalStop.Get()); }

// BakeLayers also stores the interval of the finished curves through this setter, so both ends
// change together.
void FbxAnimStack::SetLocalTimeSpan(const FbxTimeSpan& span) {
    LocalStart.Set(span.GetStart());
    LocalStop.Set(span.GetStop());
}

FbxTimeSpan FbxAnimStack::GetReferenceTimeSpan() const {
    return FbxTimeSpan(ReferenceStart.Get(), ReferenceStop.Get());
}

void FbxAnimStack::SetReferenceTimeSpan(const FbxTimeSpan& span) {
    ReferenceStart.Set(span.GetStart());
    ReferenceStop.Set(span.GetStop());
}

int FbxAnimStack::GetLayerCount() const {
    // With an invalid class id there is nothing to filter by, so the stack reports no layers
    // instead of running the query.
    if (!FbxAnimLayer::ClassId.IsValid()) return 0;
    return GetMemberCount(FbxCriteria::ObjectType(FbxAnimLayer::ClassId));
}

FbxAnimLayer* FbxAnimStack::GetLayer(int index) const {
    if (!FbxAnimLayer::ClassId.IsValid()) return nullptr;
    // A null member stays null through the cast, so callers have to test the result, as BakeLayers
    // does.
    return dynamic_cast<FbxAnimLayer*>(GetMember(FbxCriteria::ObjectType(FbxAnimLayer::ClassId), index));
}

// Counts curve nodes that are members of the stack itself. Those belonging to a layer are reached
// through the layer, which is the way BakeLayers collects them.
int FbxAnimStack::GetCurveNodeCount() const {
    if (!FbxAnimCurveNode::ClassId.IsValid()) return 0;
    return GetMemberCount(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId));
}

FbxAnimCurveNode* FbxAnimStack::GetCurveNode(int index) const {
    if (!FbxAnimCurveNode::ClassId.IsValid()) return nullptr;
    return dynamic_cast<FbxAnimCurveNode*>(GetMember(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId), index));
}

// ---- Baking

namespace {

// Every channel of a baked curve node is read from at most this many sampled
// components (a 4x4 matrix).
constexpr int kMaxSampleComponents = 16;

/// One animated property met while walking the layers: the curve nodes
/// that animate it and the layer each came from (a layer may repeat).
struct FbxAnimStackBakeEntry {
    // The key of the entry: the gathering loop searches for an equal property before it makes a
    // new entry.
    FbxProperty mProperty;
    // Runs parallel to mLayers: the node at index i came from the layer at index i.
    FbxArray<FbxAnimCurveNode*> mCurveNodes;
    FbxArray<FbxAnimLayer*> mLayers;
    // Set once a replacement node exists. The old nodes are destroyed only for entries with this
    // flag.
    bool mBaked = false;
};

/// The property a curve node animates: the first property that its root
/// is connected to as a source, skipping object roots (its layer).
FbxProperty AnimatedProperty(FbxAnimCurveNode* curveNode) {
    const FbxProperty& root = curveNode->GetRootProperty();
    const int count = root.GetDstPropertyCount();
    for (int i = 0; i < count; ++i) {
        FbxProperty destination = root.GetDstProperty(i);
        // A destination without a parent is the root of an object, such as the layer that holds
        // the node, and not an animated property.
        if (destination.IsValid() && destination.GetParent().IsValid()) return destination;
    }
    return FbxProperty();
}

// Picks out the three node transforms, which SampleValue reads through the evaluator's local
// transform calls. Zero means the general property path, also for properties of objects that are
// not nodes.
char TransformKindOf(const FbxProperty& property) {
    FbxNode* node = dynamic_cast<FbxNode*>(property.GetFbxObject());
    if (!node) return 0;
    if (property == node->LclTranslation) return 't';
    if (property == node->LclRotation) return 'r';
    if (property == node->LclScaling) return 's';
    return 0;
}

/// Counts start, start + period, ... while the time is before stop + period,
/// without looping; the start itself is always a sample, even past the stop.
/// False when the count overflows what a curve can hold.
bool CountSamples(FbxTime start, FbxTime stop, FbxTime period, int& count) {
    int64_t end = 0;
    int64_t span = 0;
    count = 0;
    // The end is exclusive and lies one period past the stop, so the last sample can fall after
    // the stop. With start 0, stop 10 and period 4 the end is 14 and the samples are 0, 4, 8 and
    // 12.
    if (__builtin_add_overflow(stop.Get(), period.Get(), &end)) return false;
    count = 1;
    if (start.Get() >= end) return true;
    if (__builtin_sub_overflow(end, start.Get(), &span)) return false;
    // Rounds the division up without adding to the span first, which could overflow. For a span of
    // 14 and a period of 4 this is 13 / 4 + 1 = 4. The period must be positive, which BakeLayers
    // checks before the call.
    const int64_t samples = (span - 1) / period.Get() + 1;
    // BakeLayers asks for a key buffer of the count plus two, and that sum must still fit an int.
    if (samples > INT_MAX - 2) return false;
    count = static_cast<int>(samples);
    return true;
}

/// The evaluated value of one sample as up to 16 floats; missing ones are 0.
void SampleValue(FbxAnimEvaluator& evaluator, FbxProperty& property, char kind, FbxTime time, float* out) {
    for (int j = 0; j < kMaxSampleComponents; ++j) out[j] = 0.0f;
    if (kind) {
        // A nonzero kind comes from TransformKindOf, which has already proved that the object is a
        // node, so the unchecked cast holds.
        FbxNode* node = static_cast<FbxNode*>(property.GetFbxObject());
        const FbxVector4& value = kind == 't'   ? evaluator.GetNodeLocalTranslation(node, time)
                                  : kind == 'r' ? evaluator.GetNodeLocalRotation(node, time)
                                                : evaluator.GetNodeLocalScaling(node, time);
        for (int j = 0; j < 4; ++j) out[j] = static_cast<float>(value[j]);
        return;
    }
    FbxPropertyValue* holder = evaluator.GetPropertyValueHolder(property, time);
    if (!holder) return;
    const FbxTypeCode type = holder->GetType();
    const int components = FbxTypeComponentCount(type);
    // Vector to matrix types are read straight from storage as doubles, one float for each
    // component. Other types with components are converted to a single float in the first slot,
    // and the rest stay 0.
    if (type >= kFbxTypeVector2 && type <= kFbxTypeMatrix && holder->GetStorage()) {
        const double* values = static_cast<const double*>(holder->GetStorage());
        for (int j = 0; j < components && j < kMaxSampleComponents; ++j) out[j] = static_cast<float>(values[j]);
    } else if (components > 0) {
        holder->Get(&out[0], kFbxTypeFloat);
    }
}

// Overflow-free: CountSamples bounded every sample time by stop + period.
FbxTime SampleTime(FbxTime start, FbxTime period, int index) { return FbxTime(start.Get() + period.Get() * index); }

void DestroyEntries(FbxArray<FbxAnimStackBakeEntry*>& entries) {
    for (int i = 0; i < entries.GetCount(); ++i) FbxDestroyAndFree(entries[i]);
    entries.Clear();
}

}  // namespace

bool FbxAnimStack::BakeLayers(FbxAnimEvaluator* evaluator, FbxTime start, FbxTime stop, FbxTime period,
                              FbxStatus* status) {
    const int layerCount = GetLayerCount();
    FbxScene* scene = GetScene();
    if (layerCount == 1 || !evaluator || !scene) return false;
    // A period of zero or less would never reach the stop time.
    if (period.Get() <= 0) {
        if (status) status->SetCode(FbxStatus::UnknownError, "Bad period");
        return false;
    }
    int sampleCount = 0;
    // The samples of one property must also fit one block on 32-bit targets.
    constexpr size_t kSampleBytes = kMaxSampleComponents * sizeof(float);
    // On a target with 32-bit sizes a sample takes 64 bytes, so the limit is 67108863 samples.
    // Testing by division keeps the later multiplication for the allocation from wrapping.
    if (!CountSamples(start, stop, period, sampleCount) ||
        static_cast<size_t>(sampleCount) > SIZE_MAX / kSampleBytes) {
        if (status) status->SetCode(FbxStatus::UnknownError, "Too many samples");
        return false;
    }

    // Everything is gathered before anything changes, so that a shortage of
    // memory leaves the stack as it was.
    FbxArray<FbxAnimStackBakeEntry*> entries;
    float* samples = nullptr;
    bool complete = true;
    for (int l = 0; l < layerCount && complete; ++l) {
        FbxAnimLayer* layer = GetLayer(l);
        const int nodeCount = layer ? layer->GetCurveNodeCount() : 0;
        for (int n = 0; n < nodeCount && complete; ++n) {
            FbxAnimCurveNode* curveNode = layer->GetCurveNode(n);
            FbxProperty property = curveNode ? AnimatedProperty(curveNode) : FbxProperty();
            // A node that animates no property has nothing to sample and gets no entry.
            if (!property.IsValid()) continue;
            FbxAnimStackBakeEntry* entry = nullptr;
            for (int e = 0; e < entries.GetCount() && !entry; ++e)
                if (entries[e]->mProperty == property) entry = entries[e];
            // Nodes from different layers that animate the same property share one entry, so the
            // property is sampled and baked once.
            if (!entry) {
                entry = FbxConstructNew<FbxAnimStackBakeEntry>();
                if (!entry || entries.Add(entry) < 0) {
                    // The entry never reached the array, so DestroyEntries would not find it and
                    // it has to be freed here.
                    FbxDestroyAndFree(entry);
                    complete = false;
                    break;
                }
                entry->mProperty = property;
            }
            // A failed add ends both loops. The entry is already in the array by now, so
            // DestroyEntries releases it.
            complete = entry->mCurveNodes.Add(curveNode) >= 0 && entry->mLayers.Add(layer) >= 0;
        }
    }
    if (complete && sampleCount > 0) {
        // One buffer serves all properties in turn, with 16 floats for each sample time.
        samples = static_cast<float*>(
            FbxMalloc(static_cast<size_t>(sampleCount) * kSampleBytes));
        complete = samples != nullptr;
    }
    if (!complete) {
        DestroyEntries(entries);
        if (status) status->SetCode(FbxStatus::InsufficientMemory, "Out of memory baking the layers");
        return false;
    }

    FbxAnimStack* previous = scene->GetCurrentAnimStack();
    // Nothing returns between here and the end of the method, where the previous current stack is
    // put back. A new early return in between would have to restore it too.
    scene->SetCurrentAnimStack(this);
    FbxAnimLayer* baseLayer = GetLayer(0);

    for (int e = 0; e < entries.GetCount(); ++e) {
        FbxAnimStackBakeEntry& entry = *entries[e];
        // A property animated by a single node on the base layer is already where the bake would
        // put it, so its original keys stay.
        if (entry.mLayers.GetCount() == 1 && entry.mLayers[0] == baseLayer) continue;
        const char kind = TransformKindOf(entry.mProperty);
        // All samples are taken before the new node is connected to the property, so the new node
        // cannot affect the values it is about to store. The old nodes also stay until each entry
        // has been handled, which leaves later properties their full layering.
        for (int k = 0; k < sampleCount; ++k)
            SampleValue(*evaluator, entry.mProperty, kind, SampleTime(start, period, k),
                        samples + k * kMaxSampleComponents);

        // Without a new node the old ones are kept: destroying them would
        // lose the property's animation with nothing in its place.
        FbxAnimCurveNode* baked = baseLayer ? baseLayer->CreateCurveNode(entry.mProperty) : nullptr;
        if (!baked) continue;
        entry.mBaked = true;
        const int channelCount = static_cast<int>(baked->GetChannelsCount());
        FbxArray<FbxAnimCurve*> curves;
        for (int j = 0; j < channelCount; ++j) {
            // A curve that could not be created is still added as null, so that the index in the
            // array stays equal to the channel number.
            FbxAnimCurve* curve = baked->CreateCurve(baked->GetName(), j);
            if (curve) {
                curve->ResizeKeyBuffer(sampleCount + 2);
                curve->KeyModifyBegin();
            }
            if (curves.Add(curve) < 0) {
                // This curve is not in the array, so the closing loop below would miss it and its
                // edit is ended here.
                if (curve) curve->KeyModifyEnd();
                break;
            }
        }
        for (int k = 0; k < sampleCount; ++k) {
            const FbxTime t = SampleTime(start, period, k);
            const float* sample = samples + k * kMaxSampleComponents;
            for (int j = 0; j < curves.GetCount(); ++j) {
                if (!curves[j]) continue;
                // Channel j takes component j of the sample. Channels past the sixteenth have no
                // component and get 0.
                const FbxAnimCurveKey key(t, j < kMaxSampleComponents ? sample[j] : 0.0f);
                curves[j]->KeyAdd(t, key);
            }
        }
        for (int j = 0; j < curves.GetCount(); ++j)
            if (curves[j]) curves[j]->KeyModifyEnd();
    }
    FbxFree(samples);

    for (int e = 0; e < entries.GetCount(); ++e) {
        if (!entries[e]->mBaked) continue;
        FbxArray<FbxAnimCurveNode*>& nodes = entries[e]->mCurveNodes;
        // A node that is a member of two layers was collected twice; it goes once.
        for (int n = 0; n < nodes.GetCount(); ++n)
            if (nodes.Find(nodes[n]) == n) nodes[n]->Destroy();
    }
    DestroyEntries(entries);

    // Counts down so that destroying a layer does not shift the indices still to be visited. Layer
    // 0 is kept.
    for (int l = GetLayerCount() - 1; l > 0; --l)
        if (FbxAnimLayer* layer = GetLayer(l)) layer->Destroy();
    // The curves and layers behind earlier results have changed, so the evaluator starts afresh.
    evaluator->Reset();

    baseLayer = GetLayer(0);
    if (baseLayer && GetLocalTimeSpan().Differs(FbxTimeSpan(start, stop))) {
        // Starts as an empty span, with the start at the largest time and the stop at the lowest,
        // and is passed on from node to node.
        FbxTimeSpan interval(FbxTime(INT64_MAX), FbxTime(-INT64_MAX));
        bool found = false;
        const int nodeCount = baseLayer->GetCurveNodeCount();
        for (int n = 0; n < nodeCount; ++n) {
            FbxAnimCurveNode* curveNode = baseLayer->GetCurveNode(n);
            if (curveNode && curveNode->GetAnimationInterval(interval)) found = true;
        }
        // Without any keyed interval the empty span would be stored as a
        // reversed span of the extreme times; the local span is kept instead.
        if (found) SetLocalTimeSpan(interval);
    }
    scene->SetCurrentAnimStack(previous);
    return true;
}

// ---- Class binding

void FbxBindAnimStackClasses() {
    // Each binding pairs a class-table row with the class's id variable and its allocation
    // function. The accessors above answer 0 or null while the id they need is invalid.
    FbxBindKitClass(kFbxClassAnimStack, &FbxAnimStack::ClassId, &FbxAnimStack::Allocate);
    FbxBindKitClass(kFbxClassAnimLayer, &FbxAnimLayer::ClassId, &FbxAnimLayer::Allocate);
    FbxBindKitClass(kFbxClassAnimCurveNode, &FbxAnimCurveNode::ClassId, &FbxAnimCurveNode::Allocate);
}

}  // namespace orvan
