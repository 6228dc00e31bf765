#pragma once

#include "core/fbx_array.h"
#include "geometry/geometry_base.h"

namespace orvan {

class FbxBlendShapeChannel;
class FbxGeometry;
class FbxStringList;

/// A target shape of a blend-shape channel: control points (and layers) of
/// its own and, optionally, the indices of the base geometry's control
/// points they stand for.
class FbxShape : public FbxGeometryBase {
public:
    static FbxClassId ClassId;

    static FbxShape* Create(FbxManager* manager, const char* name);
    static FbxShape* CreateInManager(FbxManager* manager, const char* name) { return Create(manager, name); }
    static FbxShape* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxShape(FbxManager* manager, const char* name) : FbxGeometryBase(manager, name) {}
    ~FbxShape() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeShape; }
    void GetTypeFlags(FbxStringList& flags) const override;
    /// Reset, the geometry copy, then the indices. Unless kDerivedFlag is
    /// set, the shape also becomes a target of `other`'s channel, with
    /// `other`'s full weight, so the channel keeps a weight per target.
    FbxObject& Copy(const FbxObject& other) override;
    /// Clone type 0: a copy that joins no channel, recorded in `cloneSet`.
    FbxObject* Clone(int cloneType = 0, FbxObject* container = nullptr,
                     FbxObjectMap* cloneSet = nullptr) const override;

    /// Makes the shape a target of `channel` alone, with full weight 100; its
    /// former channel drops it with its weight, and null only leaves. True
    /// with nothing changed when it already is the shape's channel.
    [[nodiscard]] bool SetBlendShapeChannel(FbxBlendShapeChannel* channel);
    /// The first channel the shape is connected to, or null.
    FbxBlendShapeChannel* GetBlendShapeChannel() const;
    /// The geometry of the blend shape of the shape's channel; null when a
    /// link of that chain is missing.
    FbxGeometry* GetBaseGeometry() const;

    int GetControlPointIndicesCount() const { return mIndices.GetCount(); }
    /// Null while the list has no storage.
    int* GetControlPointIndices() const { return const_cast<int*>(mIndices.GetArray()); }
    /// False for a negative count or when memory runs out, with the list unchanged.
    [[nodiscard]] bool SetControlPointIndicesCount(int count) { return mIndices.Resize(count); }
    /// Ignores a negative index.
    void AddControlPointIndex(int index);
    /// Empties the index list; the connections stay.
    void Reset() { mIndices.Clear(); }

private:
    bool JoinChannel(FbxBlendShapeChannel* channel, double fullWeight);

    FbxArray<int> mIndices;
};

}  // namespace orvan
