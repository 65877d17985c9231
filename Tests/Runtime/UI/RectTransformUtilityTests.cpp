// Whether a screen point falls on a rect transform (in screen space and through a camera ray), and the
// snapping of points and rectangles to the pixel grid of a canvas.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/UI/RectTransformUtility.h"

namespace
{
class RectTransformUtilityTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            DestroyObjectImmediate(*it);
    }
    Transform& NewTransform(const char* name, Transform* parent, const Vector3f& localPosition)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Created.push_back(&gameObject);
        Transform& transform = gameObject.GetTransform();
        if (parent != nullptr)
            transform.SetParent(parent, Transform::kLocalPositionStays);
        transform.SetLocalPosition(localPosition);
        return transform;
    }
    // A 100 x 50 rectangle around a centred pivot, its pivot at position.
    RectTransform& NewPanel(const Vector3f& position)
    {
        GameObject& gameObject = CreateGameObject("panel", "RectTransform", nullptr);
        m_Created.push_back(&gameObject);
        RectTransform& rect = *AsRectTransform(&gameObject.GetTransform());
        rect.SetSizeDelta(Vector2f(100.0f, 50.0f));
        rect.SetPosition(position);
        return rect;
    }

    std::vector<GameObject*> m_Created;
};

TEST_F(RectTransformUtilityTest, WithoutACameraTheScreenPointMeetsTheWorldCornersAndEdgesCount)
{
    RectTransform& flat = NewPanel(Vector3f(200.0f, 100.0f, 7.0f));   // x 150..250, y 75..125
    RectTransform& turned = NewPanel(Vector3f(200.0f, 100.0f, 0.0f)); // a quarter turn: x 175..225, y 50..150
    turned.SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
    struct Case
    {
        float x, y;
        bool onFlat, onTurned;
    } cases[] = {
        {200.0f, 100.0f, true, true},   // the centre
        {150.0f, 100.0f, true, false},  // on the flat panel's left edge
        {250.0f, 125.0f, true, false},  // its upper right corner
        {149.9f, 100.0f, false, false}, // just left of it
        {200.0f, 125.1f, false, true},  // just above the flat one, inside the turned one
        {200.0f, 140.0f, false, true},  // only the turned one reaches this high
        {240.0f, 100.0f, true, false},  // only the flat one reaches this far right
        {224.0f, 149.0f, false, true},  // inside the turned one's corner
    };
    for (const Case& c : cases)
    {
        const std::string at = std::to_string(c.x) + ", " + std::to_string(c.y);
        EXPECT_EQ(c.onFlat, RectTransformUtility::RectangleContainsScreenPoint(flat, Vector2f(c.x, c.y), nullptr))
            << at;
        EXPECT_EQ(c.onTurned, RectTransformUtility::RectangleContainsScreenPoint(turned, Vector2f(c.x, c.y), nullptr))
            << at;
    }
}

TEST_F(RectTransformUtilityTest, ThroughACameraTheRayMustCrossTheRectangleFromEitherSide)
{
    RectTransform& panel = NewPanel(Vector3f(200.0f, 100.0f, 10.0f));
    struct Case
    {
        Ray ray;
        bool hits;
    } cases[] = {
        {{Vector3f(200.0f, 100.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)}, true},
        {{Vector3f(240.0f, 120.0f, 20.0f), Vector3f(0.0f, 0.0f, -1.0f)}, true}, // from behind
        {{Vector3f(260.0f, 100.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)}, false},  // beside it
        {{Vector3f(200.0f, 100.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f)}, false}, // pointing away
        {{Vector3f(0.0f, 100.0f, 10.0f), Vector3f(1.0f, 0.0f, 0.0f)}, false},   // in its plane
        // Oblique: starts beside the rectangle and meets it at (210, 100, 10).
        {{Vector3f(300.0f, 100.0f, 0.0f), Vector3f(-0.99381f, 0.0f, 0.11043f)}, true},
    };
    for (const Case& c : cases)
    {
        const std::string ray = std::to_string(c.ray.origin.x) + " along " + std::to_string(c.ray.direction.x) + "," +
                                std::to_string(c.ray.direction.z);
        // The screen point plays no part once there is a ray.
        EXPECT_EQ(c.hits,
                  RectTransformUtility::RectangleContainsScreenPoint(panel, Vector2f(-1000.0f, -1000.0f), &c.ray))
            << ray;
    }
}

TEST_F(RectTransformUtilityTest, PointsSnapToThePixelsOfTheCanvas)
{
    Transform& canvas = NewTransform("canvas", nullptr, Vector3f(0.0f, 0.0f, 0.0f));
    Transform& direct = NewTransform("direct", &canvas, Vector3f(0.0f, 0.0f, 0.0f));
    Transform& parent = NewTransform("parent", &canvas, Vector3f(0.3f, 0.0f, 0.0f));
    Transform& nested = NewTransform("nested", &parent, Vector3f(0.0f, 0.0f, 0.0f));
    struct Case
    {
        const char* what;
        Transform* element;
        Vector2f canvasOrigin;
        float scaleFactor;
        Vector2f point, expected;
    } cases[] = {
        {"half pixels at scale 2", &direct, Vector2f(0.0f, 0.0f), 2.0f, Vector2f(10.3f, 4.2f), Vector2f(10.5f, 4.0f)},
        {"whole pixels at scale 1", &direct, Vector2f(0.0f, 0.0f), 1.0f, Vector2f(10.3f, 4.7f), Vector2f(10.0f, 5.0f)},
        {"the grid starts at the canvas rectangle", &direct, Vector2f(0.25f, 0.0f), 1.0f, Vector2f(10.3f, 0.0f),
         Vector2f(10.25f, 0.0f)},
        // The parent's 0.3 is taken off first: 0.4 lands on canvas 0.4, which rounds to 0 (without the
        // offset it would be 0.7 and round to 1).
        {"a parent's sub-pixel position is taken off", &nested, Vector2f(0.0f, 0.0f), 1.0f, Vector2f(0.4f, 0.0f),
         Vector2f(-0.3f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        RectTransformUtility::PixelSnap snap;
        ASSERT_TRUE(RectTransformUtility::MakePixelSnap(*c.element, canvas, c.canvasOrigin, c.scaleFactor, snap))
            << c.what;
        Vector2f adjusted = RectTransformUtility::PixelAdjustPoint(c.point, &snap);
        EXPECT_NEAR(c.expected.x, adjusted.x, 1e-4f) << c.what;
        EXPECT_NEAR(c.expected.y, adjusted.y, 1e-4f) << c.what;
    }

    RectTransformUtility::PixelSnap none;
    EXPECT_FALSE(RectTransformUtility::MakePixelSnap(direct, canvas, Vector2f(0.0f, 0.0f), 0.0f, none));
    Vector2f unchanged = RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 4.2f), nullptr);
    EXPECT_EQ(10.3f, unchanged.x);
    EXPECT_EQ(4.2f, unchanged.y);
}

TEST_F(RectTransformUtilityTest, ARectangleSnapsByItsEdgeMidpoints)
{
    Transform& canvas = NewTransform("canvas", nullptr, Vector3f(0.0f, 0.0f, 0.0f));
    RectTransform& panel = NewPanel(Vector3f(10.3f, 0.2f, 0.0f));
    panel.SetParent(&canvas, Transform::kWorldPositionStays);
    RectTransformUtility::PixelSnap snap;
    ASSERT_TRUE(RectTransformUtility::MakePixelSnap(panel, canvas, Vector2f(0.0f, 0.0f), 1.0f, snap));
    // Its edges stand at canvas x -39.7 and 60.3, y -24.8 and 25.2: all move by -0.3 and -0.2.
    Rectf snapped = RectTransformUtility::PixelAdjustRect(&panel, &snap);
    EXPECT_NEAR(-50.3f, snapped.x, 1e-4f);
    EXPECT_NEAR(-25.2f, snapped.y, 1e-4f);
    EXPECT_NEAR(100.0f, snapped.width, 1e-4f);
    EXPECT_NEAR(50.0f, snapped.height, 1e-4f);

    EXPECT_EQ((Rectf{-50.0f, -25.0f, 100.0f, 50.0f}), RectTransformUtility::PixelAdjustRect(&panel, nullptr));
    EXPECT_EQ(Rectf{}, RectTransformUtility::PixelAdjustRect(nullptr, nullptr));
}
} // namespace
