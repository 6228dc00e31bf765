#pragma once

#include "core/sparse_matrix.h"
#include "object/object.h"

namespace orvan {

class FbxGeometry;

/// The weighted relations between two sets of control points: a sparse
/// matrix whose view 0 lists each source point's relations and view 1 each
/// destination point's.
using FbxWeightedMapping = FbxSparseMatrix;

/// The weighted relation of the control points of one geometry (connected
/// as the map's source) to those of another (the map is its source). The map
/// owns its own copy of the values.
class FbxGeometryWeightedMap : public FbxObject {
public:
    static FbxClassId ClassId;

    static FbxGeometryWeightedMap* CreateInManager(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxGeometryWeightedMap* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxGeometryWeightedMap(FbxManager* manager, const char* name) : FbxObject(manager, name), mValues(nullptr) {}
    ~FbxGeometryWeightedMap() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another map of exactly this class: names, properties and values.
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;

    /// Replaces the values with a copy of `mapping` (null only clears);
    /// false, with no values left, when the copy cannot be made.
    [[nodiscard]] bool SetValues(const FbxWeightedMapping* mapping);
    FbxWeightedMapping* GetValues() const { return mValues; }
    /// The first geometry connected as a source of the map, or null.
    FbxGeometry* GetSourceGeometry() const;
    /// The first geometry the map is a source of, or null.
    FbxGeometry* GetDestinationGeometry() const;

private:
    FbxWeightedMapping* mValues;
};

}  // namespace orvan
