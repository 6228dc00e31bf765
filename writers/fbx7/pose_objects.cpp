// Bind, rest and character poses.
#include "writers/fbx7/writer_fbx7_impl.h"

#include "core/alloc.h"
#include "core/matrix.h"
#include "geometry/character.h"
#include "geometry/character_pose.h"
#include "geometry/pose.h"
#include "io/exporter.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "scene/scene.h"
#include "writers/common/older_layout.h"

namespace orvan {

namespace {

// Writes every pose as a "Pose" field. Bind and rest poses list their nodes by object id, each
// with a matrix, while a character pose carries a small scene of its own in a "PoseScene" block.
// The file version picks the form of that scene: nested pose nodes followed by the character, or
// the whole scene in the older layout. A successful WriteObjectHeader leaves its field open, so
// each caller here must add the block and end the field.
constexpr int kPoseVersion = 100;
// Character poses nest a list of pose nodes from this file version on;
// older files carry them in the older layout.
constexpr int kFirstPoseNodeVersion = 7300;

}  // namespace

bool FbxWriter7Impl::WritePose(FbxPose* pose) {
    // A header that fails leaves no block to fill.
    if (!pose || !WriteObjectHeader(pose, "Pose", pose->GetTypeName())) return false;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", pose->IsBindPose() ? "BindPose" : "RestPose");
    file.FieldWriteNamedInt("Version", kPoseVersion);
    // May set mCancelled through the progress step, yet the pose is completed, so its blocks stay
    // balanced.
    WritePropertiesWithProgress(pose);
    WritePoseNodes(pose);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// Needs a pose that is not null, which WritePose has checked. No entry is skipped, so the count
// written first matches the "PoseNode" fields that follow.
void FbxWriter7Impl::WritePoseNodes(FbxPose* pose) {
    FbxFieldFile& file = *mFieldFile;
    const int count = pose->GetCount();
    file.FieldWriteNamedInt("NbPoseNodes", count);
    for (int i = 0; i < count; ++i) {
        file.FieldWriteBegin("PoseNode");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedLongLong("Node", GetObjectId(pose->GetNode(i)));
        const FbxMatrix& matrix = pose->GetMatrix(i);
        double values[16];
        // Flattened row by row: row 1, column 2 lands at index 6.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) values[row * 4 + column] = matrix.Get(row, column);
        file.FieldWriteBegin("Matrix");
        file.FieldWriteArrayDouble(16, values);
        file.FieldWriteEnd();
        // Bind poses hold global matrices only.
        if (!pose->IsBindPose()) file.FieldWriteNamedInt("Local", pose->IsLocalMatrix(i) ? 1 : 0);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

// Returns false for a null scene or one without character poses, and true otherwise, even if some
// poses were skipped.
bool FbxWriter7Impl::WriteCharacterPoses(FbxScene* scene) {
    const uint64_t failures = FbxAllocationFailureCount();
    const int count = scene ? scene->GetCharacterPoseCount() : 0;
    if (count == 0) {
        ReportRefusedAllocations(failures);
        return false;
    }
    FbxFieldFile& file = *mFieldFile;
    for (int i = 0; i < count; ++i) {
        FbxCharacterPose* pose = scene->GetCharacterPose(i);
        // Skipped before any block is opened, so the next pose starts at the right level.
        if (!pose || !WriteObjectHeader(pose, "Pose", "CharacterPose")) continue;
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("PoseScene");
        file.FieldWriteBlockBegin();
        // A pose scene the file cannot hold leaves its block empty; the
        // reason, if any, is in the status.
        (void)WriteCharacterPoseScene(pose);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    ReportRefusedAllocations(failures);
    return true;
}

// False means that the pose scene, or in the newer form the character or the root node, is absent;
// nothing has been written then.
bool FbxWriter7Impl::WriteCharacterPoseScene(FbxCharacterPose* characterPose) {
    FbxScene* poseScene = characterPose ? characterPose->GetPoseScene() : nullptr;
    if (!poseScene) return false;
    FbxFieldFile& file = *mFieldFile;
    if (file.GetFileVersion() >= kFirstPoseNodeVersion) {
        FbxCharacter* character = characterPose->GetCharacter();
        FbxNode* root = poseScene->GetRootNode();
        if (!character || !root) return false;
        const int nodes = poseScene->GetRootProperty().GetSrcObjectCountByCriteria(
            FbxCriteria::ObjectType(FbxNode::ClassId));
        // The root is left out of the number and serves only as a parent name: five nodes counted
        // give "NbPoseNodes" 4. With the root alone there is neither count nor list, but the
        // character block still follows.
        if (nodes >= 2) {
            file.FieldWriteNamedInt("NbPoseNodes", nodes - 1);
            for (int i = 0; i < root->GetChildCount(); ++i) WriteCharacterPoseNode(root->GetChild(i), root);
        }
        WriteCharacterBlock(character, poseScene);
        return true;
    }

    return FbxWriteOlderLayoutScene(mManager, mIOSettings, *mStatus, poseScene, file,
                                    FbxOlderLayoutCaller::eNewerLayout);
}

// Writes a node and everything below it, parents before children. For A with children B and C, and
// D under B, the order is A, B, D, C.
void FbxWriter7Impl::WriteCharacterPoseNode(FbxNode* node, FbxNode* parent) {
    if (!node || !parent) return;
    // Depth first without recursion, so that a deep chain of nodes cannot
    // exhaust the stack: children are pushed last to first.
    struct Pending {
        FbxNode* mNode;
        FbxNode* mParent;
    };
    FbxArray<Pending> pending;
    if (pending.Add(Pending{node, parent}) < 0) {
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return;
    }
    FbxFieldFile& file = *mFieldFile;
    while (pending.GetCount() > 0) {
        // A copy, so it stays valid while the pushes below change the array.
        const Pending current = pending.RemoveAt(pending.GetCount() - 1);
        file.FieldWriteBegin("PoseNode");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Node", current.mNode->GetName());
        // Nodes are tied together by name here, not by object id as in WritePoseNodes.
        file.FieldWriteNamedString("Parent", current.mParent->GetName());
        // Written straight into the block without "Properties70". The template test of
        // WriteProperties is bypassed, so unchanged default values are written as well.
        WriteProperty(current.mNode->LclTranslation);
        WriteProperty(current.mNode->LclRotation);
        WriteProperty(current.mNode->LclScaling);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        for (int i = current.mNode->GetChildCount() - 1; i >= 0; --i) {
            FbxNode* child = current.mNode->GetChild(i);
            // The current node's block is already closed here, so stopping keeps the nesting
            // whole; nodes still waiting are not written.
            if (child && pending.Add(Pending{child, current.mNode}) < 0) {
                if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
                return;
            }
        }
    }
}

}  // namespace orvan
