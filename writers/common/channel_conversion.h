#pragma once

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "object/property.h"

namespace orvan {

class FbxAnimCurve;
class FbxAnimCurveNode;
class FbxAnimStack;
class FbxDocument;
class FbxFieldFile;
class FbxObject;
class FbxPointerMap;
class KFCurve;
class KFCurveNode;

/// The engine mirror of one animation curve node, held while a channel of
/// the older layouts is stored; cleared to null once released.
struct FbxCurveNodeHandle {
    KFCurveNode* mNode = nullptr;
};

/// Fills `out` with the node's engine mirror (built or refreshed), or null
/// for a null node or when the mirror cannot be made.
FbxCurveNodeHandle& FbxGetKFCurveNode(FbxCurveNodeHandle& out, FbxAnimCurveNode* node);
/// Stores the handle's node into the open block as a "Channel" field, keys
/// included, "T"/"R"/"S" for the transform nodes, no "UserName", key layout
/// `keyVersion` (4005 unless the older layout's nested files ask 4004).
/// Nothing for an empty handle or a null file. False when a curve's keys
/// could not be built in memory: the channel is cut short and the caller
/// must fail its save.
[[nodiscard]] bool FbxStoreCurveNodeChannel(const FbxCurveNodeHandle& handle, FbxFieldFile* file,
                                            int keyVersion = 4005);
/// Destroys the node's engine mirror; nothing for null.
void FbxReleaseKFCurveNode(FbxAnimCurveNode* node);

/// A time-warp engine node named after the curve (`defaultName` when the
/// curve has no name) that borrows the curve's engine curve; null when the
/// object is no animation curve or memory runs out. Free it with
/// FbxDestroyTimeWarpNode, which gives the curve back first.
KFCurveNode* FbxCreateTimeWarpNode(FbxObject* curve, const char* defaultName);
void FbxDestroyTimeWarpNode(KFCurveNode* node);
/// Gives `engineNode` the time warp of `timeWarpNodes` whose number the
/// scene's time-warp set (of the node's layer's stack) gives the node's
/// first curve; nothing when any of these is missing.
void FbxLinkTimeWarp(FbxAnimCurveNode* node, KFCurveNode* engineNode, FbxPointerMap* timeWarpNodes);

/// Whether some animatable property of `object` is animated: its first
/// curve-node source has a channel whose first curve holds a key, in any
/// layer. False for a null object.
bool FbxHasAnimatedProperty(FbxObject* object);
/// Whether the channel named `channelName` of the animatable property
/// `propertyName` has a first curve with a key; false for null names.
bool FbxIsChannelAnimated(FbxObject* object, const char* propertyName, const char* channelName);

/// The take's file name: its name with ".tak", blanks and tabs turned into
/// '_'.
FbxString FbxTakeFileName(const char* takeName);

/// Connects, in every layer of `stack` where `source` is animated, every
/// curve of every channel of its curve node to the same channel of the
/// destination's curve node there (made when missing): both properties are
/// then animated by the same curve objects. Nothing without a stack. The
/// writers share through FbxGivePropertyAnimation, which records each change
/// for the undo; this is the unrecorded form the conversion offers.
void FbxSharePropertyAnimation(FbxProperty& destination, FbxProperty& source, FbxAnimStack* stack);

/// Holds the name index of a property page open for a walk over its
/// properties.
class FbxPropertyNameIndexGuard {
public:
    explicit FbxPropertyNameIndexGuard(const FbxProperty& property);
    ~FbxPropertyNameIndexGuard();
    FbxPropertyNameIndexGuard(const FbxPropertyNameIndexGuard&) = delete;
    FbxPropertyNameIndexGuard& operator=(const FbxPropertyNameIndexGuard&) = delete;

private:
    FbxPropertyHandle mHandle;
    bool mOpen;
};

// Complete operations of the conversion that no writer of this kit calls,
// kept as the operations the legacy layouts' conversion offers on its own.

/// Keys `destination` with the source's values every `period` from `start`
/// (and at `stop` with `includeStop` when the period does not divide the
/// span). Nothing when the span is empty or the period is not positive.
/// False when the keys cannot be made in memory.
bool FbxResampleCurve(FbxAnimCurve& source, FbxAnimCurve& destination, FbxTime start, FbxTime stop, FbxTime period,
                      uint32_t interpolation, uint32_t tangentMode, bool includeStop);
/// The same times, each key taking the interpolation and tangents of the
/// source key it falls on.
bool FbxResampleCurveKeepTangents(FbxAnimCurve& source, FbxAnimCurve& destination, FbxTime start, FbxTime stop,
                                  FbxTime period, bool includeStop);
/// Rekeys the curve every `period` between `start` and `stop` (the infinite
/// times meaning the first and last key) with its own former values.
bool FbxResampleCurveInPlace(FbxAnimCurve& curve, FbxTime period, FbxTime start, FbxTime stop, bool alignToPeriod);
/// Equal defaults, key counts, times, values, interpolations and tangents,
/// each within 2^-52; false when either is null.
bool FbxCurvesAreEqual(FbxAnimCurve* a, FbxAnimCurve* b);

/// One take to cut out of a stack.
struct FbxTakeRecord {
    FbxString mName;
    FbxTime mStart;
    FbxTime mStop;
};

/// Answers of FbxCreateStacksFromTakes.
enum FbxCreateStacksResult : int {
    eFbxStacksCreated = 0,
    eFbxStacksNothingToDo = 1,
    eFbxStacksCreateFailed = 2,
    eFbxStacksCompositeSkipped = 3,
};

/// A stack per take in `document`, its layers copying the source's, each
/// curve keeping the source keys between the take's start and stop (at
/// their own times). The stacks made are appended to `stacks`.
int FbxCreateStacksFromTakes(FbxDocument* document, const FbxArray<FbxTakeRecord>& takes, FbxAnimStack* source,
                             FbxArray<FbxAnimStack*>& stacks);

/// Sets the property's value as a time.
FbxProperty FbxSetTimeProperty(FbxProperty property, FbxTime time);
/// The index-th animation-curve source of the object; null when none.
FbxAnimCurve* FbxGetSrcAnimCurve(FbxObject* object, int index);

}  // namespace orvan
