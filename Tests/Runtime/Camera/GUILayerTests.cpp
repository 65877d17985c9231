/*
 * Checks how screen-space texture elements are placed, listed and hit-tested. The fixture builds
 * each element from a game object whose transform holds a viewport rectangle, and attaches a layer
 * component to a camera. Hit tests read the element list in the state the last render left it, so
 * each test that asks for a hit or for the list's contents renders first. The last two tests need
 * no camera: one computes a pixel rectangle directly, the other draws with a null texture.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"

namespace
{
class GUILayerTest : public CameraTest
{
protected:
    void TearDown() override
    {
        // Components go in reverse order of creation, ahead of the base fixture's teardown.
        // Deleting them can leave changes queued in the shared element list, so these are applied
        // here and the next test does not inherit them. The list itself may not exist, hence the
        // null check.
        for (auto it = m_GUIObjects.rbegin(); it != m_GUIObjects.rend(); ++it)
            DeleteObject(*it);
        m_GUIObjects.clear();
        if (GUIElementList* list = GetGUIElementList())
            list->ApplyPending();
        CameraTest::TearDown();
    }
    template <class T> T& Attach(GameObject& gameObject, int classID)
    {
        // Reset comes before the component joins its game object, and Awake comes after, so Awake
        // already finds the game object and its transform.
        T* component = static_cast<T*>(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        gameObject.AddComponentInternal(component);
        component->Awake(kAwakeAddedFromCode);
        m_GUIObjects.push_back(component);
        return *component;
    }
    // A texture element covering the viewport rectangle (x0, y0)-(x1, y1) at local z.
    GUITexture& NewElement(const char* name, float x0, float y0, float x1, float y1, float z, uint32_t layer = 0)
    {
        GameObject& gameObject = NewGameObject(name);
        gameObject.SetLayer(layer);
        Transform& transform = gameObject.GetTransform();
        // The transform stores centre and size: the rectangle (0, 0)-(0.5, 0.5) becomes position
        // (0.25, 0.25) and scale (0.5, 0.5).
        transform.SetLocalPosition(Vector3f((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, z));
        transform.SetLocalScale(Vector3f(x1 - x0, y1 - y0, 1));
        return Attach<GUITexture>(gameObject, kClassGUITexture);
    }
    GUILayer& NewLayerCamera()
    {
        Camera& camera = NewCamera("GUI camera");
        return Attach<GUILayer>(camera.GetGameObject(), kClassGUILayer);
    }

    std::vector<Object*> m_GUIObjects;
};

TEST_F(GUILayerTest, HitGoesToTheGreatestZWithinTheHalfOpenRectangle)
{
    GUILayer& layer = NewLayerCamera();
    GUITexture& low = NewElement("low", 0, 0, 0.5f, 0.5f, 1.0f);
    GUITexture& high = NewElement("high", 0, 0, 0.5f, 0.5f, 2.0f);
    (void)low;
    layer.Render(); // the hit test walks the list as the last render left it
    EXPECT_EQ(&high, layer.HitTest(100, 100));
    EXPECT_EQ(&high, layer.HitTest(0, 0));       // left and bottom edges inside
    EXPECT_EQ(nullptr, layer.HitTest(640, 100)); // right edge outside (1280 x 720 screen)
    EXPECT_EQ(nullptr, layer.HitTest(100, 360)); // top edge outside
    EXPECT_EQ(nullptr, layer.HitTest(-5, 100));  // outside the viewport
}

TEST_F(GUILayerTest, LayerTwoIsNeverHit)
{
    GUILayer& layer = NewLayerCamera();
    // At z 5 this element would win over the one at z 1, so a hit on the other shows that layer 2
    // was skipped.
    NewElement("ignored", 0, 0, 1, 1, 5.0f, 2);
    GUITexture& visible = NewElement("visible", 0, 0, 1, 1, 1.0f);
    layer.Render();
    EXPECT_EQ(&visible, layer.HitTest(10, 10));
}

TEST_F(GUILayerTest, DisabledElementLeavesTheListAtTheNextRender)
{
    GUILayer& layer = NewLayerCamera();
    GUITexture& element = NewElement("flicker", 0, 0, 1, 1, 1.0f);
    element.SetEnabled(false);
    layer.Render();
    EXPECT_EQ(0u, GetGUIElementList()->GetElements().count(element.GetInstanceID()));
    // Names every stray ID, so a failure also shows elements that other tests left behind.
    for (int32_t id : GetGUIElementList()->GetElements())
        ADD_FAILURE() << "left in the list: " << id;
    element.SetEnabled(true);
    layer.Render();
    EXPECT_EQ(1u, GetGUIElementList()->GetElements().count(element.GetInstanceID()));
}

TEST_F(GUILayerTest, ScreenRectOfAFullScreenAndAnInsetElement)
{
    GUITexture& full = NewElement("full", 0, 0, 1, 1, 0);
    EXPECT_EQ((Rectf{0, 0, 1024, 768}), full.GetScreenRect(Rectf{0, 0, 1024, 768}));
    // A rectangle of no size leaves only the pixel inset: x = 0.5 * 1024 - 32 = 480, y = 0.5 * 768
    // - 32 = 352, and the size is the inset's 64 x 64.
    GUITexture& inset = NewElement("inset", 0.5f, 0.5f, 0.5f, 0.5f, 0);
    inset.m_PixelInset.x = inset.m_PixelInset.y = -32;
    inset.m_PixelInset.width = inset.m_PixelInset.height = 64;
    EXPECT_EQ((Rectf{480, 352, 64, 64}), inset.GetScreenRect(Rectf{0, 0, 1024, 768}));
}

TEST_F(GUILayerTest, DrawTextureWithoutTextureLogsAndDrawsNothing)
{
    LogCapture log;
    DrawTexture(Rectf{0, 0, 10, 10}, nullptr, Rectf{0, 0, 1, 1}, 0, 0, 0, 0, PackedColorRGBA(255, 255, 255, 255),
                nullptr);
    // (The test program has no built-in GUI texture shader, which is reported first.)
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ("DrawGUITexture: texture is null", log.Messages().back());
    EXPECT_TRUE(Device().draws.empty());
}
} // namespace
