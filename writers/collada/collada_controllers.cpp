// The deformers of a mesh as controllers of library_controllers: a `skin`
// for its skin clusters and a `morph` for its blend shapes, whose targets
// become geometries of their own.
#include <cstdint>

#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/matrix.h"
#include "core/number_format.h"
#include "core/string_list.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "writers/collada/collada_elements.h"
#include "writers/collada/collada_stream.h"
#include "writers/collada/collada_text.h"
#include "writers/collada/collada_writer.h"

namespace orvan {
namespace {

// The influences a skin writes, by control point, then joint, then place
// in the joint's arrays: for each point the count, and for each influence
// its joint and the place of its weight. Read by the weights, `vcount`
// and `v` texts as the document is written. When every joint lists its
// points in ascending order, once each (as skins are mostly built), only
// the joint of each influence is kept: the joint's places are then taken
// one after the other as the points come.
class SkinTables final : public ColladaStreamedText {
public:
    struct Influence {
        int32_t mJoint;
        int32_t mPosition;
    };

    bool Write(ColladaStreamOutput&) const override { return true; }
    int Count() const { return mAscending ? mJointOf.GetCount() : mInfluences.GetCount(); }
    int JointAt(int influence) const { return mAscending ? mJointOf[influence] : mInfluences[influence].mJoint; }

    bool mAscending = false;
    FbxArray<FbxCluster*> mJoints;
    FbxArray<int32_t> mCounts;
    FbxArray<Influence> mInfluences;  // unless ascending
    FbxArray<uint16_t> mJointOf;      // when ascending
};

// The skin's weights in order, each influence's as a float, behind a first
// 1; read once, from the first on.
class SkinWeights final : public FbxArraySource {
public:
    explicit SkinWeights(const SkinTables& tables) : mTables(tables) {}

    /// False when memory for the joints' places runs out.
    bool Start() {
        if (!mTables.mAscending) return true;
        const int joints = mTables.mJoints.GetCount();
        if (joints > 0 && !mPlaces.Resize(joints)) return false;
        for (int j = 0; j < joints; ++j) mPlaces[j] = -1;
        return true;
    }
    double Next() const {
        const int64_t index = mNext++;
        if (index == 0) return 1.0;
        const int influence = static_cast<int>(index - 1);
        int joint, position;
        if (mTables.mAscending) {
            joint = mTables.mJointOf[influence];
            // The joint's next place in range, past those of no point.
            const FbxCluster* cluster = mTables.mJoints[joint];
            const int* indices = cluster->GetControlPointIndices();
            const int points = mTables.mCounts.GetCount();
            int& place = mPlaces[joint];
            do {
                ++place;
            } while (indices[place] < 0 || indices[place] >= points);
            position = place;
        } else {
            joint = mTables.mInfluences[influence].mJoint;
            position = mTables.mInfluences[influence].mPosition;
        }
        const double* values = mTables.mJoints[joint]->GetControlPointWeights();
        return static_cast<double>(static_cast<float>(values[position]));
    }
    void Fill(int64_t, int64_t count, void* out) const override {
        double* values = static_cast<double*>(out);
        for (int64_t i = 0; i < count; ++i) values[i] = Next();
    }

private:
    const SkinTables& mTables;
    mutable FbxArray<int> mPlaces;
    mutable int64_t mNext = 0;
};

// "\n", then the weights, 16 a line.
class SkinWeightsText final : public ColladaStreamedText {
public:
    explicit SkinWeightsText(const SkinTables& tables) : mTables(tables) {}
    bool Write(ColladaStreamOutput& out) const override {
        SkinWeights weights(mTables);
        if (!weights.Start()) return false;
        out.Put("\n", 1);
        const int64_t count = static_cast<int64_t>(mTables.Count()) + 1;
        if (out.WriteRealsOnWorkers(weights, count, 1, ColladaRealLayout::kLines, true)) return !out.Failed();
        for (int64_t i = 0; i < count; ++i) {
            char* at = out.Room(kColladaRealRoom + 1);
            if (!at) break;
            out.Advance(ColladaFormatLaidOut(at, weights.Next(), i, 1, ColladaRealLayout::kLines));
        }
        return !out.Failed();
    }

private:
    const SkinTables& mTables;
};

// The items of a skin's `vcount` (each point's count) or `v` (each
// influence's joint and weight index), read alike on the writer's thread
// and on the array workers (which only read the tables).
struct SkinListJob {
    const SkinTables* mTables;
    bool mCounts;
};

constexpr size_t kSkinItemRoom = 2 * kFbxDecimalTextRoom + 2;

// Item `i` with the blank in front of every item but the first.
char* SkinItemText(const SkinListJob& job, int i, char* at) {
    if (i > 0) *at++ = ' ';
    if (job.mCounts) return ColladaFormatInt(at, job.mTables->mCounts[i]);
    at = ColladaFormatInt(at, job.mTables->JointAt(i));
    *at++ = ' ';
    return ColladaFormatInt(at, static_cast<int64_t>(i) + 1);
}

void SkinItemsHere(const void* context, int64_t first, int64_t count, ColladaStreamOutput& out) {
    const SkinListJob& job = *static_cast<const SkinListJob*>(context);
    for (int64_t i = 0; i < count; ++i) {
        char* at = out.Room(kSkinItemRoom);
        if (!at) break;
        out.Advance(SkinItemText(job, static_cast<int>(first + i), at));
    }
}

size_t SkinItemRecords(const void* context, int64_t first, int64_t count, char* out, size_t room, void*,
                       int64_t* done) {
    const SkinListJob& job = *static_cast<const SkinListJob*>(context);
    char* at = out;
    int64_t i = 0;
    for (; i < count && room - static_cast<size_t>(at - out) >= kSkinItemRoom; ++i)
        at = SkinItemText(job, static_cast<int>(first + i), at);
    *done = i;
    return static_cast<size_t>(at - out);
}

// `vcount`: each point's count; `v`: each influence's joint and weight
// index; a blank between items. Made on the array workers when there are
// several.
class SkinListText final : public ColladaStreamedText {
public:
    SkinListText(const SkinTables& tables, bool counts) : mTables(tables), mCounts(counts) {}
    bool Write(ColladaStreamOutput& out) const override {
        const int count = mCounts ? mTables.mCounts.GetCount() : mTables.Count();
        const SkinListJob job{&mTables, mCounts};
        // A piece's items are cut by the skin alone: an item as long as the
        // joints' count and, in `v`, the last weight index.
        const auto digits = [](int64_t value) {
            size_t length = 1;
            for (; value >= 10; value /= 10) ++length;
            return length;
        };
        const size_t jointDigits = digits(mTables.mJoints.GetCount());
        const size_t typical = mCounts ? 1 + jointDigits : 2 + jointDigits + digits(count);
        if (!out.WriteRecordsOnWorkers(&SkinItemRecords, &SkinItemsHere, &job, count, typical))
            SkinItemsHere(&job, 0, count, out);
        return !out.Failed();
    }

private:
    const SkinTables& mTables;
    bool mCounts;
};

// Whether every joint lists its points in strictly ascending order.
bool JointsAscend(const FbxArray<FbxCluster*>& joints) {
    if (joints.GetCount() > 65536) return false;
    for (int j = 0; j < joints.GetCount(); ++j) {
        const int count = joints[j]->GetControlPointIndicesCount();
        const int* indices = joints[j]->GetControlPointIndices();
        for (int p = 1; p < count; ++p)
            if (indices[p] <= indices[p - 1]) return false;
    }
    return true;
}

// Texts owned for one name source; null when memory ran out.
class OwnedNames {
public:
    explicit OwnedNames(int count) : mNames(FbxConstructNewArray<FbxString>(count)) {}
    ~OwnedNames() { FbxDestroyAndFreeArray(mNames); }
    OwnedNames(const OwnedNames&) = delete;
    OwnedNames& operator=(const OwnedNames&) = delete;
    FbxString* Get() const { return mNames; }

private:
    FbxString* mNames;
};

FbxSkin* SkinAt(FbxGeometry* geometry, int index) {
    return static_cast<FbxSkin*>(geometry->GetDeformer(index, FbxDeformer::eSkin));
}

FbxBlendShape* BlendShapeAt(FbxGeometry* geometry, int index) {
    return static_cast<FbxBlendShape*>(geometry->GetDeformer(index, FbxDeformer::eBlendShape));
}

// Whether a morph target's arrays can be written from its base mesh and
// its shape as they stand: the copy that a target otherwise is takes the
// shape's first points in place, and layer 0's normals in place when they
// are direct and the shape's reach no further than the base's, so nothing
// but those values differs from the base.
bool ShapeReplacesInPlace(const FbxMesh* mesh, const FbxShape* shape) {
    if (mesh->GetLayerCount() == 0) return false;  // the copy gets a layer of its own
    const FbxLayerElementNormal* normals = mesh->GetLayer(0)->GetElementType1();
    if (!normals) return true;
    if (normals->GetReferenceMode() != FbxLayerElement::eDirect) return false;
    const FbxLayer* shapeLayer = shape->GetLayer(0);
    const FbxLayerElementNormal* shapeNormals = shapeLayer ? shapeLayer->GetElementType1() : nullptr;
    int replaced = shape->GetControlPointsCount() < mesh->GetControlPointsCount() ? shape->GetControlPointsCount()
                                                                                  : mesh->GetControlPointsCount();
    const int shapeNormalCount = shapeNormals ? shapeNormals->GetDirectArray().RawCount() : 0;
    if (shapeNormalCount < replaced) replaced = shapeNormalCount;
    return replaced <= normals->GetDirectArray().RawCount();
}

}  // namespace

bool FbxColladaWriter::WriteSkinController(FbxNode* node, FbxMesh* mesh, FbxGeometry* geometry) {
    if (!geometry) return true;
    const FbxString n = node->GetNameString();
    const FbxString id = ColladaJoin(n, "Controller");
    xmlNode* library = GetLibrary(eLibraryControllers);
    xmlNode* controller = ColladaAddEmptyChild(library, "controller");
    ColladaAddAttribute(controller, "id", id);
    xmlNode* skin = ColladaAddEmptyChild(controller, "skin");
    ColladaAddAttribute(skin, "source", ColladaJoin("#", n, geometry->GetShapeCount() > 0 ? "-lib-morph" : "-lib"));

    const int skins = geometry->GetDeformerCount(FbxDeformer::eSkin);
    FbxAffineMatrix bindShape;
    if (FbxSkin* first = skins > 0 ? SkinAt(geometry, 0) : nullptr)
        if (FbxCluster* cluster = first->GetCluster(0)) cluster->GetTransformMatrix(bindShape);
    ColladaAddTextChild(skin, "bind_shape_matrix", ColladaMatrixToText(bindShape));

    // The joints: every cluster with a link, skin after skin.
    FbxArray<FbxCluster*> joints;
    bool warned = false;
    for (int s = 0; s < skins; ++s) {
        FbxSkin* deformer = SkinAt(geometry, s);
        for (int c = 0; deformer && c < deformer->GetClusterCount(); ++c) {
            FbxCluster* cluster = deformer->GetCluster(c);
            FbxNode* link = cluster ? cluster->GetLink() : nullptr;
            if (!link) {
                if (!warned) ReportWarning(ColladaJoin("Not able to export all links for mesh ", n));
                warned = true;
                continue;
            }
            if (cluster->GetLinkMode() != FbxCluster::eNormalize && cluster->GetLinkMode() != FbxCluster::eTotalOne)
                ReportWarning(ColladaJoin("link ", link->GetName(), "'s mode is not supported. It will be treated as mode eTotalOne."));
            if (joints.Add(cluster) < 0) {
                SetFailed();
                return true;
            }
        }
    }
    const int jointCount = joints.GetCount();
    OwnedNames names(jointCount);
    FbxArray<FbxMatrix> inverseBinds;
    if (!names.Get() || !inverseBinds.Resize(jointCount)) {
        SetFailed();
        return true;
    }
    for (int j = 0; j < jointCount; ++j) {
        names.Get()[j] = joints[j]->GetLink()->GetName();
        FbxAffineMatrix link;
        joints[j]->GetTransformLinkMatrix(link);
        inverseBinds[j] = FbxMatrix(link.Inverse()).Transpose();
    }
    const FbxString jointsId = ColladaJoin(id, "-Joints");
    const FbxString matricesId = ColladaJoin(id, "-Matrices");
    const FbxString weightsId = ColladaJoin(id, "-Weights");
    ColladaAddNameSource(skin, jointsId, names.Get(), jointCount, "name", true);
    ColladaAddMatrixSource(skin, matricesId, inverseBinds.GetArray(), jointCount);

    // Every influence once, by control point, then joint: a point listed
    // twice in one cluster counts at its first place, and a joint without
    // weights has none. The influences are placed point by point in the
    // order the joints list them, each point's first place kept in its
    // count until the counts are known.
    const int points = mesh->GetControlPointsCount();
    SkinTables* tables = FbxConstructNew<SkinTables>();
    if (!tables || !Streams().Keep(tables) || (jointCount > 0 && !tables->mJoints.Resize(jointCount)) ||
        !tables->mCounts.Resize(points + 1)) {
        SetFailed();
        return true;
    }
    for (int j = 0; j < jointCount; ++j) tables->mJoints[j] = joints[j];
    tables->mAscending = JointsAscend(joints);
    FbxArray<int32_t>& starts = tables->mCounts;
    for (int c = 0; c <= points; ++c) starts[c] = 0;
    int64_t total = 0;
    for (int j = 0; j < jointCount; ++j) {
        const int count = joints[j]->GetControlPointIndicesCount();
        const int* indices = joints[j]->GetControlPointIndices();
        if (tables->mAscending && !joints[j]->GetControlPointWeights()) continue;
        for (int p = 0; p < count; ++p)
            if (indices[p] >= 0 && indices[p] < points) {
                ++starts[indices[p] + 1];
                ++total;
            }
    }
    if (total >= INT32_MAX) {
        SetFailed();
        return true;
    }
    for (int c = 0; c < points; ++c) starts[c + 1] += starts[c];
    const int placedCount = static_cast<int>(total);
    if (tables->mAscending) {
        if (placedCount > 0 && !tables->mJointOf.Resize(placedCount)) {
            SetFailed();
            return true;
        }
        for (int j = 0; j < jointCount; ++j) {
            const int count = joints[j]->GetControlPointIndicesCount();
            const int* indices = joints[j]->GetControlPointIndices();
            if (!joints[j]->GetControlPointWeights()) continue;
            for (int p = 0; p < count; ++p)
                if (indices[p] >= 0 && indices[p] < points)
                    tables->mJointOf[starts[indices[p]]++] = static_cast<uint16_t>(j);
        }
        // The starts are now each point's end.
        for (int c = 0, begin = 0; c < points; ++c) {
            const int end = starts[c];
            starts[c] = end - begin;
            begin = end;
        }
    } else {
        FbxArray<SkinTables::Influence>& placed = tables->mInfluences;
        if (placedCount > 0 && !placed.Resize(placedCount)) {
            SetFailed();
            return true;
        }
        for (int j = 0; j < jointCount; ++j) {
            const int count = joints[j]->GetControlPointIndicesCount();
            const int* indices = joints[j]->GetControlPointIndices();
            for (int p = 0; p < count; ++p)
                if (indices[p] >= 0 && indices[p] < points) placed[starts[indices[p]]++] = {j, p};
        }
        // The starts are now each point's end. A joint's second place of a
        // point, and the influences of a joint without weights, are left out.
        int written = 0;
        for (int c = 0, begin = 0; c < points; ++c) {
            const int end = starts[c];
            int k = 0;
            for (int at = begin; at < end; ++at) {
                const SkinTables::Influence influence = placed[at];
                if (at > begin && placed[at - 1].mJoint == influence.mJoint) continue;
                if (!joints[influence.mJoint]->GetControlPointWeights()) continue;
                placed[written++] = influence;
                ++k;
            }
            starts[c] = k;
            begin = end;
        }
        if (!placed.Resize(written)) {
            SetFailed();
            return true;
        }
    }
    if (!starts.Resize(points)) {
        SetFailed();
        return true;
    }
    const int influenceCount = tables->Count();
    ColladaAddStreamedFloatSource(skin, weightsId, Streams(), FbxConstructNew<SkinWeightsText>(*tables),
                                  influenceCount + 1);

    xmlNode* jointsElement = ColladaAddEmptyChild(skin, "joints");
    ColladaAddInput(jointsElement, "JOINT", jointsId);
    ColladaAddInput(jointsElement, "INV_BIND_MATRIX", matricesId);
    xmlNode* vertexWeights = ColladaAddEmptyChild(skin, "vertex_weights");
    ColladaAddAttribute(vertexWeights, "count", points);
    ColladaAddInput(vertexWeights, "JOINT", jointsId, 0);
    ColladaAddInput(vertexWeights, "WEIGHT", weightsId, 1);
    if (!ColladaAddStreamedChild(vertexWeights, "vcount", Streams(), FbxConstructNew<SkinListText>(*tables, true),
                                 points == 0) ||
        !ColladaAddStreamedChild(vertexWeights, "v", Streams(), FbxConstructNew<SkinListText>(*tables, false),
                                 influenceCount == 0))
        SetFailed();
    return true;
}

bool FbxColladaWriter::WriteMorphController(FbxNode* node, FbxMesh* mesh, FbxGeometry* geometry) {
    if (!geometry) return true;
    const FbxString n = node->GetNameString();
    const FbxString id = ColladaJoin(n, "-lib-morph");
    xmlNode* controller = ColladaAddEmptyChild(GetLibrary(eLibraryControllers), "controller");
    ColladaAddAttribute(controller, "id", id);
    xmlNode* morph = ColladaAddEmptyChild(controller, "morph");
    ColladaAddAttribute(morph, "source", ColladaJoin("#", n, "-lib"));
    ColladaAddAttribute(morph, "method", "RELATIVE");

    // One target per channel, its first shape; a channel without one has
    // nothing to morph to and is left out.
    FbxArray<FbxShape*> shapes;
    FbxArray<double> weights;
    for (int b = 0; b < geometry->GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
        FbxBlendShape* blendShape = BlendShapeAt(geometry, b);
        for (int c = 0; blendShape && c < blendShape->GetChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            FbxShape* shape = channel ? channel->GetTargetShape(0) : nullptr;
            if (!shape) continue;
            if (shapes.Add(shape) < 0 || weights.Add(channel->DeformPercent.Get() / 100.0) < 0) {
                SetFailed();
                return true;
            }
        }
    }
    OwnedNames targets(shapes.GetCount());
    if (!targets.Get()) {
        SetFailed();
        return true;
    }
    for (int t = 0; t < shapes.GetCount(); ++t) targets.Get()[t] = ColladaJoin(shapes[t]->GetName(), "-lib");
    const FbxString targetsId = ColladaJoin(id, "-targets");
    const FbxString weightsId = ColladaJoin(id, "-weights");
    // The targets are geometries of the document, named by their ids.
    ColladaAddIdrefSource(morph, targetsId, targets.Get(), shapes.GetCount());
    FbxStringList weightName;
    if (weightName.Add("WEIGHT") < 0) SetFailed();
    ColladaAddFloatSource(morph, weightsId, weightName, weights.GetArray(), weights.GetCount(), true);
    xmlNode* targetsElement = ColladaAddEmptyChild(morph, "targets");
    ColladaAddInput(targetsElement, "MORPH_TARGET", targetsId);
    if (!ColladaAddInput(targetsElement, "MORPH_WEIGHT", weightsId)) SetFailed();

    // Each target is the base mesh with the shape's points, and the
    // shape's normals where it has them; a shorter shape leaves the base's
    // points past its end. Where the shape's values fall in place of the
    // base's, the target's arrays are written from the two at once; any
    // other layout is written from a copy of the base given the shape's
    // values.
    for (int t = 0; t < shapes.GetCount(); ++t) {
        if (mPendingShapeGeometries->GetCount() == INT32_MAX) {
            SetFailed();
            return true;
        }
        FbxShape* shape = shapes[t];
        ColladaMorphTarget* pending = nullptr;
        if (ShapeReplacesInPlace(mesh, shape)) {
            pending = FbxConstructNew<ColladaMorphTarget>(mesh, shape);
        } else {
            if (!mSceneChanges.ReserveCreated()) {
                SetFailed();
                return true;
            }
            FbxMesh* target = FbxMesh::CreateInManager(mManager, "");
            mSceneChanges.Created(target);
            if (!target) {
                SetFailed();
                return true;
            }
            CopyMesh(target, mesh);
            const FbxLayer* shapeLayer = shape->GetLayer(0);
            FbxLayerElementNormal* normals = shapeLayer ? shapeLayer->GetElementType1() : nullptr;
            const int points = shape->GetControlPointsCount() < target->GetControlPointsCount()
                                   ? shape->GetControlPointsCount()
                                   : target->GetControlPointsCount();
            const int normalCount = normals ? normals->GetDirectArray().RawCount() : 0;
            for (int j = 0; j < points; ++j) {
                if (j < normalCount)
                    target->SetControlPointAt(shape->GetControlPointAt(j), normals->GetDirectArray().GetAt(j), j);
                else
                    (void)target->SetControlPointAt(shape->GetControlPointAt(j), j);  // within the count
            }
            pending = FbxConstructNew<ColladaMorphTarget>(target, nullptr);
        }
        if (!pending || !Streams().Keep(pending) ||
            mPendingShapeGeometries->Add(targets.Get()[t], reinterpret_cast<uintptr_t>(pending)) < 0)
            SetFailed();
    }
    return true;
}

}  // namespace orvan
