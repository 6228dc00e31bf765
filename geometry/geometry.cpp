/*
 * Adds deformers, target shapes, a pivot and temporary shape renaming to a geometry whose points
 * and layers sit in the base class. No member lists the deformers: they are source connections of
 * the root property, so a count or lookup queries those connections again. Target shapes are
 * reached from there, from blend shape to channel to shape, either by separate indices through
 * ChannelAt or by one running index through ShapeAt. The pivot is a matrix allocated on demand,
 * and a null pointer stands for the identity. ConvertShapeNamesToLegacy has to run before
 * RevertShapeNamesFromLegacy, which reads the strings the former stored in mShapeNames.
 */
#include "geometry/geometry.h"

#include <cstdio>
#include <cstring>

#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/geometry_weighted_map.h"
#include "geometry/shape.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/clone_manager.h"
#include "object/criteria.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {

FbxClassId FbxGeometry::ClassId;

// The downcast is unchecked and relies on CreateOfClass returning an object made for ClassId, or
// null.
FbxGeometry* FbxGeometry::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxGeometry*>(CreateOfClass(ClassId, manager, name));
}

FbxGeometry* FbxGeometry::Create(FbxObject* container, const char* name) {
    return static_cast<FbxGeometry*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxGeometry::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxGeometry>(manager, name, from);
}

FbxGeometry* FbxCastToGeometry(FbxObject* object) {
    return FbxCast<FbxGeometry>(object);
}

FbxGeometry::FbxGeometry(FbxManager* manager, const char* name)
    : FbxGeometryBase(manager, name), mPivot(nullptr) {}

FbxGeometry::~FbxGeometry() {
    // Destruct leaves the stored names alone, so the strings in mShapeNames that are still held
    // are freed here.
    ClearLegacyShapeNames();
    FbxDestroyAndFree(mPivot);
}

void FbxGeometry::Construct(const FbxObject* from) {
    FbxGeometryBase::Construct(from);
    mPivot = nullptr;
}

void FbxGeometry::Destruct(bool recursive) {
    FbxDestroyAndFree(mPivot);
    // The destructor frees mPivot as well, so the pointer has to be null by then or the same
    // matrix would be freed twice.
    mPivot = nullptr;
    FbxGeometryBase::Destruct(recursive);
}

void FbxGeometry::SetDocument(FbxDocument* document) {
    FbxDocument* current = GetDocument();
    // Passes the call on only when exactly one of the two documents is null, that is, when the
    // geometry enters its first document or leaves its current one. A direct change from one
    // document to another is ignored; it takes a call with null in between.
    if (document != current && (!document || !current)) FbxGeometryBase::SetDocument(document);
}

// ---- Deformers

namespace {

FbxCriteria DeformerCriteria() {
    return FbxCriteria::ObjectType(FbxDeformer::ClassId);
}

}  // namespace

// Without a type one query gives the answer. With a type each deformer is fetched and compared, so
// the cost grows with the number of connected deformers.
int FbxGeometry::GetDeformerCount(FbxDeformer::EDeformerType type) const {
    const int all = mRootProperty.GetSrcObjectCountByCriteria(DeformerCriteria());
    if (type == FbxDeformer::eUnknown) return all;
    int count = 0;
    for (int i = 0; i < all; ++i) {
        auto* deformer =
            static_cast<FbxDeformer*>(mRootProperty.GetSrcObjectByCriteria(DeformerCriteria(), i));
        if (deformer && deformer->GetDeformerType() == type) ++count;
    }
    return count;
}

FbxDeformer* FbxGeometry::GetDeformer(int index, FbxStatus* status) const {
    if (status) status->Clear();
    // The index runs over deformers of all types, unlike the overload that takes a type.
    if (index < 0 || index >= GetDeformerCount()) {
        if (status) status->SetCodeDefaultText(FbxStatus::IndexOutOfRange);
        return nullptr;
    }
    return static_cast<FbxDeformer*>(mRootProperty.GetSrcObjectByCriteria(DeformerCriteria(), index));
}

FbxDeformer* FbxGeometry::GetDeformer(int index, FbxDeformer::EDeformerType type, FbxStatus* status) const {
    if (type == FbxDeformer::eUnknown) return GetDeformer(index, status);
    const int all = GetDeformerCount();
    for (int i = 0, seen = 0; i < all && index >= 0; ++i) {
        auto* deformer =
            static_cast<FbxDeformer*>(mRootProperty.GetSrcObjectByCriteria(DeformerCriteria(), i));
        // The order of the tests matters: seen goes up only for a deformer of the wanted type,
        // because the earlier conditions cut the expression short. With types A, B, A and a
        // request for index 1 of A, the first A compares 0 with 1 and raises seen to 1, B is
        // skipped, and the last A compares 1 with 1 and is returned.
        if (!deformer || deformer->GetDeformerType() != type || seen++ != index) continue;
        if (status) status->Clear();
        return deformer;
    }
    // A negative index ends up here too, since the loop condition fails before the first pass.
    if (status) status->SetCode(FbxStatus::UnknownError, "Cannot retrieve deformer");
    return nullptr;
}

int FbxGeometry::AddDeformer(FbxDeformer* deformer) {
    if (!deformer) return -1;
    // Read before connecting, because the old count is the position of a deformer appended at the
    // end.
    const int index = GetDeformerCount();
    return mRootProperty.ConnectSrcObject(deformer) ? index : -1;
}

FbxDeformer* FbxGeometry::RemoveDeformer(int index, FbxStatus* status) {
    FbxDeformer* deformer = GetDeformer(index, status);
    if (deformer) mRootProperty.DisconnectSrcObject(deformer);
    return deformer;
}

// Works in two passes. Disconnecting inside the first loop would shift the later deformers down by
// one and make the loop step over some of them. The deformers are only unlinked, not destroyed.
void FbxGeometry::RemoveBlendShapeDeformers() {
    FbxArray<FbxDeformer*> found;
    for (int i = 0; i < GetDeformerCount(); ++i)
        if (FbxDeformer* deformer = GetDeformer(i); deformer->GetDeformerType() == FbxDeformer::eBlendShape)
            (void)found.Add(deformer);  // void interface: short when memory runs out
    for (int i = 0; i < found.GetCount(); ++i) mRootProperty.DisconnectSrcObject(found[i]);
}

FbxGeometryWeightedMap* FbxGeometry::GetSourceGeometryWeightedMap() const {
    return static_cast<FbxGeometryWeightedMap*>(
        mRootProperty.GetSrcObjectOfClass(FbxGeometryWeightedMap::ClassId));
}

int FbxGeometry::GetDestinationGeometryWeightedMapCount() const {
    return mRootProperty.GetDstObjectCountByCriteria(
        FbxCriteria::ObjectType(FbxGeometryWeightedMap::ClassId));
}

FbxGeometryWeightedMap* FbxGeometry::GetDestinationGeometryWeightedMap(int index) const {
    return static_cast<FbxGeometryWeightedMap*>(
        mRootProperty.GetDstObjectOfClass(FbxGeometryWeightedMap::ClassId, index));
}

// ---- Target shapes

FbxBlendShapeChannel* FbxGeometry::ChannelAt(int blendShapeIndex, int channelIndex, FbxStatus* status) const {
    // The blend shape index counts blend shape deformers only, so with a skin connected first,
    // index 0 still means the first blend shape. The lookup gets no status, which leaves the line
    // below as the one place that reports an error, with one code for a bad blend shape or channel
    // index.
    auto* blendShape = FbxCast<FbxBlendShape>(GetDeformer(blendShapeIndex, FbxDeformer::eBlendShape, nullptr));
    FbxBlendShapeChannel* channel = blendShape ? blendShape->GetChannel(channelIndex) : nullptr;
    // Success leaves the status untouched; callers that pass one clear it themselves.
    if (!channel && status) status->SetCodeDefaultText(FbxStatus::IndexOutOfRange);
    return channel;
}

// This total is the upper bound of the running index ShapeAt takes. Both walk blend shapes and
// then channels in the same order and have to stay in step.
int FbxGeometry::GetShapeCount() const {
    int count = 0;
    const int blendShapes = GetDeformerCount(FbxDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        auto* blendShape = FbxCast<FbxBlendShape>(GetDeformer(b, FbxDeformer::eBlendShape, nullptr));
        if (!blendShape) continue;
        for (int c = 0; c < blendShape->GetChannelCount(); ++c)
            count += blendShape->GetChannel(c)->GetTargetShapeCount();
    }
    return count;
}

// Turns a running index into a channel and a local index by subtracting the target count of each
// channel passed. With channels of 2 and 3 targets, index 3 fails against 2, becomes 1, and picks
// the second target of the second channel. When no shape is found, channelOut is not written.
FbxShape* FbxGeometry::ShapeAt(int shapeIndex, FbxBlendShapeChannel** channelOut) const {
    if (shapeIndex < 0) return nullptr;
    const int blendShapes = GetDeformerCount(FbxDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        auto* blendShape = FbxCast<FbxBlendShape>(GetDeformer(b, FbxDeformer::eBlendShape, nullptr));
        if (!blendShape) continue;
        for (int c = 0; c < blendShape->GetChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            const int targets = channel->GetTargetShapeCount();
            if (shapeIndex < targets) {
                if (channelOut) *channelOut = channel;
                return channel->GetTargetShape(shapeIndex);
            }
            shapeIndex -= targets;
        }
    }
    return nullptr;
}

// Returns -1 for a bad index, so that it can be told apart from a channel with 0 targets.
int FbxGeometry::GetShapeCount(int blendShapeIndex, int channelIndex, FbxStatus* status) const {
    FbxBlendShapeChannel* channel = ChannelAt(blendShapeIndex, channelIndex, status);
    if (!channel) return -1;
    if (status) status->Clear();
    return channel->GetTargetShapeCount();
}

FbxShape* FbxGeometry::GetShape(int blendShapeIndex, int channelIndex, int shapeIndex,
                                FbxStatus* status) const {
    FbxBlendShapeChannel* channel = ChannelAt(blendShapeIndex, channelIndex, status);
    FbxShape* shape = channel ? channel->GetTargetShape(shapeIndex) : nullptr;
    if (!shape) {
        // With a null channel ChannelAt has already set the code, so only a bad shape index is
        // reported here.
        if (status && channel) status->SetCodeDefaultText(FbxStatus::IndexOutOfRange);
        return nullptr;
    }
    if (status) status->Clear();
    return shape;
}

bool FbxGeometry::AddShape(int blendShapeIndex, int channelIndex, FbxShape* shape, double fullWeight,
                           FbxStatus* status) {
    if (!shape) {
        if (status) status->SetCodeDefaultText(FbxStatus::InvalidParameter);
        return false;
    }
    // The channel has to exist already; none is created for a missing index.
    FbxBlendShapeChannel* channel = ChannelAt(blendShapeIndex, channelIndex, status);
    if (!channel) return false;
    if (status) status->Clear();
    return channel->AddTargetShape(shape, fullWeight);
}

FbxAnimCurve* FbxGeometry::GetShapeChannelCurve(int blendShapeIndex, int channelIndex, FbxAnimLayer* layer,
                                                bool create, FbxStatus* status) {
    // Checked before the indices, so a call with both a null layer and bad indices reports the
    // missing layer.
    if (!layer) {
        if (status) status->SetCodeDefaultText(FbxStatus::UnknownError);
        return nullptr;
    }
    FbxBlendShapeChannel* channel = ChannelAt(blendShapeIndex, channelIndex, status);
    if (!channel) return nullptr;
    if (status) status->Clear();
    return channel->DeformPercent.GetCurveByPropertyName(layer, create);
}

void FbxGeometry::SetShapeDeformPercent(int blendShapeIndex, int channelIndex, double percent) {
    if (FbxBlendShapeChannel* channel = ChannelAt(blendShapeIndex, channelIndex, nullptr))
        channel->DeformPercent.Set(percent);
}

// Bad indices give 0.0, which looks the same as a channel whose percentage is 0.
double FbxGeometry::GetShapeDeformPercent(int blendShapeIndex, int channelIndex) const {
    FbxBlendShapeChannel* channel = ChannelAt(blendShapeIndex, channelIndex, nullptr);
    return channel ? channel->DeformPercent.Get() : 0.0;
}

void FbxGeometry::AddShapeNameProperty(const FbxString& name) {
    // An existing property of that name is left as it is, value and flags included.
    if (FindProperty(name.Buffer(), true).IsValid()) return;
    FbxProperty property =
        FbxProperty::CreateOnObject(this, FbxDataTypeNumber, name.Buffer(), "", true, nullptr);
    if (!property.IsValid()) return;
    property.ModifyFlag(kFbxPropertyAnimatable, true);
    property.Set<double>(0.0, false);
}

// ---- Pivot

FbxAffineMatrix& FbxGeometry::GetPivot(FbxAffineMatrix& out) const {
    // A missing pivot reads as the identity, so callers need no separate test for it.
    out = mPivot ? *mPivot : FbxAffineMatrix();
    return out;
}

bool FbxGeometry::SetPivot(const FbxAffineMatrix& pivot) {
    // The matrix is allocated on the first call and reused later, so failure is possible only
    // while no pivot is stored.
    if (!mPivot) mPivot = FbxConstructNew<FbxAffineMatrix>();
    if (!mPivot) return false;
    *mPivot = pivot;
    return true;
}

// Moves the points for good but keeps mPivot, so a second call applies the same transform again.
void FbxGeometry::ApplyPivot() {
    if (!mPivot) return;
    const FbxAffineMatrix& pivot = *mPivot;
    for (int i = 0; i < mControlPoints.GetCount(); ++i) mControlPoints[i] = pivot.MultT(mControlPoints[i]);
    for (int s = 0; s < GetShapeCount(); ++s) {
        FbxShape* shape = ShapeAt(s);
        // A shape with a different number of points is left unmoved, since its points do not match
        // those of the geometry one to one.
        if (!shape || shape->GetControlPointsCount() != GetControlPointsCount()) continue;
        FbxVector4* points = shape->GetControlPoints();
        for (int i = 0; i < shape->GetControlPointsCount(); ++i) points[i] = pivot.MultT(points[i]);
    }
    FbxLayer* layer = GetLayer(0);
    FbxLayerElementNormal* normals = layer ? layer->GetElementType1() : nullptr;
    if (!normals) return;
    // Normals are directions, so they go through a matrix holding only the pivot's rotation; its
    // translation and scaling must not reach them. Only the direct values change, so an index
    // array that refers to them stays valid.
    FbxAffineMatrix rotation;
    rotation.SetR(pivot.GetR());
    FbxLayerElementArrayTemplate<FbxVector4>& direct = normals->GetDirectArray();
    const int count = direct.RawCount();
    // A null result means no access was given and there is nothing to release. After success the
    // lock has to be handed back by Release below.
    FbxVector4* values = direct.GetLocked(eFbxLayerArrayReadWriteLock);
    if (!values) return;
    for (int i = 0; i < count; ++i) values[i] = rotation.MultT(values[i]);
    direct.Release(&values);
}

void FbxGeometry::CopyPivot(const FbxGeometry& other) {
    // An existing matrix is overwritten rather than freed, with the identity if the other geometry
    // has none. Without one here, a matrix is allocated only when the other pivot really differs
    // from the identity.
    if (mPivot) {
        *mPivot = other.mPivot ? *other.mPivot : FbxAffineMatrix();
    } else if (other.mPivot && other.mPivot->Differs(FbxAffineMatrix())) {
        SetPivot(*other.mPivot);
    }
}

void FbxGeometry::CopyDeformers(const FbxGeometry& other) {
    // Copying from itself would destroy the very deformers that are to be cloned.
    if (&other == this) return;
    // Index 0 is taken each time because the rest move down after a disconnect. Unlinking before
    // Destroy also makes the count drop, which is what ends the loop.
    while (FbxDeformer* deformer = GetDeformer(0)) {
        mRootProperty.DisconnectSrcObject(deformer);
        deformer->Destroy();
    }
    for (int i = 0; i < other.GetDeformerCount(); ++i) {
        FbxObject* clone = other.GetDeformer(i)->Clone(0, nullptr, nullptr);
        if (FbxDeformer* deformer = FbxCast<FbxDeformer>(clone)) {
            // A refused link destroys the clone: a blend shape with the
            // channels and target shapes cloned for it alone, a skin with
            // its clusters (and not the nodes they link).
            if (!mRootProperty.ConnectSrcObject(deformer))
                deformer->Destroy(FbxCast<FbxBlendShape>(deformer) != nullptr);
        } else if (clone) {
            clone->Destroy();
        }
    }
}

FbxObject& FbxGeometry::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxGeometryBase::Copy(other);
    const FbxGeometry& source = static_cast<const FbxGeometry&>(other);
    CopyPivot(source);
    // With this flag set the deformers are left out, and Clone adds them itself. The stored legacy
    // names are not copied in either case.
    if (!GetObjectFlags(kDerivedFlag)) CopyDeformers(source);
    return *this;
}

FbxObject* FbxGeometry::Clone(int cloneType, FbxObject* container, FbxObjectMap* cloneSet) const {
    if (cloneType != 0) return FbxGeometryBase::Clone(cloneType, container, cloneSet);
    // Copied as derived, so that Copy makes no deformers of its own: they
    // are cloned here, where the clone set can record them.
    auto* clone = static_cast<FbxGeometry*>(FbxCreateCopyForClone(*this, ClassId, container, true));
    if (!clone) return nullptr;
    for (int i = 0; i < GetDeformerCount(); ++i) {
        FbxDeformer* deformer = GetDeformer(i);
        FbxObject* deformerClone = deformer->Clone(0, container, cloneSet);
        FbxDeformer* asDeformer = FbxCast<FbxDeformer>(deformerClone);
        // A clone that is not a deformer cannot be connected, so it is destroyed instead of being
        // left without an owner.
        if (!asDeformer) {
            if (deformerClone) deformerClone->Destroy();
            continue;
        }
        clone->AddDeformer(asDeformer);
        if (cloneSet) {
            // The source deformer is the key and its clone the value, so a user of the set can get
            // from one to the other.
            FbxCloneEntry entry(2, 1, 0);
            entry.mClone = asDeformer;
            cloneSet->Insert(deformer, entry);
        }
    }
    return clone;
}

// ---- Target-shape names for the older file layout

FbxProperty FbxGeometry::ShapeProperty(const char* name, FbxShape* shape) const {
    // A property on the geometry carrying the shape's name wins; the channel's DeformPercent is
    // the fallback. The result is invalid when neither exists, and callers have to test for that.
    FbxProperty property = FindProperty(name, true);
    if (!property.IsValid() && shape) {
        if (FbxBlendShapeChannel* channel = shape->GetBlendShapeChannel()) property = channel->DeformPercent;
    }
    return property;
}

// Goes from the geometry's first node to its scene, to the animation stack named like the take, to
// a layer of that stack, and asks the property for its curve node there. A gap at any step gives
// null.
FbxAnimCurveNode* FbxGeometry::TakeCurveNode(const FbxString& takeName, FbxProperty& property) const {
    FbxNode* node = GetNode(0);
    FbxScene* scene = node ? node->GetScene() : nullptr;
    if (!scene) return nullptr;
    const FbxCriteria stacks = FbxCriteria::ObjectType(FbxAnimStack::ClassId);
    FbxObject* stack = scene->GetRootProperty().FindSrcObject(stacks, takeName.Buffer());
    FbxAnimLayer* layer =
        stack
            ? static_cast<FbxAnimLayer*>(stack->GetRootProperty().GetSrcObjectOfClass(FbxAnimLayer::ClassId))
            : nullptr;
    return layer ? property.GetCurveNode(layer, false) : nullptr;
}

void FbxGeometry::ConvertShapeNamesToLegacy(const FbxString& takeName) {
    // The take is searched in the scene of node 0, so a geometry without a node has no curve node
    // to rename.
    if (GetNodeCount() == 0) return;
    // Runs upwards from 0, the order ConvertShapeNameToLegacy needs to append names at the
    // matching positions.
    for (int i = 0; i < GetShapeCount(); ++i) ConvertShapeNameToLegacy(takeName, i);
}

void FbxGeometry::RevertShapeNamesFromLegacy(const FbxString& takeName) {
    if (GetNodeCount() == 0) return;
    for (int i = 0; i < GetShapeCount(); ++i) RevertShapeNameFromLegacy(takeName, i);
}

// Stores three names for the shape, then gives the shape its short name and the take's curve node
// the shape's former name.
void FbxGeometry::ConvertShapeNameToLegacy(const FbxString& takeName, int shapeIndex) {
    if (takeName.IsEmpty()) return;
    FbxShape* shape = ShapeAt(shapeIndex);
    if (!shape) return;
    const FbxString name(shape->GetName());
    // Looked up while the shape still has its old name, because the property may be found by that
    // name.
    FbxProperty property = ShapeProperty(name.Buffer(), shape);
    if (!property.IsValid()) return;

    FbxString shortName, nodeName;
    // A mesh keeps the shape name as its short name. The node name drops trailing blanks and gains
    // the suffix unless it already ends in it, so "Smile " becomes "Smile (Shape)" and "Smile
    // (Shape)" stays unchanged.
    if (GetAttributeType() == eFbxAttributeMesh) {
        shortName = name;
        int length = name.GetLen();
        while (length > 0 && (name.Buffer()[length - 1] == ' ' || name.Buffer()[length - 1] == '\t' ||
                              name.Buffer()[length - 1] == '\n' || name.Buffer()[length - 1] == '\r'))
            --length;
        nodeName = name.Left(length);
        static const char kSuffix[] = " (Shape)";
        const int suffix = static_cast<int>(sizeof(kSuffix) - 1);
        if (length < suffix || std::strcmp(nodeName.Buffer() + length - suffix, kSuffix) != 0)
            nodeName += kSuffix;
    } else {
        char text[64];
        // Other attribute types get numbered names counted from 1: shape index 0 becomes "Shape
        // 01" and "Shape 01 (Shape)".
        std::snprintf(text, sizeof(text), "Shape %02d", shapeIndex + 1);
        shortName = text;
        std::snprintf(text, sizeof(text), "Shape %02d (Shape)", shapeIndex + 1);
        nodeName = text;
    }
    // This order fixes what each list of mShapeNames holds. RevertShapeNameFromLegacy reads lists
    // 0 and 2 by number, so a change here has to be made there too.
    const FbxString* names[3] = {&name, &shortName, &nodeName};
    // Converting a shape again overwrites its strings in place. Otherwise the names go to the end
    // of the lists, which is position shapeIndex only if the lists already hold exactly that many
    // entries.
    if (shapeIndex < mShapeNames[0].GetCount() && shapeIndex < mShapeNames[1].GetCount() &&
        shapeIndex < mShapeNames[2].GetCount()) {
        for (int list = 0; list < 3; ++list) *mShapeNames[list][shapeIndex] = *names[list];
    } else {
        for (int list = 0; list < 3; ++list) {
            FbxString* stored = FbxConstructNew<FbxString>(*names[list]);
            if (!stored) continue;
            // The list owns a string only once Add succeeds, so a rejected one is freed here or it
            // would leak.
            if (mShapeNames[list].Add(stored) < 0) FbxDestroyAndFree(stored);
        }
    }
    shape->SetName(shortName.Buffer());
    if (FbxAnimCurveNode* curveNode = TakeCurveNode(takeName, property)) curveNode->SetName(name.Buffer());
}

void FbxGeometry::RevertShapeNameFromLegacy(const FbxString& takeName, int shapeIndex) {
    if (takeName.IsEmpty() || shapeIndex < 0 || shapeIndex >= GetShapeCount()) return;
    // All three lists must reach the index, since they are read without further tests below.
    for (const FbxArray<FbxString*>& list : mShapeNames)
        if (shapeIndex >= list.GetCount()) return;
    FbxShape* shape = ShapeAt(shapeIndex);
    if (!shape) return;
    FbxProperty property = ShapeProperty(shape->GetName(), shape);
    if (!property.IsValid()) return;
    // Everything is looked up before the first rename, so either both the shape and the curve node
    // are renamed or neither is.
    FbxAnimCurveNode* curveNode = TakeCurveNode(takeName, property);
    if (!curveNode) return;
    shape->SetName(mShapeNames[0][shapeIndex]->Buffer());
    curveNode->SetName(mShapeNames[2][shapeIndex]->Buffer());
}

void FbxGeometry::ClearLegacyShapeNames() {
    // The lists own their strings through plain pointers, so each string is freed before the list
    // drops it.
    for (FbxArray<FbxString*>& list : mShapeNames) {
        for (int i = 0; i < list.GetCount(); ++i) FbxDestroyAndFree(list[i]);
        list.Clear();
    }
}

const FbxString* FbxGeometry::GetLegacyShapeName(int list, int shapeIndex) const {
    // The returned string still belongs to the geometry and goes away with ClearLegacyShapeNames.
    if (list < 0 || list > 2 || shapeIndex < 0 || shapeIndex >= mShapeNames[list].GetCount()) return nullptr;
    return mShapeNames[list][shapeIndex];
}

}  // namespace orvan
