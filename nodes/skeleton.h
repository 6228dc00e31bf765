#pragma once

#include <cstdint>

#include "nodes/node_attribute.h"

namespace orvan {

/// The role of a bone in its chain.
enum FbxSkeletonType : int32_t {
    eFbxSkeletonRoot = 0,
    eFbxSkeletonLimb = 1,
    eFbxSkeletonLimbNode = 2,
    eFbxSkeletonEffector = 3
};

/// A bone attribute: its size, limb length and limb-node colour ("Color",
/// savable only for limbs and limb nodes), with markers telling which of
/// them were set explicitly.
class FbxSkeleton : public FbxNodeAttribute {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxSkeleton* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxSkeleton* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxSkeleton(FbxManager* manager, const char* name);
    ~FbxSkeleton() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeSkeleton; }
    /// Only from a distinct object of exactly this class; anything else
    /// leaves the skeleton as it is.
    FbxObject& Copy(const FbxObject& other) override;
    /// A new skeleton (no source) is reset to a root with default values.
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    /// "Root", "Limb" or "LimbNode" by type; "" for a type outside 0-3.
    const char* GetTypeName() const override;
    void GetTypeFlags(FbxStringList& flags) const override;

    /// Stores the type; "Color" is not savable unless the type is limb or limb node.
    void SetSkeletonType(FbxSkeletonType type);
    FbxSkeletonType GetSkeletonType() const { return mSkeletonType; }
    bool GetSkeletonTypeIsSet() const { return mSkeletonTypeIsSet; }
    /// False without a node; true when the first node has no parent or its
    /// parent carries no skeleton.
    bool IsSkeletonRoot() const;
    /// Only for limbs and limb nodes (false, nothing changed, otherwise).
    bool SetLimbNodeColor(const FbxColor& color);
    FbxColor GetLimbNodeColor() const;
    bool GetLimbNodeColorIsSet() const { return mLimbNodeColorIsSet; }
    /// Type root and the markers cleared; with `resetProperties` also the
    /// default colour, size and limb length.
    void Reset(bool resetProperties = true);

    double GetLimbLengthDefaultValue() const { return 1.0; }
    double GetLimbNodeSizeDefaultValue() const { return 100.0; }
    FbxColor GetLimbNodeColorDefaultValue() const { return FbxColor(0.8, 0.8, 0.8, 1.0); }

    FbxPropertyT<double> Size;
    FbxPropertyT<double> LimbLength;

private:
    void UpdateColorSavable();

    FbxSkeletonType mSkeletonType;
    bool mLimbLengthIsSet;
    bool mSizeIsSet;
    bool mLimbNodeColorIsSet;
    bool mSkeletonTypeIsSet;
};

}  // namespace orvan
