// Where a camera is, where it looks, which way is up, and how it projects.
#include <cmath>

#include "nodes/camera.h"
#include "nodes/node.h"

namespace orvan {

namespace {

// Film sizes are held in inches and focal length in millimetres; both are brought to centimetres
// before they are divided by each other.
constexpr double kInchToCm = 2.54;
constexpr double kMmToCm = 0.1;
constexpr double kViewTolerance = 1e-6;

const FbxVector4 kViewZero(0.0, 0.0, 0.0, 0.0);

// A point from a node's global transform: its translation row, w = 1.
FbxVector4 GlobalPosition(FbxNode& node, const FbxTime& time) {
    return node.EvaluateGlobalTransform(time).GetRow(3);
}

FbxAffineMatrix ViewRotationOf(const FbxVector4& degrees) {
    FbxAffineMatrix m;
    m.SetROnly(degrees);
    return m;
}

bool NearlyZero(const FbxVector4& v) { return v.IsNearlyEqual(kViewZero, kViewTolerance); }

// Positive and a number: NaN fails as every non-positive value does.
bool Positive(double value) { return value > 0.0; }

}  // namespace

FbxVector4 FbxCamera::EvaluatePosition(const FbxTime& time) const {
    if (FbxNode* node = GetNode(0)) return GlobalPosition(*node, time);
    // A camera on no node uses its stored position, which is read without regard to the time.
    return FbxVector4(Position.Get());
}

// Tries the node's look-at target first, then the direction of an animated node, then the stored
// interest position. A node with neither a target nor rotation curves therefore also answers with
// InterestPosition.
FbxVector4 FbxCamera::EvaluateLookAtPosition(const FbxTime& time) const {
    FbxNode* node = GetNode(0);
    if (node) {
        if (FbxNode* target = node->GetLookAtTarget()) return GlobalPosition(*target, time);
        // The camera looks along its local X axis, so the point one unit along X, taken to world
        // space, lies straight ahead.
        if (node->LclRotation.GetCurveNodeInCurrentLayer(false))
            return node->EvaluateGlobalTransform(time).MultT(FbxVector4(1.0, 0.0, 0.0, 1.0));
    }
    return FbxVector4(InterestPosition.Get());
}

// Finds the up vector perpendicular to the view line, from the up target, the node's own axes or
// the UpVector property, in that order, and then applies the roll. The result can depend on
// earlier calls, because the UpVector path compares itself with mLastUp.
FbxVector4 FbxCamera::EvaluateUpDirection(const FbxVector4& position, const FbxVector4& lookAt,
                                          const FbxTime& time) {
    FbxAffineMatrix roll;
    bool rolled = false;
    const double rollAngle = Roll.EvaluateValue<double>(time);
    if (std::fabs(rollAngle) > kViewTolerance) {
        roll = ViewRotationOf(FbxVector4(rollAngle, 0.0, 0.0, 0.0));
        rolled = true;
    }

    FbxVector4 d = position.Subtract(lookAt);
    // Position and target coincide, so there is no direction to normalize; the X axis stands in
    // for it.
    if (NearlyZero(d))
        d[0] = 1.0;
    else
        d.Normalize();
    FbxVector4 u, v;
    bool applyRoll = rolled;
    FbxNode* node = GetNode(0);
    bool framed = false;  // U (and V) found from a target or the node's own axes

    if (FbxNode* upTarget = node ? node->GetUpVectorTarget() : nullptr) {
        // The rejection removes the part along d, which leaves an up vector at right angles to the
        // view line.
        u = FbxVectorRejection(GlobalPosition(*upTarget, time).Subtract(position), d);
        // The up target lies on the view line and gives no up direction, so Y is taken.
        if (NearlyZero(u))
            u[1] = 1.0;
        else
            u.Normalize();
        // The third axis is needed only to build the frame for the roll, so it is skipped when
        // there is none.
        if (rolled) {
            v = d.CrossProduct(u);
            v.Normalize();
        }
        framed = true;
    } else if (node) {
        const FbxAffineMatrix axes = ViewRotationOf(node->EvaluateLocalRotation(time))
                                         .Multiply(ViewRotationOf(FbxVector4(node->PostRotation.Get())));
        FbxVector4 direction = d;
        // The axis row is a direction with w = 0, so w is cleared here to compare directions
        // alone.
        direction[3] = 0.0;
        if (direction.IsNearlyEqual(axes.GetRow(0), kViewTolerance)) {
            d = axes.GetRow(0);
            u = axes.GetRow(1);
            v = axes.GetRow(2);
            framed = true;
        }
    }
    if (!framed) {
        // Two cross products square UpVector against d: with d = (1, 0, 0) and UpVector = (0, 1,
        // 0), v is (0, 0, 1) and u comes back as (0, 1, 0).
        v = d.CrossProduct(FbxVector4(UpVector.Get()));
        v.Normalize();
        u = v.CrossProduct(d);
        u.Normalize();
        if (u.DotProduct(mLastUp) < 0.0) {
            // The raw answer would flip against the last one: turn it back.
            roll = ViewRotationOf(FbxVector4(180.0, 0.0, 0.0, 0.0));
            applyRoll = true;
        }
    }
    if (applyRoll) {
        // With d, u and v as rows, a roll about the first axis turns u around the view line; 180
        // degrees gives -u.
        FbxAffineMatrix frame;
        frame.SetRow(0, d);
        frame.SetRow(1, u);
        frame.SetRow(2, v);
        u = frame.Multiply(roll).GetRow(1);
    }
    // Kept for the flip test of the next call, which keeps up steady from one evaluation to the
    // next.
    mLastUp = u;
    return u;
}

// Unusable input gives the identity matrix, which ComputeProjectionAndView recognises as "no
// projection".
FbxMatrix FbxCamera::ComputeProjectionMatrix(int width, int height, bool useHeight) const {
    FbxMatrix m;
    const double filmWidth = FilmWidth.Get();
    const double filmHeight = FilmHeight.Get();
    const double n = NearPlane.Get();
    const double f = FarPlane.Get();
    // Equal planes would divide by zero into an infinite depth term.
    if (width <= 0 || height <= 0 || !Positive(filmWidth) || !Positive(filmHeight) || !Positive(n) || !(f > n))
        return m;
    const double fw = filmWidth * kInchToCm;
    const double fh = filmHeight * kInchToCm;
    const double aspect = static_cast<double>(width) / height;
    const int type = CameraProjectionType.Get();
    const double zoom = OrthoZoom.Get();
    if (type == ePerspective) {
        const double focal = FocalLength.Get();
        if (!Positive(focal)) return m;
        // The focal length in pixels. A width of 1000, a film width of 1 inch and a focal length
        // of 50.8 mm give 1000 / 2.54 * 5.08 = 2000. With useHeight and a height of 500, s is then
        // 1 / (500 / 4000) = 8, and the X scale is 8 / 2 = 4.
        const double a = width / fw * (focal * kMmToCm);
        const double d = useHeight ? height : width;
        const double s = 1.0 / std::tan(std::atan(d / (2.0 * a)));
        m.Set(0, 0, s / aspect);
        m.Set(1, 1, s);
        // After the division by w, the near plane lands at depth -1 and the far plane at 1.
        m.Set(2, 2, (f + n) / (n - f));
        m.Set(2, 3, -1.0);
        m.Set(3, 2, 2.0 * f * n / (n - f));
    } else if (type == eOrthogonal) {
        // A zero (or non-numeric) zoom would fill the matrix with infinities;
        // it gives no projection, as the other unusable inputs do.
        if (zoom == 0.0 || std::isnan(zoom)) return m;
        // Here depth runs from 0 at the near plane to 1 at the far plane, unlike the perspective
        // case.
        const double q = 1.0 / (n - f);
        m.Set(0, 0, 2.0 / (zoom * width));
        m.Set(1, 1, 2.0 / (zoom * height));
        m.Set(2, 2, q);
        m.Set(3, 2, n * q);
    } else {
        return m;
    }
    const double offsetX = FilmOffsetX.Get();
    const double offsetY = FilmOffsetY.Get();
    if (offsetX != 0.0 && offsetY != 0.0) {
        double ox = offsetX * kInchToCm;
        double oy = offsetY * kInchToCm;
        if (type == eOrthogonal) {
            ox *= zoom;
            oy *= zoom;
        }
        FbxMatrix shift;
        shift.SetRow(3, FbxVector4(-(ox / fw * 2.0), -(oy / fh * 2.0), 0.0, 1.0));
        m = shift.Multiply(m);
    }
    return m;
}

FbxMatrix FbxCamera::ComputeProjectionAndView(int width, int height, const FbxMatrix& view) const {
    const FbxMatrix projection = ComputeProjectionMatrix(width, height, true);
    const FbxMatrix identity;
    // Without a usable projection the view is dropped too, so the caller gets a plain identity
    // instead of a half-built matrix.
    if (!projection.Differs(identity)) return identity;
    // The view looks along X while the projection looks along -Z; 90 degrees about Y takes the one
    // to the other.
    const FbxMatrix turn(ViewRotationOf(FbxVector4(0.0, 90.0, 0.0, 0.0)));
    return projection.Multiply(turn).Multiply(view);
}

FbxVector4 FbxCamera::ComputeScreenToWorld(float x, float y, float width, float height, const FbxTime& time) {
    // Without a viewport there is no point to look through.
    if (!(width > 0.0f) || !(height > 0.0f)) return kViewZero;
    // Pixels become coordinates from -1 to 1, with Y turned over because screen rows count
    // downwards. In an 800 by 600 viewport, (400, 150) becomes (0, 0.5).
    const float nx = x * 2.0f / width - 1.0f;
    const float ny = 1.0f - y * 2.0f / height;
    const FbxMatrix projection =
        ComputeProjectionMatrix(static_cast<int>(width), static_cast<int>(height), width > height);
    const FbxVector4 eye = EvaluatePosition(time);
    const FbxVector4 target = EvaluateLookAtPosition(time);
    // This also updates mLastUp, which is why the method is not const.
    const FbxVector4 up = EvaluateUpDirection(eye, target, time);
    FbxMatrix view;
    view.SetLookAwayFromTarget(eye, target, up);
    const FbxMatrix inverse = projection.Multiply(view).Inverse();
    const FbxVector4 nearPoint = inverse.ProjectPoint(FbxVector4(nx, ny, NearPlane.Get(), 1.0));
    const FbxVector4 farPoint = inverse.ProjectPoint(FbxVector4(nx, ny, FarPlane.Get(), 1.0));
    FbxVector4 direction = nearPoint.Subtract(farPoint);
    direction.Normalize();
    return direction;
}

// The projection is applied straight to the world point, so it must already contain the view, as
// the result of ComputeProjectionAndView does. The view alone serves the depth test.
bool FbxCamera::IsPointInView(const FbxMatrix& projection, const FbxMatrix& view, const FbxVector4& point) const {
    FbxVector4 p = point;
    p[3] = 1.0;
    const FbxVector4 v = view.ProjectPoint(p);
    // Depth is the X coordinate in view space. Written as a negated range test, so a NaN depth is
    // rejected.
    if (!(v[0] >= NearPlane.Get() && v[0] <= FarPlane.Get())) return false;
    const FbxVector4 s = projection.ProjectPoint(p);
    return s[0] >= -1.0 && s[0] <= 1.0 && s[1] >= -1.0 && s[1] <= 1.0;
}

// Rejects a box only when its eight corners all lie beyond the same plane. The test is therefore
// generous: corners at X = -3 and X = 3 pass the side tests although none of them is inside. As in
// IsPointInView, the projection must include the view.
bool FbxCamera::IsBoundingBoxInView(const FbxMatrix& projection, const FbxMatrix& view,
                                    const FbxVector4* corners) const {
    if (!corners) return false;
    const double n = NearPlane.Get();
    const double f = FarPlane.Get();
    bool beyondNear = false, beforeFar = false;
    for (int i = 0; i < 8; ++i) {
        const FbxVector4 v = view.ProjectPoint(corners[i]);
        beyondNear = beyondNear || v[0] >= n;
        beforeFar = beforeFar || v[0] <= f;
    }
    if (!beyondNear || !beforeFar) return false;
    bool right = false, left = false, below = false, above = false;
    for (int i = 0; i < 8; ++i) {
        const FbxVector4 s = projection.ProjectPoint(corners[i]);
        right = right || s[0] > -1.0;
        left = left || s[0] < 1.0;
        below = below || s[1] < 1.0;
        above = above || s[1] > -1.0;
    }
    return right && left && below && above;
}

}  // namespace orvan
