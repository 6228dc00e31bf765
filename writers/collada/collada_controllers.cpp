// The deformers of a mesh as controllers of library_controllers: a `skin`
// for its skin clusters and a `morph` for its blend shapes, whose targets
// become geometries of their own.
#include <cstdint>

#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/matrix.h"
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
#include "writers/collada/collada_text.h"
#include "writers/collada/collada_writer.h"

namespace orvan {
namespace {

// One influence: control point, joint, position in the joint's arrays.
struct Influence {
    int32_t mPoint;
    int32_t mJoint;
    int32_t mPosition;
};

int CompareInfluences(const void* a, const void* b) {
    const Influence& x = *static_cast<const Influence*>(a);
    const Influence& y = *static_cast<const Influence*>(b);
    if (x.mPoint != y.mPoint) return x.mPoint < y.mPoint ? -1 : 1;
    if (x.mJoint != y.mJoint) return x.mJoint < y.mJoint ? -1 : 1;
    return x.mPosition < y.mPosition ? -1 : x.mPosition > y.mPosition ? 1 : 0;
}

// A separator before every item but the first.
void AppendItem(ColladaText& text, int value) {
    if (*text.Text()) text.Append(" ");
    text.AppendInt(value);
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
    // twice in one cluster counts at its first place.
    const int points = mesh->GetControlPointsCount();
    FbxArray<Influence> influences;
    for (int j = 0; j < jointCount; ++j) {
        const int count = joints[j]->GetControlPointIndicesCount();
        const int* indices = joints[j]->GetControlPointIndices();
        for (int p = 0; p < count; ++p) {
            if (indices[p] < 0 || indices[p] >= points) continue;
            if (influences.Add(Influence{indices[p], j, p}) < 0) {
                SetFailed();
                return true;
            }
        }
    }
    influences.Sort(&CompareInfluences);
    FbxArray<double> weights;
    ColladaText counts, pairs;
    if (!weights.Reserve(influences.GetCount() + 1) || weights.Add(1.0) < 0) {
        SetFailed();
        return true;
    }
    int next = 0;
    for (int c = 0; c < points; ++c) {
        int k = 0;
        for (; next < influences.GetCount() && influences[next].mPoint == c; ++next) {
            const Influence& influence = influences[next];
            if (next > 0 && influences[next - 1].mPoint == c && influences[next - 1].mJoint == influence.mJoint)
                continue;
            const double* values = joints[influence.mJoint]->GetControlPointWeights();
            if (!values) continue;
            AppendItem(pairs, influence.mJoint);
            AppendItem(pairs, weights.GetCount());
            (void)weights.Add(static_cast<double>(static_cast<float>(values[influence.mPosition])));  // reserved
            ++k;
        }
        AppendItem(counts, k);
    }
    ColladaAddFloatSource(skin, weightsId, FbxStringList(), weights.GetArray(), weights.GetCount(), true);

    xmlNode* jointsElement = ColladaAddEmptyChild(skin, "joints");
    ColladaAddInput(jointsElement, "JOINT", jointsId);
    ColladaAddInput(jointsElement, "INV_BIND_MATRIX", matricesId);
    xmlNode* vertexWeights = ColladaAddEmptyChild(skin, "vertex_weights");
    ColladaAddAttribute(vertexWeights, "count", points);
    ColladaAddInput(vertexWeights, "JOINT", jointsId, 0);
    ColladaAddInput(vertexWeights, "WEIGHT", weightsId, 1);
    ColladaAddTextChild(vertexWeights, "vcount", counts.Text());
    if (counts.Failed() || pairs.Failed() || !ColladaAddTextChild(vertexWeights, "v", pairs.Text())) SetFailed();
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
    // points past its end.
    for (int t = 0; t < shapes.GetCount(); ++t) {
        if (!mSceneChanges.ReserveCreated() || mPendingShapeGeometries->GetCount() == INT32_MAX) {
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
        FbxShape* shape = shapes[t];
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
        if (mPendingShapeGeometries->Add(targets.Get()[t], reinterpret_cast<uintptr_t>(target)) < 0) SetFailed();
    }
    return true;
}

}  // namespace orvan
