#pragma once
// A BaseRenderer without a component, for the camera library's tests: a box placed by a translation,
// a layer, and counters of the scene's calls. Its handle follows the scene's moves through the
// handle-changed callback that InstallFakeRendererHandles sets.
#include <functional>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"

class FakeRenderer : public BaseRenderer
{
public:
    explicit FakeRenderer(const Vector3f& position = Vector3f(0, 0, 0), uint32_t layer = 0)
        : BaseRenderer(kRendererTypeMesh), m_Position(position), m_Layer(layer)
    {
    }

    void Render(int, const VertexChannelBindings&) override {}
    uint32_t GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 0; }
    int GetMaterial(int) const override { return 0; }
    void UpdateTransformInfo() override
    {
        ++transformUpdates;
        m_TransformInfo.worldMatrix.SetTranslate(m_Position);
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
    }
    void BecameVisible() override
    {
        BaseRenderer::BecameVisible();
        ++becameVisible;
        if (onBecameVisible)
            onBecameVisible(*this);
    }
    void BecameInvisible() override
    {
        BaseRenderer::BecameInvisible();
        ++becameInvisible;
        if (onBecameInvisible)
            onBecameInvisible(*this);
    }

    // Moves the renderer: its transform info is stale until the next GetWorldAABB.
    void MoveTo(const Vector3f& position)
    {
        m_Position = position;
        m_TransformDirty = true;
    }

    int handle = -1;
    int transformUpdates = 0;
    int becameVisible = 0;
    int becameInvisible = 0;
    std::function<void(FakeRenderer&)> onBecameVisible;
    std::function<void(FakeRenderer&)> onBecameInvisible;

private:
    Vector3f m_Position;
    uint32_t m_Layer;
};

inline void InstallFakeRendererHandles()
{
    RendererScene::SetSceneHandleChangedCallback(
        [](BaseRenderer* renderer, int handle) { static_cast<FakeRenderer*>(renderer)->handle = handle; });
}

// Adds the renderer and remembers its handle.
inline int AddFake(RendererScene& scene, FakeRenderer& renderer)
{
    renderer.handle = scene.AddRenderer(renderer);
    return renderer.handle;
}
