#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "object/object.h"

namespace orvan {

class FbxAnimCurve;
class FbxAnimEvaluator;
class FbxAnimStack;
class FbxScene;
class KFCurveNode;

/// Links one animated property to its animation curves inside one layer:
/// one channel (a child of the compound "d") per value component, with the
/// curves connected to the channels as sources. A node may also group other
/// curve nodes (a composite node) and can build an engine mirror for the
/// writers of the older layouts; the node owns the mirror and the curves the
/// mirror made itself, never the curves it borrows from connected objects.
class FbxAnimCurveNode : public FbxObject {
public:
    static FbxClassId ClassId;

    /// What a node animates, decided from the property's data type or name.
    enum TransformKind : int32_t { eNone = 0, eTranslation = 1, eRotation = 2, eScaling = 3, eQuaternion = 4 };

    [[nodiscard]] static FbxAnimCurveNode* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxAnimCurveNode* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Allocates and constructs a node without running Construct or setting
    /// flags; null when memory runs out. Freed with FbxObject::DestroyObject.
    static FbxAnimCurveNode* AllocateAndConstruct(FbxManager* manager, const char* name);

    /// A node made in `scene` with the channels that fit the property's data
    /// type, holding its current value; connected to neither the property
    /// nor a layer. Null for a null scene, an invalid property or no memory.
    [[nodiscard]] static FbxAnimCurveNode* CreateTypedCurveNode(FbxProperty& property, FbxScene* scene);
    /// "T", "R" and "S" for the three local transform property names; any
    /// other name unchanged; the empty text for null.
    static FbxString ShortName(const char* name);

    FbxAnimCurveNode(FbxManager* manager, const char* name);
    ~FbxAnimCurveNode() override;
    FbxClassId GetClassId() const override { return ClassId; }
    /// Only from another node of exactly this class: the object copy, the
    /// typed channel count, the channel values and the quaternion mode.
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    /// Frees the hints and the engine mirror before the object goes.
    void Destruct(bool recursive) override;
    /// A connection made or removed between the node and a property makes
    /// the scene's evaluator forget what it cached for that property; joining
    /// or leaving a layer does the same for every property the node animates.
    bool ConnectNotify(const FbxConnectEvent& event) override;

    // ---- channels

    /// The compound whose children are the channels.
    FbxProperty& GetChannels() { return mChannels; }
    unsigned int GetChannelsCount() const;
    /// Invalid past the end.
    FbxProperty GetChannel(int index) const;
    /// Null gives the first channel, "" an invalid handle; case-sensitive.
    FbxProperty GetChannel(const char* name) const;
    /// 0 for a null or empty name; -1 when no channel has that name.
    int GetChannelIndex(const char* name) const;
    /// The empty text outside 0 .. count - 1.
    FbxString GetChannelName(int index) const;
    /// False when the channel does not exist or refuses the value.
    bool SetChannelValue(int index, double value);
    /// The channel's value as a float; `defaultValue` when it does not exist.
    float GetChannelValue(const char* name, float defaultValue) const;
    /// Destroys every channel after the typed ones; answers false.
    bool RemoveExtraChannels();
    int GetTypedChannelCount() const { return mTypedChannelCount; }

    /// False for a mode above 4; the engine mirror gets the mode too.
    bool SetQuaternionInterpolation(unsigned short mode);
    unsigned short GetQuaternionInterpolation() const { return mQuaternionMode; }
    bool UsesQuaternionInterpolation() const { return mQuaternionMode != 0; }
    /// Kind 1, 2, 4 or 3 for the local translation, rotation, quaternion and
    /// scaling data types; unchanged for any other.
    void SetTransformKindFromDataType(const FbxProperty& property);
    int32_t GetTransformKind() const { return mTransformKind; }
    /// Clears one owned-curve flag of the engine mirror, when it has flags.
    void ClearOwnedCurveFlag(int channel);

    // ---- curves

    /// This node when its name starts the shortened name, else the first
    /// child curve node (depth first) whose shortened name equals it; null
    /// for an empty name or when none matches.
    FbxAnimCurveNode* Find(const char* name);
    /// Null for a null node, a missing channel or a curve index past the
    /// channel's curves.
    static FbxAnimCurve* GetCurveOfNode(FbxAnimCurveNode* node, int channel, int curveIndex);
    /// The curve of `channel` on the node `Find(nodeName)` gives (this node
    /// when it gives none).
    FbxAnimCurve* GetCurve(int channel, int curveIndex = 0, const char* nodeName = nullptr);
    /// 0 when the channel does not exist.
    int GetCurveCount(int channel, const char* nodeName = nullptr);
    /// Connects the curve to the channel, as its first curve with `inFront`.
    /// False for a null curve or a missing channel.
    bool ConnectToChannel(FbxAnimCurve* curve, int channel, bool inFront = false);
    bool ConnectToChannelByName(FbxAnimCurve* curve, const char* channel, bool inFront = false);
    bool DisconnectFromChannel(FbxAnimCurve* curve, int channel);
    /// A new unnamed curve in this node's scene, connected to `channel` of
    /// the node `Find(nodeName)` gives, whose value without keys is the
    /// channel's current value. Null for a null or empty name, no such node
    /// or channel, or when the curve cannot be created.
    [[nodiscard]] FbxAnimCurve* CreateCurve(const char* nodeName, int channel = 0);
    [[nodiscard]] FbxAnimCurve* CreateCurveByChannelName(const char* nodeName, const char* channelName);
    /// Sets the value an engine-backed curve answers without keys.
    static void SetCurveDefaultValue(FbxAnimCurve* curve, double value);

    /// Child curve nodes only: no curve source and no channel.
    bool IsComposite() const;
    /// Whether a channel's first curve has a key; a composite node answers
    /// false unless `recursive`, which asks the child nodes first.
    bool IsAnimated(bool recursive = false) const;
    /// Widens `span` by the key interval of every child node and channel's
    /// first curve; true when any contributed.
    bool GetAnimationInterval(FbxTimeSpan& span) const;

    /// One double per channel at `time` (the channel's own value without a
    /// curve); nothing for a null array, which must hold GetChannelsCount().
    void Evaluate(double* values, FbxTime time);

    // ---- engine mirror

    /// The mirror, built when missing unless `noCreate`, and rebuilt from the
    /// connected curves on every call; null when there is none. A curve that
    /// leaves a channel takes the mirror with it (the next call builds a new
    /// one), so the mirror never holds a curve that may be freed.
    KFCurveNode* GetKFCurveNode(bool noCreate = false);
    /// Takes back from the mirror every curve it only borrowed, its time
    /// warp and its children.
    void ReleaseLentCurves();
    void ReleaseKFCurveNode();
    /// Each channel takes the value its engine curve answers without keys;
    /// answers the channel count.
    unsigned int SyncChannelValuesFromCurves();

private:
    bool EnsureHints();
    /// Makes the evaluator forget the cached lookups of every property this
    /// node animates (its destinations other than object roots).
    void InvalidateAnimatedProperties(FbxAnimEvaluator& evaluator);

    FbxProperty mChannels;
    uint8_t mTypedChannelCount;
    KFCurveNode* mKFCurveNode;
    uint8_t* mOwnedCurveFlags;
    int mOwnedCurveFlagCount;
    int32_t mTransformKind;
    uint16_t mQuaternionMode;
    int32_t* mHints;
    int mHintCount;
};

/// Empties `curves`, then appends every curve of every channel of every
/// curve node of every layer of the stack, in that order. False, with
/// `curves` empty, when memory runs out.
[[nodiscard]] bool FbxCollectAnimCurvesOfStack(FbxAnimStack* stack, FbxArray<FbxAnimCurve*>& curves);
/// Empties `curves`, then appends, layer by layer, the curves of the curve
/// node that animates each property of the object in that layer. False, with
/// `curves` empty, when memory runs out.
[[nodiscard]] bool FbxCollectAnimCurvesOfObject(FbxObject* object, FbxAnimStack* stack,
                                                FbxArray<FbxAnimCurve*>& curves);

/// Destroys the curve node and every curve on its channels: for curve nodes
/// a conversion makes for its own use. Nothing for null.
void FbxDestroyCurveNodeAndCurves(FbxAnimCurveNode* curveNode);

}  // namespace orvan
