/*
 * Does the rectangle, matrix and point arithmetic behind camera and full-screen drawing. The
 * matrix setup functions give the device a projection and, where wanted, an identity view, then
 * recompute the six world clip planes held in its built-in shader values. Those planes are derived
 * from the matrices set at that moment, so UpdateCameraWorldClipPlanes has to run after the last
 * matrix change, as it does when saved matrices are restored. Projecting and unprojecting a point
 * use only the matrices passed in and leave the device alone.
 */
#include "Runtime/Camera/CameraUtility.h"

#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
constexpr int kClipPlanesFirstVector = 89; // zentu_CameraWorldClipPlanes0

// Toward zero, and 0 for anything negative (or NaN): a right or top edge left of the origin has no
// pixels. Clamped so that a huge rectangle cannot overflow the conversion.
int32_t EdgeToUnsignedPixels(float edge)
{
    // Written as a negated test because a NaN compares false with everything and must end up here
    // too.
    if (!(edge > 0.0f))
        return 0;
    // As a float this limit rounds up to 2147483648, so any float below it fits an int32_t.
    return edge < 2147483647.0f ? int32_t(edge) : 2147483647;
}

// Elements are stored column by column, so a row is gathered in steps of four: row 1 is elements
// 1, 5, 9 and 13.
Vector4f MatrixRow(const Matrix4x4f& m, int row)
{
    return Vector4f(m[row], m[4 + row], m[8 + row], m[12 + row]);
}

// Scaling all four parts alike keeps the plane and makes its distance a true length: (0, 0, 2, 6)
// becomes normal (0, 0, 1) with distance 3. The normal must not be zero.
Plane NormalisedPlane(const Vector4f& v)
{
    const Vector3f normal(v.x, v.y, v.z);
    const float length = Magnitude(normal);
    return Plane(normal / length, v.w / length);
}

// Leaves out the division by w; callers test w first and divide themselves.
Vector4f TransformPoint4(const Matrix4x4f& m, const Vector4f& p)
{
    Vector4f out;
    for (int row = 0; row < 4; ++row)
        out[row] = m[row] * p.x + m[4 + row] * p.y + m[8 + row] * p.z + m[12 + row] * p.w;
    return out;
}
} // namespace

// Rounds the edges, not the size, so neighbours meet without a gap: x 10.6 with width 5.2 starts
// at 11, its right edge 15.8 becomes 16 and the width 5, and a rectangle starting at 15.8 also
// starts at 16.
RectInt RoundRectToPixels(const Rectf& rect)
{
    RectInt out;
    out.x = int32_t(std::floor(rect.x + 0.5f));
    out.y = int32_t(std::floor(rect.y + 0.5f));
    out.width = EdgeToUnsignedPixels(rect.x + rect.width + 0.5f) - out.x;
    out.height = EdgeToUnsignedPixels(rect.y + rect.height + 0.5f) - out.y;
    return out;
}

void SetViewportFromRect(GfxDevice& device, const Rectf& rect)
{
    RectInt pixels = RoundRectToPixels(rect);
    PrepareViewportRectForDevice(device, pixels);
    device.SetViewport(pixels);
}

void BuildOrthoMatrixForRect(const Rectf& rect, Matrix4x4f& out)
{
    out.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
}

void GetHalfTexelOffset(GfxDevice&, float& x, float& y)
{
    x = 0.0f;
    y = 0.0f;
}

void ApplyHalfTexelOffset(GfxDevice& device, bool flip, Matrix4x4f& matrix)
{
    float ox, oy;
    GetHalfTexelOffset(device, ox, oy);
    if (flip)
        oy = -oy;
    // Elements 12 and 13 are the translation, 0 and 5 the x and y scale, so this equals moving the
    // input by the offset before projecting. With the zero offsets above, the matrix stays as it
    // was.
    matrix[12] -= ox * matrix[0];
    matrix[13] -= oy * matrix[5];
}

void SetPixelOrthoMatrices(const Rectf& rect, GfxDevice& device, bool setView, bool flip)
{
    Matrix4x4f projection;
    BuildOrthoMatrixForRect(rect, projection);
    ApplyHalfTexelOffset(device, flip, projection);
    device.SetProjectionMatrix(projection);
    // Without setView the device's present view stays in force and enters the clip planes below.
    if (setView)
        device.SetViewMatrix(Matrix4x4f::identity);
    UpdateCameraWorldClipPlanes(device);
}

void SetFullScreenOrthoMatrices(int, GfxDevice& device, float nearPlane, float farPlane)
{
    // No device here asks for half-texel offsets, so the square is never shifted.
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    UpdateCameraWorldClipPlanes(device);
}

void SetupScreenPixelMatrices(GfxDevice& device)
{
    Rectf screen;
    // Without a screen manager the rectangle stays as default-constructed, and the viewport and
    // matrices are still set from it.
    if (ScreenManager* manager = GetScreenManagerPtr())
    {
        screen.width = float(manager->GetWidth());
        screen.height = float(manager->GetHeight());
    }
    SetViewportFromRect(device, screen);
    SetPixelOrthoMatrices(screen, device, true, false);
}

void ExtractFrustumPlanes(const Matrix4x4f& clip, Plane planes[kFrustumPlaneCount])
{
    // A point is inside when each of x, y and z lies between -w and w. Row 3 plus row 0 expresses
    // x + w >= 0 and row 3 minus row 0 expresses w - x >= 0, so normals point inward. The pairs
    // bound x, y and z in that order.
    const Vector4f r0 = MatrixRow(clip, 0), r1 = MatrixRow(clip, 1), r2 = MatrixRow(clip, 2), r3 = MatrixRow(clip, 3);
    auto add = [](const Vector4f& a, const Vector4f& b) { return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); };
    auto sub = [](const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); };
    planes[0] = NormalisedPlane(add(r3, r0));
    planes[1] = NormalisedPlane(sub(r3, r0));
    planes[2] = NormalisedPlane(add(r3, r1));
    planes[3] = NormalisedPlane(sub(r3, r1));
    planes[4] = NormalisedPlane(add(r3, r2));
    planes[5] = NormalisedPlane(sub(r3, r2));
}

void UpdateCameraWorldClipPlanes(GfxDevice& device)
{
    // Projection times view, with no world matrix, takes world space to clip space, which is what
    // makes the extracted planes world-space planes.
    Matrix4x4f clip = device.GetDeviceProjectionMatrix();
    clip.MultiplyInPlace(device.GetViewMatrix());
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(clip, planes);
    BuiltinShaderValues& values = device.GetBuiltinParamValues();
    // Fills the six consecutive vectors 89 to 94, normal in xyz and distance in w.
    for (int i = 0; i < kFrustumPlaneCount; ++i)
        values.GetVector(kClipPlanesFirstVector + i) = Vector4f(planes[i].normal, planes[i].distance);
}

bool ProjectPointToScreen(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                          const RectInt& viewport, Vector3f& out)
{
    const Vector4f clip = TransformPoint4(worldToClip, Vector4f(point, 1.0f));
    // Such a w occurs for a point in the plane of a perspective camera, which has no place on the
    // screen.
    if (std::fabs(clip.w) <= 1e-7f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    // Maps -1..1 to the viewport: 0.5 in a viewport at x 0 with width 800 gives 1.5 * 800 * 0.5 =
    // 600.
    out.x = float(viewport.x) + (clip.x / clip.w + 1.0f) * float(viewport.width) * 0.5f;
    out.y = float(viewport.y) + (clip.y / clip.w + 1.0f) * float(viewport.height) * 0.5f;
    // The camera looks along its negative z axis, so this is the depth in front of it. A point
    // behind gets a negative z and the function still returns true.
    out.z = -Dot(point - cameraToWorld.GetPosition(), cameraToWorld.GetAxisZ());
    return true;
}

bool UnprojectScreenPoint(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                          const RectInt& viewport, Vector3f& out)
{
    out = Vector3f(0.0f, 0.0f, 0.0f);
    // Inverts the mapping of ProjectPointToScreen: 600 of 800 gives 0.5. The viewport's width and
    // height must not be zero.
    const float nx = (point.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f;
    const float ny = (point.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f;
    // The depth 0.95 only picks a sample on the line through the pixel; the result is moved along
    // that line to depth point.z afterwards.
    const Vector4f world = TransformPoint4(clipToWorld, Vector4f(nx, ny, 0.95f, 1.0f));
    if (std::fabs(world.w) <= 1e-7f)
        return false;
    const Vector3f p(world.x / world.w, world.y / world.w, world.z / world.w);
    const Vector3f camera = cameraToWorld.GetPosition();
    const Vector3f axis = cameraToWorld.GetAxisZ();
    const Vector3f v = p - camera;
    const float d = -Dot(v, axis);
    // The perspective branch divides by this depth.
    if (std::fabs(d) < 1e-6f)
        return false;
    // These elements are the bottom row of the inverse; 0, 0, 0, 1 means w stays 1 and there is no
    // perspective. Otherwise the offset from the camera is scaled: a sample at depth 19 with
    // point.z 38 is moved twice as far out.
    const bool orthographic = clipToWorld[3] == 0.0f && clipToWorld[7] == 0.0f && clipToWorld[11] == 0.0f &&
                              clipToWorld[15] == 1.0f;
    // Moving along -axis by (z - d) puts the point at distance z; an orthographic ray is parallel to it.
    if (orthographic)
        out = p - axis * (point.z - d);
    else
        out = camera + v * (point.z / d);
    return true;
}

// Captures the matrices in force at construction, so it has to be built before they are changed.
SavedDeviceMatrices::SavedDeviceMatrices(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

void SavedDeviceMatrices::Restore()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    // Comes last, since the planes are computed from the view and projection just put back.
    UpdateCameraWorldClipPlanes(m_Device);
}

// Leaves the world matrix out, so a change made to it in between survives Restore.
SavedViewProjectionMatrices::SavedViewProjectionMatrices(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

void SavedViewProjectionMatrices::Restore()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateCameraWorldClipPlanes(m_Device);
}
