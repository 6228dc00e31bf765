#pragma once

#include "core/vector.h"
#include "geometry/convert/kernel/geom_vector.h"

namespace orvan {

/// The unit normal of a polygon by Newell's method over its corners
/// points[indices[i]] in order; the zero vector for a polygon without area.
/// Every index must lie inside `points`.
FbxGeomPoint3d FbxPolygonNewellNormal(const FbxVector4* points, const int* indices, int count);

/// The axis a normal points along most: 0 x, 1 y, 2 z. Components equal
/// within the double epsilon tie towards y, unless z still beats y or x
/// beats z.
int FbxPolygonDominantAxis(const FbxGeomPoint3d& normal);

/// Which axis-aligned plane, with which signs, a polygon of that normal is
/// seen in (0 to 5), chosen so that a polygon wound counter-clockwise about
/// its normal stays counter-clockwise in 2-D; 2 when the normal is zero.
int FbxPolygonProjectionCase(const FbxGeomPoint3d& normal);

/// The 2-D point of `p` in a projection case: 0 (x, y), 1 (x, −y),
/// 2 (−x, z), 3 (x, z), 4 (y, z), 5 (−y, z).
FbxGeomPoint2d FbxPolygonProject(int projectionCase, const FbxVector4& p);

}  // namespace orvan
