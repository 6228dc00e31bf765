#pragma once

#include <cstdint>

#include "core/matrix.h"

namespace orvan {

class FbxGlobalSettings;
class FbxNode;
class FbxScene;

/// Which axis of a scene points up, which one to the front and which is the
/// third (coordinate) axis, each with a sign of +1 or -1. Axes are 0 = X,
/// 1 = Y, 2 = Z. A plain value; copying copies the six values.
class FbxAxisSystem {
public:
    /// Y up, Z front, X coordinate axis, every sign +1 (right-handed).
    FbxAxisSystem();
    /// One of the presets 0 to 6; any other index gives the default system.
    explicit FbxAxisSystem(int preset);
    /// From a signed up axis (+-1, +-2, +-3 for X, Y, Z), a signed front
    /// parity (+-1 picks the first, +-2 the second of the two axes left after
    /// the up axis) and a coordinate system (0 right-handed, else left). An
    /// up magnitude outside 1-3 or a front magnitude outside 1-2 names no
    /// axis system and gives the default one.
    FbxAxisSystem(int upVector, int frontVector, int coordSystem);
    virtual ~FbxAxisSystem() = default;
    FbxAxisSystem(const FbxAxisSystem&) = default;
    FbxAxisSystem& operator=(const FbxAxisSystem&) = default;

    /// Exact comparison of all six values.
    bool IsEqual(const FbxAxisSystem& other) const;
    bool IsNotEqual(const FbxAxisSystem& other) const { return !IsEqual(other); }
    bool operator==(const FbxAxisSystem& other) const { return IsEqual(other); }
    bool operator!=(const FbxAxisSystem& other) const { return !IsEqual(other); }

    /// Stores the up sign and answers 1 for an X, 3 for a Z and 2 for any
    /// other up axis.
    int GetUpVector(int& sign) const;
    /// Stores the front sign and answers the front parity: 1 (even) when the
    /// front axis is X, or Y with an X up axis; 2 (odd) otherwise.
    int GetFrontVector(int& sign) const;
    /// 0 for a right-handed, 1 for a left-handed axis system.
    int GetCoordSystem() const;

    /// The rotation that carries points of `from` into this axis system, for
    /// the row-vector point transform. When either system does not name
    /// three distinct axes with signs +-1, the identity.
    void ComputeConversionMatrix(const FbxAxisSystem& from, FbxMatrix& matrix) const;

    /// Turns the scene from the axis system of its global settings into
    /// this one and records it there; nothing when they are equal, or when
    /// either does not name three distinct axes with signs +-1.
    void ConvertScene(FbxScene* scene) const;
    /// Turns the nodes below `root` from `source` into this axis system; the
    /// global settings are not touched.
    void ConvertSubtree(FbxNode* root, const FbxAxisSystem& source) const;
    /// The core of both: with `keepTransforms` the top-level nodes keep
    /// their transforms and only the global-space quantities are rotated.
    void ConvertNodes(FbxNode* root, const FbxAxisSystem& source, bool keepTransforms) const;
    /// Every global pose item of the scene becomes m × X; local ones stay.
    static void ConvertPoses(FbxScene* scene, const FbxMatrix& m);
    /// Only for an "Fbx_Root" node under the scene's root: the node's
    /// rotation carries the conversion into this system, and only what lives
    /// in global space below it (camera vectors, clusters, poses) turns.
    void ConvertSceneThroughRootNode(FbxScene* scene, FbxNode* node) const;

    /// The presets by index: `PresetAxisSystems[i]` is preset i as a value
    /// (the default system outside 0 to 6). Not an array of objects: a static
    /// object with a virtual destructor would need a static constructor.
    struct PresetTable {
        FbxAxisSystem operator[](int preset) const;
    };
    static constexpr PresetTable PresetAxisSystems{};

private:
    friend class FbxGlobalSettings;
    friend struct FbxAxisConversion;

    FbxAxisSystem(int32_t upAxis, int32_t upSign, int32_t frontAxis, int32_t frontSign, int32_t coordAxis,
                  int32_t coordSign, bool);
    /// Three distinct axes in 0-2 and every sign +-1.
    bool IsWellFormed() const;

    int32_t mUpAxis;
    int32_t mUpSign;
    int32_t mFrontAxis;
    int32_t mFrontSign;
    int32_t mCoordAxis;
    int32_t mCoordSign;
};

}  // namespace orvan
