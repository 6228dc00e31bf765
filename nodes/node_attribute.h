#pragma once

#include <cstdint>

#include "object/object.h"
#include "object/property.h"
#include "object/value_types.h"

namespace orvan {

class FbxManager;
class FbxNode;

/// What a node attribute makes of its node; every attribute class answers
/// one constant. 12 is answered by no class.
enum FbxNodeAttributeType : int32_t {
    eFbxAttributeUnknown = 0,
    eFbxAttributeNull = 1,
    eFbxAttributeMarker = 2,
    eFbxAttributeSkeleton = 3,
    eFbxAttributeMesh = 4,
    eFbxAttributeNurbs = 5,
    eFbxAttributePatch = 6,
    eFbxAttributeCamera = 7,
    eFbxAttributeCameraStereo = 8,
    eFbxAttributeCameraSwitcher = 9,
    eFbxAttributeLight = 10,
    eFbxAttributeOpticalReference = 11,
    eFbxAttributeNurbsCurve = 13,
    eFbxAttributeTrimNurbsSurface = 14,
    eFbxAttributeBoundary = 15,
    eFbxAttributeNurbsSurface = 16,
    eFbxAttributeShape = 17,
    eFbxAttributeLODGroup = 18,
    eFbxAttributeSubDiv = 19,
    eFbxAttributeCachedEffect = 20,
    eFbxAttributeLine = 21
};

/// The base of every node attribute: an object joined to the nodes that
/// carry it as their source, with a "Color" property. The manager owns it;
/// nodes only borrow it through the connection.
class FbxNodeAttribute : public FbxObject {
public:
    static FbxClassId ClassId;

    /// A new attribute in the manager, with no container; null when the
    /// class cannot be created.
    [[nodiscard]] static FbxNodeAttribute* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxNodeAttribute* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxNodeAttribute(FbxManager* manager, const char* name);
    ~FbxNodeAttribute() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;
    virtual FbxNodeAttributeType GetAttributeType() const { return eFbxAttributeUnknown; }

    /// Destinations of class FbxNode (or derived), in connection order.
    int GetNodeCount() const;
    /// Null when `index` is negative or not below GetNodeCount.
    FbxNode* GetNode(int index = 0) const;

    /// The attribute's colour (three doubles, 0.8 grey by default).
    FbxPropertyT<FbxDouble3> Color;

protected:
    /// Creates an object of `classId` through the manager with no container,
    /// or through the container's manager with the container passed on;
    /// null without a manager.
    [[nodiscard]] static FbxObject* CreateOfClass(const FbxClassId& classId, FbxManager* manager, const char* name);
    [[nodiscard]] static FbxObject* CreateOfClass(const FbxClassId& classId, FbxObject* container, const char* name);
};

/// The class binder of the node attributes of this folder (base, skeleton,
/// null, marker) and of the node: called once from FbxBindSubsystemClasses.
void FbxBindNodeClasses();

}  // namespace orvan
