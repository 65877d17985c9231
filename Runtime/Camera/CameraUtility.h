#pragma once
// The small helpers that cameras, render loops, blits, image filters, shadows and the GUI layers share
// to talk to the device about where they draw: rounding float rectangles to pixels, the viewport, the
// orthographic matrices over pixel rectangles or the unit square, the six planes of a clip matrix, the
// projection of points between world and screen, and the saving and restoring of the device's
// matrices. Every change of the device's view or projection made here refreshes the built-in camera
// clip planes, so drawing after a helper sees planes that match the matrices.
//
// Main thread (the thread that drives the device). Pure arithmetic apart from the device calls.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/Transform/Vector2.h"

class GfxDevice;

// Called before any viewport or scissor rectangle is set; this platform needs no adjustment.
inline void PrepareViewportRectForDevice(GfxDevice&, RectInt&) {}

// x' = floor(x + 0.5), y' likewise; width' = (x + width + 0.5 taken toward zero, 0 when negative) - x',
// height' likewise. A rectangle left of 0 therefore widens to reach 0.
RectInt RoundRectToPixels(const Rectf& rect);
// The device viewport becomes RoundRectToPixels(rect).
void SetViewportFromRect(GfxDevice& device, const Rectf& rect);

// Orthographic projection over the rectangle, near -1 and far 100.
void BuildOrthoMatrixForRect(const Rectf& rect, Matrix4x4f& out);
// Both devices of this system draw without half-texel offsets: always (0, 0).
void GetHalfTexelOffset(GfxDevice& device, float& x, float& y);
// element 12 -= ox * element 0, element 13 -= oy * element 5 (oy negated with flip).
void ApplyHalfTexelOffset(GfxDevice& device, bool flip, Matrix4x4f& matrix);
// Projection over the pixel rectangle; with setView the view matrix becomes the identity.
void SetPixelOrthoMatrices(const Rectf& rect, GfxDevice& device, bool setView, bool flip);
// Projection over the unit square with the given planes, identity view (blits, full-screen passes).
void SetFullScreenOrthoMatrices(int flags, GfxDevice& device, float nearPlane, float farPlane);
// Viewport and pixel matrices over the whole screen.
void SetupScreenPixelMatrices(GfxDevice& device);

// Left, right, bottom, top, near, far planes of a clip matrix, each normalised.
void ExtractFrustumPlanes(const Matrix4x4f& clip, Plane planes[kFrustumPlaneCount]);
// Stores the planes of the device's projection x view into zentu_CameraWorldClipPlanes0..5.
void UpdateCameraWorldClipPlanes(GfxDevice& device);

// World point to pixels; z is the distance in front of the camera. False with (0, 0, 0) when the point
// lies in the camera plane (|w| <= 1e-7).
bool ProjectPointToScreen(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                          const RectInt& viewport, Vector3f& out);
// Pixels with z as the distance from the camera back to world space; false with (0, 0, 0) when the
// unprojection degenerates.
bool UnprojectScreenPoint(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                          const RectInt& viewport, Vector3f& out);

// Saves world, view and projection; Restore (also run by the destructor) sets projection, view and
// world back in that order and refreshes the clip planes.
class SavedDeviceMatrices
{
public:
    explicit SavedDeviceMatrices(GfxDevice& device);
    ~SavedDeviceMatrices() { Restore(); }
    SavedDeviceMatrices(const SavedDeviceMatrices&) = delete;
    SavedDeviceMatrices& operator=(const SavedDeviceMatrices&) = delete;
    void Restore();

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World, m_View, m_Projection;
};

// The same for view and projection only: the world matrix is left as it is.
class SavedViewProjectionMatrices
{
public:
    explicit SavedViewProjectionMatrices(GfxDevice& device);
    ~SavedViewProjectionMatrices() { Restore(); }
    SavedViewProjectionMatrices(const SavedViewProjectionMatrices&) = delete;
    SavedViewProjectionMatrices& operator=(const SavedViewProjectionMatrices&) = delete;
    void Restore();

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View, m_Projection;
};
