/*
 * Puts the test renderer in the mesh renderer's place and supplies the fixture steps that create,
 * register, cull and delete renderers. SetUp and TearDown both check that the scene and the two
 * pending lists are empty, so a leftover shows in the test that caused it. AddRenderer records
 * what it creates in m_Renderers, which TearDown empties and DeleteRenderer shortens.
 */
#include "Tests/Runtime/Objects/Renderer/RendererTestSupport.h"

#include <algorithm>

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"

void AttachTestRendererClass()
{
    AttachClassImplementation(kClassMeshRenderer,
                              {&ProduceClassInstance<TestRenderer>, int(sizeof(TestRenderer)), nullptr, nullptr, nullptr});
}

void RendererTest::SetUp()
{
    GameObjectTest::SetUp();
    ASSERT_EQ(0, Scene().GetNodeCount());
    ASSERT_EQ(0, CountPendingRenderers(0));
    ASSERT_EQ(0, CountPendingRenderers(1));
}

void RendererTest::TearDown()
{
    // Renderers before their game objects: each leaves the scene and the pending lists on the way.
    for (auto it = m_Renderers.rbegin(); it != m_Renderers.rend(); ++it)
        DeleteObject(*it);
    m_Renderers.clear();
    GameObjectTest::TearDown();
    EXPECT_EQ(0, Scene().GetNodeCount());
    EXPECT_EQ(0, CountPendingRenderers(0));
    EXPECT_EQ(0, CountPendingRenderers(1));
}

TestRenderer& RendererTest::AddRenderer(GameObject& gameObject)
{
    auto* renderer =
        static_cast<TestRenderer*>(ProduceObject(kClassMeshRenderer, 0, kMemBaseObject, kCreateObjectDefault));
    renderer->Reset();
    m_Renderers.push_back(renderer);
    gameObject.AddComponentInternal(renderer);
    // Runs once the renderer belongs to its game object; this step gives it the one material slot.
    renderer->ResetAfterAdd();
    return *renderer;
}

TestRenderer& RendererTest::NewRegisteredRenderer(const char* name, const Vector3f& position)
{
    GameObject& gameObject = NewGameObject(name);
    TransformOf(gameObject).SetPosition(position);
    TestRenderer& renderer = AddRenderer(gameObject);
    ProcessPendingRenderers(true);
    EXPECT_TRUE(renderer.IsInScene());
    return renderer;
}

void RendererTest::DeleteRenderer(TestRenderer& renderer)
{
    // Forget the pointer first, or TearDown would delete the same renderer a second time.
    std::erase(m_Renderers, static_cast<Object*>(&renderer));
    DeleteObject(&renderer);
}

void RendererTest::See(const Renderer& renderer)
{
    // The renderer must be in the scene here: outside it the handle is -1, which is no node index.
    int32_t index = renderer.GetSceneHandle();
    CullingOutput output{};
    output.visible[kCullSourceDynamicScene] = IndexList{&index, 1, 1};
    Scene().MarkVisibleAndNotify(output);
}
