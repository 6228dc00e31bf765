/*
 * Keeps polylines as two index arrays over the geometry's control points: one lists the points to
 * visit, the other holds positions in that list where a line ends. Control points must therefore
 * be set before indices, and indices before end points, since each step is checked against the one
 * before.
 */
#include "nodes/line.h"

#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

FbxClassId FbxLine::ClassId;

FbxLine* FbxLine::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxLine*>(CreateOfClass(ClassId, manager, name));
}

FbxLine* FbxLine::Create(FbxObject* container, const char* name) {
    return static_cast<FbxLine*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxLine::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxLine>(manager, name, from);
}

FbxLine::FbxLine(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}

FbxLine::~FbxLine() = default;

void FbxLine::Construct(const FbxObject* from) {
    FbxGeometry::Construct(from);
    // Runs whatever `from` is, so a line built from another still starts empty; Copy is what
    // brings the indices over.
    Reset();
}

void FbxLine::ConstructProperties(bool forceSet) {
    FbxGeometry::ConstructProperties(forceSet);
    Renderable = FbxTypedProperty::InitBool(this, "Renderable", FbxDataTypeBool, false, forceSet);
}

void FbxLine::Destruct(bool recursive) {
    // Empties the inherited control points and layers while the geometry part is still intact.
    Reset();
    FbxGeometry::Destruct(recursive);
}

FbxObject& FbxLine::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxGeometry::Copy(other);
    const FbxLine& line = static_cast<const FbxLine&>(other);
    mPointIndices = line.mPointIndices;
    mEndPoints = line.mEndPoints;
    return *this;
}

void FbxLine::Reset() {
    mControlPoints.Clear();
    mPointIndices.Clear();
    mEndPoints.Clear();
    ClearLayers();
}

void FbxLine::SetIndexArraySize(int count) {
    if (count >= 0) mPointIndices.Resize(count);
}

int FbxLine::GetPointIndexAt(int index) const {
    if (index < 0 || index >= mPointIndices.GetCount()) return -1;
    return mPointIndices[index];
}

bool FbxLine::AddPointIndex(int value, bool asEndPoint) {
    if (value < 0 || value >= GetControlPointsCount()) return false;
    if (mPointIndices.Add(value) < 0) return false;
    // The end point is a position in the index list, not the control point value: adding value 7
    // as the fourth index records 3.
    return asEndPoint ? AddEndPoint(mPointIndices.GetCount() - 1) : true;
}

bool FbxLine::SetPointIndexAt(int value, int index, bool asEndPoint) {
    if (index < 0 || index >= mPointIndices.GetCount()) return false;
    if (value < 0 || value >= GetControlPointsCount()) return false;
    // Written before the end point is tried, so a false answer can still mean that the index has
    // changed.
    mPointIndices[index] = value;
    return asEndPoint ? AddEndPoint(index) : true;
}

bool FbxLine::AddEndPoint(int position) {
    if (position < 0 || position >= mPointIndices.GetCount()) return false;
    const int count = mEndPoints.GetCount();
    // Keeps end points strictly ascending without duplicates: after 2 and 5, position 5 is refused
    // and 6 accepted.
    if (count > 0 && mEndPoints[count - 1] >= position) return false;
    return mEndPoints.Add(position) >= 0;
}

int FbxLine::GetEndPointAt(int index) const {
    if (index < 0 || index >= mEndPoints.GetCount()) return -1;
    return mEndPoints[index];
}

}  // namespace orvan
