/*
 * Ties animated properties to their curves through a node that holds one channel property per
 * component, with curves connected to the channels as sources. Channels are made from a property's
 * data type, curves are found through the connections, and evaluation turns them into plain
 * numbers. For the curve engine the node builds a mirror, engine nodes that borrow the channels'
 * engine curves; borrowed curves have to be taken out again before the mirror is freed. Connection
 * changes and destruction tell the evaluator to drop cached results, and free functions at the end
 * gather or destroy the curves.
 */
#include "animation/evaluation/anim_curve_node.h"

#include <cstring>

#include "animation/curves/anim_curve.h"
#include "animation/curves/kfcurve.h"
#include "animation/curves/kfcurve_node.h"
#include "animation/evaluation/anim_evaluator.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "object/kfcurve_node_data_type.h"
#include "object/typed_property.h"
#include "object/value_types.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {

FbxClassId FbxAnimCurveNode::ClassId;

namespace {

// Channels of a matrix node, row by row.
const char* const kMatrixChannelNames[16] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                             "8", "9", "A", "B", "C", "D", "E", "F"};
// Shorter vectors use the leading names, so a two-component value gets X and Y.
const char* const kVectorChannelNames[4] = {"X", "Y", "Z", "W"};

// Child curve nodes, curves and sources are connections a caller can join
// into cycles; every walk below keeps the nodes it has entered.
using Visited = FbxArray<const FbxAnimCurveNode*>;

// False means either that the node was entered before or that it could not be recorded. Both end
// the walk at this node, so even without memory a cycle cannot recurse for ever.
bool Enter(Visited& visited, const FbxAnimCurveNode* node) {
    if (visited.Find(node) >= 0) return false;
    return visited.Add(node) >= 0;
}

FbxCriteria CurveNodeCriteria() { return FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId); }
FbxCriteria CurveCriteria() { return FbxCriteria::ObjectType(FbxAnimCurve::ClassId); }

int ChildNodeCount(const FbxAnimCurveNode* node) {
    // Child nodes are sources of the root property. While the class has no valid id there is
    // nothing to match against, and the answer is none.
    if (!FbxAnimCurveNode::ClassId.IsValid()) return 0;
    return node->GetRootProperty().GetSrcObjectCountByCriteria(CurveNodeCriteria());
}

FbxAnimCurveNode* ChildNode(const FbxAnimCurveNode* node, int index) {
    if (!FbxAnimCurveNode::ClassId.IsValid()) return nullptr;
    return dynamic_cast<FbxAnimCurveNode*>(node->GetRootProperty().GetSrcObjectByCriteria(CurveNodeCriteria(), index));
}

int CurveCountOf(const FbxProperty& channel) {
    // An invalid channel counts as having no curves, so callers can pass on the result of
    // GetChannel without testing the index first.
    if (!channel.IsValid() || !FbxAnimCurve::ClassId.IsValid()) return 0;
    return channel.GetSrcObjectCountByCriteria(CurveCriteria());
}

FbxAnimCurve* CurveOf(const FbxProperty& channel, int index) {
    if (!channel.IsValid() || !FbxAnimCurve::ClassId.IsValid()) return nullptr;
    return dynamic_cast<FbxAnimCurve*>(channel.GetSrcObjectByCriteria(CurveCriteria(), index));
}

/// The engine curve of a channel's first curve, when it has one.
KFCurve* EngineCurveOf(const FbxProperty& channel) {
    // Null as well for a curve that is not backed by the engine, so callers must expect it even
    // where the channel has a curve.
    FbxAnimCurveKFCurve* curve = dynamic_cast<FbxAnimCurveKFCurve*>(CurveOf(channel, 0));
    return curve ? curve->GetKFCurve() : nullptr;
}

// Searches depth first, testing a child before its descendants. The starting node itself is not
// tested, which is left to Find. Child names are shortened before the comparison, so a child
// called "Lcl Rotation" is found as "R".
FbxAnimCurveNode* FindIn(FbxAnimCurveNode* node, const FbxString& shortName, Visited& visited) {
    if (!Enter(visited, node)) return nullptr;
    const int count = ChildNodeCount(node);
    for (int i = 0; i < count; ++i) {
        FbxAnimCurveNode* child = ChildNode(node, i);
        if (!child) continue;
        if (FbxAnimCurveNode::ShortName(child->GetName()) == shortName) return child;
        if (FbxAnimCurveNode* found = FindIn(child, shortName, visited)) return found;
    }
    return nullptr;
}

bool IsAnimatedIn(const FbxAnimCurveNode* node, bool recursive, Visited& visited) {
    if (!Enter(visited, node)) return false;
    // Without recursion a composite node has no channels of its own to look at and counts as not
    // animated.
    if (!recursive && node->IsComposite()) return false;
    if (recursive) {
        const int count = ChildNodeCount(node);
        for (int i = 0; i < count; ++i) {
            FbxAnimCurveNode* child = ChildNode(node, i);
            if (child && IsAnimatedIn(child, true, visited)) return true;
        }
    }
    const int channels = static_cast<int>(node->GetChannelsCount());
    for (int c = 0; c < channels; ++c) {
        // Only the first curve of a channel is asked, the same one that evaluation uses; keys on
        // further curves do not make the node animated.
        FbxAnimCurve* curve = CurveOf(node->GetChannel(c), 0);
        if (curve && curve->KeyGetCount() > 0) return true;
    }
    return false;
}

// Unlike IsAnimatedIn this does not stop at the first hit, because each child and channel may
// widen the span. The caller's span is widened rather than started afresh, so its value on entry
// matters.
bool IntervalIn(const FbxAnimCurveNode* node, FbxTimeSpan& span, Visited& visited) {
    if (!Enter(visited, node)) return false;
    bool found = false;
    const int count = ChildNodeCount(node);
    for (int i = 0; i < count; ++i) {
        FbxAnimCurveNode* child = ChildNode(node, i);
        if (child && IntervalIn(child, span, visited)) found = true;
    }
    const int channels = static_cast<int>(node->GetChannelsCount());
    for (int c = 0; c < channels; ++c) {
        FbxAnimCurve* curve = CurveOf(node->GetChannel(c), 0);
        FbxTimeSpan interval;
        if (curve && curve->GetTimeInterval(interval)) {
            span.UnionAssign(interval, 1);
            found = true;
        }
    }
    return found;
}

// Either the data type or the short name can decide: a plain vector property named "Lcl Rotation"
// arrives here as "R" and counts as a rotation. A quaternion is recognised by its data type alone.
int32_t TransformKindFor(const char* dataTypeName, const FbxString& shortName) {
    if (std::strcmp(dataTypeName, "Lcl Translation") == 0 || shortName == "T") return FbxAnimCurveNode::eTranslation;
    if (std::strcmp(dataTypeName, "Lcl Rotation") == 0 || shortName == "R") return FbxAnimCurveNode::eRotation;
    if (std::strcmp(dataTypeName, "Lcl Quaternion") == 0) return FbxAnimCurveNode::eQuaternion;
    if (std::strcmp(dataTypeName, "Lcl Scaling") == 0 || shortName == "S") return FbxAnimCurveNode::eScaling;
    return FbxAnimCurveNode::eNone;
}

/// The first curve node among the property's sources that is a member of the layer.
FbxAnimCurveNode* CurveNodeInLayer(const FbxProperty& property, FbxAnimLayer* layer) {
    // A property animated in several layers can have several curve nodes among its sources;
    // membership tells which one belongs to this layer.
    const int count = property.GetSrcObjectCountByCriteria(CurveNodeCriteria());
    for (int i = 0; i < count; ++i) {
        FbxAnimCurveNode* node = dynamic_cast<FbxAnimCurveNode*>(property.GetSrcObjectByCriteria(CurveNodeCriteria(), i));
        if (node && layer->IsMember(node)) return node;
    }
    return nullptr;
}

}  // namespace

// ---- Creation

FbxAnimCurveNode* FbxAnimCurveNode::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxAnimCurveNode*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxAnimCurveNode* FbxAnimCurveNode::Create(FbxObject* container, const char* name) {
    FbxManager* manager = container ? container->GetManager() : nullptr;
    return manager ? static_cast<FbxAnimCurveNode*>(manager->CreateObjectOfClass(ClassId, name, container))
                   : nullptr;
}

FbxObject* FbxAnimCurveNode::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxAnimCurveNode>(manager, name, from);
}

FbxAnimCurveNode* FbxAnimCurveNode::AllocateAndConstruct(FbxManager* manager, const char* name) {
    return FbxConstructNew<FbxAnimCurveNode>(manager, name);
}

// Names without a short form, "Lcl Quaternion" among them, come back unchanged. Null gives an
// empty string, which Find takes as nothing to look for.
FbxString FbxAnimCurveNode::ShortName(const char* name) {
    if (!name) return FbxString();
    if (std::strcmp(name, "Lcl Translation") == 0) return FbxString("T");
    if (std::strcmp(name, "Lcl Rotation") == 0) return FbxString("R");
    if (std::strcmp(name, "Lcl Scaling") == 0) return FbxString("S");
    return FbxString(name);
}

FbxAnimCurveNode* FbxAnimCurveNode::CreateTypedCurveNode(FbxProperty& property, FbxScene* scene) {
    // The node is created in the scene but not connected to the property here; that is left to the
    // caller. Channels start with the property's present values, so a node without curves
    // evaluates to those values.
    if (!scene || !property.IsValid()) return nullptr;
    FbxManager* manager = scene->GetManager();
    const FbxString name = ShortName(property.GetNameAsText());
    FbxAnimCurveNode* node =
        manager ? static_cast<FbxAnimCurveNode*>(manager->CreateObjectOfClass(ClassId, name.Buffer(), scene))
                : nullptr;
    if (!node) return nullptr;
    const FbxDataType dataType = property.GetPropertyDataType();
    // The kind recorded here later decides the type and layer type of the engine mirror.
    node->mTransformKind = TransformKindFor(dataType.GetName(), name);

    // Multi-component values get one "Number" channel per component; the
    // vector codes follow derived data types such as "Lcl Rotation" too.
    double components[16] = {};
    int count = 0;
    const char* const* names = kVectorChannelNames;
    switch (dataType.GetType()) {
        case kFbxTypeVector2: {
            count = 2;
            const FbxDouble2 value = property.Get<FbxDouble2>();
            for (int i = 0; i < count; ++i) components[i] = value[i];
            break;
        }
        case kFbxTypeVector: {
            count = 3;
            const FbxDouble3 value = property.Get<FbxDouble3>();
            for (int i = 0; i < count; ++i) components[i] = value[i];
            break;
        }
        case kFbxTypeVector4: {
            count = 4;
            const FbxDouble4 value = property.Get<FbxDouble4>();
            for (int i = 0; i < count; ++i) components[i] = value[i];
            break;
        }
        case kFbxTypeMatrix: {
            count = 16;
            names = kMatrixChannelNames;
            const FbxDouble4x4 value = property.Get<FbxDouble4x4>();
            // Row by row: component 6 is value[1][2] and goes to the channel named "6".
            for (int i = 0; i < count; ++i) components[i] = value[i / 4][i % 4];
            break;
        }
        default:
            break;
    }
    // A count of 0 marks a type that is not split up, so a single channel of the property's own
    // data type takes the whole value.
    if (count == 0) {
        // The one channel carries the property's own name, not the node's short one.
        const char* ownName = property.GetNameAsText();
        FbxProperty channel =
            FbxProperty::CreateChild(node->mChannels, dataType, ownName ? ownName : "", "", true, nullptr);
        if (channel.IsValid()) {
            channel.ModifyFlag(kFbxPropertyAnimatable, true);
            channel.CopyValue(property);
            node->mTypedChannelCount = 1;
        }
        return node;
    }
    int made = 0;
    for (int i = 0; i < count; ++i) {
        FbxProperty channel = FbxProperty::CreateChild(node->mChannels, FbxDataTypeNumber, names[i], "", true, nullptr);
        // A channel that cannot be made is left out and not counted, so the node may come back
        // with fewer channels than the value has components.
        if (!channel.IsValid()) continue;
        channel.ModifyFlag(kFbxPropertyAnimatable, true);
        channel.Set(&components[i], kFbxTypeNumber, true);
        ++made;
    }
    // At most 16 channels are made here, which fits the 8-bit count. RemoveExtraChannels later
    // takes this number as the index of the first channel to remove.
    node->mTypedChannelCount = static_cast<uint8_t>(made);
    return node;
}

FbxAnimCurveNode::FbxAnimCurveNode(FbxManager* manager, const char* name)
    : FbxObject(manager, name),
      mTypedChannelCount(0),
      mKFCurveNode(nullptr),
      mOwnedCurveFlags(nullptr),
      mOwnedCurveFlagCount(0),
      mTransformKind(eNone),
      mQuaternionMode(0),
      mHints(nullptr),
      mHintCount(0) {}

FbxAnimCurveNode::~FbxAnimCurveNode() {
    // Normally gone with Destruct; a node freed without it must not leak them.
    FbxFree(mHints);
    mHints = nullptr;
    if (mKFCurveNode) ReleaseKFCurveNode();
}

void FbxAnimCurveNode::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    mTypedChannelCount = 0;
    mKFCurveNode = nullptr;
    mOwnedCurveFlags = nullptr;
    mOwnedCurveFlagCount = 0;
    mTransformKind = eNone;
    mQuaternionMode = 0;
    mHints = nullptr;
    mHintCount = 0;
}

void FbxAnimCurveNode::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    // The parent of all channels. The order of its children is the channel index used throughout
    // the class.
    mChannels = FbxTypedProperty::Init(this, "d", FbxDataTypeCompound, nullptr, kFbxTypeUndefined, forceSet, 0);
}

void FbxAnimCurveNode::Destruct(bool recursive) {
    // The evaluator must forget this node before its connections go, while
    // the scene is still reachable.
    FbxScene* scene = GetScene();
    if (FbxAnimEvaluator* evaluator = scene ? scene->GetAnimEvaluator() : nullptr)
        InvalidateAnimatedProperties(*evaluator);
    FbxFree(mHints);
    mHints = nullptr;
    mHintCount = 0;
    // Has to come before the base Destruct: giving the curves back looks up each channel's curve
    // through connections that must still exist.
    ReleaseKFCurveNode();
    FbxObject::Destruct(recursive);
}

FbxObject& FbxAnimCurveNode::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxAnimCurveNode& source = static_cast<const FbxAnimCurveNode&>(other);
    FbxObject::Copy(other);
    mTypedChannelCount = source.mTypedChannelCount;
    // Channels are remade in the source's order, so indices agree as long as none fails; a failed
    // one is skipped and those after it move down. The loop copies type, name, flags and value,
    // but connects no curves.
    for (FbxProperty channel = source.mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling()) {
        FbxProperty mine = FbxProperty::CreateChild(mChannels, channel.GetPropertyDataType(), channel.GetNameAsText(),
                                                    "", true, nullptr);
        if (!mine.IsValid()) continue;
        mine.ModifyFlag(channel.GetFlags(), true);
        mine.CopyValue(channel);
    }
    mQuaternionMode = source.mQuaternionMode;
    return *this;
}

void FbxAnimCurveNode::InvalidateAnimatedProperties(FbxAnimEvaluator& evaluator) {
    const int count = mRootProperty.GetDstPropertyCount();
    for (int i = 0; i < count; ++i) {
        FbxProperty destination = mRootProperty.GetDstProperty(i);
        // Destinations without a parent are root properties, such as those of layers, and hold no
        // animated value of their own.
        if (destination.IsValid() && destination.GetParent().IsValid()) evaluator.InvalidateProperty(destination);
    }
}

bool FbxAnimCurveNode::ConnectNotify(const FbxConnectEvent& event) {
    // Reacts to completed connections and disconnections alone, with both ends known.
    if ((event.mKind == FbxConnectEvent::eConnected || event.mKind == FbxConnectEvent::eDisconnected) && event.mSrc &&
        event.mDst) {
        FbxProperty* other = nullptr;
        // The node may be at either end: as the source it drives a property or joins a layer, as
        // the destination it receives something. The opposite end is what has to be invalidated.
        if (*event.mSrc == mRootProperty) other = event.mDst;
        else if (*event.mDst == mRootProperty) other = event.mSrc;
        FbxScene* scene = other ? GetScene() : nullptr;
        FbxAnimEvaluator* evaluator = scene ? scene->GetAnimEvaluator() : nullptr;
        if (evaluator && other->IsValid()) {
            evaluator->InvalidateProperty(*other);
            // Joining or leaving a layer changes which node the animated
            // properties have in that layer, so their cached lookups go too.
            if (!other->GetParent().IsValid()) InvalidateAnimatedProperties(*evaluator);
        }
    }
    // A curve leaving a channel may be on its way to destruction with its
    // engine curve; a mirror still holding that curve would evaluate freed
    // memory, so it is let go and rebuilt on its next use.
    if (event.mKind == FbxConnectEvent::eDisconnected && mKFCurveNode && event.mDst &&
        event.mDst->GetParent() == mChannels)
        ReleaseKFCurveNode();
    return FbxObject::ConnectNotify(event);
}

// ---- Channels

unsigned int FbxAnimCurveNode::GetChannelsCount() const {
    unsigned int count = 0;
    for (FbxProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling()) ++count;
    return count;
}

FbxProperty FbxAnimCurveNode::GetChannel(int index) const {
    // A negative index and one past the last channel both give an invalid property, so callers
    // test IsValid instead of checking the range.
    if (index < 0) return FbxProperty();
    FbxProperty channel = mChannels.GetChild();
    for (int i = 0; i < index && channel.IsValid(); ++i) channel = channel.GetSibling();
    return channel;
}

FbxProperty FbxAnimCurveNode::GetChannel(const char* name) const {
    // Null asks for the first channel, while an empty name matches none.
    if (!name) return mChannels.GetChild();
    if (!*name) return FbxProperty();
    return mChannels.FindChild(name, true);
}

int FbxAnimCurveNode::GetChannelIndex(const char* name) const {
    // Null and empty both give 0, even on a node without channels, and an unknown name gives -1.
    // Callers that must refuse an empty name test for it themselves.
    if (!name || !*name) return 0;
    int index = 0;
    for (FbxProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling(), ++index)
        if (std::strcmp(channel.GetNameAsText(), name) == 0) return index;
    return -1;
}

FbxString FbxAnimCurveNode::GetChannelName(int index) const {
    FbxProperty channel = GetChannel(index);
    return channel.IsValid() ? channel.GetName() : FbxString();
}

bool FbxAnimCurveNode::SetChannelValue(int index, double value) {
    // Sets the channel property, not a curve: where the channel has a curve, per-channel
    // evaluation reads the curve and this value does not show.
    FbxProperty channel = GetChannel(index);
    return channel.IsValid() && channel.Set(&value, kFbxTypeNumber, true);
}

float FbxAnimCurveNode::GetChannelValue(const char* name, float defaultValue) const {
    FbxProperty channel = GetChannel(name);
    if (!channel.IsValid()) return defaultValue;
    // Starts at the default, so a read that writes nothing still returns that.
    float value = defaultValue;
    channel.Get(&value, kFbxTypeFloat);
    return value;
}

bool FbxAnimCurveNode::RemoveExtraChannels() {
    // Channels follow one another in order, so with three typed channels the first extra one has
    // index 3.
    FbxProperty channel = GetChannel(static_cast<int>(mTypedChannelCount));
    while (channel.IsValid()) {
        // The next channel is fetched first, since the destroyed one can no longer name its
        // sibling.
        FbxProperty next = channel.GetSibling();
        channel.DestroyRecursively();
        channel = next;
    }
    return false;
}

bool FbxAnimCurveNode::SetQuaternionInterpolation(unsigned short mode) {
    // Modes above the tangent-dependent one are refused and the present mode stays.
    if (mode > kKFCurveNodeQuaternionTangentDependent) return false;
    mQuaternionMode = mode;
    // An existing mirror is told at once; otherwise GetKFCurveNode passes the mode on when it
    // creates a rotation mirror. Any mode but 0 also sends Evaluate through the mirror.
    if (mKFCurveNode) mKFCurveNode->SetQuaternionMode(mode);
    return true;
}

void FbxAnimCurveNode::SetTransformKindFromDataType(const FbxProperty& property) {
    // Goes by the data type alone, and one that is not listed leaves the present kind in place. An
    // existing mirror keeps the type it was created with.
    const char* name = property.GetPropertyDataType().GetName();
    if (std::strcmp(name, "Lcl Translation") == 0) mTransformKind = eTranslation;
    else if (std::strcmp(name, "Lcl Rotation") == 0) mTransformKind = eRotation;
    else if (std::strcmp(name, "Lcl Quaternion") == 0) mTransformKind = eQuaternion;
    else if (std::strcmp(name, "Lcl Scaling") == 0) mTransformKind = eScaling;
}

void FbxAnimCurveNode::ClearOwnedCurveFlag(int channel) {
    // With its mark cleared, a curve made for the mirror is treated as lent: ReleaseLentCurves
    // then detaches it instead of leaving it to be freed with the mirror.
    if (mOwnedCurveFlags && channel >= 0 && channel < mOwnedCurveFlagCount) mOwnedCurveFlags[channel] = 0;
}

// ---- Curves

FbxAnimCurveNode* FbxAnimCurveNode::Find(const char* name) {
    // The name is shortened here and the child names in FindIn, so long and short forms find the
    // same node. Null or empty finds nothing, which GetCurve and GetCurveCount turn into this
    // node.
    const FbxString shortName = ShortName(name);
    if (shortName.IsEmpty()) return nullptr;
    const char* own = GetName();
    if (std::strncmp(shortName.Buffer(), own, std::strlen(own)) == 0) return this;
    Visited visited;
    return FindIn(this, shortName, visited);
}

FbxAnimCurve* FbxAnimCurveNode::GetCurveOfNode(FbxAnimCurveNode* node, int channel, int curveIndex) {
    // An index outside the channels or the curves of a channel gives null rather than an error.
    if (!node || curveIndex < 0) return nullptr;
    FbxProperty property = node->GetChannel(channel);
    if (!property.IsValid() || curveIndex >= CurveCountOf(property)) return nullptr;
    return CurveOf(property, curveIndex);
}

FbxAnimCurve* FbxAnimCurveNode::GetCurve(int channel, int curveIndex, const char* nodeName) {
    FbxAnimCurveNode* node = Find(nodeName);
    // A name that is not found falls back to this node just as null does, so a curve returned here
    // does not prove that the named node exists.
    return GetCurveOfNode(node ? node : this, channel, curveIndex);
}

int FbxAnimCurveNode::GetCurveCount(int channel, const char* nodeName) {
    FbxAnimCurveNode* node = Find(nodeName);
    if (!node) node = this;
    return CurveCountOf(node->GetChannel(channel));
}

bool FbxAnimCurveNode::ConnectToChannel(FbxAnimCurve* curve, int channel, bool inFront) {
    FbxProperty property = GetChannel(channel);
    if (!curve || !property.IsValid()) return false;
    // Curve 0 is the one that evaluation reads, so the position matters. To put a curve in front,
    // the present sources are taken off and reconnected behind it: A, B with C in front becomes C,
    // A, B.
    if (!inFront) return property.ConnectSrcObject(curve);
    FbxArray<FbxObject*> previous;
    // All sources are noted before the first is disconnected, because each disconnection shifts
    // the indices of the rest.
    const int count = property.GetSrcObjectCount();
    for (int i = 0; i < count; ++i)
        if (previous.Add(property.GetSrcObject(i)) < 0) return false;  // nothing disconnected yet
    for (int i = 0; i < previous.GetCount(); ++i) property.DisconnectSrcObject(previous[i]);
    // The result speaks for the new curve alone. The former sources are reconnected whether or not
    // this succeeds.
    const bool connected = property.ConnectSrcObject(curve);
    for (int i = 0; i < previous.GetCount(); ++i)
        if (previous[i] != curve) (void)property.ConnectSrcObject(previous[i]);  // storage kept by the disconnection
    return connected;
}

bool FbxAnimCurveNode::ConnectToChannelByName(FbxAnimCurve* curve, const char* channel, bool inFront) {
    // Null stands for the first channel, an empty name is refused with -1, and other names are
    // looked up.
    const int index = channel && *channel ? GetChannelIndex(channel) : (channel ? -1 : 0);
    return index >= 0 && ConnectToChannel(curve, index, inFront);
}

bool FbxAnimCurveNode::DisconnectFromChannel(FbxAnimCurve* curve, int channel) {
    // The range is checked first because GetChannel would give an invalid property, on which the
    // disconnection is then called.
    if (!curve || channel < 0 || static_cast<unsigned int>(channel) >= GetChannelsCount()) return false;
    return GetChannel(channel).DisconnectSrcObject(curve);
}

FbxAnimCurve* FbxAnimCurveNode::CreateCurve(const char* nodeName, int channel) {
    if (!nodeName || !*nodeName) return nullptr;
    FbxAnimCurveNode* node = Find(nodeName);
    // No fallback to this node here, unlike GetCurve: a curve must not be made on a node other
    // than the one named.
    if (!node) return nullptr;
    FbxProperty property = node->GetChannel(channel);
    if (!property.IsValid()) return nullptr;
    FbxAnimCurve* curve = FbxAnimCurve::Create(GetScene(), "");
    if (!curve) return nullptr;
    // Until it is connected the new curve belongs to this function, so a failed connection
    // destroys it.
    if (!property.ConnectSrcObject(curve)) {
        curve->Destroy();
        return nullptr;
    }
    // The curve takes over the channel's present value as its own.
    SetCurveDefaultValue(curve, property.Get<double>());
    return curve;
}

FbxAnimCurve* FbxAnimCurveNode::CreateCurveByChannelName(const char* nodeName, const char* channelName) {
    if (!nodeName || !*nodeName) return nullptr;
    FbxAnimCurveNode* node = Find(nodeName);
    if (!node) return nullptr;
    const int index = node->GetChannelIndex(channelName);
    // GetChannelIndex answers 0 for an empty name, so that case is refused here; a null name still
    // means the first channel. CreateCurve then repeats the search by the same name and reaches
    // the same node.
    if (index < 0 || (channelName && *channelName == '\0')) return nullptr;
    return CreateCurve(nodeName, index);
}

void FbxAnimCurveNode::SetCurveDefaultValue(FbxAnimCurve* curve, double value) {
    FbxAnimCurveKFCurve* engineCurve = dynamic_cast<FbxAnimCurveKFCurve*>(curve);
    KFCurve* kfCurve = engineCurve ? engineCurve->GetKFCurve() : nullptr;
    // The engine keeps floats, so the double loses precision here. A curve without an engine curve
    // is left as it is.
    if (kfCurve) kfCurve->SetValue(static_cast<float>(value));
}

bool FbxAnimCurveNode::IsComposite() const {
    // A composite node groups other nodes: it has at least one child node, no curve connected
    // straight to its root property, and no channels.
    if (ChildNodeCount(this) == 0) return false;
    if (FbxAnimCurve::ClassId.IsValid() && mRootProperty.GetSrcObjectCountByCriteria(CurveCriteria()) > 0)
        return false;
    return GetChannelsCount() == 0;
}

bool FbxAnimCurveNode::IsAnimated(bool recursive) const {
    Visited visited;
    return IsAnimatedIn(this, recursive, visited);
}

bool FbxAnimCurveNode::GetAnimationInterval(FbxTimeSpan& span) const {
    Visited visited;
    // False means that no curve gave an interval, and the span is then as the caller passed it.
    return IntervalIn(this, span, visited);
}

// ---- Evaluation

bool FbxAnimCurveNode::EnsureHints() {
    // Allocated once, with one zeroed entry per channel at that moment, and not resized when
    // channels are added later. Readers therefore compare with mHintCount; if the allocation
    // fails, evaluation simply goes on without hints.
    if (mHints) return true;
    const int count = static_cast<int>(GetChannelsCount());
    if (count == 0) return false;
    mHints = static_cast<int32_t*>(FbxCalloc(static_cast<size_t>(count), sizeof(int32_t)));
    mHintCount = mHints ? count : 0;
    return mHints != nullptr;
}

void FbxAnimCurveNode::Evaluate(double* values, FbxTime time) {
    // The caller's array needs room for one value per channel, counting channels added after the
    // typed ones.
    if (!values) return;
    EnsureHints();
    const int count = static_cast<int>(GetChannelsCount());
    // Quaternion interpolation needs the angles together, so the engine mirror evaluates them as a
    // group. If the mirror or the scratch space cannot be had, the channels are evaluated one by
    // one below.
    if (mQuaternionMode != 0) {
        if (!mKFCurveNode) GetKFCurveNode(false);
        if (mKFCurveNode) {
            // The mirror may write one more value than there are channels (its
            // own curve); it writes into scratch space sized for that.
            double local[24];
            const size_t needed = static_cast<size_t>(count) + 4;
            // The local array serves up to 20 channels, 20 + 4 being 24; from 21 on the space
            // comes from the heap and is freed after the copy.
            double* scratch = needed <= 24 ? local : static_cast<double*>(FbxCalloc(needed, sizeof(double)));
            if (scratch) {
                for (size_t i = 0; i < needed; ++i) scratch[i] = 0.0;
                mKFCurveNode->Evaluate(scratch, time);
                for (int i = 0; i < count; ++i) values[i] = scratch[i];
                if (scratch != local) FbxFree(scratch);
                return;
            }
        }
    }
    int index = 0;
    for (FbxProperty channel = mChannels.GetChild(); channel.IsValid() && index < count;
         channel = channel.GetSibling(), ++index) {
        FbxAnimCurve* curve = CurveOf(channel, 0);
        // Each channel has its own hint, since its curve may have keys at other times than its
        // neighbours. Channels past the hint array pass null, and one without a curve gives its
        // property value.
        if (curve) values[index] = curve->Evaluate(time, index < mHintCount ? &mHints[index] : nullptr);
        else values[index] = channel.Get<double>();
    }
}

// ---- Engine mirror

KFCurveNode* FbxAnimCurveNode::GetKFCurveNode(bool noCreate) {
    // Returns the mirror with its curves linked afresh on each call. With noCreate a missing
    // mirror stays missing, but an existing one is still rebuilt, so child nodes obtained from an
    // earlier call must not be kept.
    if (!mKFCurveNode && !noCreate) {
        const char* typeName = "Number";
        int layerType = kKFCurveNodeLayerAdditive;
        if (mTransformKind == eTranslation) {
            typeName = "Translation";
        } else if (mTransformKind == eRotation || mTransformKind == eQuaternion) {
            typeName = "Lcl Rotation";
            layerType = kKFCurveNodeLayerRotation;
        } else if (mTransformKind == eScaling) {
            typeName = "Scaling";
            layerType = kKFCurveNodeLayerScaling;
        }
        mKFCurveNode = KFCurveNodeCreate(GetName(), FbxGetDataTypeFromName(typeName), layerType);
        // Quaternion modes make sense for rotations alone, so other layer types are left without
        // one.
        if (mKFCurveNode && layerType == kKFCurveNodeLayerRotation) mKFCurveNode->SetQuaternionMode(mQuaternionMode);
    }
    // Has to run before new flags are allocated, because it needs the old ones to tell lent curves
    // from owned ones and then frees them.
    ReleaseLentCurves();
    if (!mKFCurveNode) return nullptr;

    const int count = static_cast<int>(GetChannelsCount());
    if (count > 0) {
        // One byte per channel: 1 marks a curve made here for a channel that has none, 0 a curve
        // lent by the channel.
        mOwnedCurveFlags = static_cast<uint8_t*>(FbxCalloc(static_cast<size_t>(count), 1));
        mOwnedCurveFlagCount = mOwnedCurveFlags ? count : 0;
    }
    auto curveFor = [this](const FbxProperty& channel, int index) -> KFCurve* {
        KFCurve* curve = EngineCurveOf(channel);
        if (!curve) {
            curve = KFCurveCreate();
            // Without flags a curve made here could not be told from a lent
            // one and would leak; it is not made then.
            if (curve && !mOwnedCurveFlags) {
                KFCurveDestroy(curve);
                curve = nullptr;
            }
            if (curve) mOwnedCurveFlags[index] = 1;
        }
        // The channel's value is written into lent curves too, so building the mirror also updates
        // the engine curves of the scene.
        if (curve) curve->SetValue(channel.Get<float>());
        return curve;
    };
    // A single channel gets no child node: the mirror itself holds the curve. ReleaseLentCurves
    // follows the same layout when it finds no children.
    if (count == 1) {
        const FbxProperty channel = GetChannel(0);
        if (KFCurve* curve = curveFor(channel, 0)) mKFCurveNode->SetCurve(curve, false);
        return mKFCurveNode;
    }
    int index = 0;
    for (FbxProperty channel = mChannels.GetChild(); channel.IsValid() && index < count;
         channel = channel.GetSibling(), ++index) {
        // Child i stands for channel i (the release relies on it), so the
        // mirror stops at the first child that cannot be made.
        KFCurveNode* child = KFCurveNodeCreate(channel.GetNameAsText(), FbxGetDataTypeFromName("Number"));
        if (!child) break;
        KFCurve* curve = curveFor(channel, index);
        const bool owned = mOwnedCurveFlags && mOwnedCurveFlags[index];
        if (curve) child->SetCurve(curve, false);
        if (mKFCurveNode->Add(child) < 0) {
            // The curve goes back to its lender before the child is freed.
            if (curve && !owned) child->SetCurve(nullptr, false);
            KFCurveNodeDestroy(child);
            // The curve made for this child went with it, so its mark must not stay behind.
            if (owned) mOwnedCurveFlags[index] = 0;
            break;
        }
    }
    return mKFCurveNode;
}

void FbxAnimCurveNode::ReleaseLentCurves() {
    if (!mKFCurveNode) return;
    const int children = mKFCurveNode->GetCount();
    // A mirror without children holds its curve itself and is then the one target, standing for
    // channel 0.
    const int targets = children > 0 ? children : 1;
    for (int i = 0; i < targets; ++i) {
        KFCurveNode* target = children > 0 ? mKFCurveNode->Get(i) : mKFCurveNode;
        if (!target || !target->GetCurve()) continue;
        KFCurve* lent = EngineCurveOf(GetChannel(i));
        const bool owned = mOwnedCurveFlags && i < mOwnedCurveFlagCount && mOwnedCurveFlags[i];
        // Whatever the channel still has connected is detached even if marked as owned, and so is
        // a curve without a mark. Curves that stay attached were made for the mirror and go with
        // it.
        if (target->GetCurve() == lent || !owned) target->SetCurve(nullptr, false);
    }
    // Freed after the loop, which still reads the marks. GetKFCurveNode allocates a new set for
    // the channels it then finds.
    FbxFree(mOwnedCurveFlags);
    mOwnedCurveFlags = nullptr;
    mOwnedCurveFlagCount = 0;
    // The time warp belongs to whoever attached it (the scene's time-warp
    // sets hold theirs uncounted): it is detached, never destroyed here.
    mKFCurveNode->DetachTimeWarp();
    mKFCurveNode->Clear();
}

void FbxAnimCurveNode::ReleaseKFCurveNode() {
    if (!mKFCurveNode) return;
    // Lent curves leave first; destroying the mirror with them attached would take the scene's own
    // curves along.
    ReleaseLentCurves();
    KFCurveNodeDestroy(mKFCurveNode);
    mKFCurveNode = nullptr;
}

unsigned int FbxAnimCurveNode::SyncChannelValuesFromCurves() {
    const unsigned int count = GetChannelsCount();
    for (unsigned int i = 0; i < count; ++i) {
        const int index = static_cast<int>(i);
        KFCurve* curve = EngineCurveOf(GetChannel(index));
        // A channel without an engine curve may still have one that was made for the mirror; child
        // i stands for channel i, so its value is taken from there.
        if (!curve && mKFCurveNode) {
            KFCurveNode* child = index < mKFCurveNode->GetCount() ? mKFCurveNode->Get(index) : nullptr;
            curve = child ? child->GetCurve() : nullptr;
        }
        if (curve) SetChannelValue(index, curve->GetValue());
    }
    // The number of channels looked at, not of values that changed.
    return count;
}

// ---- Collections

namespace {

// A lookup on the way that ran out of memory answers "none" and would leave
// a curve out unseen: a collection is whole only when no allocation of the
// thread failed meanwhile, and is emptied otherwise.
bool CollectedWhole(FbxArray<FbxAnimCurve*>& curves, uint64_t failuresBefore) {
    // The counter is compared rather than a result, since the lookups cannot report a failure: 5
    // before and 6 after means that something may be missing.
    if (FbxAllocationFailureCount() == failuresBefore) return true;
    curves.Clear();
    return false;
}

}  // namespace

bool FbxCollectAnimCurvesOfStack(FbxAnimStack* stack, FbxArray<FbxAnimCurve*>& curves) {
    const uint64_t failures = FbxAllocationFailureCount();
    curves.Clear();
    // No stack is not a failure: the list is empty and the result true. False is kept for
    // collections that could not be completed.
    if (!stack) return true;
    for (int l = 0; l < stack->GetLayerCount(); ++l) {
        FbxAnimLayer* layer = stack->GetLayer(l);
        const int nodeCount = layer ? layer->GetCurveNodeCount() : 0;
        for (int n = 0; n < nodeCount; ++n) {
            FbxAnimCurveNode* node = layer->GetCurveNode(n);
            const int channels = node ? static_cast<int>(node->GetChannelsCount()) : 0;
            for (int c = 0; c < channels; ++c) {
                const FbxProperty channel = node->GetChannel(c);
                const int count = CurveCountOf(channel);
                // Takes every curve of a channel, not just the first. Nothing looks for
                // duplicates, so a curve reached along two ways is offered to the list twice.
                for (int k = 0; k < count; ++k) {
                    FbxAnimCurve* curve = CurveOf(channel, k);
                    if (curve && curves.Add(curve) < 0) return CollectedWhole(curves, failures);
                }
            }
        }
    }
    return CollectedWhole(curves, failures);
}

bool FbxCollectAnimCurvesOfObject(FbxObject* object, FbxAnimStack* stack, FbxArray<FbxAnimCurve*>& curves) {
    const uint64_t failures = FbxAllocationFailureCount();
    curves.Clear();
    if (!object || !stack || !FbxAnimCurveNode::ClassId.IsValid()) return true;
    for (int l = 0; l < stack->GetLayerCount(); ++l) {
        FbxAnimLayer* layer = stack->GetLayer(l);
        if (!layer) continue;
        // Starts from the object's properties instead of the layer's node list, so that curve
        // nodes driving other objects stay out.
        for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
             property = object->GetNextProperty(property)) {
            // Contributes at most one node per property and layer; a property not animated in this
            // layer gives null and so no channels.
            FbxAnimCurveNode* node = CurveNodeInLayer(property, layer);
            const int channels = node ? static_cast<int>(node->GetChannelsCount()) : 0;
            for (int c = 0; c < channels; ++c) {
                const int count = node->GetCurveCount(c);
                for (int k = 0; k < count; ++k) {
                    FbxAnimCurve* curve = node->GetCurve(c, k);
                    if (curve && curves.Add(curve) < 0) return CollectedWhole(curves, failures);
                }
            }
        }
    }
    return CollectedWhole(curves, failures);
}

void FbxDestroyCurveNodeAndCurves(FbxAnimCurveNode* curveNode) {
    if (!curveNode) return;
    // Curve 0 is fetched again each time, because the next curve moves up once it is gone. Curves
    // are destroyed even if they are connected elsewhere as well.
    for (unsigned int c = 0; c < curveNode->GetChannelsCount(); ++c)
        while (FbxAnimCurve* curve = curveNode->GetCurve(static_cast<int>(c), 0)) {
            // Without this exit a curve that cannot be disconnected would be returned again and
            // again; the rest of that channel is left alone. Disconnecting before destroying also
            // makes ConnectNotify release a mirror that still holds the curve.
            if (!curveNode->DisconnectFromChannel(curve, static_cast<int>(c))) break;
            curve->Destroy();
        }
    curveNode->Destroy();
}

}  // namespace orvan
