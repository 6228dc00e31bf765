#pragma once

#include "core/fbx_array.h"
#include "core/matrix.h"
#include "core/object_name_record.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxManager;
class FbxNode;
class FbxScene;
class FbxStatus;
class FbxUserNotification;

/// One entry of a pose: a node and its matrix, local to the parent or global.
struct FbxPoseItem {
    FbxMatrix mMatrix;
    bool mLocal = false;
    FbxNode* mNode = nullptr;
};

using FbxPoseList = FbxArray<class FbxPose*>;
using FbxNodeList = FbxArray<FbxNode*>;

/// A pose records one matrix per node. A bind pose holds the global
/// transforms of skinned geometry nodes and of the nodes their clusters link
/// to, at binding time; a rest pose holds matrices that may be local or
/// global. The items' nodes are the sources of "Nodes", in item order.
class FbxPose : public FbxObject {
public:
    static FbxClassId ClassId;

    static FbxPose* Create(FbxManager* manager, const char* name);
    static FbxPose* CreateInManager(FbxManager* manager, const char* name) { return Create(manager, name); }
    /// Normally in the scene; null when the container or its manager is missing.
    static FbxPose* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxPose(FbxManager* manager, const char* name);
    ~FbxPose() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;
    /// "RestPose" or "BindPose".
    const char* GetTypeName() const override;
    /// The other pose's type and items, added without replacing the ones this
    /// pose holds; the nodes are read back from "Nodes" on the next access.
    FbxObject& Copy(const FbxObject& other) override;

    void SetIsBindPose(bool isBindPose) { mType = isBindPose ? 'b' : 'r'; }
    bool IsBindPose() const { return mType == 'b'; }
    bool IsRestPose() const { return mType == 'r'; }

    int GetCount() const;
    /// Null out of range.
    FbxPoseItem* GetItem(int index) const;
    FbxNode* GetNode(int index) const;
    /// A shared identity out of range.
    const FbxMatrix& GetMatrix(int index) const;
    bool IsLocalMatrix(int index) const;
    /// The node's initial and current names and name space; empty out of
    /// range or for an item without node.
    FbxObjectNameRecord& GetNodeName(int index, FbxObjectNameRecord& out) const;
    /// -1 when no item holds the node.
    int Find(const FbxNode* node) const;
    /// Bit 1 of `compareMask` compares initial names, bit 2 current names,
    /// each without a class prefix ending in "::"; -1 when none matches.
    int FindByName(const FbxObjectNameRecord& name, char compareMask = 1 | 2) const;

    /// The node's item index; -1 for a null node, for a node held with
    /// another matrix (unless `multipleBindPose`) and when memory runs out.
    /// A node already held keeps its matrix and local flag.
    int Add(FbxNode* node, const FbxMatrix& matrix, bool localMatrix = false, bool multipleBindPose = true);
    /// Nothing out of range.
    void Remove(int index);
    /// For a bind pose, no other bind pose of the manager's scenes holds the
    /// node with another matrix; then IsItemCompatible.
    bool IsValidAdd(const FbxNode* node, const FbxMatrix& matrix, int& index) const;
    /// `index` gets the node's item (-1 when absent); false when it is held
    /// with a matrix that differs by more than 1e-6 in some element.
    bool IsItemCompatible(const FbxNode* node, const FbxMatrix& matrix, int& index) const;
    /// Reads the items' nodes back from "Nodes" when a copy left them stale.
    void RelinkItems() const;

    /// kind 0 every pose, 1 bind poses, 2 rest poses of the scene that hold
    /// the node; appends them and the node's item index in each.
    static bool GetPosesContaining(int kind, FbxScene* scene, const FbxNode* node, FbxPoseList& poses,
                                   FbxArray<int>& indices);
    static bool GetPosesContaining(FbxScene* scene, const FbxNode* node, FbxPoseList& poses, FbxArray<int>& indices);
    /// Over every scene of the manager.
    static bool GetPosesContaining(FbxManager* manager, const FbxNode* node, FbxPoseList& poses,
                                   FbxArray<int>& indices);
    static bool GetBindPoseContaining(FbxScene* scene, const FbxNode* node, FbxPoseList& poses,
                                      FbxArray<int>& indices);
    static bool GetBindPoseContaining(FbxManager* manager, const FbxNode* node, FbxPoseList& poses,
                                      FbxArray<int>& indices);
    static bool GetRestPoseContaining(FbxScene* scene, const FbxNode* node, FbxPoseList& poses,
                                      FbxArray<int>& indices);
    static bool GetRestPoseContaining(FbxManager* manager, const FbxNode* node, FbxPoseList& poses,
                                      FbxArray<int>& indices);

    /// Stops at the first failure; the status tells which.
    bool IsValidBindPose(FbxNode* root, double tolerance = 0.0001, FbxStatus* status = nullptr) const;
    /// Lists every offending node and goes on past failures.
    bool IsValidBindPoseVerbose(FbxNode* root, FbxNodeList& missingAncestors, FbxNodeList& missingDeformers,
                                FbxNodeList& missingDeformersAncestors, FbxNodeList& wrongMatrices,
                                double tolerance = 0.0001, FbxStatus* status = nullptr) const;
    /// Turns the findings into details of the user notification's bind-pose
    /// entries.
    bool IsValidBindPoseVerbose(FbxNode* root, FbxUserNotification* notification, double tolerance = 0.0001,
                                FbxStatus* status = nullptr) const;
    /// The check behind the three: a null list ends the check at the first
    /// failure of its kind.
    bool IsValidBindPoseCommon(FbxNode* root, FbxNodeList* missingAncestors, FbxNodeList* missingDeformers,
                               FbxNodeList* missingDeformersAncestors, FbxNodeList* wrongMatrices,
                               FbxStatus* status, double tolerance = 0.0001) const;

    FbxProperty Nodes;

private:
    void ConnectItemNodes();

    char mType;
    FbxArray<FbxPoseItem*> mItems;
    mutable bool mRelinkPending;
};

}  // namespace orvan
