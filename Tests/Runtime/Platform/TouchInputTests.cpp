// The touch table: slots and finger ids, phases settled per frame (began and ended in one frame, two
// moves in one frame, stationary fingers), the 129th finger, stale fingers, forwarding views, screen
// positions at the view's corners, and the simulated mouse with its GUI events.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Platform/TouchInput.h"
#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Player/HeadlessScreenManager.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyCodes.h"
#include "Tests/Runtime/Platform/TouchInputTestSupport.h"

namespace
{
std::vector<std::string> s_TouchLog;
void RecordTouchLog(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*, unsigned,
                    int)
{
    s_TouchLog.emplace_back(message.c_str());
}

// A 320 x 480 point engine view on a 640 x 960 pixel screen.
class TouchTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        HeadlessScreenConfig config;
        config.width = 640;
        config.height = 960;
        SetHeadlessScreenConfig(config);
        CreateScreenManager();
        m_Input =
            static_cast<InputManager*>(ProduceObject(kClassInputManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInSlot(kInputManagerSlot, m_Input);
        GetGUIEventManager().Clear();
        ResetTouchInputForTests();
        InitTouchInput();
        m_View = {0.0f, 0.0f, 320.0f, 480.0f};
        SetTouchEngineView(&m_View);
        s_TouchLog.clear();
        SetLogMessageHook(&RecordTouchLog);
    }
    void TearDown() override
    {
        SetLogMessageHook(nullptr);
        ResetTouchInputForTests();
        SetManagerInSlot(kInputManagerSlot, nullptr);
        DeleteObject(m_Input);
        DestroyScreenManager();
        GetGUIEventManager().Clear();
    }

    Touch Published(int index)
    {
        Touch touch{};
        EXPECT_TRUE(GetFrameTouch(index, touch));
        return touch;
    }
    int Count(const char* message) const { return int(std::count(s_TouchLog.begin(), s_TouchLog.end(), message)); }
    // One frame of the input manager around an ageing, as the player loop sees it.
    void Frame()
    {
        m_Input->InputEndFrame();
        AgeTouchTable();
    }

    TouchView m_View;
    TouchFingers m_Fingers{&m_View};
    InputManager* m_Input = nullptr;
};

TEST_F(TouchTableTest, AFingerThatBeginsAndEndsInOneFrameIsPublishedOverTwoFrames)
{
    m_Fingers.Down(7, 100, 100, 1.0);
    m_Fingers.Move(7, 110, 100, 1.01);
    m_Fingers.Move(7, 120, 100, 1.02);
    m_Fingers.Up(7, 1.03);

    AgeTouchTable();
    ASSERT_EQ(1, GetFrameTouchCount());
    Touch began = Published(0);
    EXPECT_EQ(kTouchBegan, began.phase);
    EXPECT_EQ(0, began.fingerId);
    EXPECT_FLOAT_EQ(240.0f, began.positionX);     // the last position, 120 points of 320 on 640 pixels
    EXPECT_FLOAT_EQ(40.0f, began.positionDeltaX); // both moves
    EXPECT_NEAR(0.03f, began.timeDelta, 1e-5f);

    AgeTouchTable();
    ASSERT_EQ(1, GetFrameTouchCount());
    Touch ended = Published(0);
    EXPECT_EQ(kTouchEnded, ended.phase);
    EXPECT_EQ(0.0f, ended.positionDeltaX);
    EXPECT_FLOAT_EQ(240.0f, ended.positionX);

    AgeTouchTable();
    EXPECT_EQ(0, GetFrameTouchCount());
}

TEST_F(TouchTableTest, FingerIdsAreTheLowestFreeSlot)
{
    m_Fingers.Down(100, 10, 10, 0.0);
    m_Fingers.Down(200, 20, 20, 0.0);
    m_Fingers.Down(300, 30, 30, 0.0);
    AgeTouchTable();
    EXPECT_EQ(0, Published(0).fingerId);
    EXPECT_EQ(2, Published(2).fingerId);

    m_Fingers.Up(100, 0.1);
    AgeTouchTable(); // publishes the end and frees slot 0
    EXPECT_EQ(kTouchEnded, Published(0).phase);
    // The next finger takes the freed slot although a higher one is free too.
    m_Fingers.Down(400, 40, 40, 0.2);
    AgeTouchTable();
    ASSERT_EQ(3, GetFrameTouchCount());
    EXPECT_EQ(0, Published(0).fingerId);
    EXPECT_EQ(kTouchBegan, Published(0).phase);
    EXPECT_FLOAT_EQ(80.0f, Published(0).positionX);
}

TEST_F(TouchTableTest, TheHundredAndTwentyNinthFingerIsDroppedOnEveryEventAndTheOthersKeepWorking)
{
    for (int i = 0; i < kMaxTouches; ++i)
        m_Fingers.Down(i + 1, float(i), 10, 0.0);
    EXPECT_EQ(0, Count("Out of free touches!"));
    m_Fingers.Down(999, 300, 300, 0.0);
    m_Fingers.Move(999, 301, 300, 0.01);
    EXPECT_EQ(2, Count("Out of free touches!"));
    AgeTouchTable();
    EXPECT_EQ(kMaxTouches, GetFrameTouchCount());

    m_Fingers.Move(128, 200, 200, 0.02);
    AgeTouchTable();
    EXPECT_EQ(kTouchMoved, Published(127).phase);
    EXPECT_EQ(kTouchStationary, Published(0).phase);
    // Once a slot is free the waiting finger gets it on its next event.
    m_Fingers.Up(5, 0.03);
    AgeTouchTable();
    AgeTouchTable();
    m_Fingers.Move(999, 302, 300, 0.04);
    AgeTouchTable();
    EXPECT_EQ(kMaxTouches, GetFrameTouchCount());
    EXPECT_EQ(4, Published(4).fingerId);
    EXPECT_FLOAT_EQ(604.0f, Published(4).positionX);
    EXPECT_EQ(2, Count("Out of free touches!"));
    EXPECT_EQ(0, Count("Stale touch detected!"));
}

TEST_F(TouchTableTest, AFingerThePlatformNoLongerListsIsCancelledAsStale)
{
    m_Fingers.Down(1, 10, 10, 0.0);
    m_Fingers.Down(2, 20, 20, 0.0);
    AgeTouchTable();
    m_Fingers.Forget(1);
    m_Fingers.Move(2, 25, 20, 0.1);
    EXPECT_EQ(1, Count("Stale touch detected!"));
    m_Fingers.Move(2, 30, 20, 0.11); // already cancelled: reported once
    EXPECT_EQ(1, Count("Stale touch detected!"));
    AgeTouchTable();
    EXPECT_EQ(kTouchCancelled, Published(0).phase);
    EXPECT_EQ(kTouchMoved, Published(1).phase);
    AgeTouchTable();
    ASSERT_EQ(1, GetFrameTouchCount());
    EXPECT_EQ(1, Published(0).fingerId);
}

TEST_F(TouchTableTest, StationaryAndMovedFingersSettleOncePerFrame)
{
    m_Fingers.Down(1, 10, 10, 0.0);
    m_Fingers.Down(2, 20, 20, 0.0);
    AgeTouchTable();
    m_Fingers.Move(1, 12, 10, 0.05);
    m_Fingers.Move(1, 15, 13, 0.08);
    m_Fingers.Move(2, 21, 20, 0.02);
    AgeTouchTable();
    EXPECT_EQ(kTouchMoved, Published(0).phase);
    EXPECT_FLOAT_EQ(10.0f, Published(0).positionDeltaX);
    EXPECT_FLOAT_EQ(-6.0f, Published(0).positionDeltaY); // y up on the screen
    EXPECT_NEAR(0.08f, Published(0).timeDelta, 1e-6f);
    AgeTouchTable();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(kTouchStationary, Published(i).phase);
        EXPECT_EQ(0.0f, Published(i).positionDeltaX);
    }
    // The time delta of the last active frame stays.
    EXPECT_NEAR(0.08f, Published(0).timeDelta, 1e-6f);
    EXPECT_NEAR(0.02f, Published(1).timeDelta, 1e-6f);
}

TEST_F(TouchTableTest, PositionsFollowTheMeasuringViewWithTheOriginAtTheBottomLeft)
{
    TouchView banner{20.0f, 400.0f, 100.0f, 40.0f};
    TouchView own{0.0f, 240.0f, 160.0f, 240.0f};
    AddTouchForwardingView(&banner, 1);
    struct Case
    {
        const TouchView* view;
        float x, y;
        float screenX, screenY, rawX, rawY;
    } cases[] = {
        {nullptr, 0, 480, 0, 0, 0, 480},        // engine view, bottom left
        {nullptr, 320, 0, 640, 960, 320, 0},    // engine view, top right
        {&banner, 120, 440, 240, 80, 120, 440}, // measured in the engine view
        {&own, 160, 240, 640, 960, 160, 0},     // measured in its own view: its top right
        {&own, 0, 480, 0, 0, 0, 240},
    };
    int64_t id = 1;
    for (const Case& c : cases)
    {
        m_Fingers.Down(id, c.x, c.y, 0.0, c.view);
        AgeTouchTable();
        Touch t = Published(GetFrameTouchCount() - 1);
        EXPECT_FLOAT_EQ(c.screenX, t.positionX) << id;
        EXPECT_FLOAT_EQ(c.screenY, t.positionY) << id;
        EXPECT_FLOAT_EQ(c.rawX, t.rawPositionX) << id;
        EXPECT_FLOAT_EQ(c.rawY, t.rawPositionY) << id;
        m_Fingers.Up(id, 0.1);
        AgeTouchTable();
        AgeTouchTable();
        ++id;
    }
}

TEST_F(TouchTableTest, IgnoredViewsGiveNoTouchesAndNeverGoStale)
{
    TouchView toolbar{0.0f, 400.0f, 320.0f, 64.0f};
    AddTouchForwardingView(&toolbar, 1);
    AddTouchForwardingView(&toolbar, 0); // moves it to the ignored set
    m_Fingers.Down(1, 10, 410, 0.0, &toolbar);
    AgeTouchTable();
    EXPECT_EQ(0, GetFrameTouchCount());
    m_Fingers.Up(1, 0.1);
    m_Fingers.Down(2, 10, 10, 0.2);
    AgeTouchTable();
    EXPECT_EQ(1, GetFrameTouchCount());
    EXPECT_EQ(0, Count("Stale touch detected!"));

    // Mode 2 leaves the view in neither set: its touches count again, measured in the view itself.
    AddTouchForwardingView(&toolbar, 2);
    m_Fingers.Down(3, 320, 400, 0.3, &toolbar);
    AgeTouchTable();
    ASSERT_EQ(2, GetFrameTouchCount());
    EXPECT_FLOAT_EQ(640.0f, Published(1).positionX);
    EXPECT_FLOAT_EQ(960.0f, Published(1).positionY);
}

TEST_F(TouchTableTest, TwoFingersDriveTheSimulatedMouseAndItsGuiEvents)
{
    m_Fingers.Down(1, 0, 480, 0.0);   // screen (0, 0)
    m_Fingers.Down(2, 160, 240, 0.0); // screen (320, 480)
    Frame();
    EXPECT_TRUE(m_Input->GetKey(KeyCode(kKeyMouse0)));
    EXPECT_TRUE(m_Input->GetKey(KeyCode(kKeyMouse0 + 1)));
    EXPECT_FALSE(m_Input->GetKey(KeyCode(kKeyMouse0 + 2)));
    EXPECT_FLOAT_EQ(160.0f, m_Input->m_MousePos.x);
    EXPECT_FLOAT_EQ(240.0f, m_Input->m_MousePos.y);

    GetGUIEventManager().Clear();
    m_Fingers.Up(1, 0.1);
    m_Fingers.Up(2, 0.1);
    Frame(); // publishes both ends: both buttons released, the mouse at the midpoint of the last positions
    EXPECT_FALSE(m_Input->GetKey(KeyCode(kKeyMouse0)));
    EXPECT_FALSE(m_Input->GetKey(KeyCode(kKeyMouse0 + 1)));
    EXPECT_TRUE(m_Input->GetKeyUp(KeyCode(kKeyMouse0)));
    EXPECT_FLOAT_EQ(160.0f, m_Input->m_MousePos.x);

    // Button 0 release at the mouse, the far-away release, then the same for button 1.
    GUIEventManager& events = GetGUIEventManager();
    ASSERT_EQ(4, events.GetEventCount());
    EXPECT_EQ(1, events.GetEvent(0).type);
    EXPECT_EQ(0, events.GetEvent(0).button);
    EXPECT_FLOAT_EQ(960.0f - 240.0f, events.GetEvent(0).mousePositionY);
    EXPECT_EQ(1, events.GetEvent(0).clickCount);
    EXPECT_EQ(3.4028235e38f, events.GetEvent(1).mousePositionX);
    EXPECT_EQ(3.4028235e38f, events.GetEvent(1).mousePositionY);
    EXPECT_EQ(1, events.GetEvent(2).button);

    // With no fingers the mouse stays where it was.
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(160.0f, m_Input->m_MousePos.x);
    EXPECT_FLOAT_EQ(240.0f, m_Input->m_MousePos.y);
}

TEST_F(TouchTableTest, ReleasingTheLastFingerQueuesThePointerMoveBeforeTheReleases)
{
    m_Fingers.Down(1, 100, 100, 0.0);
    Frame();
    m_Fingers.Move(1, 110, 100, 0.05);
    Frame();
    GetGUIEventManager().Clear();
    m_Fingers.Move(1, 120, 100, 0.1);
    m_Fingers.Up(1, 0.1);
    Frame(); // the move is in this frame's mean, the end already published: no drag
    GUIEventManager& events = GetGUIEventManager();
    ASSERT_EQ(3, events.GetEventCount());
    EXPECT_EQ(2, events.GetEvent(0).type);
    EXPECT_FLOAT_EQ(20.0f, events.GetEvent(0).mouseDeltaX);
    EXPECT_EQ(1, events.GetEvent(1).type);
    EXPECT_FLOAT_EQ(240.0f, events.GetEvent(1).mousePositionX);
    EXPECT_EQ(1, events.GetEvent(2).type);
    EXPECT_EQ(0.0f, events.GetEvent(2).pressure);
}

TEST_F(TouchTableTest, ClearingTheTableFreesEverySlotAndGivesEachItsIndex)
{
    m_Fingers.Down(1, 10, 10, 0.0);
    AgeTouchTable();
    ClearTouchTable();
    EXPECT_EQ(0, GetFrameTouchCount());
    EXPECT_EQ(0, GetActiveTouchCount());
    m_Fingers.Move(1, 20, 10, 0.1); // an unknown finger now: it takes slot 0 again
    AgeTouchTable();
    ASSERT_EQ(1, GetFrameTouchCount());
    EXPECT_EQ(0, Published(0).fingerId);
    EXPECT_FALSE(PlatformHasMouse());
}
} // namespace
