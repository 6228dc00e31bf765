#pragma once

#include <cstdint>

#include "nodes/node_attribute.h"

namespace orvan {

enum FbxMarkerType : int32_t {
    eFbxMarkerStandard = 0,
    eFbxMarkerOptical = 1,
    eFbxMarkerFKEffector = 2,
    eFbxMarkerIKEffector = 3
};

enum FbxMarkerLook : int32_t {
    eFbxMarkerLookCube = 0,
    eFbxMarkerLookHardCross,
    eFbxMarkerLookLightCross,
    eFbxMarkerLookSphere,
    eFbxMarkerLookCapsule,
    eFbxMarkerLookBox,
    eFbxMarkerLookBone,
    eFbxMarkerLookCircle,
    eFbxMarkerLookSquare,
    eFbxMarkerLookStick
};

/// A motion-capture marker or effector. Optical markers and IK effectors
/// own dynamic properties that exist only while the marker has that type.
class FbxMarker : public FbxNodeAttribute {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxMarker* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxMarker* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxMarker(FbxManager* manager, const char* name);
    ~FbxMarker() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeMarker; }
    /// Only from a distinct object of exactly this class; the type is taken
    /// as a plain value (the dynamic properties come with the property copy).
    FbxObject& Copy(const FbxObject& other) override;
    void ConstructProperties(bool forceSet) override;
    /// "Marker", "OpticalMarker", "FKEffector", "IKEffector"; "Marker" for any other type.
    const char* GetTypeName() const override;
    void GetTypeFlags(FbxStringList& flags) const override;

    /// Removes the dynamic properties of the present type and creates those
    /// of the new one (animatable, 0.0); nothing when the type is unchanged.
    void SetType(FbxMarkerType type);
    FbxMarkerType GetType() const { return mMarkerType; }
    /// Class defaults, red colour and the standard type (written directly:
    /// dynamic properties stay).
    void Reset();
    void SetColor(const FbxColor& color);
    FbxColor GetColor() const;

    /// Handles of the dynamic properties; invalid while absent.
    FbxProperty GetOcclusion() const { return FindProperty("Occlusion"); }
    FbxProperty GetIKReachTranslation() const { return FindProperty("IK Reach Translation"); }
    FbxProperty GetIKReachRotation() const { return FindProperty("IK Reach Rotation"); }
    FbxProperty GetIKPull() const { return FindProperty("IK Pull"); }
    FbxProperty GetIKPullHips() const { return FindProperty("IK Pull Hips"); }

    /// The getters answer 0.0 and the setters do nothing for a marker of
    /// another type or when the property is missing.
    double GetDefaultOcclusion() const;
    void SetDefaultOcclusion(double value);
    double GetDefaultIKReachTranslation() const;
    void SetDefaultIKReachTranslation(double value);
    double GetDefaultIKReachRotation() const;
    void SetDefaultIKReachRotation(double value);
    double GetDefaultIKPull() const;
    void SetDefaultIKPull(double value);
    double GetDefaultIKPullHips() const;
    void SetDefaultIKPullHips(double value);

    FbxPropertyT<int32_t> Look;
    FbxPropertyT<bool> DrawLink;
    FbxPropertyT<double> Size;
    FbxPropertyT<bool> ShowLabel;
    FbxPropertyT<FbxDouble3> IKPivot;

private:
    double GetTyped(const char* name, FbxMarkerType type) const;
    void SetTyped(const char* name, FbxMarkerType type, double value);

    FbxMarkerType mMarkerType;
};

}  // namespace orvan
