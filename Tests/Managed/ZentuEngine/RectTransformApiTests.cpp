// The RectTransform members layout code computes from the five stored properties: corners, offsets,
// edge placement, sizes against the parent, screen points in the element's plane and the flips.
#include <string>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Camera.h"
#include "Managed/ZentuEngine/Canvas.h"
#include "Managed/ZentuEngine/RectTransform.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/UI/UINatives.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

// Both helper classes below are registered into this image under the namespace Layout, which is
// why the cast error expected further down names 'Layout.WrongHandler'.
ZM_DEFINE_IMAGE(RectTransformApiTestImage, "RectTransformApiTests");

using ZentuEngine::Axis;
using ZentuEngine::Edge;
using ZentuEngine::RectTransform;
using ZentuEngine::RectTransformUtility;
using ZentuEngine::Vector2;
using ZentuEngine::Vector3;

namespace
{
// Records the elements the engine asks to re-apply.
class DrivenListener : public System::Object
{
    // The method is static, so a delegate can call it without a target object.
    ZM_CLASS(DrivenListener, System::Object)
public:
    // Static, so it outlives a single test; a test that reads it clears it first.
    static std::string heard;
    // Names are appended rather than assigned, so a second call would leave "drivendriven" and an
    // exact comparison also proves the number of calls.
    static void Reapply(RectTransform* driven) { heard += Text(driven->get_name()); }
};
std::string DrivenListener::heard;

class WrongHandler : public System::MulticastDelegate
{
    // A delegate class with nothing of its own. It shares the MulticastDelegate base but is not a
    // ReapplyDrivenProperties, which is all the cast test needs.
    ZM_CLASS(WrongHandler, System::MulticastDelegate)
};

class RectTransformApi : public InternalCallTest
{
protected:
    // Builds the object with a RectTransform in place of a plain Transform and returns its managed
    // wrapper. Tests set the layout properties they depend on after this call, once the parent is
    // in place.
    RectTransform* NewRect(const char* name, ZentuEngine::Transform* parent = nullptr)
    {
        GameObject& gameObject = CreateGameObjectWithHideFlags(name, true, 0, "RectTransform", nullptr);
        Adopt(gameObject);
        // The static_cast checks nothing at run time, so the next line compares the wrapper's
        // class before a test relies on it.
        auto* rect = static_cast<RectTransform*>(WrapperOf(gameObject.GetTransform()));
        EXPECT_EQ(RectTransform::StaticClass(), rect->GetClass());
        if (parent)
            rect->SetParent(parent, false);
        return rect;
    }
    // An object whose transform is not a RectTransform, for use as a parent that has no rectangle
    // to offer.
    ZentuEngine::Transform* NewPlain(const char* name)
    {
        return static_cast<ZentuEngine::Transform*>(WrapperOf(NewGameObject(name).GetTransform()));
    }
    // The layout of the offset examples: a 100 x 50 rectangle around a centred pivot.
    static void Centre(RectTransform* rect)
    {
        // With these values the corners lie at (-50, -25) and (50, 25) from the anchors. The
        // anchors themselves are not touched.
        rect->set_pivot({0.5f, 0.5f});
        rect->set_anchoredPosition({0.0f, 0.0f});
        rect->set_sizeDelta({100.0f, 50.0f});
    }
};

void ExpectVector(Vector2 expected, Vector2 actual, const std::string& what)
{
    // Each component may differ by 1e-4, which absorbs float rounding in sums such as 1 - 0.2; the
    // label tells which check failed.
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
}

void ExpectVector(Vector3 expected, Vector3 actual, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

// The upper corner relative to the anchors.
Vector2 Upper(RectTransform* rect)
{
    // Recomputed from the stored properties instead of read from offsetMax, so the setters are
    // checked against independent arithmetic. Position -5, size 110 and pivot 0.5 give -5 + 110 *
    // 0.5 = 50.
    Vector2 position = rect->get_anchoredPosition(), size = rect->get_sizeDelta(), pivot = rect->get_pivot();
    return {position.x + size.x * (1 - pivot.x), position.y + size.y * (1 - pivot.y)};
}

Vector2 Lower(RectTransform* rect)
{
    // The share of the size below the pivot is taken off the position: 10 - 120 * 0.5 = -50.
    Vector2 position = rect->get_anchoredPosition(), size = rect->get_sizeDelta(), pivot = rect->get_pivot();
    return {position.x - size.x * pivot.x, position.y - size.y * pivot.y};
}
} // namespace

// Reapply has to be registered here, since the test looks it up by name and parameter count to
// build its delegates.
ZM_BEGIN_CLASS(DrivenListener, RectTransformApiTestImage, "Layout", "DrivenListener")
ZM_METHOD(Reapply, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(WrongHandler, RectTransformApiTestImage, "Layout", "WrongHandler")
ZM_END_CLASS()

TEST_F(RectTransformApi, SettingAnOffsetMovesOneCornerAndKeepsTheOther)
{
    RectTransform* rect = NewRect("panel");
    Centre(rect);
    // The lower corner goes from x -50 to -60, so the width grows by 10 to 110. The pivot sits
    // halfway, so the position shifts by half of that, to -5, and the upper corner stays at -5 +
    // 55 = 50.
    rect->set_offsetMin({-60.0f, -25.0f});
    ExpectVector({110.0f, 50.0f}, rect->get_sizeDelta(), "size after offsetMin");
    ExpectVector({-5.0f, 0.0f}, rect->get_anchoredPosition(), "position after offsetMin");
    ExpectVector({50.0f, 25.0f}, Upper(rect), "upper corner kept");

    // Back to the 100 x 50 layout, so the second half does not build on the first.
    Centre(rect);
    // The upper corner moves by (20, 15), giving a size of (120, 65) and a position of (10, 7.5).
    // The lower corner is then still (10 - 60, 7.5 - 32.5) = (-50, -25).
    rect->set_offsetMax({70.0f, 40.0f});
    ExpectVector({120.0f, 65.0f}, rect->get_sizeDelta(), "size after offsetMax");
    ExpectVector({-50.0f, -25.0f}, Lower(rect), "lower corner kept");
    ExpectVector({70.0f, 40.0f}, Upper(rect), "upper corner moved");
}

TEST_F(RectTransformApi, AnElementIsPlacedAgainstOneEdgeOfItsParent)
{
    struct Case
    {
        Edge edge;
        // Both anchors collapse onto the chosen edge: 0 for left and bottom, 1 for right and top.
        float anchor;
        // The pivot lies the inset plus half the size away from the edge, 10 + 30 * 0.5 = 25, and
        // counts negative when measured back from an edge at 1.
        float position; // along the edge's axis, pivot 0.5, inset 10, size 30
    } cases[] = {
        {Edge::Left, 0.0f, 25.0f},
        {Edge::Right, 1.0f, -25.0f},
        {Edge::Top, 1.0f, -25.0f},
        {Edge::Bottom, 0.0f, 25.0f},
    };
    for (const Case& c : cases)
    {
        RectTransform* rect = NewRect("panel");
        // Four different anchor values, none of them 0 or 1, so a result can only come from the
        // call and a mix-up of the axes would show.
        rect->set_anchorMin({0.2f, 0.3f});
        rect->set_anchorMax({0.6f, 0.7f});
        rect->set_pivot({0.5f, 0.5f});
        rect->SetInsetAndSizeFromParentEdge(c.edge, 10.0f, 30.0f);
        // Component 1 is y, the axis that top and bottom edges act on; left and right act on
        // component 0.
        int axis = c.edge == Edge::Top || c.edge == Edge::Bottom ? 1 : 0;
        std::string what = "edge " + std::to_string(static_cast<int>(c.edge));
        EXPECT_EQ(c.anchor, rect->get_anchorMin().GetComponent(axis)) << what;
        EXPECT_EQ(c.anchor, rect->get_anchorMax().GetComponent(axis)) << what;
        EXPECT_EQ(30.0f, rect->get_sizeDelta().GetComponent(axis)) << what;
        EXPECT_EQ(c.position, rect->get_anchoredPosition().GetComponent(axis)) << what;
        // The other axis keeps its anchors.
        EXPECT_EQ(axis == 0 ? 0.3f : 0.2f, rect->get_anchorMin().GetComponent(1 - axis)) << what;
    }
}

TEST_F(RectTransformApi, TheSizeWithCurrentAnchorsCountsOnlyARectTransformParent)
{
    // The anchors span the whole parent, but a plain Transform has no size to subtract, so the
    // requested 40 becomes the size delta unchanged.
    RectTransform* underPlain = NewRect("under plain", NewPlain("plain"));
    underPlain->set_anchorMin({0.0f, 0.0f});
    underPlain->set_anchorMax({1.0f, 1.0f});
    underPlain->SetSizeWithCurrentAnchors(Axis::Horizontal, 40.0f);
    EXPECT_EQ(40.0f, underPlain->get_sizeDelta().x);

    RectTransform* parent = NewRect("parent");
    // This one has no parent, so its size delta is its full size, 200 x 80.
    parent->set_sizeDelta({200.0f, 80.0f});
    RectTransform* child = NewRect("child", parent);
    child->set_anchorMin({0.25f, 0.0f});
    child->set_anchorMax({0.75f, 0.5f});
    // The size delta is the wanted size less what the anchors already span: 40 - 200 * (0.75 -
    // 0.25) = -60 across and 40 - 80 * (0.5 - 0) = 0 upwards.
    child->SetSizeWithCurrentAnchors(Axis::Horizontal, 40.0f);
    child->SetSizeWithCurrentAnchors(Axis::Vertical, 40.0f);
    ExpectVector({-60.0f, 0.0f}, child->get_sizeDelta(), "size under a rect transform");
}

TEST_F(RectTransformApi, CornersNeedFourSlotsAndFillOnlyFour)
{
    RectTransform* rect = NewRect("panel");
    Centre(rect);
    auto* three = zm::Array<Vector3>::New(3);
    // A marker value, so that a partial write into the short array would be noticed.
    three->Data()[0] = {9.0f, 9.0f, 9.0f};
    {
        ConsoleCapture console;
        // A short array and a null one end the same way: a message on the console and no
        // exception.
        rect->GetLocalCorners(three);
        rect->GetWorldCorners(nullptr);
        EXPECT_NE(std::string::npos, console.Text().find("GetLocalCorners takes an array of at least four")) << console.Text();
        EXPECT_NE(std::string::npos, console.Text().find("GetWorldCorners takes an array of at least four")) << console.Text();
    }
    ExpectVector({9.0f, 9.0f, 9.0f}, three->Data()[0], "untouched");

    auto* five = zm::Array<Vector3>::New(5);
    // The marker in the fifth slot shows that a longer array is accepted and its surplus left as
    // it was.
    five->Data()[4] = {7.0f, 7.0f, 7.0f};
    rect->GetLocalCorners(five);
    // The order is fixed: clockwise from the lower left.
    ExpectVector({-50.0f, -25.0f, 0.0f}, five->Data()[0], "lower left");
    ExpectVector({-50.0f, 25.0f, 0.0f}, five->Data()[1], "upper left");
    ExpectVector({50.0f, 25.0f, 0.0f}, five->Data()[2], "upper right");
    ExpectVector({50.0f, -25.0f, 0.0f}, five->Data()[3], "lower right");
    ExpectVector({7.0f, 7.0f, 7.0f}, five->Data()[4], "fifth left alone");

    // Without rotation or scale the world corners are the local ones plus the position: 100 - 50 =
    // 50 and 200 - 25 = 175, with z taken from the element.
    rect->set_position({100.0f, 200.0f, 3.0f});
    rect->GetWorldCorners(five);
    ExpectVector({50.0f, 175.0f, 3.0f}, five->Data()[0], "world lower left");
    ExpectVector({150.0f, 225.0f, 3.0f}, five->Data()[2], "world upper right");
}

TEST_F(RectTransformApi, ScreenPointsWithoutACameraComeFromBehindTheScreen)
{
    // With no camera the screen point serves directly as x and y, and the ray starts at z -100
    // looking along +z.
    ZentuEngine::Ray ray = RectTransformUtility::ScreenPointToRay(nullptr, {30.0f, 40.0f});
    ExpectVector({30.0f, 40.0f, -100.0f}, ray.GetOrigin(), "origin");
    ExpectVector({0.0f, 0.0f, 1.0f}, ray.GetDirection(), "direction");

    RectTransform* rect = NewRect("panel");
    // The ray through (15, 27) meets the plane z = 5 at (15, 27, 5); less the element's position
    // that is (5, 7) locally.
    rect->set_position({10.0f, 20.0f, 5.0f});
    Vector2 local{};
    EXPECT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {15.0f, 27.0f}, nullptr, local));
    ExpectVector({5.0f, 7.0f}, local, "local point");
    Vector3 world{};
    EXPECT_TRUE(RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, {15.0f, 27.0f}, nullptr, world));
    ExpectVector({15.0f, 27.0f, 5.0f}, world, "world point");

    // Turned edge-on to the screen, the plane is never met: false and zeros.
    rect->set_rotation(ZentuEngine::Quaternion::Euler(0.0f, 90.0f, 0.0f));
    // Filled with ones first, so the zeros expected below must have been written by the failing
    // call.
    local = {1.0f, 1.0f};
    EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {15.0f, 27.0f}, nullptr, local));
    ExpectVector({0.0f, 0.0f}, local, "missed");
}

TEST_F(RectTransformApi, FlippingOnAnAxisMirrorsPivotsAndUnlessKeptPositionsAndAnchors)
{
    RectTransform* parent = NewRect("parent");
    RectTransform* child = NewRect("child", parent);
    for (RectTransform* rect : {parent, child})
    {
        // Parent and child start out equal, so a flip that reaches the wrong one of them is
        // visible.
        rect->set_pivot({0.2f, 0.4f});
        rect->set_anchoredPosition({10.0f, 20.0f});
        rect->set_anchorMin({0.1f, 0.3f});
        rect->set_anchorMax({0.5f, 0.6f});
    }
    // The arguments after the axis are keep positioning, then recursive. Only the pivot's x is
    // mirrored here, 1 - 0.2 = 0.8.
    RectTransformUtility::FlipLayoutOnAxis(parent, Axis::Horizontal, true, false);
    ExpectVector({0.8f, 0.4f}, parent->get_pivot(), "kept: pivot");
    ExpectVector({10.0f, 20.0f}, parent->get_anchoredPosition(), "kept: position");
    ExpectVector({0.2f, 0.4f}, child->get_pivot(), "not recursive: child");

    // Recursive: the child moves as well, even though the parent keeps its positioning.
    RectTransformUtility::FlipLayoutOnAxis(parent, Axis::Horizontal, true, true);
    // The second flip undoes the first: 1 - 0.8 = 0.2.
    ExpectVector({0.2f, 0.4f}, parent->get_pivot(), "parent flipped back");
    ExpectVector({10.0f, 20.0f}, parent->get_anchoredPosition(), "parent kept");
    ExpectVector({0.8f, 0.4f}, child->get_pivot(), "child pivot");
    ExpectVector({-10.0f, 20.0f}, child->get_anchoredPosition(), "child position");
    // Mirroring also swaps the two anchors, which keeps the minimum below the maximum: the new
    // minimum is 1 - 0.5 = 0.5 and the new maximum 1 - 0.1 = 0.9.
    ExpectVector({0.5f, 0.3f}, child->get_anchorMin(), "child anchor min");
    ExpectVector({0.9f, 0.6f}, child->get_anchorMax(), "child anchor max");

    // A null element has to be accepted quietly; the call only needs to return.
    RectTransformUtility::FlipLayoutOnAxis(nullptr, Axis::Vertical, false, true);
}

TEST_F(RectTransformApi, FlippingTheAxesTransposesSizeAndUnlessKeptThePlacement)
{
    RectTransform* rect = NewRect("panel");
    rect->set_sizeDelta({100.0f, 20.0f});
    rect->set_pivot({0.1f, 0.9f});
    rect->set_anchoredPosition({3.0f, 4.0f});
    RectTransformUtility::FlipLayoutAxes(rect, true, false);
    ExpectVector({20.0f, 100.0f}, rect->get_sizeDelta(), "size");
    ExpectVector({0.9f, 0.1f}, rect->get_pivot(), "pivot");
    ExpectVector({3.0f, 4.0f}, rect->get_anchoredPosition(), "kept position");
    // Positioning is no longer kept, so this call also exchanges the position's components, (3, 4)
    // to (4, 3).
    RectTransformUtility::FlipLayoutAxes(rect, false, false);
    ExpectVector({4.0f, 3.0f}, rect->get_anchoredPosition(), "position");
}

TEST_F(RectTransformApi, TheEngineAsksListenersToReapplyDrivenProperties)
{
    RectTransform* rect = NewRect("driven");
    DrivenListener::heard.clear();
    RectTransform::SendReapplyDrivenProperties(rect); // nobody listens: nothing happens
    // The target is null because Reapply is static; the 1 is its parameter count.
    auto* handler = static_cast<ZentuEngine::ReapplyDrivenProperties*>(zm::NewDelegate(
        ZentuEngine::ReapplyDrivenProperties::StaticClass(), nullptr,
        zm::FindMethod(DrivenListener::StaticClass(), "Reapply", 1)));
    RectTransform::add_reapplyDrivenProperties(handler);
    RectTransform::SendReapplyDrivenProperties(rect);
    EXPECT_EQ("driven", DrivenListener::heard);
    RectTransform::remove_reapplyDrivenProperties(handler);
    // Removing the only handler brings the event back to null, so no listener remains for later
    // tests.
    EXPECT_EQ(nullptr, RectTransform::reapplyDrivenProperties);

    // A delegate of another type, as managed code could hand over: a reinterpret_cast, since the
    // object is not of the class the pointer names and the engine must find that out.
    auto* wrong = reinterpret_cast<ZentuEngine::ReapplyDrivenProperties*>(zm::NewDelegate(
        WrongHandler::StaticClass(), nullptr, zm::FindMethod(DrivenListener::StaticClass(), "Reapply", 1)));
    // The add itself must raise, naming both the actual class and the required one.
    EXPECT_EQ("System.InvalidCastException: Unable to cast object of type 'Layout.WrongHandler' to type "
              "'ZentuEngine.RectTransform+ReapplyDrivenProperties'.",
              RaisedBy([&] { RectTransform::add_reapplyDrivenProperties(wrong); }));
}

TEST_F(RectTransformApi, ScreenPointHitsAndPixelAdjustmentsGoThroughTheNatives)
{
    // Registers the natives only while the key is unresolved, so they are not bound again if
    // something earlier in the program has done it.
    if (zm::ResolveInternalCall("ZentuEngine.RectTransformUtility::PixelAdjustRect") == nullptr)
        RegisterUINatives();
    RectTransform* rect = NewRect("panel");
    Centre(rect);
    // The element now covers x 150 to 250 and y 75 to 125. Borders count as inside, while one unit
    // beyond them, 149 or 126, is outside.
    rect->set_position({200.0f, 100.0f, 0.0f});
    struct Case
    {
        Vector2 point;
        bool inside;
    } cases[] = {
        {{200.0f, 100.0f}, true},
        {{150.0f, 125.0f}, true}, // a corner
        {{149.0f, 100.0f}, false},
        {{200.0f, 126.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, RectTransformUtility::RectangleContainsScreenPoint(rect, c.point, nullptr))
            << c.point.x << ", " << c.point.y;
    // No element contains no point: false instead of an exception.
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(nullptr, {200.0f, 100.0f}, nullptr));

    // No canvas is bound to an engine object, so nothing has a pixel grid to snap to.
    auto* canvas = zm::New<ZentuEngine::Canvas>();
    // A null canvas and one without an engine object must behave alike: the fractional point comes
    // back unrounded and the rectangle is the plain local one.
    for (ZentuEngine::Canvas* on : {static_cast<ZentuEngine::Canvas*>(nullptr), canvas})
    {
        ExpectVector({10.3f, 4.2f}, RectTransformUtility::PixelAdjustPoint({10.3f, 4.2f}, rect, on), "point");
        ZentuEngine::Rect adjusted = RectTransformUtility::PixelAdjustRect(rect, on);
        EXPECT_EQ(-50.0f, adjusted.m_XMin);
        EXPECT_EQ(-25.0f, adjusted.m_YMin);
        EXPECT_EQ(100.0f, adjusted.m_Width);
        EXPECT_EQ(50.0f, adjusted.m_Height);
    }
    ZentuEngine::Rect none = RectTransformUtility::PixelAdjustRect(nullptr, nullptr);
    EXPECT_EQ(0.0f, none.m_XMin + none.m_YMin + none.m_Width + none.m_Height);
}
