#pragma once
// The orientation arithmetic of the application shell: the OS's interface orientations (1 portrait,
// 2 upside down, 3 landscape right, 4 landscape left, 0 none), the engine's screen orientations (the
// same numbers, plus 5 for autorotation), the rotation transforms between them and the masks the view
// controllers answer with (bit n for orientation n). Pure functions, main thread.
#include <cstdint>

struct AffineTransform
{
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;
};

// t1 then t2.
AffineTransform ConcatTransforms(const AffineTransform& t1, const AffineTransform& t2);
AffineTransform InvertTransform(const AffineTransform& t);
AffineTransform RotationTransform(double radians);

// 1 identity, 2 a half turn, 3 +pi/2, 4 -pi/2, anything else identity.
AffineTransform RotationForOrientation(int orientation);
// The inverse of from's rotation followed by to's.
AffineTransform RotationBetweenOrientations(int from, int to);
// The orientation reached by turning `orientation` by the transform's rotation. A rotation that is not
// a multiple of 90 degrees (after rounding to whole degrees) raises a ShellAssertionFailure; an
// orientation outside 1-4 prints "rotation unhandled: %d\n" with the angle and is returned as it is.
int OrientationAfterTransform(int orientation, const AffineTransform& transform);

// 0-4 pass unchanged; anything else (autorotation 5, negative values) gives 1.
int EngineToInterfaceOrientation(int orientation);
int InterfaceToEngineOrientation(int orientation);

constexpr unsigned InterfaceOrientationMask(int orientation)
{
    return orientation >= 1 && orientation <= 4 ? 1u << orientation : 0u;
}

// A view as the orientation code turns it: its transform and its bounds size in points.
struct OrientedViewGeometry
{
    AffineTransform transform;
    double boundsWidth = 0.0;
    double boundsHeight = 0.0;
};

// Turns the view from the controller's current interface orientation to the target (engine)
// orientation: on OS 8 and later by the rotation between them, before by the target's own rotation;
// the bounds take the turned size.
void ApplyOrientationToView(int controllerInterfaceOrientation, OrientedViewGeometry& view, int target,
                            bool os8OrLater);
