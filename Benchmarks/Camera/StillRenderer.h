#pragma once
// Renderers that never move, for the culling, lighting and shadow benchmarks: a half-unit box at a
// fixed place whose transform and bounds are computed once, so a cull measures the culling and
// nothing else; the same with its draws counted; and a field of them around a camera.
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class StillRenderer : public BaseRenderer
{
public:
    explicit StillRenderer(const Vector3f& position, int material = 0)
        : BaseRenderer(kRendererTypeMesh), m_Material(material)
    {
        m_TransformInfo.worldMatrix.SetTranslate(position);
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
        m_TransformDirty = m_BoundsDirty = false;
    }
    void Render(int, const VertexChannelBindings&) override {}
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return m_Material != 0 ? 1 : 0; }
    int GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}

private:
    int m_Material;
};

// A still renderer with one material slot whose draws are counted.
class CountedRenderer : public StillRenderer
{
public:
    CountedRenderer(const Vector3f& position, int material) : StillRenderer(position, material) {}
    void Render(int subset, const VertexChannelBindings& channels) override
    {
        benchmark::DoNotOptimize(subset);
        benchmark::DoNotOptimize(&channels);
        ++draws;
    }
    int GetMaterialCount() const override { return 1; }

    static inline uint64_t draws = 0;
};

// Still renderers spread around a camera at the origin looking along +z (60 degrees, 16:9, 0.3 to
// 1000): about a sixth of them in view.
struct StillRendererField
{
    explicit StillRendererField(int count) : nodes(kMemCulling), bounds(kMemCulling)
    {
        for (int i = 0; i < count; ++i)
        {
            const float angle = float(i) * 0.61803f;
            const float radius = 5.0f + float(i % 997) * 0.2f;
            renderers.push_back(std::make_unique<StillRenderer>(
                Vector3f(std::cos(angle) * radius, float(i % 13) - 6.0f, std::sin(angle) * radius)));
            SceneNode node{};
            node.renderer = renderers.back().get();
            node.scratchIndex = -1;
            nodes.push_back(node);
            bounds.push_back(renderers.back()->GetTransformInfo().worldAABB);
        }
    }

    // The camera's frustum culling over the field as the dynamic scene.
    SceneCullingParameters CameraCulling()
    {
        Matrix4x4f projection, view;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
        view.SetScale(Vector3f(1, 1, -1));
        SceneCullingParameters parameters{};
        parameters.worldToClipMatrix = projection;
        parameters.worldToClipMatrix.MultiplyInPlace(view);
        ExtractFrustumPlanes(parameters.worldToClipMatrix, parameters.cullingPlanes);
        parameters.cullingPlaneCount = kFrustumPlaneCount;
        PrepareCullingPlanes(parameters);
        parameters.cullingMask = 0xFFFFFFFFu;
        parameters.renderers[kCullSourceDynamicScene] = RendererCullData{bounds.data(), nodes.data(), nodes.size()};
        return parameters;
    }
    // The same with the camera's direction, clip distances and shadow distance, for light culling.
    SceneCullingParameters LightCulling()
    {
        SceneCullingParameters parameters = CameraCulling();
        parameters.cullingForward = Vector3f(0, 0, 1);
        parameters.nearClip = 0.3f;
        parameters.farClip = 1000.0f;
        parameters.shadowDistance = 150.0f;
        return parameters;
    }

    std::vector<std::unique_ptr<StillRenderer>> renderers;
    dynamic_array<SceneNode> nodes;
    dynamic_array<AABB> bounds;
};
