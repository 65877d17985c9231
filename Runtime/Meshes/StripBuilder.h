#pragma once
// The strip builder of the line and trail renderers: a list of points becomes a camera-facing ribbon,
// two vertices per point, written straight into a DynamicVBO chunk and drawn as one triangle strip.
// The side offsets are computed in camera space (the caller sets the camera-to-world matrix as the
// world matrix), so no per-vertex view direction is needed.
//
// Main thread; no state, no allocation.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

// The strip's vertex: camera-space position, colour, texture coordinate (channel mask 13).
struct StripVertex
{
    Vector3f position;
    PackedColorRGBA color;
    float u, v;
};
static_assert(sizeof(StripVertex) == 24, "strip vertices are 24 bytes");
constexpr uint32_t kStripVertexChannelMask = 13; // position, colour, first texture coordinate

// The serialized look of a line and the builder's input record.
struct LineParameters
{
    StripVertex* vertexOutput = nullptr;         // set for each build
    MinMaxAABB* bounds = nullptr;                // grown by every input point
    const PackedColorRGBA* gradient = nullptr;   // five keys; null: m_StartColor to m_EndColor
    PackedColorRGBA m_StartColor{0, 0, 0, 0};
    PackedColorRGBA m_EndColor{0, 0, 0, 0};
    Matrix4x4f worldToCamera{Matrix4x4f::IdentityTag{}};
    float startWidth = 1.0f;
    float endWidth = 1.0f;

    static const char* GetTypeString() { return "LineParameters"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Writes 2 x count vertices to params.vertexOutput and grows params.bounds (when set) by the input
// points. Callers pass count >= 2.
void BuildStripVertices(LineParameters& params, const Vector3f* points, int32_t count);

// The colour of five keys at the fixed-point position g (key g >> 16, weight (g >> 8) & 255).
PackedColorRGBA EvaluatePackedGradient(const PackedColorRGBA* keys, uint32_t g);

// Room for the world points of one draw, 16-byte aligned: on the stack up to kMaxStackPoints (under
// 2000 bytes), else a temporary heap block that the destructor frees on every way out. Points() is
// null when that block cannot be had.
class StripPointStage
{
public:
    static constexpr int kMaxStackPoints = 165;
    explicit StripPointStage(int count);
    ~StripPointStage();
    StripPointStage(const StripPointStage&) = delete;
    StripPointStage& operator=(const StripPointStage&) = delete;
    Vector3f* Points() { return m_Points; }

private:
    alignas(16) uint8_t m_Stack[kMaxStackPoints * sizeof(Vector3f)];
    Vector3f* m_Points = nullptr;
    Vector3f* m_Heap = nullptr;
};
