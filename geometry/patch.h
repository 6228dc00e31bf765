#pragma once

#include <cstdint>

#include "geometry/geometry.h"

namespace orvan {

/// A patch of spline pieces of one kind per direction over a grid of
/// U count x V count control points, with display steps, closing and caps.
class FbxPatch : public FbxGeometry {
public:
    /// The kinds of spline piece, as the writers name them.
    enum EType { eBezier = 0, eBezierQuadric = 1, eCardinal = 2, eBSpline = 3, eLinear = 4 };

    static FbxClassId ClassId;

    /// Null when the container is null or has no manager.
    static FbxPatch* Create(FbxObject* container, const char* name);
    static FbxPatch* CreateInManager(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxPatch(FbxManager* manager, const char* name);
    ~FbxPatch() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another patch: reset, every field, the control points sized to
    /// the grid, then the geometry's copy.
    FbxObject& Copy(const FbxObject& other) override;
    /// The six counts, types and steps and the surface mode as 4-byte
    /// little-endian integers, the six flags a byte each, then the geometry
    /// base content; false at the first short write.
    bool ContentWriteTo(FbxStream& stream) const override;
    /// Reads what ContentWriteTo wrote; false at the first short read
    /// (fields read so far stay) or when the points read do not fill the
    /// grid read.
    bool ContentReadFrom(FbxStream& stream) override;
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributePatch; }

    using FbxGeometryBase::InitControlPoints;
    /// Stores counts and types and gives uCount x vCount zero control
    /// points; false for a negative or too large grid or when memory runs
    /// out (the counts and types are stored all the same).
    [[nodiscard]] bool InitControlPoints(int uCount, EType uType, int vCount, EType vType);

    void SetStep(int uStep, int vStep) {
        mUStep = uStep;
        mVStep = vStep;
    }
    void SetClosed(bool u, bool v) {
        mUClosed = u;
        mVClosed = v;
    }
    void SetUCapped(bool bottom, bool top) {
        mUCappedBottom = bottom;
        mUCappedTop = top;
    }
    void SetVCapped(bool bottom, bool top) {
        mVCappedBottom = bottom;
        mVCappedTop = top;
    }
    void SetSurfaceMode(int mode) { mSurfaceMode = mode; }

    int GetUCount() const { return mUCount; }
    int GetVCount() const { return mVCount; }
    EType GetPatchUType() const { return static_cast<EType>(mUType); }
    EType GetPatchVType() const { return static_cast<EType>(mVType); }
    int GetUStep() const { return mUStep; }
    int GetVStep() const { return mVStep; }
    bool GetUClosed() const { return mUClosed; }
    bool GetVClosed() const { return mVClosed; }
    bool GetUCappedBottom() const { return mUCappedBottom; }
    bool GetUCappedTop() const { return mUCappedTop; }
    bool GetVCappedBottom() const { return mVCappedBottom; }
    bool GetVCappedTop() const { return mVCappedTop; }
    int GetSurfaceMode() const { return mSurfaceMode; }

    /// The field defaults: linear types, no points counted, mode 4.
    void Reset();

private:
    int32_t mUType;
    int32_t mVType;
    int32_t mUCount;
    int32_t mVCount;
    int32_t mUStep;
    int32_t mVStep;
    bool mUClosed;
    bool mVClosed;
    bool mUCappedBottom;
    bool mUCappedTop;
    bool mVCappedBottom;
    bool mVCappedTop;
    int32_t mSurfaceMode;
};

}  // namespace orvan
