// Scene building through the C interface: skins and clusters, bind poses,
// blend shapes, and the bind-pose check with its dump of the scene's poses.
#include <cstdarg>
#include <cstddef>
#include <new>

#include "OrvanFbxExporter.h"
#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/fbx_time.h"
#include "core/matrix.h"
#include "core/number_format.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/character.h"
#include "geometry/character_pose.h"
#include "geometry/cluster.h"
#include "geometry/mesh.h"
#include "geometry/pose.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "interface/bind_pose_store.h"
#include "interface/export_context.h"
#include "interface/handles.h"
#include "io/status.h"
#include "nodes/node.h"
#include "nodes/node_pivots.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {
namespace {

// One callback with the whole text, however long the names in it are; the
// numbers read as in the "C" locale whatever the host set. False when the
// callback opened or closed a context (see CallHost).
[[nodiscard]] bool CallFormatted(TextCallback callback, const char* format, ...) ORVAN_PRINTF_FORMAT(2, 3);
bool CallFormatted(TextCallback callback, const char* format, ...) {
    if (!callback) return true;
    char small[256];
    va_list arguments;
    va_start(arguments, format);
    const int length = FbxFormatV(small, sizeof(small), format, arguments);
    va_end(arguments);
    if (length < 0) return true;
    if (static_cast<size_t>(length) < sizeof(small)) return CallHost(callback, small);
    char* large = static_cast<char*>(FbxMalloc(static_cast<size_t>(length) + 1));
    if (!large) return true;  // out of memory the line is lost, never cut short
    va_start(arguments, format);
    (void)FbxFormatV(large, static_cast<size_t>(length) + 1, format, arguments);
    va_end(arguments);
    const bool same = CallHost(callback, large);
    FbxFree(large);
    return same;
}

template <class M>
[[nodiscard]] bool CallMatrixRows(TextCallback callback, const M& matrix) {
    for (int row = 0; row < 4; ++row)
        if (!CallFormatted(callback, "        %9.4f %9.4f %9.4f %9.4f\n", matrix.Get(row, 0), matrix.Get(row, 1),
                           matrix.Get(row, 2), matrix.Get(row, 3)))
            return false;
    return true;
}

// Every pose and character pose of the scene, one callback per line; false,
// at once, when a callback opened or closed a context.
[[nodiscard]] bool ListPoses(FbxScene* scene, TextCallback callback) {
    for (int p = 0; p < scene->GetPoseCount(); ++p) {
        const FbxPose* pose = scene->GetPose(p);
        if (!pose) continue;
        if (!CallFormatted(callback, "Pose Name: %s", pose->GetName()) ||
            !CallFormatted(callback, "    Is a bind pose: %d", pose->IsBindPose() ? 1 : 0) ||
            !CallFormatted(callback, "    Number of items in the pose: %i", pose->GetCount()))
            return false;
        for (int i = 0; i < pose->GetCount(); ++i) {
            const FbxNode* node = pose->GetNode(i);
            if (!CallFormatted(callback, "    Item name: %s", node ? node->GetName() : "")) return false;
            if (!pose->IsBindPose() &&
                !CallFormatted(callback, "    Is local space matrix: %d", pose->IsLocalMatrix(i) ? 1 : 0))
                return false;
            if (!CallHost(callback, "    Matrix value: ") || !CallMatrixRows(callback, pose->GetMatrix(i)))
                return false;
        }
    }
    for (int p = 0; p < scene->GetCharacterPoseCount(); ++p) {
        const FbxCharacterPose* characterPose = scene->GetCharacterPose(p);
        const FbxCharacter* character = characterPose ? characterPose->GetCharacter() : nullptr;
        if (!character) break;
        if (!CallFormatted(callback, "Character Pose Name: %s", character->GetName())) return false;
        FbxCharacterLink link;
        for (unsigned int id = 0; character->GetCharacterLink(id, &link); ++id) {
            // A link known by name alone has no transform to show.
            if (!link.mNode) continue;
            if (!CallHost(callback, "    Matrix value: ") ||
                !CallMatrixRows(callback, link.mNode->EvaluateGlobalTransform(FbxTime(0))))
                return false;
        }
    }
    return true;
}

// The matrix of 16 host values, element k at row k / 4, column k % 4.
template <class M>
M MatrixFromValues(const double* values) {
    M matrix;
    for (int k = 0; k < 16; ++k) matrix[k / 4][k % 4] = values[k];
    return matrix;
}

FbxMatrix MatrixFromRows(const double* values) {
    FbxMatrix matrix;
    for (int k = 0; k < 16; ++k) matrix.Set(k / 4, k % 4, values[k]);
    return matrix;
}

// A pose that Create joined to the scene already counts as connected.
bool ConnectToScene(FbxScene* scene, FbxPose* pose) {
    FbxProperty& root = scene->GetRootProperty();
    return root.IsConnectedSrcObject(pose) || root.ConnectSrcObject(pose);
}

}  // namespace
}  // namespace orvan

using namespace orvan;

// ---- Skins and clusters

ORVAN_API OrvanFbxSkin* ORVAN_CALL OrvanFbxExporter_MeshCreateSkin(OrvanFbxMesh* mesh) {
    const char* const function = "MeshCreateSkin";
    FbxScene* scene = CheckContextScene(function);
    FbxMesh* target = scene ? CheckHandle<FbxMesh>(mesh, function) : nullptr;
    if (!target) return nullptr;
    FbxSkin* skin = RememberCreated(FbxSkin::Create(scene, ""));
    if (!skin) return nullptr;
    if (target->AddDeformer(skin) < 0) {
        skin->Destroy();
        return nullptr;
    }
    return ToHandle<OrvanFbxSkin>(skin);
}

ORVAN_API OrvanFbxCluster* ORVAN_CALL OrvanFbxExporter_ClusterCreate(OrvanFbxNode* linkNode) {
    const char* const function = "ClusterCreate";
    FbxScene* scene = CheckContextScene(function);
    // A cluster without a link could never be bound to a skin.
    FbxNode* link = scene ? CheckHandle<FbxNode>(linkNode, function) : nullptr;
    if (!link) return nullptr;
    FbxCluster* cluster = RememberCreated(FbxCluster::Create(scene, ""));
    if (!cluster) return nullptr;
    cluster->SetLink(link);
    if (cluster->GetLink() != link) {
        cluster->Destroy();
        return nullptr;
    }
    cluster->SetLinkMode(FbxCluster::eTotalOne);
    return ToHandle<OrvanFbxCluster>(cluster);
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_ClusterAddWeight(OrvanFbxCluster* cluster, int controlPointIndex,
                                                            double weight) {
    const char* const function = "ClusterAddWeight";
    FbxCluster* target = CheckHandle<FbxCluster>(cluster, function);
    if (!target || !CheckFinite(&weight, 1, function)) return;
    // The cluster itself passes over a negative index.
    target->AddControlPointIndex(controlPointIndex, weight);
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_ClusterSetLinkMatrix(OrvanFbxCluster* cluster,
                                                                const double* matrix) {
    const char* const function = "ClusterSetLinkMatrix";
    FbxCluster* target = CheckHandle<FbxCluster>(cluster, function);
    if (!target || !CheckArray(matrix, 16, function) || !CheckFinite(matrix, 16, function)) return;
    target->SetTransformLinkMatrix(MatrixFromValues<FbxAffineMatrix>(matrix));
}

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SkinAddCluster(OrvanFbxSkin* skin, OrvanFbxCluster* cluster,
                                                          OrvanFbxNode* meshNode) {
    const char* const function = "SkinAddCluster";
    FbxSkin* targetSkin = CheckHandle<FbxSkin>(skin, function);
    FbxCluster* targetCluster = targetSkin ? CheckHandle<FbxCluster>(cluster, function) : nullptr;
    FbxNode* node = targetCluster ? CheckHandle<FbxNode>(meshNode, function) : nullptr;
    if (!node) return false;
    FbxNode* link = targetCluster->GetLink();
    if (!link) {
        RefuseCall(function, "the cluster has no link node");
        return false;
    }
    const FbxAffineMatrix transform =
        node->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, false);
    const FbxAffineMatrix transformLink =
        link->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, false);
    // Connected first, so that a cluster the skin refuses keeps its matrices.
    if (!targetSkin->AddCluster(targetCluster)) return false;
    targetCluster->SetTransformMatrix(transform);
    targetCluster->SetTransformLinkMatrix(transformLink);
    return true;
}

// ---- Bind poses

ORVAN_API OrvanFbxPose* ORVAN_CALL OrvanFbxExporter_CreateBindPose(TextCallback callback) {
    const char* const function = "CreateBindPose";
    FbxScene* scene = CheckContextScene(function);
    if (!scene) return nullptr;
    FbxPose* pose = FbxPose::Create(scene, "BIND_POSES");
    if (!pose) return nullptr;
    pose->SetIsBindPose(true);
    if (!ConnectToScene(scene, pose)) {
        pose->Destroy();
        return nullptr;
    }
    if (!RememberCreated(pose)) return nullptr;
    OrvanFbxPose* const handle = ToHandle<OrvanFbxPose>(pose);
    // A callback that ended the context took the pose with it.
    return CallHost(callback, FbxPose::ClassId.GetName()) ? handle : nullptr;
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_AddBoneToPose(OrvanFbxPose* pose, OrvanFbxNode* node, double m0,
                                                         double m1, double m2, double m3, double m4,
                                                         double m5, double m6, double m7, double m8,
                                                         double m9, double m10, double m11, double m12,
                                                         double m13, double m14, double m15) {
    const char* const function = "AddBoneToPose";
    FbxPose* target = CheckHandle<FbxPose>(pose, function);
    FbxNode* bone = target ? CheckHandle<FbxNode>(node, function) : nullptr;
    const double values[] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15};
    if (!bone || !CheckFinite(values, 16, function)) return;
    // The pose may refuse the item; the host is given no answer for that.
    (void)target->Add(bone, MatrixFromRows(values), false, true);
}

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_MeshSetBindPose(const char* poseName, OrvanFbxNode** nodes,
                                                           const double* matrices, int count) {
    const char* const function = "MeshSetBindPose";
    FbxScene* scene = CheckContextScene(function);
    if (!scene || !CheckName(poseName, function) || !CheckArray(nodes, count, function) ||
        !CheckArray(matrices, count, function))
        return false;
    const size_t items = count > 0 ? static_cast<size_t>(count) : 0;
    if (!CheckFinite(matrices, items * 16, function)) return false;
    // Every node is checked before the pose is made: a pose never holds a
    // node that is not one.
    for (size_t i = 0; i < items; ++i)
        if (!CheckHandle<FbxNode>(nodes[i], function)) return false;

    FbxPose* pose = FbxPose::Create(scene, poseName);
    if (!pose) return false;
    pose->SetIsBindPose(true);
    for (size_t i = 0; i < items; ++i)
        (void)pose->Add(CheckHandle<FbxNode>(nodes[i], function), MatrixFromRows(matrices + 16 * i), false,
                        true);  // a refused item leaves the others
    if (ConnectToScene(scene, pose)) return true;
    pose->Destroy();
    return false;
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshStoreBindPose(OrvanFbxMesh* mesh) {
    const char* const function = "MeshStoreBindPose";
    FbxScene* scene = CheckContextScene(function);
    FbxMesh* target = scene ? CheckHandle<FbxMesh>(mesh, function) : nullptr;
    if (!target) return;
    FbxNode* node = target->GetNode(0);
    if (!node) {
        RefuseCall(function, "the mesh is attached to no node");
        return;
    }
    FbxStoreBindPose(scene, node);
}

ORVAN_API const char* ORVAN_CALL OrvanFbxExporter_PoseGetClassId(void) {
    // The class registry lives with the context; without one there is no
    // class to name.
    return CheckContextScene("PoseGetClassId") ? FbxPose::ClassId.GetName() : "";
}

// ---- Node lists

ORVAN_API OrvanFbxNodeList* ORVAN_CALL OrvanFbxExporter_NodeListCreate(void) {
    // From the general heap: like a status object it belongs to no manager
    // and lives until the process ends.
    FbxHostNodeList* list = new (std::nothrow) FbxHostNodeList();
    if (list && !RememberProcessHandle(list, ProcessHandleKind::kNodeList)) {
        delete list;
        list = nullptr;
    }
    return reinterpret_cast<OrvanFbxNodeList*>(list);
}

ORVAN_API int ORVAN_CALL OrvanFbxExporter_NodeListSize(OrvanFbxNodeList* list) {
    if (!CheckProcessHandle(list, ProcessHandleKind::kNodeList, "NodeListSize")) return 0;
    return reinterpret_cast<FbxHostNodeList*>(list)->GetCount();
}

ORVAN_API OrvanFbxNode* ORVAN_CALL OrvanFbxExporter_NodeListGetAt(OrvanFbxNodeList* list, int index) {
    const char* const function = "NodeListGetAt";
    if (!CheckProcessHandle(list, ProcessHandleKind::kNodeList, function)) return nullptr;
    const FbxHostNodeList& nodes = *reinterpret_cast<FbxHostNodeList*>(list);
    if (index < 0 || index >= nodes.GetCount()) {
        RefuseCall(function, "index outside the list");
        return nullptr;
    }
    // The handle the node was given out under: one of a closed context is
    // refused wherever the host passes it.
    return static_cast<OrvanFbxNode*>(nodes[index]);
}

// ---- The bind-pose check

namespace orvan {
namespace {

// The kit's check appends to lists of nodes: it gets the live nodes of the
// host's list (those whose context went are of no use to it), and what it
// appends goes back to the host's list as handles. False, with the host's
// list as it was, when memory runs out.
bool LiveNodes(const FbxHostNodeList& handles, FbxNodeList& nodes) {
    for (int i = 0; i < handles.GetCount(); ++i)
        if (FbxNode* node = FbxCast<FbxNode>(FindHandleObject(handles[i])))
            if (nodes.Add(node) < 0) return false;
    return true;
}

bool AppendHandles(const FbxNodeList& nodes, int from, FbxHostNodeList& handles) {
    if (from >= nodes.GetCount()) return true;
    if (!handles.Reserve(handles.GetCount() + nodes.GetCount() - from)) return false;
    for (int i = from; i < nodes.GetCount(); ++i) {
        if (!RememberHandle(nodes[i])) return false;
        (void)handles.Add(HandleOf(nodes[i]));  // room reserved above
    }
    return true;
}

}  // namespace
}  // namespace orvan

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_IsValidBindPoseVerbose(
    OrvanFbxPose* pose, OrvanFbxNode* root, OrvanFbxNodeList* notAncestors,
    OrvanFbxNodeList* missingDeformers, OrvanFbxNodeList* missingDeformerAncestors,
    OrvanFbxNodeList* wrongMatrices, double tolerance, OrvanFbxStatus* status, TextCallback callback) {
    const char* const function = "IsValidBindPoseVerbose";
    FbxScene* scene = CheckContextScene(function);
    if (!scene) return false;
    FbxPose* target = CheckHandle<FbxPose>(pose, function);
    FbxNode* rootNode = CheckHandle<FbxNode>(root, function);
    OrvanFbxNodeList* const handles[4] = {notAncestors, missingDeformers, missingDeformerAncestors,
                                          wrongMatrices};
    FbxHostNodeList* lists[4] = {};
    bool listsValid = true;
    for (int l = 0; l < 4; ++l) {
        if (CheckProcessHandle(handles[l], ProcessHandleKind::kNodeList, function))
            lists[l] = reinterpret_cast<FbxHostNodeList*>(handles[l]);
        else
            listsValid = false;
    }
    // A null status only takes "no nulls" away; it is never needed.
    const bool statusValid = status && CheckProcessHandle(status, ProcessHandleKind::kStatus, function);
    const bool toleranceValid = CheckFinite(&tolerance, 1, function);

    // A callback that ended the context took the pose, the nodes and the
    // scene with it: the check stops there and fails.
    if (!CallHost(callback, "is ok")) return false;
    if (target && rootNode && listsValid && statusValid && !CallHost(callback, "no nulls")) return false;
    if (!ListPoses(scene, callback)) return false;
    if (!target || !rootNode || !listsValid || !toleranceValid) return false;

    FbxNodeList nodes[4];
    int before[4];
    for (int l = 0; l < 4; ++l) {
        if (!LiveNodes(*lists[l], nodes[l])) return false;
        before[l] = nodes[l].GetCount();
    }
    const bool valid = target->IsValidBindPoseVerbose(rootNode, nodes[0], nodes[1], nodes[2], nodes[3],
                                                      tolerance, nullptr);
    // The nodes the check listed become handles the host may pass back; out
    // of memory the lists stay as they were and the check fails.
    int kept[4];
    for (int l = 0; l < 4; ++l) kept[l] = lists[l]->GetCount();
    for (int l = 0; l < 4; ++l) {
        if (AppendHandles(nodes[l], before[l], *lists[l])) continue;
        for (int k = 0; k < 4; ++k)
            while (lists[k]->GetCount() > kept[k]) (void)lists[k]->RemoveLast();
        return false;
    }
    for (int i = 0; i < lists[3]->GetCount(); ++i) {
        // Entries an earlier context left have no name to read any more.
        const FbxObject* node = FindHandleObject((*lists[3])[i]);
        if (node && !CallFormatted(callback, "Wrong Matrix for: %s", node->GetName())) return false;
    }
    return valid;
}

// ---- Blend shapes

ORVAN_API OrvanFbxBlendShape* ORVAN_CALL OrvanFbxExporter_AddBlendShape(OrvanFbxMesh* mesh) {
    const char* const function = "AddBlendShape";
    FbxScene* scene = CheckContextScene(function);
    FbxMesh* target = scene ? CheckHandle<FbxMesh>(mesh, function) : nullptr;
    if (!target) return nullptr;
    // Made in the manager, without a container: the mesh's deformer
    // connection is what brings it into the scene.
    FbxBlendShape* blendShape =
        RememberCreated(FbxBlendShape::CreateInManager(scene->GetManager(), target->GetName()));
    if (!blendShape) return nullptr;
    if (target->AddDeformer(blendShape) < 0) {
        blendShape->Destroy();
        return nullptr;
    }
    return ToHandle<OrvanFbxBlendShape>(blendShape);
}

ORVAN_API OrvanFbxBlendShapeChannel* ORVAN_CALL
OrvanFbxExporter_AddBlendChannel(const char* name, OrvanFbxBlendShape* blendShape) {
    const char* const function = "AddBlendChannel";
    FbxScene* scene = CheckContextScene(function);
    if (!scene || !CheckName(name, function)) return nullptr;
    FbxBlendShape* target = CheckHandle<FbxBlendShape>(blendShape, function);
    if (!target) return nullptr;
    FbxBlendShapeChannel* channel =
        RememberCreated(FbxBlendShapeChannel::CreateInManager(scene->GetManager(), name));
    if (!channel) return nullptr;
    if (!target->AddChannel(channel)) {
        channel->Destroy();
        return nullptr;
    }
    return ToHandle<OrvanFbxBlendShapeChannel>(channel);
}

ORVAN_API OrvanFbxShape* ORVAN_CALL OrvanFbxExporter_AddBlendFrame(const char* name,
                                                                   OrvanFbxBlendShapeChannel* channel,
                                                                   double fullDeformPercent) {
    const char* const function = "AddBlendFrame";
    FbxScene* scene = CheckContextScene(function);
    if (!scene || !CheckName(name, function)) return nullptr;
    FbxBlendShapeChannel* target = CheckHandle<FbxBlendShapeChannel>(channel, function);
    if (!target || !CheckFinite(&fullDeformPercent, 1, function)) return nullptr;
    FbxShape* shape = RememberCreated(FbxShape::CreateInManager(scene->GetManager(), name));
    if (!shape) return nullptr;
    if (!target->AddTargetShape(shape, fullDeformPercent)) {
        shape->Destroy();
        return nullptr;
    }
    return ToHandle<OrvanFbxShape>(shape);
}
