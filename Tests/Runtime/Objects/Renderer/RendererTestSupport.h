#pragma once
// The renderer tests' concrete renderer (attached as MeshRenderer, whose own implementation lives in
// another library) and a fixture that adds renderers to game objects the engine's way and deletes them
// after each test.
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Objects/Renderer/Renderer.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"

class TestRenderer : public Renderer
{
public:
    TestRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererTypeMesh, label, mode) {}
    int GetClassIDVirtual() const override { return kClassMeshRenderer; }
    void Render(int, const VertexChannelBindings&) override {}
    void UpdateLocalAABB() override
    {
        ++localBoundsUpdates;
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    }
    void UpdateRenderer() override
    {
        ++updates;
        Renderer::UpdateRenderer();
        if (requeueOnUpdate)
            SetInGlobalRendererList(true);
    }

    int localBoundsUpdates = 0;
    int updates = 0;
    bool requeueOnUpdate = false;
};

void AttachTestRendererClass();

class RendererTest : public GameObjectTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A renderer on the game object, awakened as AddComponent does, with one material slot.
    TestRenderer& AddRenderer(GameObject& gameObject);
    // A game object at the position with one renderer, registered in the scene.
    TestRenderer& NewRegisteredRenderer(const char* name, const Vector3f& position = Vector3f(0, 0, 0));
    // Deletes a renderer of this fixture before the test ends.
    void DeleteRenderer(TestRenderer& renderer);
    // One camera's cull that saw the renderer.
    void See(const Renderer& renderer);

    RendererScene& Scene() { return GetRendererScene(); }

private:
    std::vector<Object*> m_Renderers;
};
