#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "geometry/geometry.h"

namespace orvan {

/// A set of polylines drawn through the geometry's control points by an
/// index list; end points split the list into separate lines.
class FbxLine : public FbxGeometry {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxLine* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxLine* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxLine(FbxManager* manager, const char* name);
    ~FbxLine() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeLine; }
    /// With another line of exactly this class: the geometry, then both
    /// index arrays.
    FbxObject& Copy(const FbxObject& other) override;
    /// The geometry's construction, then Reset.
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    /// Reset, then the geometry's destruction.
    void Destruct(bool recursive) override;

    /// Empties the control points, both index arrays and the layers.
    void Reset();

    /// Exactly `count` indices, the new ones 0; 0 frees the storage.
    void SetIndexArraySize(int count);
    int GetIndexArraySize() const { return mPointIndices.GetCount(); }
    /// -1 outside 0..size-1.
    int GetPointIndexAt(int index) const;
    /// False when `value` is no control point; with `asEndPoint` the new
    /// last position also ends a line (a refused end point makes the answer
    /// false, the index stays).
    bool AddPointIndex(int value, bool asEndPoint = false);
    /// False unless `index` is in the array and `value` is a control point.
    bool SetPointIndexAt(int value, int index, bool asEndPoint = false);
    /// False outside the index array or when not above the last end point.
    bool AddEndPoint(int position);
    int GetEndPointCount() const { return mEndPoints.GetCount(); }
    /// -1 outside 0..count-1.
    int GetEndPointAt(int index) const;

    FbxPropertyT<bool> Renderable;

private:
    FbxArray<int32_t> mPointIndices;
    FbxArray<int32_t> mEndPoints;
};

}  // namespace orvan
