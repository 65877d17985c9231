// The GUI clip stack: nested rectangles cut by their parents with the cut-off part moved into the
// scroll, local mouse coordinates, the refused pushes, pops and matrices with their messages, the
// balance check at the end of a GUI call and the clip transform onto the clip texture.
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/ScreenManager.h"
#include "Tests/Runtime/IMGUI/GUITestSupport.h"
#include "Tests/Support/RecordingDevice.h"

namespace
{
// Pushes rectangles on the clip stack and checks the top record, the event's mouse fields and the
// logged messages. Begin writes an event into the GUI state and starts the stack on it; later
// pushes and matrix changes rewrite the mouse fields of that same event, so the tests read results
// back through Event(). A physical rectangle is in absolute coordinates, and local is absolute
// minus the rectangle's corner minus its scroll. A second fixture adds a device and a 640 by 480
// screen to check the projection made while repainting.
class GUIClipTest : public GUITest
{
protected:
    // Begins a GUI call's clip stack for an event at the mouse position.
    GUIClip& Begin(int32_t type, float x = 0, float y = 0, float dx = 0, float dy = 0)
    {
        NativeInputEvent& event = *State().m_CurrentEvent;
        // Replaces the whole event, so the deltas have to be set after it, and the stack starts
        // once the event is complete.
        event = MakeEvent(type, x, y);
        event.mouseDeltaX = dx;
        event.mouseDeltaY = dy;
        State().m_Clip.Begin(event);
        return State().m_Clip;
    }
    NativeInputEvent& Event() { return *State().m_CurrentEvent; }
};

TEST_F(GUIClipTest, TheRootMakesLocalCoordinatesAbsoluteOnes)
{
    GUIClip& clip = Begin(kMouseDownEvent, 12, 34);
    // The corner and the scroll cancel out: 12 - (-10000) - 10000 = 12, so under the root local
    // and absolute coordinates agree.
    EXPECT_EQ((Rectf{-10000, -10000, 40000, 40000}), clip.GetTop().physicalRect);
    EXPECT_EQ(Vector2f(10000, 10000), clip.GetTop().scrollOffset);
    EXPECT_EQ(Vector2f(12, 34), Vector2f(Event().mousePositionX, Event().mousePositionY));
    EXPECT_TRUE(clip.IsMouseInsideClip());
}

TEST_F(GUIClipTest, AChildCutByItsParentKeepsItsLocalOrigin)
{
    GUIClip& clip = Begin(kMouseDownEvent, 5, 5);
    clip.Push(Rectf{10, 10, 100, 100}, Vector2f(0, 0), Vector2f(0, 0), false);
    // The child starts at 10 - 5 = 5 and ends at 25, but its parent starts at 10. What remains is
    // 10 to 25, 15 wide, and the 5 cut off become a scroll of -5.
    clip.Push(Rectf{-5, -5, 20, 20}, Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_EQ((Rectf{10, 10, 15, 15}), clip.GetTop().physicalRect);
    EXPECT_EQ(Vector2f(-5, -5), clip.GetTop().scrollOffset);
    // The root's scroll of 10000 is not counted in the accumulated value.
    EXPECT_EQ(Vector2f(-5, -5), clip.GetTop().accumulatedScroll);
    // Absolute 5 becomes 5 - 10 - (-5) = 0, the corner the child would have had without the cut.
    EXPECT_EQ(Vector2f(0, 0), clip.Unclip(Vector2f(5, 5)));
    EXPECT_EQ(Vector2f(0, 0), Vector2f(Event().mousePositionX, Event().mousePositionY));
    EXPECT_FALSE(clip.IsMouseInsideClip()); // (5, 5) is cut off by the parent
    // The visible part starts at local 5, because local 0 to 5 lies in the part that was cut off.
    EXPECT_EQ((Rectf{5, 5, 15, 15}), clip.GetVisibleRect());
}

TEST_F(GUIClipTest, AChildOutsideItsParentClipsEverything)
{
    GUIClip& clip = Begin(kRepaintEvent);
    clip.Push(Rectf{10, 10, 100, 100}, Vector2f(0, 0), Vector2f(0, 0), false);
    // In absolute terms the child spans x 210 to 230, past the parent's end at 110, so its width
    // becomes 0. Its y range of 15 to 35 fits, so the height stays 20. One empty side is enough to
    // make the clip invisible.
    clip.Push(Rectf{200, 5, 20, 20}, Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_EQ(0.0f, clip.GetTop().physicalRect.width);
    EXPECT_EQ(20.0f, clip.GetTop().physicalRect.height);
    EXPECT_FALSE(clip.IsClipVisible());
    clip.Pop();
    EXPECT_TRUE(clip.IsClipVisible());
}

TEST_F(GUIClipTest, AScrollOffsetShiftsLocalCoordinates)
{
    GUIClip& clip = Begin(kMouseDownEvent, 20, 10);
    clip.Push(Rectf{0, 10, 100, 100}, Vector2f(0, -50), Vector2f(0, 0), false);
    // Content at local y = 50 shows at the clip's top edge (absolute y = 10).
    EXPECT_EQ(Vector2f(20, 50), Vector2f(Event().mousePositionX, Event().mousePositionY));
    EXPECT_EQ((Rectf{0, 50, 100, 100}), clip.GetVisibleRect());
}

TEST_F(GUIClipTest, RenderOffsetsAccumulateOrRestartAtTheRecord)
{
    GUIClip& clip = Begin(kMouseDownEvent);
    // The third argument is the render offset; the scroll of (1, 2) has no part in the accumulated
    // value.
    clip.Push(Rectf{10, 20, 100, 100}, Vector2f(1, 2), Vector2f(3, 4), false);
    EXPECT_EQ(Vector2f(3, 4), clip.GetTop().renderOffset);
    // Without a reset the new offset is added to the parent's: (3, 4) + (1, 1) = (4, 5).
    clip.Push(Rectf{5, 5, 10, 10}, Vector2f(0, 0), Vector2f(1, 1), false);
    EXPECT_EQ(Vector2f(4, 5), clip.GetTop().renderOffset);
    // With a reset the parent's (4, 5) is dropped, and the offset becomes the record's corner plus
    // its scroll of (2, 0) plus its own (1, 1).
    clip.Push(Rectf{5, 5, 10, 10}, Vector2f(2, 0), Vector2f(1, 1), true);
    const GUIClipRecord& top = clip.GetTop();
    EXPECT_EQ(Vector2f(top.physicalRect.x + 2 + 1, top.physicalRect.y + 1), top.renderOffset);
}

TEST_F(GUIClipTest, MouseDeltasAreLocalExceptForTheScrollWheel)
{
    GUIClip& clip = Begin(kMouseDragEvent, 50, 50, 4, 6);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    // Setting the matrix updates the current event at once: the delta (4, 6) halves to (2, 3) and
    // the position 50 to 25.
    clip.SetMatrix(scale);
    EXPECT_EQ(Vector2f(2, 3), Vector2f(Event().mouseDeltaX, Event().mouseDeltaY));
    EXPECT_EQ(Vector2f(25, 25), Vector2f(Event().mousePositionX, Event().mousePositionY));

    // A wheel delta is an amount of scrolling and not a distance on the screen, so the scale
    // leaves it at (4, 6).
    GUIClip& wheel = Begin(kScrollWheelEvent, 50, 50, 4, 6);
    wheel.SetMatrix(scale);
    EXPECT_EQ(Vector2f(4, 6), Vector2f(Event().mouseDeltaX, Event().mouseDeltaY));
    // Ending the call turns the position back into an absolute one, from 25 to 50.
    wheel.End(Event());
    EXPECT_EQ(Vector2f(50, 50), Vector2f(Event().mousePositionX, Event().mousePositionY));
}

TEST_F(GUIClipTest, ASingularMatrixIsRefusedAndThePreviousOneStays)
{
    GUIClip& clip = Begin(kMouseDownEvent, 50, 50);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    clip.SetMatrix(scale);
    Matrix4x4f flat;
    flat.SetScale(Vector3f(1, 1, 0));
    // Capturing starts after the valid matrix was set, so the list holds just what the refused one
    // logs. The text is compared character by character and must match the logging code's
    // spelling.
    LogCapture logs;
    clip.SetMatrix(flat);
    EXPECT_EQ((std::vector<std::string>{"Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be "
                                        "invertible. Did you scale by 0 on Z-axis?"}),
              logs.Messages());
    EXPECT_TRUE(CompareApproximately(scale, clip.GetMatrix()));
    EXPECT_EQ(Vector2f(25, 25), clip.Unclip(Vector2f(50, 50)));
}

TEST_F(GUIClipTest, RefusedPushesAndPopsChangeNothing)
{
    GUIClip& clip = State().m_Clip;
    // Reset leaves a stack without even the root, which a push cannot start by itself.
    clip.Reset(Event());
    LogCapture logs;
    clip.Push(Rectf{0, 0, 1, 1}, Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_TRUE(clip.IsEmpty());
    Begin(kMouseDownEvent);
    // The root is the last record here and Pop refuses to remove it, so the depth stays 1.
    clip.Pop();
    EXPECT_EQ(1u, clip.GetDepth());
    EXPECT_EQ((std::vector<std::string>{"GUIClip pushing empty stack not allowed.", "Invalid GUIClip stack popping"}),
              logs.Messages());
}

// One row of the balance check: a null message means that nothing may be logged, and depthAfter is
// the depth once End has returned.
struct BalanceCase
{
    int32_t type;
    int pushes; // -1 pops the root first
    const char* message;
    size_t depthAfter;
};

TEST_F(GUIClipTest, TheEndOfAGUICallReportsUnbalancedClips)
{
    // The root plus two pushes is a depth of 3; End takes one record off and leaves 2. Ignored and
    // used events end with the same depths as the others but without a message.
    const BalanceCase cases[] = {
        {kMouseDownEvent, 0, nullptr, 0},
        {kMouseDownEvent, 2,
         "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)", 2},
        {kMouseDownEvent, -1,
         "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)", 0},
        {kIgnoreEvent, 2, nullptr, 2},
        {kUsedEventType, -1, nullptr, 0},
    };
    for (const BalanceCase& c : cases)
    {
        GUIClip& clip = Begin(c.type);
        for (int i = 0; i < c.pushes; ++i)
            clip.Push(Rectf{0, 0, 10, 10}, Vector2f(0, 0), Vector2f(0, 0), false);
        // Pop refuses the root, so Reset is the way to get the empty stack of a call that popped
        // too much.
        if (c.pushes < 0)
            clip.Reset(Event());
        LogCapture logs;
        clip.End(Event());
        EXPECT_EQ(c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}, logs.Messages())
            << c.type << " " << c.pushes;
        EXPECT_EQ(c.depthAfter, clip.GetDepth());
    }
}

TEST_F(GUIClipTest, TheClipTransformMapsTheVisibleRectangleOntoTheInnerClipTexels)
{
    GUIClip& clip = Begin(kRepaintEvent);
    clip.Push(Rectf{10, 20, 70, 140}, Vector2f(0, 0), Vector2f(0, 0), false);
    const Rectf visible = clip.GetVisibleRect();
    EXPECT_EQ(visible, clip.GetClipRect());
    const Matrix4x4f& m = clip.GetClipTransform();
    // The visible rectangle is 70 by 140, and both sides land on 1/16 to 15/16. The x scale is
    // therefore 0.875 / 70 = 0.0125 and the y scale 0.875 / 140 = 0.00625, with a margin of 1/16
    // left around it.
    const Vector3f topLeft = m.MultiplyPoint3(Vector3f(visible.x, visible.y, 0));
    const Vector3f bottomRight = m.MultiplyPoint3(Vector3f(visible.x + visible.width, visible.y + visible.height, 0));
    EXPECT_FLOAT_EQ(1.0f / 16, topLeft.x);
    EXPECT_FLOAT_EQ(1.0f / 16, topLeft.y);
    EXPECT_FLOAT_EQ(15.0f / 16, bottomRight.x);
    EXPECT_FLOAT_EQ(15.0f / 16, bottomRight.y);
    EXPECT_FLOAT_EQ(1.0f, topLeft.z);
}
} // namespace

namespace
{
// Repainting points the device at the top clip: its projection maps local GUI points to the screen
// pixels they stand for, over the whole screen as the viewport.
class GUIClipDrawingTest : public GUIClipTest
{
protected:
    void SetUp() override
    {
        GUIClipTest::SetUp();
        SetGfxDevice(ZentuNew<GfxDevice>(kMemGfxDevice));
        // ScreenPixel's 320 and 240 are half of this size, so the two must change together.
        GetScreenManager().SetResolutionImmediate(640, 480, false, 60);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        GUIClipTest::TearDown();
    }

    // The pixel a local point lands on, from the device's projection and view.
    static Vector2f ScreenPixel(const Vector2f& local)
    {
        GfxDevice& device = *GetGfxDevice();
        Matrix4x4f clip = device.GetProjectionMatrix();
        // The product is projection times view, so a point goes through the view first.
        clip.MultiplyInPlace(device.GetViewMatrix());
        const Vector3f ndc = clip.MultiplyPoint3(Vector3f(local.x, local.y, 0));
        // Device x runs from -1 to 1 and maps to 0 to 640. Device y points up while screen pixels
        // count down, hence 1 - y.
        return Vector2f((ndc.x + 1) * 320, (1 - ndc.y) * 240);
    }
};

TEST_F(GUIClipDrawingTest, TheProjectionPlacesLocalPointsOnTheirScreenPixels)
{
    GUIClip& clip = Begin(kRepaintEvent);
    // A float near 10000 moves in steps of about 0.001, so the root's large offsets call for more
    // room than the 1e-3 used for the nested clips.
    EXPECT_NEAR(0, ScreenPixel(Vector2f(0, 0)).x, 1e-2);
    EXPECT_NEAR(480, ScreenPixel(Vector2f(640, 480)).y, 1e-2);
    clip.Push(Rectf{10, 20, 100, 100}, Vector2f(0, 0), Vector2f(0, 0), false);
    clip.Push(Rectf{-5, 5, 50, 50}, Vector2f(0, 0), Vector2f(0, 0), false);
    // The inner clip's local origin is absolute (5, 25).
    const Vector2f origin = ScreenPixel(Vector2f(0, 0));
    EXPECT_NEAR(5, origin.x, 1e-3);
    EXPECT_NEAR(25, origin.y, 1e-3);
    // The scale is one pixel per point, so this is the origin plus the local point: 5 + 30 = 35
    // and 25 + 40 = 65.
    const Vector2f far = ScreenPixel(Vector2f(30, 40));
    EXPECT_NEAR(35, far.x, 1e-3);
    EXPECT_NEAR(65, far.y, 1e-3);
    const RectInt viewport = GetGfxDevice()->GetViewport();
    EXPECT_EQ(640, viewport.width);
    EXPECT_EQ(480, viewport.height);
}
} // namespace
