// The RectTransformUtility natives as scripts reach them: a live camera decides by its ray, a missing
// or destroyed one leaves the point in screen space, and a missing element contains nothing.
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/UI/UINatives.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"

namespace
{
class UIInternalCalls : public CameraTest
{
protected:
    void TearDown() override
    {
        if (m_Panel != nullptr)
            DestroyObjectImmediate(m_Panel);
        CameraTest::TearDown();
    }
    // A 4 x 4 rectangle 10 units in front of a camera at the origin.
    System::Object* NewPanel()
    {
        m_Panel = &CreateGameObject("panel", "RectTransform", nullptr);
        RectTransform& rect = *AsRectTransform(&m_Panel->GetTransform());
        rect.SetSizeDelta(Vector2f(4.0f, 4.0f));
        rect.SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
        return GetOrCreateScriptingWrapper(&rect);
    }

    GameObject* m_Panel = nullptr;
};

TEST_F(UIInternalCalls, TheCameraDecidesByItsRayAndWithoutOneTheScreenPointIsCompared)
{
    System::Object* panel = NewPanel();
    Camera& eye = NewCamera("eye");
    System::Object* camera = GetOrCreateScriptingWrapper(&eye);
    struct Case
    {
        Vector2f point;
        bool throughCamera, inScreenSpace;
    } cases[] = {
        {Vector2f(640.0f, 360.0f), true, false}, // the screen's centre looks straight at it
        {Vector2f(0.0f, 0.0f), false, true},     // the screen's corner looks past it; in world units it is the centre
        {Vector2f(1.0f, -2.0f), false, true},    // on its lower edge in world units
    };
    for (const Case& c : cases)
    {
        const std::string at = std::to_string(c.point.x) + ", " + std::to_string(c.point.y);
        EXPECT_EQ(c.throughCamera,
                  RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(panel, &c.point, camera))
            << at;
        EXPECT_EQ(c.inScreenSpace,
                  RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(panel, &c.point, nullptr))
            << at;
    }

    // A destroyed camera is no camera.
    DeleteCamera(eye);
    const Vector2f corner(1.0f, -2.0f);
    EXPECT_TRUE(RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(panel, &corner, camera));
    EXPECT_FALSE(RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(nullptr, &corner, nullptr));
}

TEST_F(UIInternalCalls, WithoutACanvasPointsAndRectanglesComeBackAsTheyWere)
{
    System::Object* panel = NewPanel();
    const Vector2f point(10.3f, 4.2f);
    Vector2f output(-1.0f, -1.0f);
    RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(&point, panel, nullptr, &output);
    EXPECT_EQ(point, output);
    EXPECT_EQ((Rectf{-2.0f, -2.0f, 4.0f, 4.0f}), RectTransformUtility_PixelAdjustRect(panel, nullptr));
    EXPECT_EQ(Rectf{}, RectTransformUtility_PixelAdjustRect(nullptr, nullptr));
}
} // namespace
