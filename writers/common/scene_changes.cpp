// The record of the changes a writer makes to the host's scene, and the
// kinds of change every writer uses.
#include "writers/common/scene_changes.h"

#include <cstring>

#include "animation/curves/anim_curve.h"
#include "animation/curves/kfcurve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_stack.h"
#include "core/fbx_string.h"
#include "core/vector.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/shape.h"
#include "nodes/node.h"
#include "object/data_type.h"
#include "object/object.h"
#include "object/property_page.h"
#include "scene/scene.h"

namespace orvan {

namespace {

/// The block of a change starts at its most derived object.
void FreeChange(FbxSceneChange* change) {
    if (!change) return;
    // The cast gives the start of the whole object, which is the address to free even if the base
    // part lies elsewhere in it. It has to come before the destructor, because it reads the
    // object's dynamic type.
    void* block = dynamic_cast<void*>(change);
    change->~FbxSceneChange();
    FbxFree(block);
}

// The name and name space an object had before a writer renamed it. The object is held by plain
// pointer, so it must still exist when the change is undone or asked whether it changed anything.
class NameChange : public FbxSceneChange {
public:
    explicit NameChange(FbxObject* object) : mObject(object) {}
    /// Copies the name and name space; false when a failed allocation cut
    /// either short, since it would be put back short.
    bool Keep() {
        // The string assignments report no failure themselves, so the allocator's failure count is
        // compared before and after them.
        const uint64_t failures = FbxAllocationFailureCount();
        mName = mObject->GetName();
        mNameSpace = mObject->GetNameSpace();
        return FbxAllocationFailureCount() == failures;
    }
    void Undo() override {
        mObject->SwapName(mName);
        mObject->SwapNameSpace(mNameSpace);
    }
    // Compares with the names the object has now, so it gives a useful answer once the renaming is
    // over; before that, each entry would look unchanged.
    bool ChangedNothing() const override {
        // The local copy keeps the characters alive for the comparison below.
        const FbxString nameSpace = mObject->GetNameSpace();
        return std::strcmp(mObject->GetName(), mName.Buffer()) == 0 &&
               std::strcmp(nameSpace.Buffer(), mNameSpace.Buffer()) == 0;
    }

private:
    FbxObject* mObject;
    FbxString mName;
    FbxString mNameSpace;
};

// Reads both values in its constructor, so it needs no Keep, but it must be recorded before the
// node's post-rotation or its active flag is changed.
class PostRotationChange : public FbxSceneChange {
public:
    explicit PostRotationChange(FbxNode* node)
        : mNode(node), mPostRotation(node->GetPostRotation(eFbxSourcePivot)), mActive(node->GetRotationActive()) {}
    void Undo() override {
        mNode->SetRotationActive(mActive);
        mNode->SetPostRotation(eFbxSourcePivot, mPostRotation);
    }

private:
    FbxNode* mNode;
    FbxVector4 mPostRotation;
    bool mActive;
};

// A slot made before its object exists, so that the memory for the record is secured first.
// TakeCreated fills it later; a slot that stayed empty undoes nothing.
class CreatedObject : public FbxSceneChange {
public:
    void Undo() override {
        if (!mObject) return;
        // The scene keeps the stack it last evaluated; it had none before
        // the write made this one.
        FbxScene* scene = FbxCast<FbxAnimStack>(mObject) ? mObject->GetScene() : nullptr;
        // The scene was looked up before this call because the object cannot be asked for it once
        // it is destroyed.
        mObject->Destroy();
        if (scene) scene->SetCurrentAnimStack(nullptr);
    }
    bool TakeCreated(FbxObject* object) override {
        // A filled slot refuses, which sends FbxWriterSceneChanges::Created on to an older one.
        if (mObject) return false;
        mObject = object;
        return true;
    }

private:
    FbxObject* mObject = nullptr;
};

// Undo clears the flag without looking at what it was before. That is right because HideProperty
// records a property just when the flag was not set.
class HiddenProperty : public FbxSceneChange {
public:
    explicit HiddenProperty(const FbxProperty& property) : mProperty(property) {}
    void Undo() override {
        if (mProperty.IsValid()) mProperty.ModifyFlag(kFbxPropertyNotSavable, false);
    }

private:
    FbxProperty mProperty;
};

// The value of a property of any type, held in a reference-counted FbxPropertyValue. Keep takes
// one reference and the destructor gives it back, whether or not the change was undone.
class ValueChange : public FbxSceneChange {
public:
    explicit ValueChange(const FbxProperty& property) : mProperty(property) {}
    ~ValueChange() override {
        if (mValue) mValue->Release();
    }
    /// Copies the value now, before it is changed; false when memory runs out.
    bool Keep() {
        mInherit = mProperty.GetValueInheritType();
        mValue = FbxPropertyValue::Create(mProperty.GetType(), nullptr);
        if (!mValue) return false;
        mValue->AddRef();
        // A type without storage has nothing to copy and counts as kept; its inheritance is still
        // put back.
        return !mValue->GetStorage() || mProperty.Get(mValue->GetStorage(), mProperty.GetType());
    }
    void Undo() override {
        if (!mProperty.IsValid() || !mValue) return;
        if (mValue->GetStorage()) (void)mProperty.Set(mValue->GetStorage(), mProperty.GetType(), false);
        // Setting made the value the property's own; one taken from above
        // before goes back to following it.
        (void)mProperty.SetValueInheritType(mInherit);
    }

private:
    FbxProperty mProperty;
    FbxPropertyValue* mValue = nullptr;
    FbxInheritType mInherit = eFbxOverride;
};

// Undo sets the savable flag unconditionally, so UnsaveObject must record just those objects that
// had it.
class UnsavedObject : public FbxSceneChange {
public:
    explicit UnsavedObject(FbxObject* object) : mObject(object) {}
    void Undo() override { mObject->SetObjectFlags(FbxObject::kSavable, true); }

private:
    FbxObject* mObject;
};

class AddedProperty : public FbxSceneChange {
public:
    explicit AddedProperty(const FbxProperty& property) : mProperty(property) {}
    // The loop runs from the last source down, because a destroyed curve node drops out of the
    // property's source list and would shift the ones after it. The property goes last, since the
    // curve nodes are found through it.
    void Undo() override {
        if (!mProperty.IsValid()) return;
        // Left behind, the animation copied onto it would be written,
        // unattached, by every later save, one more set each time. Found
        // through the property's own connections: a search by layer could
        // need memory.
        for (int i = mProperty.GetSrcObjectCount() - 1; i >= 0; --i)
            if (FbxAnimCurveNode* node = FbxCast<FbxAnimCurveNode>(mProperty.GetSrcObject(i)))
                FbxDestroyCurveNodeAndCurves(node);
        mProperty.Destroy();
    }

private:
    FbxProperty mProperty;
};

/// One property's value, kept inline so that putting it back allocates
/// nothing; only the plain kinds of value a transform or a channel has.
class KeptValue {
public:
    // Another type gives false, and so does a failed read; `mKept` then stays false and Put does
    // nothing.
    bool Keep(const FbxProperty& property) {
        mProperty = property;
        const FbxTypeCode type = property.GetType();
        switch (type) {
            case kFbxTypeBool: case kFbxTypeInteger: case kFbxTypeEnum: case kFbxTypeNumber: case kFbxTypeVector:
                break;
            default: return false;
        }
        mInherit = property.GetValueInheritType();
        mAnimated = property.GetFlag(kFbxPropertyAnimated);
        // The size is tested before the read, so that Get cannot write past the inline buffer.
        mKept = FbxTypeSizeOf(type) <= sizeof mValue && property.Get(mValue, type);
        return mKept;
    }
    // The inheritance is set last, because storing a value makes it the property's own.
    void Put() {
        if (!mKept || !mProperty.IsValid()) return;
        // A curve node made and destroyed for the write leaves the flag set.
        if (mProperty.GetFlag(kFbxPropertyAnimated) != mAnimated)
            (void)mProperty.ModifyFlag(kFbxPropertyAnimated, mAnimated);
        // A value that was inherited is inherited again; storing it first
        // would make a local value, which needs memory.
        if (mInherit != eFbxInherit) (void)mProperty.Set(mValue, mProperty.GetType(), false);
        (void)mProperty.SetValueInheritType(mInherit);
    }

private:
    FbxProperty mProperty;
    // Room for three doubles, the largest of the accepted kinds, aligned so that they can be read
    // and written in place.
    alignas(8) unsigned char mValue[sizeof(FbxDouble3)] = {};
    FbxInheritType mInherit = eFbxOverride;
    bool mAnimated = false;
    bool mKept = false;
};

/// The node's properties a pivot conversion writes, in a fixed order.
constexpr int kTransformValueCount = 42;
// The parameter is a reference to an array of exactly 42 pointers. A property added to the list
// needs the constant raised with it: too many entries do not compile, while too few leave null
// pointers that NodeTransformChange::Keep would dereference.
void TransformProperties(FbxNode& n, FbxProperty* (&out)[kTransformValueCount]) {
    FbxProperty* list[kTransformValueCount] = {
        &n.LclTranslation, &n.LclRotation, &n.LclScaling, &n.QuaternionInterpolate, &n.RotationOffset,
        &n.RotationPivot, &n.ScalingOffset, &n.ScalingPivot, &n.PreRotation, &n.PostRotation,
        &n.GeometricTranslation, &n.GeometricRotation, &n.GeometricScaling, &n.RotationOrder,
        &n.RotationSpaceForLimitOnly, &n.TranslationActive, &n.TranslationMinX, &n.TranslationMinY,
        &n.TranslationMinZ, &n.TranslationMin, &n.TranslationMaxX, &n.TranslationMaxY, &n.TranslationMaxZ,
        &n.TranslationMax, &n.RotationActive, &n.RotationMinX, &n.RotationMinY, &n.RotationMinZ, &n.RotationMin,
        &n.RotationMaxX, &n.RotationMaxY, &n.RotationMaxZ, &n.RotationMax, &n.ScalingActive, &n.ScalingMinX,
        &n.ScalingMinY, &n.ScalingMinZ, &n.ScalingMin, &n.ScalingMaxX, &n.ScalingMaxY, &n.ScalingMaxZ,
        &n.ScalingMax};
    for (int i = 0; i < kTransformValueCount; ++i) out[i] = list[i];
}

// The state a pivot conversion changes on a node: the 42 properties above and the node's pivot
// sets. Its size is fixed by the inline values, so undoing the property part needs no list of its
// own.
class NodeTransformChange : public FbxSceneChange {
public:
    explicit NodeTransformChange(FbxNode& node) : mNode(node) {}
    bool Keep() {
        FbxProperty* properties[kTransformValueCount];
        TransformProperties(mNode, properties);
        // The first property that cannot be kept ends the copy. RecordKept then drops the whole
        // change, so a node is either recorded completely or not at all.
        for (int i = 0; i < kTransformValueCount; ++i)
            if (!mValues[i].Keep(*properties[i])) return false;
        return mNode.CopyPivotSets(mPivots);
    }
    void Undo() override {
        for (KeptValue& value : mValues) value.Put();
        mNode.RestorePivotSets(mPivots);
    }

private:
    FbxNode& mNode;
    KeptValue mValues[kTransformValueCount];
    FbxNodePivots mPivots;
};

// The channel values, curves and keys of a curve node. The curves themselves are noted by pointer
// and their keys are cloned, so after the undo the host has the same curve objects with their
// earlier keys.
class CurveNodeChange : public FbxSceneChange {
public:
    static constexpr int kChannels = 3;
    explicit CurveNodeChange(FbxAnimCurveNode& node) : mNode(node) {}
    ~CurveNodeChange() override {
        // Frees the clones this change still owns; those handed back by Undo have been set to null
        // there.
        for (KFCurve* keys : mKeys) KFCurveDestroy(keys);
    }
    bool Keep() {
        mCount = static_cast<int>(mNode.GetChannelsCount());
        // A node with more than three channels is refused, since the arrays below hold three.
        if (mCount > kChannels) return false;
        mMode = mNode.GetQuaternionInterpolation();
        for (int c = 0; c < mCount; ++c) {
            if (!mValues[c].Keep(mNode.GetChannel(c))) return false;
            mCurves[c] = FbxCast<FbxAnimCurveKFCurve>(mNode.GetCurve(c, 0));
            // A channel without a curve keeps a null entry in `mCurves`, which tells Undo that any
            // curve found there later was added by the write.
            if (!mNode.GetCurve(c, 0)) continue;
            // A curve of another class, or one without an engine curve, has no keys to clone. It
            // fails the record at the test below, so it cannot be mistaken for a channel that had
            // no curve.
            KFCurve* engine = mCurves[c] ? mCurves[c]->GetKFCurve() : nullptr;
            mKeys[c] = engine ? engine->Clone() : nullptr;
            if (!mKeys[c]) return false;
            // What a copy leaves out: the flags, the merge threshold and
            // the change counter.
            mKeys[c]->SetMergeAttributes(engine->GetMergeAttributes());
            mKeys[c]->SetMergeThreshold(engine->GetMergeThreshold());
            // The counter can be moved but not set, so the difference is added: with 12 on the
            // original and 3 on the clone, 9 is added.
            mKeys[c]->AddToChangeCounter(engine->GetChangeCounter() - mKeys[c]->GetChangeCounter());
            mKeys[c]->SetBufferLock1(engine->GetBufferLock1());
            mKeys[c]->SetBufferLock2(engine->GetBufferLock2());
        }
        return true;
    }
    void Undo() override {
        for (int c = 0; c < mCount; ++c) {
            FbxProperty channel = mNode.GetChannel(c);
            // Curves the write added to a channel that had none go; a
            // noted curve the write took off its channel comes back, into
            // the storage its disconnection kept.
            if (!mCurves[c]) {
                // Counts down because taking a curve off the channel shortens the list being
                // walked.
                for (int i = channel.GetSrcObjectCount() - 1; i >= 0; --i)
                    if (FbxAnimCurve* added = FbxCast<FbxAnimCurve>(channel.GetSrcObject(i))) {
                        (void)mNode.DisconnectFromChannel(added, c);
                        added->Destroy();
                    }
            } else {
                if (!channel.IsConnectedSrcObject(mCurves[c])) (void)channel.ConnectSrcObject(mCurves[c]);
                mCurves[c]->SetKFCurve(mKeys[c]);
                // The curve has taken over the clone, so the pointer is cleared to keep the
                // destructor from destroying it as well.
                mKeys[c] = nullptr;
            }
            // Put also settles the channel's animated flag, so it runs after the curves have been
            // connected or taken off.
            mValues[c].Put();
        }
        (void)mNode.SetQuaternionInterpolation(mMode);
        mNode.ReleaseKFCurveNode();
    }

private:
    FbxAnimCurveNode& mNode;
    int mCount = 0;
    unsigned short mMode = 0;
    KeptValue mValues[kChannels];
    FbxAnimCurveKFCurve* mCurves[kChannels] = {};
    KFCurve* mKeys[kChannels] = {};
};

// A slot for a curve node that the write is about to make for a property. It must be recorded
// before the node is connected, because the constructor reads the animated flag that Undo puts
// back.
class CreatedCurveNode : public FbxSceneChange {
public:
    explicit CreatedCurveNode(const FbxProperty& property)
        : mProperty(property), mAnimated(property.GetFlag(kFbxPropertyAnimated)) {}
    void Undo() override {
        FbxDestroyCurveNodeAndCurves(mNode);
        // The curve node's connection marked the property animated.
        if (mProperty.IsValid()) (void)mProperty.ModifyFlag(kFbxPropertyAnimated, mAnimated);
    }
    bool TakeCreated(FbxObject* object) override {
        if (mNode) return false;
        mNode = FbxCast<FbxAnimCurveNode>(object);
        // An object that is not a curve node is refused, and the search goes on to an older slot.
        // Null is accepted and leaves this slot open: the search ends here, and a later curve node
        // can still take it.
        return mNode != nullptr || object == nullptr;
    }

private:
    FbxProperty mProperty;
    bool mAnimated;
    FbxAnimCurveNode* mNode = nullptr;
};

/// A copy of `count` points, put back over the same storage.
class KeptPoints {
public:
    KeptPoints() = default;
    KeptPoints(const KeptPoints&) = delete;
    KeptPoints& operator=(const KeptPoints&) = delete;
    ~KeptPoints() { FbxFree(mPoints); }
    bool Keep(const FbxVector4* points, int count) {
        // No points counts as success and leaves `mCount` at 0, so a later Put does nothing for
        // points that have appeared since.
        if (count <= 0 || !points) return true;
        mPoints = static_cast<FbxVector4*>(FbxMalloc(sizeof(FbxVector4) * static_cast<size_t>(count)));
        if (!mPoints) return false;
        for (int i = 0; i < count; ++i) mPoints[i] = points[i];
        mCount = count;
        return true;
    }
    void Put(FbxVector4* points, int count) const {
        // The copy fits just the number of points it was made from; with a different number the
        // current points are left as they are.
        if (!points || count != mCount) return;
        for (int i = 0; i < count; ++i) points[i] = mPoints[i];
    }

private:
    FbxVector4* mPoints = nullptr;
    int mCount = 0;
};

// What a change of pivot moves in a geometry: the pivot itself, its control points, the target
// shapes of the same size and the normals of the first layer.
class GeometryChange : public FbxSceneChange {
public:
    explicit GeometryChange(FbxGeometry& geometry) : mGeometry(geometry) {}
    ~GeometryChange() override {
        // The list holds raw pointers in plain structs, so the copies have to be freed by hand.
        for (int i = 0; i < mShapes.GetCount(); ++i) FbxDestroyAndFree(mShapes[i].mPoints);
    }
    bool Keep() {
        mGeometry.GetPivot(mPivot);
        const int count = mGeometry.GetControlPointsCount();
        if (!mPoints.Keep(mGeometry.GetControlPoints(), count)) return false;
        // The target shapes the pivot moves: those as large as the geometry.
        for (int b = 0; b < mGeometry.GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
            auto* blend = FbxCast<FbxBlendShape>(mGeometry.GetDeformer(b, FbxDeformer::eBlendShape));
            for (int c = 0; blend && c < blend->GetChannelCount(); ++c) {
                FbxBlendShapeChannel* channel = blend->GetChannel(c);
                for (int t = 0; channel && t < channel->GetTargetShapeCount(); ++t) {
                    FbxShape* shape = channel->GetTargetShape(t);
                    // A shape of another size is not moved with the pivot, so it needs no copy.
                    if (!shape || shape->GetControlPointsCount() != count) continue;
                    // Room is made before the copy is constructed, so that adding it cannot fail
                    // and leave it without an owner.
                    if (!mShapes.Reserve(mShapes.GetCount() + 1)) return false;
                    KeptPoints* points = FbxConstructNew<KeptPoints>();
                    if (!points) return false;
                    (void)mShapes.Add({shape, points});  // room was reserved
                    // The copy is already in `mShapes` here, so when this fails the destructor
                    // still frees it.
                    if (!points->Keep(shape->GetControlPoints(), count)) return false;
                }
            }
        }
        FbxLayer* layer = mGeometry.GetLayer(0);
        mNormals = layer ? layer->GetElementType1() : nullptr;
        if (!mNormals) return true;
        FbxLayerElementArrayTemplate<FbxVector4>& direct = mNormals->GetDirectArray();
        FbxVector4* values = direct.GetLocked(eFbxLayerArrayReadLock);
        // Null can mean an empty array or a lock that was not given. The raw count tells them
        // apart: 0 means there was nothing to keep, anything else means the normals could not be
        // copied.
        if (!values) return direct.RawCount() == 0;
        const bool kept = mNormalValues.Keep(values, direct.RawCount());
        // Released before the result is returned, so that a failed copy does not leave the host's
        // array locked.
        direct.Release(&values);
        return kept;
    }
    void Undo() override {
        FbxAffineMatrix now;
        mGeometry.GetPivot(now);
        // Without a change of pivot there is nothing to store, which could need memory.
        bool same = true;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) same = same && now.Get(r, c) == mPivot.Get(r, c);
        // The pivot is set before the points, so that the kept points have the last word on where
        // they lie.
        if (!same) (void)mGeometry.SetPivot(mPivot);
        mPoints.Put(mGeometry.GetControlPoints(), mGeometry.GetControlPointsCount());
        for (int i = 0; i < mShapes.GetCount(); ++i)
            mShapes[i].mPoints->Put(mShapes[i].mShape->GetControlPoints(), mShapes[i].mShape->GetControlPointsCount());
        if (!mNormals) return;
        FbxLayerElementArrayTemplate<FbxVector4>& direct = mNormals->GetDirectArray();
        // The write lock is needed because the kept normals are copied straight into the host's
        // array.
        FbxVector4* values = direct.GetLocked(eFbxLayerArrayReadWriteLock);
        if (!values) return;
        mNormalValues.Put(values, direct.RawCount());
        direct.Release(&values);
    }

private:
    struct Shape {
        FbxShape* mShape;
        KeptPoints* mPoints;
    };
    FbxGeometry& mGeometry;
    FbxAffineMatrix mPivot;
    KeptPoints mPoints;
    FbxArray<Shape> mShapes;
    FbxLayerElementNormal* mNormals = nullptr;
    KeptPoints mNormalValues;
};

}  // namespace

// A writer that leaves early still gives the scene back. After an explicit Restore the list is
// empty and this does nothing.
FbxWriterSceneChanges::~FbxWriterSceneChanges() { Restore(); }

bool FbxWriterSceneChanges::MakeRoom() {
    // The capacity starts at 8 and doubles when it is full, so a list of 8 grows to 16. The
    // doubling is done in 64 bits and cut to INT32_MAX; a list that already holds that many
    // entries gets no more room.
    const int count = mChanges.GetCount();
    if (count < mChanges.GetCapacity()) return true;
    // Some writers record a change for every object of a large scene.
    const int64_t doubled = count < 8 ? 8 : int64_t{count} * 2;
    return count < INT32_MAX && mChanges.Reserve(doubled > INT32_MAX ? INT32_MAX : static_cast<int>(doubled));
}

// Frees the last change without undoing it, so it is meant for an entry whose change to the scene
// has not been made.
void FbxWriterSceneChanges::DropLast() { FreeChange(mChanges.RemoveLast()); }

template <class Change, class Target>
bool FbxWriterSceneChanges::RecordKept(Target&& target) {
    Change* change = Record<Change>(std::forward<Target>(target));
    if (!change) return false;
    // The entry is already the last in the list while Keep copies, so Keep must not record
    // anything itself: DropLast would then remove the wrong one.
    if (change->Keep()) return true;
    DropLast();
    return false;
}

bool FbxWriterSceneChanges::RecordName(FbxObject* object) { return object && RecordKept<NameChange>(object); }

// Records the scene and the objects connected to its root property, all of them or none.
bool FbxWriterSceneChanges::RecordNames(FbxScene& scene) {
    const FbxProperty& root = scene.GetRootProperty();
    const int count = root.GetSrcObjectCount();
    // Marks where this call's entries begin, so that a failure drops those and leaves the changes
    // recorded earlier.
    const int first = mChanges.GetCount();
    // One place for the scene and one for each connected object, made at once so that the list
    // need not grow on the way.
    bool recorded = mChanges.Reserve(first + count + 1) && RecordName(&scene);
    for (int i = 0; recorded && i < count; ++i) {
        FbxObject* object = root.GetSrcObject(i);
        // An empty connection is passed over and does not count as a failure.
        recorded = !object || RecordName(object);
    }
    if (recorded) return true;
    while (mChanges.GetCount() > first) DropLast();
    return false;
}

void FbxWriterSceneChanges::DropUnchangedNames() {
    // One pass that closes the gaps, in order: removing each unchanged entry
    // on its own would move the entries after it every time, a cost that
    // grows with the square of the scene's objects.
    int kept = 0;
    for (int i = 0; i < mChanges.GetCount(); ++i) {
        if (mChanges[i]->ChangedNothing())
            FreeChange(mChanges[i]);
        else
            mChanges[kept++] = mChanges[i];
    }
    // Of four entries where the second and fourth changed something, those two now stand at 0 and
    // 1, and the last two places are cut off. Their order is kept because Restore depends on it.
    mChanges.RemoveRange(kept, mChanges.GetCount() - kept);
}

bool FbxWriterSceneChanges::RecordPostRotation(FbxNode* node) {
    return node && Record<PostRotationChange>(node);
}

// Must succeed before the object is made, and Created must follow once it exists; an object made
// in between without a slot would have no record to remove it.
bool FbxWriterSceneChanges::ReserveCreated() { return Record<CreatedObject>() != nullptr; }

void FbxWriterSceneChanges::Created(FbxObject* object) {
    // The newest free slot takes the object. When none is free the object is not recorded and
    // stays in the scene after Restore.
    for (int i = mChanges.GetCount() - 1; i >= 0; --i)
        if (mChanges[i]->TakeCreated(object)) return;
}

bool FbxWriterSceneChanges::HideProperty(const FbxProperty& property) {
    // A property that is invalid or already hidden needs no change and counts as done. Recording
    // one the host had hidden would make Restore show it.
    if (!property.IsValid() || property.GetFlag(kFbxPropertyNotSavable)) return true;
    if (!Record<HiddenProperty>(property)) return false;
    // The flag is changed through a copy of the handle because the parameter is const; both name
    // the same property.
    FbxProperty(property).ModifyFlag(kFbxPropertyNotSavable, true);
    return true;
}

bool FbxWriterSceneChanges::RecordValue(const FbxProperty& property) {
    // An invalid property gives false here, unlike in HideProperty: the caller is about to write a
    // value and must not go on without a record.
    return property.IsValid() && RecordKept<ValueChange>(property);
}

bool FbxWriterSceneChanges::UnsaveObject(FbxObject* object) {
    // Only objects that were savable get the flag back afterwards.
    if (!object || !object->GetObjectFlags(FbxObject::kSavable)) return true;
    // Recorded before the flag is cleared, so when there is no memory for the record the object
    // stays savable.
    if (!Record<UnsavedObject>(object)) return false;
    object->SetObjectFlags(FbxObject::kSavable, false);
    return true;
}

bool FbxWriterSceneChanges::RecordAddedProperty(FbxProperty& property) {
    if (Record<AddedProperty>(property)) return true;
    // Without a record nothing would remove the property later, so it is destroyed at once. After
    // false the caller must not use it again.
    property.Destroy();
    return false;
}

bool FbxWriterSceneChanges::RecordNodeTransform(FbxNode& node) { return RecordKept<NodeTransformChange>(node); }

// To be called before the first edit of the curve node, since the keys are cloned as they are at
// this moment.
bool FbxWriterSceneChanges::RecordCurveNode(FbxAnimCurveNode& curveNode) { return RecordKept<CurveNodeChange>(curveNode); }

bool FbxWriterSceneChanges::ReserveCreatedCurveNode(const FbxProperty& property) {
    return Record<CreatedCurveNode>(property) != nullptr;
}

bool FbxWriterSceneChanges::RecordGeometry(FbxGeometry& geometry) { return RecordKept<GeometryChange>(geometry); }

// Passes the new curve node to the newest free slot, which ReserveCreatedCurveNode should have
// provided beforehand.
void FbxPivotConversionChanges::Made(FbxAnimCurveNode* curveNode) { mChanges.Created(curveNode); }

void FbxWriterSceneChanges::Restore() {
    // The last change is undone first, so something changed twice ends with its oldest state: a
    // value recorded at 1, set to 2, recorded again and set to 3 goes back to 2 and then to 1. It
    // also lets a change made to a created object be undone before that object is destroyed.
    while (mChanges.GetCount() > 0) {
        FbxSceneChange* change = mChanges.RemoveLast();
        change->Undo();
        FreeChange(change);
    }
}

}  // namespace orvan
