// Game controllers as joysticks: buttons as keys named by joystick and shared, each also a digital
// axis; the standard profile's missing elements; the pause button for one frame; controllers beyond
// the fourth without a pause flag.
#include <memory>

#include <gtest/gtest.h>

#include "Classes/Zentu/GameControllers.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyCodes.h"

namespace
{
// Sets controller elements by name and checks which keys and axes the InputManager then reports.
// SetGameControllerElement only changes a controller's state; Poll carries that state over to the
// input manager. Controllers are counted from 0 and joysticks from 1, so controller 1 is joystick
// 2. The controller list and the manager slot are global, so the fixture resets both around each
// test.
class GameControllersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Input =
            static_cast<InputManager*>(ProduceObject(kClassInputManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInSlot(kInputManagerSlot, m_Input);
        ResetGameControllers();
        AppInitGameControllers(true);
    }
    void TearDown() override
    {
        ResetGameControllers();
        // The slot is emptied before the object is deleted, so it never points to a freed manager.
        SetManagerInSlot(kInputManagerSlot, nullptr);
        DeleteObject(m_Input);
    }
    bool Key(const char* name) const { return m_Input->GetKey(StringToKeyCode(name)); }
    void Poll()
    {
        // The old input frame is closed before the controllers are read, so what they report
        // belongs to the new frame.
        m_Input->InputEndFrame();
        AppUpdateGameControllers();
    }
    std::vector<GameControllerState>& Pads() { return *AppGetGameControllers(); }

    InputManager* m_Input = nullptr;
};

TEST_F(GameControllersTest, ButtonAOfTheSecondControllerIsItsButtonFourteen)
{
    // Resizing the list stands in for connecting controllers. Valid indices are then 0 and 1,
    // which is why index 2 is refused further down, just as the unknown element name is.
    Pads().resize(2);
    ASSERT_TRUE(SetGameControllerElement(1, "a", 1.0f));
    ASSERT_TRUE(SetGameControllerElement(1, "left-y", 0.5f));
    Poll();
    EXPECT_TRUE(Key("joystick 2 button 14"));
    EXPECT_TRUE(Key("joystick button 14"));
    EXPECT_FALSE(Key("joystick 1 button 14"));
    EXPECT_EQ(1.0f, m_Input->GetJoystickAxis(2, 14));
    EXPECT_EQ(-0.5f, m_Input->GetJoystickAxis(2, 1)); // y down in the joystick table
    EXPECT_TRUE(Pads()[1].hasPausedHandler);
    EXPECT_FALSE(SetGameControllerElement(2, "a", 1.0f));
    EXPECT_FALSE(SetGameControllerElement(0, "zz", 1.0f));
}

TEST_F(GameControllersTest, TheStandardProfileLeavesTheSecondStickAndTheTriggersAlone)
{
    Pads().resize(1);
    Pads()[0].extendedProfile = false;
    // Values no controller element is given here: if the poll wrote to these axes, even a zero,
    // the checks below would see it.
    m_Input->SetJoystickAxis(1, 2, 0.25f);
    m_Input->SetJoystickAxis(1, 10, 0.75f);
    SetGameControllerElement(0, "right-x", 1.0f);
    SetGameControllerElement(0, "l2", 1.0f);
    // An element the standard profile does have; axis 0 changing proves that the poll ran.
    SetGameControllerElement(0, "dpad-x", -1.0f);
    Poll();
    EXPECT_EQ(0.25f, m_Input->GetJoystickAxis(1, 2));
    EXPECT_EQ(0.75f, m_Input->GetJoystickAxis(1, 10));
    EXPECT_FALSE(Key("joystick 1 button 10"));
    EXPECT_EQ(-1.0f, m_Input->GetJoystickAxis(1, 0));
}

TEST_F(GameControllersTest, PauseIsButtonZeroForOneFrameAndTwoPressesCancel)
{
    Pads().resize(5);
    SetGameControllerElement(0, "pause", 1.0f);
    Poll();
    EXPECT_TRUE(Key("joystick 1 button 0"));
    Poll();
    EXPECT_FALSE(Key("joystick 1 button 0"));
    // Both presses come before one poll. The second takes back the first, so button 0 is never
    // seen down.
    OnGameControllerPaused(0);
    OnGameControllerPaused(0);
    Poll();
    EXPECT_FALSE(Key("joystick 1 button 0"));

    // The fifth controller is joystick 5: it reports its buttons, but its pause never holds button 0.
    SetGameControllerElement(4, "x", 1.0f);
    SetGameControllerElement(4, "pause", 1.0f);
    Poll();
    EXPECT_TRUE(Key("joystick 5 button 15"));
    EXPECT_FALSE(Key("joystick 5 button 0"));
}

TEST_F(GameControllersTest, WithoutTheFrameworkNothingIsPolled)
{
    ResetGameControllers();
    AppInitGameControllers(false);
    // The failed first attempt is remembered, so asking again with the framework present still
    // gives no list. Only ResetGameControllers allows a new try.
    AppInitGameControllers(true); // tried once
    EXPECT_EQ(nullptr, AppGetGameControllers());
    AppUpdateGameControllers();
}
} // namespace
