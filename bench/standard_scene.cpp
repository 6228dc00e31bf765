/*
 * Builds a synthetic skinned grid scene whose size follows from a requested triangle count, so
 * that runs at one size work on the same data. A caller turns a count into columns and rows, can
 * estimate the bytes of the resulting arrays, and passes the same size to the builder. The builder
 * works in dependency order: joints, grid mesh, normals and UVs, materials, skin, bind pose, blend
 * shape. Positions, normals, UVs and weights are closed formulas of the grid column and row, with
 * nothing random, so the helpers keep no state.
 */
#include "bench/standard_scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/affine_matrix.h"
#include "core/matrix.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/pose.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "nodes/skeleton.h"
#include "object/property.h"
#include "object/value_types.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/surface_phong.h"

namespace orvan_bench {

namespace {

using namespace orvan;

constexpr double kPi = 3.14159265358979323846;
constexpr double kWidth = 100.0;
constexpr double kHeight = 50.0;
constexpr double kJointY = 25.0;
// 63 steps of this length span the grid's width of 100. The joint chain and NearestJoints both use
// it, so the weights are measured from where the joints really stand.
constexpr double kJointSpacing = 100.0 / 63.0;
constexpr double kShapeLift = 0.1;

FbxDouble3 D3(double x, double y, double z) {
    FbxDouble3 value;
    value.Set(x, y, z);
    return value;
}

// The product with kWidth is taken first, in double, so there is no integer division and the last
// column lands on 100.
double X(const StandardSceneSize& size, int i) { return kWidth * i / size.columns; }
double Y(const StandardSceneSize& size, int j) { return kHeight * j / size.rows; }
// One wave per 25 units of x and per 20 of y: 4 waves over the width and 2.5 over the height, with
// z between -1 and 1. Normal holds the derivatives of this formula, so the two must change
// together.
double Z(double x, double y) { return std::sin(2 * kPi * x / 25) * std::cos(2 * kPi * y / 20); }

// The unit normal of z(x, y): (-dz/dx, -dz/dy, 1), normalised.
FbxVector4 Normal(double x, double y) {
    const double dx = 2 * kPi / 25 * std::cos(2 * kPi * x / 25) * std::cos(2 * kPi * y / 20);
    const double dy = -2 * kPi / 20 * std::sin(2 * kPi * x / 25) * std::sin(2 * kPi * y / 20);
    // At least 1 because of the constant term, so the divisions below cannot meet a zero length.
    const double length = std::sqrt(dx * dx + dy * dy + 1);
    return FbxVector4(-dx / length, -dy / length, 1 / length, 0);
}

// Gives null when any step fails; a node already created is not removed from the scene here. A
// null attribute makes a plain node.
FbxNode* AddNode(FbxScene& scene, FbxNode* parent, const char* name, FbxNodeAttribute* attribute) {
    FbxNode* node = FbxNode::Create(&scene, name);
    if (!node) return nullptr;
    if (attribute) {
        (void)node->SetNodeAttribute(attribute);  // answers the attribute it replaced: none
        // The call's return value does not tell success, so the attribute is read back instead.
        if (node->GetNodeAttribute() != attribute) return nullptr;
    }
    return parent->AddChild(node) ? node : nullptr;
}

// The 4 joints nearest to `x` along X (the lower index first on a tie), with
// their weights 1 / (1 + d / s) normalised.
void NearestJoints(double x, int joints[kStandardWeightsPerPoint], double weights[kStandardWeightsPerPoint]) {
    // Pairs compare by distance first and index second, which is what settles a tie in favour of
    // the lower joint. The partial sort needs at least kStandardWeightsPerPoint joints.
    std::vector<std::pair<double, int>> near;
    for (int j = 0; j < kStandardJoints; ++j) near.emplace_back(std::fabs(x - j * kJointSpacing), j);
    std::partial_sort(near.begin(), near.begin() + kStandardWeightsPerPoint, near.end());
    double sum = 0;
    for (int k = 0; k < kStandardWeightsPerPoint; ++k) {
        joints[k] = near[k].second;
        // At x = 0 the distances are 0, 1, 2 and 3 spacings, giving 1, 1/2, 1/3 and 1/4; divided
        // by their sum of 25/12 they become 0.48, 0.24, 0.16 and 0.12.
        weights[k] = 1 / (1 + near[k].first / kJointSpacing);
        sum += weights[k];
    }
    for (int k = 0; k < kStandardWeightsPerPoint; ++k) weights[k] /= sum;
}

// Direct values by polygon vertex, `count` of them, filled by `value`.
template <typename Element, typename Value, typename Make>
bool FillByPolygonVertex(Element* element, int count, const Make& value) {
    if (!element) return false;
    element->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    element->SetReferenceMode(FbxLayerElement::eDirect);
    auto& array = element->GetDirectArray();
    array.SetCount(count);
    // The count is read back before the array is written, so that an array that did not reach its
    // size ends in false and not in writes past its end.
    if (array.GetCount() != count) return false;
    Value* values = array.GetLocked(eFbxLayerArrayReadWriteLock);
    if (!values) return false;
    for (int i = 0; i < count; ++i) values[i] = value(i);
    array.Release(&values);
    return true;
}

}  // namespace

StandardSceneSize StandardSceneSizeFor(int64_t triangles) {
    // The grid has two triangles per cell and twice as many columns as rows, hence 4 * k * k
    // triangles, and k is the rounded square root of a quarter of the request. The result is
    // therefore near the request, not equal to it: 20000 gives k = 71, a grid of 142 by 71 and
    // 20164 triangles. A request of 0 still gives 2 by 1.
    const int k = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 4.0))));
    return StandardSceneSize{2 * k, k};
}

// Counts array contents only, not the objects, joints or pose around them. The smallest grid, 2 by
// 1, has 6 points, 4 triangles and 12 corners: 192 + 48 + 384 + 192 + 16 + 288 + 192 = 1312 bytes.
int64_t StandardSceneArrayBytes(const StandardSceneSize& size) {
    const int64_t points = size.Points();
    const int64_t corners = 3 * size.Triangles();
    return points * 32                                // control points
           + corners * 4                              // polygon vertices
           + corners * 32                             // normals
           + corners * 16                             // UVs
           + size.Triangles() * 4                     // material indices
           + points * kStandardWeightsPerPoint * 12  // skin indices and weights
           + points * 32;                             // the shape's points
}

// Returns an empty string on success, otherwise a short phrase naming the step that failed. It
// stops at the first failure and leaves what it has made in the scene. The scene must hold no pose
// beforehand, since the pose count is checked to be exactly 1.
std::string BuildStandardScene(FbxScene& scene, const StandardSceneSize& size, const std::string& textureFile) {
    FbxNode* root = scene.GetRootNode();
    const int columns = size.columns, rows = size.rows, points = size.Points();
    const int triangles = static_cast<int>(size.Triangles());
    // Points are numbered row by row, columns + 1 to a row; gridOf below is the inverse.
    auto at = [columns](int i, int j) { return j * (columns + 1) + i; };

    // The joints, a chain along X.
    std::vector<FbxNode*> joints;
    FbxNode* parent = root;
    for (int j = 0; j < kStandardJoints; ++j) {
        const std::string name = "Joint" + std::to_string(j);
        FbxSkeleton* skeleton = FbxSkeleton::Create(&scene, name.c_str());
        if (!skeleton) return "a skeleton";
        skeleton->SetSkeletonType(j == 0 ? eFbxSkeletonRoot : eFbxSkeletonLimbNode);
        FbxNode* joint = AddNode(scene, parent, name.c_str(), skeleton);
        if (!joint) return "a joint";
        // Translations are relative to the parent, so the steps add up and joint j stands at x = j
        // * kJointSpacing, halfway up the grid.
        joint->LclTranslation.Set(j == 0 ? D3(0, kJointY, 0) : D3(kJointSpacing, 0, 0));
        joints.push_back(joint);
        parent = joint;
    }

    // The grid.
    FbxMesh* mesh = FbxMesh::Create(&scene, "GridMesh");
    FbxNode* node = mesh ? AddNode(scene, root, "Grid", mesh) : nullptr;
    if (!node || !mesh->InitControlPoints(points)) return "the mesh";
    // This pointer is used again for the blend shape at the end, so nothing in between may resize
    // the mesh's control points.
    FbxVector4* controlPoints = mesh->GetControlPoints();
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            const double x = X(size, i), y = Y(size, j);
            controlPoints[at(i, j)] = FbxVector4(x, y, Z(x, y), 1);
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // Both triangles share the cell's diagonal and run counter-clockwise seen from +Z, the
            // side the normals point to. With 2 columns, the first cell gives 0, 1, 4 and 0, 4, 3.
            const int corners[2][3] = {{at(i, j), at(i + 1, j), at(i + 1, j + 1)},
                                       {at(i, j), at(i + 1, j + 1), at(i, j + 1)}};
            for (const auto& triangle : corners) {
                mesh->BeginPolygon(-1, -1, -1, false);
                for (int corner : triangle) mesh->AddPolygon(corner);
                mesh->EndPolygon();
            }
        }
    // The calls that add polygons are not checked one by one; this count stands for them, and the
    // fills below rely on it when they read 3 * triangles corners.
    if (mesh->GetPolygonCount() != triangles) return "the polygons";
    const int* vertices = mesh->GetPolygonVertices();
    auto gridOf = [columns](int point, int& i, int& j) {
        i = point % (columns + 1);
        j = point / (columns + 1);
    };
    if (!FillByPolygonVertex<FbxLayerElementNormal, FbxVector4>(
            mesh->CreateElementNormal(), 3 * triangles, [&](int v) {
                // Corner v is traced to its control point and from there to its column and row, so
                // corners that share a point get the same normal.
                int i, j;
                gridOf(vertices[v], i, j);
                return Normal(X(size, i), Y(size, j));
            }))
        return "the normals";
    if (!FillByPolygonVertex<FbxLayerElementUV, FbxVector2>(
            mesh->CreateElementUV("UVMap", eFbxLayerElementTextureDiffuse), 3 * triangles, [&](int v) {
                int i, j;
                gridOf(vertices[v], i, j);
                return FbxVector2(static_cast<double>(i) / columns, static_cast<double>(j) / rows);
            }))
        return "the UVs";

    // Two materials by quad row, the first with a texture.
    FbxSurfacePhong* first = FbxSurfacePhong::Create(&scene, "Checker");
    FbxSurfacePhong* second = FbxSurfacePhong::Create(&scene, "Plain");
    FbxFileTexture* texture = FbxFileTexture::Create(&scene, "CheckerMap");
    if (!first || !second || !texture || !texture->SetFileName(textureFile.c_str())) return "the materials";
    first->Diffuse.Set(D3(0.8, 0.8, 0.8));
    second->Diffuse.Set(D3(0.2, 0.4, 0.8));
    if (!first->FindProperty("DiffuseColor").ConnectSrcObject(texture, 0)) return "the texture";
    if (node->AddMaterial(first) < 0 || node->AddMaterial(second) < 0) return "adding the materials";
    FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
    if (!materials) return "the material element";
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    auto& indices = materials->GetIndexArray();
    indices.SetCount(triangles);
    int* index = indices.GetCount() == triangles ? indices.GetLocked(eFbxLayerArrayReadWriteLock) : nullptr;
    if (!index) return "the material indices";
    // Two triangles make a cell and `columns` cells a row, so the index alternates by row. With 2
    // columns, triangles 0 to 3 get 0 and 4 to 7 get 1; these follow the order in which the
    // materials were added to the node.
    for (int p = 0; p < triangles; ++p) index[p] = (p / 2 / columns) % 2;
    indices.Release(&index);

    // The skin: every point to its 4 nearest joints; the weights depend on
    // the column alone.
    FbxSkin* skin = FbxSkin::Create(&scene, "GridSkin");
    if (!skin || mesh->AddDeformer(skin) < 0) return "the skin";
    // The same matrix goes into each cluster and into the bind pose, which keeps the two in
    // agreement.
    const FbxAffineMatrix meshGlobal = node->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, false);
    std::vector<FbxCluster*> clusters;
    // Each joint gets a cluster, even one no point will use: 2 columns of cells have 3 columns of
    // points, which reach at most 12 joints.
    for (int j = 0; j < kStandardJoints; ++j) {
        FbxCluster* cluster = FbxCluster::Create(&scene, ("Cluster" + std::to_string(j)).c_str());
        if (!cluster) return "a cluster";
        cluster->SetLink(joints[j]);
        cluster->SetTransformMatrix(meshGlobal);
        cluster->SetTransformLinkMatrix(
            joints[j]->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, false));
        if (!skin->AddCluster(cluster)) return "adding a cluster";
        clusters.push_back(cluster);
    }
    // Worked out once per column of points and reused for each row, which spares a sort per point.
    std::vector<int> nearest(static_cast<size_t>(columns + 1) * kStandardWeightsPerPoint);
    std::vector<double> weights(nearest.size());
    for (int i = 0; i <= columns; ++i)
        NearestJoints(X(size, i), &nearest[static_cast<size_t>(i) * kStandardWeightsPerPoint],
                      &weights[static_cast<size_t>(i) * kStandardWeightsPerPoint]);
    for (int point = 0; point < points; ++point) {
        // Offset of the point's column in the two tables: with 2 columns, point 4 is in column 1
        // and starts at entry 4.
        const size_t column = static_cast<size_t>(point % (columns + 1)) * kStandardWeightsPerPoint;
        for (int k = 0; k < kStandardWeightsPerPoint; ++k)
            clusters[static_cast<size_t>(nearest[column + k])]->AddControlPointIndex(point, weights[column + k]);
    }

    // The bind pose.
    FbxPose* pose = FbxPose::Create(&scene, "BindPose");
    if (!pose) return "the bind pose";
    pose->SetIsBindPose(true);
    if (pose->Add(node, FbxMatrix(meshGlobal)) < 0) return "the mesh's bind matrix";
    for (FbxNode* joint : joints)
        if (pose->Add(joint, FbxMatrix(joint->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false,
                                                                     false))) < 0)
            return "a joint's bind matrix";
    // Made in the scene, the pose is one of its poses already.
    if (scene.GetPoseCount() != 1) return "the scene's bind pose";

    // One target a little above the grid.
    FbxBlendShape* blendShape = FbxBlendShape::Create(&scene, "GridBlend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(&scene, "Lift");
    FbxShape* shape = FbxShape::Create(&scene, "Lifted");
    if (!blendShape || !channel || !shape || mesh->AddDeformer(blendShape) < 0 || !blendShape->AddChannel(channel) ||
        !shape->InitControlPoints(points))
        return "the blend shape";
    FbxVector4* lifted = shape->GetControlPoints();
    for (int k = 0; k < points; ++k) {
        // The target holds whole positions, not offsets: each is the grid's point with only z
        // raised.
        lifted[k] = controlPoints[k];
        lifted[k][2] += kShapeLift;
    }
    if (!channel->AddTargetShape(shape, 100.0)) return "the target";
    return "";
}

}  // namespace orvan_bench
