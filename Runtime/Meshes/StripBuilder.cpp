/*
 * Turns a list of points into pairs of camera-space vertices for one triangle strip.
 * BuildStripVertices transforms the points, offsets both sides across the line of sight, and takes
 * colours either from EvaluatePackedGradient or from a start-to-end blend. StripPointStage
 * supplies the scratch array in which a caller gathers its points first.
 */
#include "Runtime/Meshes/StripBuilder.h"

#include <cmath>

#include "Runtime/Core/Memory/Memory.h"

namespace
{
Vector3f StripCameraSpacePoint(const Matrix4x4f& m, const Vector3f& p)
{
    return m.MultiplyPoint3(p);
}
} // namespace

PackedColorRGBA EvaluatePackedGradient(const PackedColorRGBA* keys, uint32_t g)
{
    // Positions past the last blend would read a sixth key: they stay on key 3 toward key 4.
    uint32_t k = g >> 16;
    // The replacement g gives weight 255, the closest this fixed-point blend comes to key 4.
    if (k > 3)
        k = 3, g = 0x3FFFFu;
    const uint32_t f = (g >> 8) & 255u;
    const uint32_t a = keys[k].GetUInt32();
    const uint32_t b = keys[k + 1].GetUInt32();
    // Red and blue share one multiplication in separate 16-bit lanes; the mask removes borrows
    // from falling channels. A channel going from 0 to 255 at weight 255 yields 65025 >> 8 = 254.
    const uint32_t rb = ((a & 0x00FF00FFu) + ((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * f) >> 8)) & 0x00FF00FFu;
    const uint32_t ga = ((a & 0xFF00FF00u) + f * (((b >> 8) & 0x00FF00FFu) - ((a & 0xFF00FF00u) >> 8))) & 0xFF00FF00u;
    return PackedColorRGBA::FromUInt32(rb | ga);
}

void BuildStripVertices(LineParameters& params, const Vector3f* points, int32_t count)
{
    // One point has no segment, and the division by count - 1 would be a division by zero.
    if (count < 2)
        return;
    const Matrix4x4f& m = params.worldToCamera;
    const float last = float(count - 1);
    StripVertex* out = params.vertexOutput;
    Vector3f direction(0, 0, 0);
    const ColorRGBA start(params.m_StartColor.r / 255.0f, params.m_StartColor.g / 255.0f,
                          params.m_StartColor.b / 255.0f, params.m_StartColor.a / 255.0f);
    const ColorRGBA end(params.m_EndColor.r / 255.0f, params.m_EndColor.g / 255.0f, params.m_EndColor.b / 255.0f,
                        params.m_EndColor.a / 255.0f);
    for (int32_t i = 0; i < count; ++i)
    {
        const float t = float(i) / last;
        const Vector3f p = StripCameraSpacePoint(m, points[i]);
        // The last point keeps the direction of the segment before it.
        if (i < count - 1)
            direction = p - StripCameraSpacePoint(m, points[i + 1]);
        // The camera sits at the origin here, so p is also the view ray, and its cross product
        // with the segment points sideways on screen. For p (0, 0, -10) and direction (1, 0, 0)
        // the result is (0, -10), normalised to (0, -1).
        float sx = p.y * direction.z - p.z * direction.y;
        float sy = p.z * direction.x - p.x * direction.z;
        const float lengthSquared = sx * sx + sy * sy;
        // Coinciding points, or a segment running along the view ray, leave a zero offset, and
        // both vertices fall on the point.
        if (lengthSquared != 0.0f)
        {
            const float length = std::sqrt(lengthSquared);
            sx /= length;
            sy /= length;
        }
        const float halfWidth = ((1.0f - t) * params.startWidth + t * params.endWidth) * 0.5f;
        const float ox = sx * halfWidth, oy = sy * halfWidth;
        PackedColorRGBA color;
        if (params.gradient != nullptr)
            color = EvaluatePackedGradient(params.gradient, uint32_t(t * 262143.0f));
        else
            color = PackedColorRGBA::FromColorRGBA(ColorRGBA((1.0f - t) * start.r + t * end.r, (1.0f - t) * start.g + t * end.g,
                                        (1.0f - t) * start.b + t * end.b, (1.0f - t) * start.a + t * end.a));
        out[2 * i] = StripVertex{Vector3f(p.x - ox, p.y - oy, p.z), color, t, 1.0f};
        out[2 * i + 1] = StripVertex{Vector3f(p.x + ox, p.y + oy, p.z), color, t, 0.0f};
        if (params.bounds != nullptr)
            params.bounds->Encapsulate(points[i]);
    }
}

StripPointStage::StripPointStage(int count)
{
    const size_t bytes = size_t(count > 0 ? count : 0) * sizeof(Vector3f);
    // 165 points take 1980 bytes and pass with 1995; 166 would give 2007 and go to the heap.
    if (bytes + 15 <= 1999)
        m_Points = reinterpret_cast<Vector3f*>(m_Stack);
    else
        m_Points = m_Heap = static_cast<Vector3f*>(ZENTU_MALLOC(kMemTempAlloc, bytes));
}

StripPointStage::~StripPointStage()
{
    if (m_Heap != nullptr)
        ZENTU_FREE(kMemTempAlloc, m_Heap);
}
