/*
 * Computes rotations between screen orientations and turns a view's transform and bounds with
 * them. Points are row vectors, with new x = x*a + y*c + tx, so in a concatenation the first
 * argument acts first. ApplyOrientationToView ties the pieces together: it picks the new rotation,
 * finds the change from the old one and sizes the bounds by it.
 */
#include "Classes/UI/OrientationSupport.h"

#include <cmath>
#include <numbers>

#include "Classes/Zentu/ShellState.h"
#include "Runtime/Core/Utilities/Logging.h"

AffineTransform ConcatTransforms(const AffineTransform& t1, const AffineTransform& t2)
{
    AffineTransform r;
    r.a = t1.a * t2.a + t1.b * t2.c;
    r.b = t1.a * t2.b + t1.b * t2.d;
    r.c = t1.c * t2.a + t1.d * t2.c;
    r.d = t1.c * t2.b + t1.d * t2.d;
    r.tx = t1.tx * t2.a + t1.ty * t2.c + t2.tx;
    r.ty = t1.tx * t2.b + t1.ty * t2.d + t2.ty;
    return r;
}

AffineTransform InvertTransform(const AffineTransform& t)
{
    const double determinant = t.a * t.d - t.b * t.c;
    // A transform that cannot be inverted comes back unchanged instead of dividing by zero.
    if (determinant == 0.0)
        return t;
    AffineTransform r;
    r.a = t.d / determinant;
    r.b = -t.b / determinant;
    r.c = -t.c / determinant;
    r.d = t.a / determinant;
    // Uses the entries inverted just above, so the order matters.
    r.tx = -(t.tx * r.a + t.ty * r.c);
    r.ty = -(t.tx * r.b + t.ty * r.d);
    return r;
}

AffineTransform RotationTransform(double radians)
{
    AffineTransform r;
    r.a = std::cos(radians);
    r.b = std::sin(radians);
    r.c = -r.b;
    r.d = r.a;
    return r;
}

AffineTransform RotationForOrientation(int orientation)
{
    switch (orientation)
    {
    case 2:
        return RotationTransform(std::numbers::pi);
    case 3:
        return RotationTransform(std::numbers::pi / 2.0);
    case 4:
        return RotationTransform(-std::numbers::pi / 2.0);
    default:
        return AffineTransform();
    }
}

AffineTransform RotationBetweenOrientations(int from, int to)
{
    return ConcatTransforms(InvertTransform(RotationForOrientation(from)), RotationForOrientation(to));
}

int OrientationAfterTransform(int orientation, const AffineTransform& transform)
{
    const float degrees = std::atan2(float(transform.b), float(transform.a)) * float(180.0 / std::numbers::pi);
    // Rounding absorbs sine and cosine error: a turn of pi / 2 leaves a tiny a but still gives 90.
    const int rotDeg = int(std::lround(degrees));
    if (!(rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180))
        throw ShellAssertionFailure("rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
    if (rotDeg == 0)
        return orientation;
    if (orientation < 1 || orientation > 4)
    {
        PrintToConsole("rotation unhandled: %d\n", rotDeg);
        return orientation;
    }
    // Indexed by orientation, with slot 0 unused. From 1, +90 gives 3 and another +90 gives 2, in
    // step with RotationForOrientation.
    static const int kHalfTurn[5] = {0, 2, 1, 4, 3};
    static const int kQuarterLeft[5] = {0, 3, 4, 2, 1};  // +90
    static const int kQuarterRight[5] = {0, 4, 3, 1, 2}; // -90
    if (rotDeg == 180 || rotDeg == -180)
        return kHalfTurn[orientation];
    return rotDeg == 90 ? kQuarterLeft[orientation] : kQuarterRight[orientation];
}

int EngineToInterfaceOrientation(int orientation)
{
    return orientation >= 0 && orientation <= 4 ? orientation : 1;
}

int InterfaceToEngineOrientation(int orientation)
{
    return orientation >= 0 && orientation <= 4 ? orientation : 1;
}

void ApplyOrientationToView(int controllerInterfaceOrientation, OrientedViewGeometry& view, int target, bool os8OrLater)
{
    const int current = InterfaceToEngineOrientation(controllerInterfaceOrientation);
    const AffineTransform turn =
        os8OrLater ? RotationBetweenOrientations(current, target) : RotationForOrientation(target);
    // The change from the old rotation to the new, as the bounds already carry the old one. From
    // identity at 320 by 480, a +90 turn gives 480 by 320; fabs drops the signs the rotation
    // brings in.
    const AffineTransform m = ConcatTransforms(InvertTransform(view.transform), turn);
    const double w = view.boundsWidth, h = view.boundsHeight;
    view.transform = turn;
    view.boundsWidth = std::fabs(w * m.a + h * m.c);
    view.boundsHeight = std::fabs(w * m.b + h * m.d);
}
