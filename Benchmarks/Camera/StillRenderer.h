#pragma once
// A renderer that never moves, for the culling benchmarks: a half-unit box at a fixed place whose
// transform and bounds are computed once, so a cull measures the culling and nothing else.
#include "Runtime/Camera/BaseRenderer.h"

class StillRenderer : public BaseRenderer
{
public:
    explicit StillRenderer(const Vector3f& position) : BaseRenderer(kRendererTypeMesh)
    {
        m_TransformInfo.worldMatrix.SetTranslate(position);
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
        m_TransformDirty = m_BoundsDirty = false;
    }
    void Render(int, const VertexChannelBindings&) override {}
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int GetMaterial(int) const override { return 0; }
    void UpdateTransformInfo() override {}
};

