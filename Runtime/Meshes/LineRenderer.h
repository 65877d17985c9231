#pragma once
// LineRenderer (class ID 120, renderer type 7): a polyline drawn as a flat ribbon that faces the
// camera drawing it. Nothing is kept between draws: every Render builds the strip in a DynamicVBO
// chunk (BuildStripVertices) and draws it. The points are world positions with m_UseWorldSpace, else
// local to the game object's Transform. Scripts change points through SetPosition (the natives'
// "ZentuEngine.LineRenderer::INTERNAL_CALL_SetPosition").
//
// Main thread. Serialized: Renderer's fields, m_Positions, m_Parameters (startWidth, endWidth,
// m_StartColor, m_EndColor), m_UseWorldSpace; old files' "m_WorldSpace" reads as m_UseWorldSpace.
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Meshes/StripBuilder.h"
#include "Runtime/Objects/Renderer/Renderer.h"

namespace System
{
class Object;
}

class LineRenderer : public Renderer
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(LineRenderer, Renderer)

public:
    // Points staged on the stack up to this count; more go to a temporary heap block.
    static constexpr int kMaxStackStagedPoints = StripPointStage::kMaxStackPoints;

    LineRenderer(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassLineRenderer; }
    // World space, the points (0, 0, 0) and (0, 0, 1), opaque white; the widths stay.
    void Reset() override;
    // In the scene only with two points or more.
    void Awake(AwakeMode mode) override;
    void UpdateRenderer() override;
    // The world matrix, then the point box (no width margin) as world or local box.
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;

    // Replaces one point; an index outside the list logs "LineRenderer.SetPosition index out of bounds!".
    void SetPosition(int index, const Vector3f& position);
    void SetPositions(const Vector3f* points, int count);
    const dynamic_array<Vector3f>& GetPositions() const { return m_Positions; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool worldSpace) { m_UseWorldSpace = worldSpace; }
    LineParameters& GetParameters() { return m_Parameters; }

private:
    bool m_UseWorldSpace;
    LineParameters m_Parameters;
    dynamic_array<Vector3f> m_Positions;
};

ZENTU_OBJECT_CLASS_TRAITS(LineRenderer)

void AttachLineRendererClass();

void LineRenderer_INTERNAL_CALL_SetPosition(System::Object* self, int32_t index, const Vector3f* position);
// clang-format off
#define ZENTU_LINE_RENDERER_INTERNAL_CALLS(X) \
    X(LineRenderer_INTERNAL_CALL_SetPosition, "ZentuEngine.LineRenderer::INTERNAL_CALL_SetPosition", void, \
      (System::Object * self, int32_t index, const Vector3f* position))
// clang-format on
