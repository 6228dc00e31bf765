#pragma once

#include "core/fbx_array.h"
#include "core/vector.h"
#include "geometry/layer.h"
#include "geometry/layer_container.h"
#include "geometry/layer_element_user_data.h"
#include "object/property.h"

namespace orvan {

class FbxStatus;
class FbxStringList;

/// A layer container with control points (four doubles each, stored in an
/// array sized exactly to its count), five display properties, the layer
/// elements by kind and the bounding box.
class FbxGeometryBase : public FbxLayerContainer {
public:
    static FbxClassId ClassId;

    static FbxGeometryBase* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxGeometryBase* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxGeometryBase(FbxManager* manager, const char* name);
    ~FbxGeometryBase() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another object of exactly this class: the names, property
    /// values, layers and control points.
    FbxObject& Copy(const FbxObject& other) override;
    /// The control points, then every layer, as raw values of this process.
    bool ContentWriteTo(FbxStream& stream) const override;
    /// Reads what ContentWriteTo wrote; a negative or unreadable count fails.
    bool ContentReadFrom(FbxStream& stream) override;
    void Compact() override;
    void ConstructProperties(bool forceSet) override;
    /// Frees the control points, then clears the layers.
    void ContentClear() override;

    // ---- Control points

    /// Exactly `count` points, all (0, 0, 0, 0); false for a negative count
    /// or when memory runs out (the points are then gone).
    [[nodiscard]] virtual bool InitControlPoints(int count);
    /// Grows to index + 1 (zero points fill the gap) when needed, then
    /// stores the point. False for a negative index or when the points
    /// cannot grow (they stay as they were).
    virtual bool SetControlPointAt(const FbxVector4& point, int index);
    /// Nothing without layer 0; else the point, then the normal when layer 0
    /// has normals.
    virtual void SetControlPointAt(const FbxVector4& point, const FbxVector4& normal, int index,
                                   bool indexedSearch = false);
    /// (0, 0, 0, 0) outside 0..count-1.
    virtual FbxVector4 GetControlPointAt(int index) const;
    /// Stores the normal of control point `index` in layer 0's normal element
    /// (by index, appending unknown normals, when it references indices).
    virtual void SetControlPointNormalAt(const FbxVector4& normal, int index, bool indexedSearch = false);
    virtual int GetControlPointsCount() const { return mControlPoints.GetCount(); }
    /// The storage, null when there are no points; `status` is not used.
    virtual FbxVector4* GetControlPoints(FbxStatus* status = nullptr) const;
    /// Resizes keeping the points; false for a negative count or when memory
    /// runs out (nothing changed).
    [[nodiscard]] virtual bool SetControlPointCount(int count);
    /// The object, 32 bytes per point and the layers.
    virtual int MemoryUsage() const;

    // ---- Normals, tangents and binormals

    /// Gives layer 0 a normal element with `count` values (the control-point
    /// count for 0), by control point unless the counts differ.
    void InitNormals(int count = 0);
    void InitTangents(int count = 0, int layerIndex = 0, const char* name = "");
    void InitBinormals(int count = 0, int layerIndex = 0, const char* name = "");
    /// The direct array of layer 0's normals; false (and null) without.
    bool GetNormals(FbxLayerElementArrayTemplate<FbxVector4>** out) const;
    /// Their index array, only when they reference indices.
    bool GetNormalsIndices(FbxLayerElementArrayTemplate<int>** out) const;
    bool GetTangents(FbxLayerElementArrayTemplate<FbxVector4>** out, int layerIndex = 0) const;
    bool GetTangentsIndices(FbxLayerElementArrayTemplate<int>** out, int layerIndex = 0) const;
    bool GetBinormals(FbxLayerElementArrayTemplate<FbxVector4>** out, int layerIndex = 0) const;
    bool GetBinormalsIndices(FbxLayerElementArrayTemplate<int>** out, int layerIndex = 0) const;

    // ---- Layer elements by kind: created in every layer without one (the
    // last made is answered; a new layer when none was made), removed from
    // the first layer holding it (not destroyed), counted over the layers.

    FbxLayerElementNormal* CreateElementNormal() { return CreateOf<FbxLayerElementNormal>(1); }
    bool RemoveElementNormal(FbxLayerElementNormal* e) { return RemoveOf(1, e); }
    FbxLayerElementNormal* GetElementNormal(int i = 0) const { return GetOf<FbxLayerElementNormal>(1, i); }
    int GetElementNormalCount() const { return GetLayerCountOfType(eFbxLayerElementNormal); }
    FbxLayerElementBinormal* CreateElementBinormal() { return CreateOf<FbxLayerElementBinormal>(2); }
    bool RemoveElementBinormal(FbxLayerElementBinormal* e) { return RemoveOf(2, e); }
    FbxLayerElementBinormal* GetElementBinormal(int i = 0) const { return GetOf<FbxLayerElementBinormal>(2, i); }
    int GetElementBinormalCount() const { return GetLayerCountOfType(eFbxLayerElementBinormal); }
    FbxLayerElementTangent* CreateElementTangent() { return CreateOf<FbxLayerElementTangent>(3); }
    bool RemoveElementTangent(FbxLayerElementTangent* e) { return RemoveOf(3, e); }
    FbxLayerElementTangent* GetElementTangent(int i = 0) const { return GetOf<FbxLayerElementTangent>(3, i); }
    int GetElementTangentCount() const { return GetLayerCountOfType(eFbxLayerElementTangent); }
    FbxLayerElementMaterial* CreateElementMaterial() { return CreateOf<FbxLayerElementMaterial>(4); }
    bool RemoveElementMaterial(FbxLayerElementMaterial* e) { return RemoveOf(4, e); }
    FbxLayerElementMaterial* GetElementMaterial(int i = 0) const { return GetOf<FbxLayerElementMaterial>(4, i); }
    int GetElementMaterialCount() const { return GetLayerCountOfType(eFbxLayerElementMaterial); }
    FbxLayerElementPolygonGroup* CreateElementPolygonGroup() { return CreateOf<FbxLayerElementPolygonGroup>(5); }
    bool RemoveElementPolygonGroup(FbxLayerElementPolygonGroup* e) { return RemoveOf(5, e); }
    FbxLayerElementPolygonGroup* GetElementPolygonGroup(int i = 0) const {
        return GetOf<FbxLayerElementPolygonGroup>(5, i);
    }
    int GetElementPolygonGroupCount() const { return GetLayerCountOfType(eFbxLayerElementPolygonGroup); }
    FbxLayerElementVertexColor* CreateElementVertexColor() { return CreateOf<FbxLayerElementVertexColor>(7); }
    bool RemoveElementVertexColor(FbxLayerElementVertexColor* e) { return RemoveOf(7, e); }
    FbxLayerElementVertexColor* GetElementVertexColor(int i = 0) const {
        return GetOf<FbxLayerElementVertexColor>(7, i);
    }
    int GetElementVertexColorCount() const { return GetLayerCountOfType(eFbxLayerElementVertexColor); }
    FbxLayerElementSmoothing* CreateElementSmoothing() { return CreateOf<FbxLayerElementSmoothing>(8); }
    bool RemoveElementSmoothing(FbxLayerElementSmoothing* e) { return RemoveOf(8, e); }
    FbxLayerElementSmoothing* GetElementSmoothing(int i = 0) const { return GetOf<FbxLayerElementSmoothing>(8, i); }
    int GetElementSmoothingCount() const { return GetLayerCountOfType(eFbxLayerElementSmoothing); }
    FbxLayerElementCrease* CreateElementVertexCrease() { return CreateOf<FbxLayerElementCrease>(9); }
    bool RemoveElementVertexCrease(FbxLayerElementCrease* e) { return RemoveOf(9, e); }
    FbxLayerElementCrease* GetElementVertexCrease(int i = 0) const { return GetOf<FbxLayerElementCrease>(9, i); }
    int GetElementVertexCreaseCount() const { return GetLayerCountOfType(eFbxLayerElementVertexCrease); }
    FbxLayerElementCrease* CreateElementEdgeCrease() { return CreateOf<FbxLayerElementCrease>(10); }
    bool RemoveElementEdgeCrease(FbxLayerElementCrease* e) { return RemoveOf(10, e); }
    FbxLayerElementCrease* GetElementEdgeCrease(int i = 0) const { return GetOf<FbxLayerElementCrease>(10, i); }
    int GetElementEdgeCreaseCount() const { return GetLayerCountOfType(eFbxLayerElementEdgeCrease); }
    FbxLayerElementHole* CreateElementHole() { return CreateOf<FbxLayerElementHole>(11); }
    bool RemoveElementHole(FbxLayerElementHole* e) { return RemoveOf(11, e); }
    FbxLayerElementHole* GetElementHole(int i = 0) const { return GetOf<FbxLayerElementHole>(11, i); }
    int GetElementHoleCount() const { return GetLayerCountOfType(eFbxLayerElementHole); }
    /// Layers make no user data: this appends an empty layer and answers null.
    FbxLayerElementUserData* CreateElementUserData() { return CreateOf<FbxLayerElementUserData>(12); }
    bool RemoveElementUserData(FbxLayerElementUserData* e) { return RemoveOf(12, e); }
    FbxLayerElementUserData* GetElementUserData(int i = 0) const { return GetOf<FbxLayerElementUserData>(12, i); }
    int GetElementUserDataCount() const { return GetLayerCountOfType(eFbxLayerElementUserData); }
    FbxLayerElementVisibility* CreateElementVisibility() { return CreateOf<FbxLayerElementVisibility>(13); }
    bool RemoveElementVisibility(FbxLayerElementVisibility* e) { return RemoveOf(13, e); }
    FbxLayerElementVisibility* GetElementVisibility(int i = 0) const {
        return GetOf<FbxLayerElementVisibility>(13, i);
    }
    int GetElementVisibilityCount() const { return GetLayerCountOfType(eFbxLayerElementVisibility); }

    // ---- UV sets

    /// Null, with nothing created, when a UV set of that name exists.
    FbxLayerElementUV* CreateElementUV(const char* name, int channel = eFbxLayerElementTextureDiffuse);
    bool RemoveElementUV(FbxLayerElementUV* element);
    /// Channel 0: over every channel, layer by layer.
    FbxLayerElementUV* GetElementUV(int index = 0, int channel = 0) const;
    int GetElementUVCount(int channel = 0) const;
    FbxLayerElementUV* GetElementUV(const char* name) const;
    void GetUVSetNames(FbxStringList& names) const;

    /// "BBoxMin" and "BBoxMax" from the control points ((0, 0, 0) without).
    void ComputeBBox();

    FbxPropertyT<bool> PrimaryVisibility;
    FbxPropertyT<bool> CastShadow;
    FbxPropertyT<bool> ReceiveShadow;
    FbxPropertyT<FbxDouble3> BBoxMin;
    FbxPropertyT<FbxDouble3> BBoxMax;

protected:
    /// The body of every CreateElementK.
    FbxLayerElement* CreateElementOfType(int type);
    bool RemoveElementOfType(int type, FbxLayerElement* element);
    FbxLayerElement* GetElementOfType(int type, int index) const;
    template <typename E>
    E* CreateOf(int type) {
        return static_cast<E*>(CreateElementOfType(type));
    }
    bool RemoveOf(int type, FbxLayerElement* element) { return RemoveElementOfType(type, element); }
    template <typename E>
    E* GetOf(int type, int index) const {
        return static_cast<E*>(GetElementOfType(type, index));
    }
    /// Layer `layerIndex`, or a new last layer when there is none of that index.
    FbxLayer* LayerOrNew(int layerIndex);
    void InitVectors(int type, int count, int layerIndex, const char* name);
    bool GetVectors(int type, int layerIndex, bool indices, void** out) const;

    FbxArray<FbxVector4> mControlPoints;
};

}  // namespace orvan
