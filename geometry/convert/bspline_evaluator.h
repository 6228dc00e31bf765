#pragma once

#include "core/vector.h"

namespace orvan {

/// Evaluates a rational B-spline curve at parameter `t`. `extendedCount` is
/// the number of extended control positions (the point count for an open
/// curve, one more for a closed one, order - 1 more for a periodic one);
/// positions at or past `pointCount` wrap for the periodic form (2), read the
/// first point for the closed form (1) and the last point for the open form
/// (0). The four stored components are summed with the basis functions as
/// weights and x, y, z divided by the summed weight, giving w = 1; a summed
/// weight of 0 gives the sums with w = -1. A negative degree, missing points
/// or knots, or fewer knots than extendedCount + degree + 1 give (0, 0, 0, -1),
/// so no knot or point outside the arrays is ever read.
void FbxEvaluateRationalBSplinePoint(int extendedCount, int pointCount, int form, int degree, double t,
                                     const double* knots, int knotCount, const FbxVector4* points,
                                     FbxVector4& out);

/// The degree + 1 non-zero B-spline basis functions of knot span `span`
/// (knot span <= t < knot span + 1) at t, by the triangular Cox-de Boor
/// recursion, into `basis`; a quotient over a zero knot difference counts
/// as 0. Reads knots span - degree to span + degree; `left` and `right` are
/// scratch of degree + 1 doubles each.
void FbxBSplineBasisFunctions(int degree, int span, double t, const double* knots, double* basis, double* left,
                              double* right);

}  // namespace orvan
