/*
 * Stores a grid of spline patch control points with its per-direction settings and moves them to
 * and from a binary stream. The base geometry holds the points, while the fields here say how the
 * grid is laid out, so the product of the two counts has to match the number of points.
 * ContentWriteTo and ContentReadFrom mirror each other field by field; with no tags between the
 * values, an order changed in one has to change in the other.
 */
#include "geometry/patch.h"

#include "core/file.h"
#include "geometry/nurbs_grid.h"

namespace orvan {

namespace {

// The stream carries little-endian integers whatever the machine's order.
bool WritePatchInt(FbxStream& stream, int32_t value) {
    // Shifting an unsigned copy is well defined for negative values too: 258 goes out as bytes 2,
    // 1, 0, 0 and -2 as 254, 255, 255, 255.
    const uint32_t bits = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    return stream.Write(bytes, 4) == 4;
}

bool ReadPatchInt(FbxStream& stream, int32_t& value) {
    unsigned char bytes[4];
    // The output is assigned only after four bytes have arrived, so a short read leaves the
    // caller's variable as it was.
    if (stream.Read(bytes, 4) != 4) return false;
    // Each byte is widened to unsigned before its shift, since a plain int shifted by 24 could
    // reach the sign bit.
    const uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    value = static_cast<int32_t>(bits);
    return true;
}

bool WriteBool(FbxStream& stream, bool value) {
    const unsigned char byte = value ? 1 : 0;
    return stream.Write(&byte, 1) == 1;
}

bool ReadBool(FbxStream& stream, bool& value) {
    unsigned char byte = 0;
    if (stream.Read(&byte, 1) != 1) return false;
    // Any non-zero byte reads as true, though WriteBool writes just 0 or 1.
    value = byte != 0;
    return true;
}

}  // namespace

FbxClassId FbxPatch::ClassId;

FbxPatch* FbxPatch::Create(FbxObject* container, const char* name) {
    return static_cast<FbxPatch*>(CreateOfClass(ClassId, container, name));
}

FbxPatch* FbxPatch::CreateInManager(FbxManager* manager, const char* name) {
    return static_cast<FbxPatch*>(CreateOfClass(ClassId, manager, name));
}

FbxObject* FbxPatch::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxPatch>(manager, name, from);
}

// Reset gives the plain fields defined values already here; Construct runs it again after the base
// part.
FbxPatch::FbxPatch(FbxManager* manager, const char* name) : FbxGeometry(manager, name) { Reset(); }

FbxPatch::~FbxPatch() = default;

void FbxPatch::Construct(const FbxObject* from) {
    FbxGeometry::Construct(from);
    Reset();
}

void FbxPatch::Destruct(bool recursive) {
    Reset();
    FbxGeometry::Destruct(recursive);
}

void FbxPatch::Reset() {
    mUType = eLinear;
    mVType = eLinear;
    mUCount = 0;
    mVCount = 0;
    mUStep = 0;
    mVStep = 0;
    mUClosed = false;
    mVClosed = false;
    mUCappedBottom = false;
    mUCappedTop = false;
    mVCappedBottom = false;
    mVCappedTop = false;
    mSurfaceMode = 4;
}

bool FbxPatch::InitControlPoints(int uCount, EType uType, int vCount, EType vType) {
    mUCount = uCount;
    mUType = uType;
    mVCount = vCount;
    mVType = vType;
    const int count = FbxGridPointCount(uCount, vCount);
    // A negative count means the grid was refused, and the && then keeps the base from being
    // called with it.
    return count >= 0 && FbxGeometryBase::InitControlPoints(count);
}

FbxObject& FbxPatch::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxPatch& source = static_cast<const FbxPatch&>(other);
    Reset();
    mSurfaceMode = source.mSurfaceMode;
    mUStep = source.mUStep;
    mVStep = source.mVStep;
    mUClosed = source.mUClosed;
    mVClosed = source.mVClosed;
    mUCappedBottom = source.mUCappedBottom;
    mUCappedTop = source.mUCappedTop;
    mVCappedBottom = source.mVCappedBottom;
    mVCappedTop = source.mVCappedTop;
    // The geometry's copy below replaces the points; a failure here only
    // leaves fewer to replace.
    (void)InitControlPoints(source.mUCount, source.GetPatchUType(), source.mVCount, source.GetPatchVType());
    FbxGeometry::Copy(other);
    return *this;
}

bool FbxPatch::ContentWriteTo(FbxStream& stream) const {
    for (int32_t value : {mUType, mVType, mUCount, mVCount, mUStep, mVStep})
        if (!WritePatchInt(stream, value)) return false;
    for (bool flag : {mUClosed, mVClosed, mUCappedBottom, mUCappedTop, mVCappedBottom, mVCappedTop})
        if (!WriteBool(stream, flag)) return false;
    return WritePatchInt(stream, mSurfaceMode) && FbxGeometryBase::ContentWriteTo(stream);
}

bool FbxPatch::ContentReadFrom(FbxStream& stream) {
    // Counts and types wait in locals until the settings have been read, so a short read there
    // cannot leave new counts beside old points. Steps, flags and mode go straight to their
    // members.
    int32_t uType = 0, vType = 0, uCount = 0, vCount = 0;
    for (int32_t* field : {&uType, &vType, &uCount, &vCount, &mUStep, &mVStep})
        if (!ReadPatchInt(stream, *field)) return false;
    for (bool* flag : {&mUClosed, &mVClosed, &mUCappedBottom, &mUCappedTop, &mVCappedBottom, &mVCappedTop})
        if (!ReadBool(stream, *flag)) return false;
    if (!ReadPatchInt(stream, mSurfaceMode)) return false;
    // The points come with the base content, which grows them only as far
    // as the stream has data; sizing them to a grid read from the stream
    // first would let a forged count claim any amount of memory. A grid the
    // points do not fill is refused.
    mUCount = uCount;
    mUType = uType;
    mVCount = vCount;
    mVType = vType;
    // A 4 x 3 grid needs exactly 12 points from the base content; -1 stops before the points are
    // read.
    const int count = FbxGridPointCount(uCount, vCount);
    return count >= 0 && FbxGeometryBase::ContentReadFrom(stream) && GetControlPointsCount() == count;
}

}  // namespace orvan
