#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "scene/collection.h"

namespace orvan {

/// The record of one object in a selection set: the object is its single
/// source, and it may limit the selection to some vertices, edges or
/// polygons of it.
class FbxSelectionNode : public FbxObject {
public:
    static FbxClassId ClassId;

    /// Indices into the sub-selection table.
    static constexpr int eVertexLevel = 0;
    static constexpr int eEdgeLevel = 1;
    static constexpr int eFaceLevel = 2;

    [[nodiscard]] static FbxSelectionNode* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxSelectionNode* Create(FbxObject* container, const char* name);

    FbxSelectionNode(FbxManager* manager, const char* name) : FbxObject(manager, name), mIsTheNodeInSet(false) {}
    FbxClassId GetClassId() const override { return ClassId; }
    void Construct(const FbxObject* from) override;
    /// When the selected object is taken away from the node, the node leaves
    /// its first selection set.
    bool ConnectNotify(const FbxConnectEvent& event) override;

    /// Replaces the node's sources by `object`; the answer of the connection.
    bool SetSelectionObject(FbxObject* object);
    /// The first source, or null.
    FbxObject* GetSelectionObject() const { return mRootProperty.GetSrcObject(0); }
    bool IsValid() const { return mRootProperty.GetSrcObjectCount() > 0; }
    /// The selection sets the node is in (its selection-set destinations).
    int GetSelectionSetCount() const;
    FbxObject* GetSelectionSet(int index) const;

    /// True when the whole object is in the set.
    bool mIsTheNodeInSet;
    FbxArray<int32_t> mVertexIndexArray;
    FbxArray<int32_t> mEdgeIndexArray;
    FbxArray<int32_t> mPolygonIndexArray;
    /// The three index arrays above, by level.
    FbxArray<FbxArray<int32_t>*> mSubTypeSelectedArray;
};

/// A named collection of whole objects and of selection nodes.
class FbxSelectionSet : public FbxCollection {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxSelectionSet* Create(FbxManager* manager, const char* name);
    [[nodiscard]] static FbxSelectionSet* Create(FbxObject* container, const char* name);

    FbxSelectionSet(FbxManager* manager, const char* name) : FbxCollection(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;

    /// Appends the members whose class is named exactly "FbxSelectionNode" to
    /// `nodes` and every other member to `objects`; neither is emptied. False,
    /// with both as they were, when memory runs out.
    [[nodiscard]] bool GetSelectionNodesAndObjects(FbxArray<FbxSelectionNode*>& nodes,
                                                   FbxArray<FbxObject*>& objects) const;
    /// Copies the vertex (edge, polygon) indices of the object's selection
    /// node (the object itself when it is one, else its first selection-node
    /// destination) into `out`; nothing happens without a node. False, with
    /// `out` as it was, when memory runs out.
    [[nodiscard]] bool GetVertexSelection(FbxObject* object, FbxArray<int32_t>& out) const;
    [[nodiscard]] bool GetEdgeSelection(FbxObject* object, FbxArray<int32_t>& out) const;
    [[nodiscard]] bool GetPolygonSelection(FbxObject* object, FbxArray<int32_t>& out) const;

    FbxPropertyT<FbxString> mSelectionSetAnnotation;

private:
    bool GetSelection(FbxObject* object, int level, FbxArray<int32_t>& out) const;
};

}  // namespace orvan
