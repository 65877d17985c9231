/*
 * Checks how raw key, mouse and joystick state becomes named axis values, and how the axis list is
 * stored and read. Tests feed raw state into the manager, let ProcessInput turn it into values,
 * and query by name; InputEndFrame then drops what may last only one frame, such as down and up
 * marks and mouse movement. Held keys and joystick positions stay until they are reported anew or
 * reset. The later tests write axes in the current or an older layout and check which fields come
 * from the data and which from the defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// The horizontal key axis moves at 3 per second, so one such frame changes it by 3 / 60 = 0.05.
// The expected values below are multiples of that.
constexpr float kFrame = 1.0f / 60.0f;

class InputManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The tests count on a newly produced manager already having its 18 default axes; none is
        // added here.
        m_Input = static_cast<InputManager*>(ProduceObject(kClassInputManager, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Input);
    }
    void TearDown() override { DeleteObject(m_Input); }

    // One player-loop frame: the axes update, the test looks, the frame ends.
    void Frame(float dt = kFrame)
    {
        // The previous frame is ended first, so marks and mouse movement set just before this call
        // are gone when the axes update. Tests of one-frame input call ProcessInput directly
        // instead.
        m_Input->InputEndFrame();
        m_Input->ProcessInput(dt);
    }
    void Key(const char* name, bool down) { m_Input->SetKeyState(StringToKeyCode(name), down); }
    float Axis(const char* name) const { return m_Input->GetAxis(name); }

    InputManager* m_Input = nullptr;
};

TEST_F(InputManagerTest, DefaultAxesFollowTheTable)
{
    const InputManager::Axes& axes = m_Input->GetAxes();
    ASSERT_EQ(18u, axes.size());
    // Names repeat because several axes can serve one name, for example keys in row 0 and a
    // joystick in row 9 for "Horizontal". The order matters, since queries settle ties in favour
    // of the earlier row and old data is read over these rows by position.
    const char* names[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump",
                           "Mouse X", "Mouse Y", "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1",
                           "Fire2", "Fire3", "Jump", "Submit", "Submit", "Cancel"};
    for (size_t i = 0; i < axes.size(); ++i)
        EXPECT_EQ(names[i], std::string(axes[i].GetName().c_str())) << i;

    const InputAxis& horizontal = axes[0];
    EXPECT_EQ(StringToKeyCode("right"), horizontal.positiveButton);
    EXPECT_EQ(StringToKeyCode("a"), horizontal.altNegativeButton);
    EXPECT_TRUE(horizontal.snap);
    EXPECT_EQ(3.0f, horizontal.gravity);

    const InputAxis& fire1 = axes[2];
    EXPECT_EQ(StringToKeyCode("mouse 0"), fire1.altPositiveButton);
    EXPECT_EQ(kKeyNone, fire1.negativeButton);
    // At 1000 per second a single frame would add about 16.7, far above the limit of 1, so the
    // axis is full at once.
    EXPECT_EQ(1000.0f, fire1.sensitivity);

    EXPECT_EQ(InputAxis::kScrollY, axes[8].axis);
    EXPECT_EQ(0.0f, axes[8].dead);
    const InputAxis& joystickVertical = axes[10];
    EXPECT_EQ(InputAxis::kJoystickAxis, joystickVertical.type);
    EXPECT_TRUE(joystickVertical.invert);
    EXPECT_EQ(0.19f, joystickVertical.dead);
    EXPECT_EQ(StringToKeyCode("space"), axes[16].altPositiveButton);
    EXPECT_EQ(StringToKeyCode("joystick button 1"), axes[17].altPositiveButton);
}

TEST_F(InputManagerTest, HeldKeyRampsAndReleasedKeyFalls)
{
    Key("d", true);
    Frame();
    EXPECT_NEAR(0.05f, Axis("Horizontal"), 1e-6f);
    EXPECT_EQ(1.0f, m_Input->GetAxisRaw("Horizontal")) << "raw from the first frame";
    // Nineteen frames of 0.05 make 0.95. Two more follow before the exact comparison, so that
    // rounding in the sum cannot leave the value just short of the limit.
    for (int frame = 2; frame <= 19; ++frame)
        Frame();
    EXPECT_NEAR(0.95f, Axis("Horizontal"), 1e-5f);
    Frame();
    Frame();
    EXPECT_EQ(1.0f, Axis("Horizontal")) << "limited to 1";

    Key("d", false);
    Frame();
    EXPECT_NEAR(0.95f, Axis("Horizontal"), 1e-5f);
    EXPECT_EQ(0.0f, m_Input->GetAxisRaw("Horizontal"));
    // Falling from 0.95 takes 19 frames. The surplus frames show that the value stays at 0 and
    // does not run on to the negative side.
    for (int frame = 0; frame < 25; ++frame)
        Frame();
    EXPECT_EQ(0.0f, Axis("Horizontal")) << "gravity stops at 0";
}

TEST_F(InputManagerTest, OppositeKeySnapsToZeroFirst)
{
    Key("a", true);
    for (int frame = 0; frame < 8; ++frame)
        Frame();
    ASSERT_NEAR(-0.4f, Axis("Horizontal"), 1e-5f);
    Key("a", false);
    Key("d", true);
    Frame();
    // With snap on, pressing the opposite direction spends this frame on dropping -0.4 to 0. The
    // first step of 0.05 comes with the next frame.
    EXPECT_EQ(0.0f, Axis("Horizontal"));
    Frame();
    EXPECT_NEAR(0.05f, Axis("Horizontal"), 1e-6f);
}

TEST_F(InputManagerTest, ZeroDeltaTimeFreezesKeyAxesButNotRawValues)
{
    Key("w", true);
    Frame();
    float before = Axis("Vertical");
    // The steps are multiplied by the delta time, so they vanish at 0, as in a paused game. Raw
    // values come straight from the keys and do not depend on time.
    Frame(0.0f);
    EXPECT_EQ(before, Axis("Vertical"));
    EXPECT_EQ(1.0f, m_Input->GetAxisRaw("Vertical"));
    Key("w", false);
    Key("s", true);
    Frame(0.0f);
    EXPECT_EQ(0.0f, Axis("Vertical")) << "a snap still happens";
    EXPECT_EQ(-1.0f, m_Input->GetAxisRaw("Vertical"));
}

TEST_F(InputManagerTest, BothDirectionsHoldTheValue)
{
    Key("right", true);
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    float held = Axis("Horizontal");
    Key("left", true);
    Frame();
    Frame();
    // Opposite keys cancel out: the raw value is 0, yet the smoothed value neither moves nor
    // falls, since gravity acts only once both keys are up.
    EXPECT_EQ(held, Axis("Horizontal"));
    EXPECT_EQ(0.0f, m_Input->GetAxisRaw("Horizontal"));
    Key("right", false);
    Key("left", false);
    Frame();
    EXPECT_NEAR(held - 3.0f * kFrame, Axis("Horizontal"), 1e-6f);
}

TEST_F(InputManagerTest, PressShorterThanAFrameActsForExactlyOneFrame)
{
    Key("space", true);
    Key("space", false);
    // Called without Frame(), which would end the frame first and erase the press before the axes
    // see it.
    m_Input->ProcessInput(kFrame);
    // The key is already up again, but a press within the frame still counts as held for that
    // frame. Otherwise short taps would be lost at low frame rates.
    EXPECT_TRUE(m_Input->GetKey(kKeySpace));
    EXPECT_TRUE(m_Input->GetKeyDown(kKeySpace));
    EXPECT_TRUE(m_Input->GetKeyUp(kKeySpace));
    EXPECT_TRUE(m_Input->GetButton("Jump"));
    EXPECT_TRUE(m_Input->GetButtonDown("Jump"));
    EXPECT_EQ(1.0f, Axis("Jump"));

    Frame();
    EXPECT_FALSE(m_Input->GetKey(kKeySpace));
    EXPECT_FALSE(m_Input->GetKeyDown(kKeySpace));
    EXPECT_FALSE(m_Input->GetKeyUp(kKeySpace));
    EXPECT_FALSE(m_Input->GetButton("Jump"));
    // The axis falls from 1 to 0 within one frame, so a tap leaves nothing behind.
    EXPECT_EQ(0.0f, Axis("Jump"));
}

TEST_F(InputManagerTest, RepeatedDownAndStrayUpMarkNothing)
{
    Key("x", true);
    m_Input->InputEndFrame();
    // The key is still held, so a second report, as from keyboard auto-repeat, must not look like
    // a new press.
    Key("x", true);
    EXPECT_FALSE(m_Input->GetKeyDown(StringToKeyCode("x")));
    EXPECT_TRUE(m_Input->GetKey(StringToKeyCode("x")));
    Key("y", false);
    EXPECT_FALSE(m_Input->GetKeyUp(StringToKeyCode("y")));
}

TEST_F(InputManagerTest, KeyCodesOutsideTheTableAndNoKeyAreIgnored)
{
    // One code for no key, one below the table, the first one past its end and one far beyond.
    // Setting them must neither write outside the table nor become visible in a query.
    for (KeyCode key : {KeyCode(kKeyNone), KeyCode(-1), KeyCode(kKeyCodeCount), KeyCode(100000)})
    {
        m_Input->SetKeyState(key, true);
        EXPECT_FALSE(m_Input->GetKey(key)) << key;
        EXPECT_FALSE(m_Input->GetKeyDown(key)) << key;
        EXPECT_FALSE(m_Input->GetKeyUp(key)) << key;
    }
    // Axes use code 0 for buttons that are not set. If it could be held, every axis with an unset
    // button would act.
    EXPECT_FALSE(m_Input->GetButton("Fire1")) << "unset buttons (code 0) never act";
}

TEST_F(InputManagerTest, JoysticksCombineByMagnitudeAndDeadZoneStretches)
{
    m_Input->SetJoystickAxis(2, 1, 0.5f);
    m_Input->SetJoystickAxis(1, 1, -0.3f);
    m_Input->SetJoystickAxis(1, 0, 0.4f);
    m_Input->SetJoystickAxis(3, 0, -0.4f);
    Frame();
    // Joystick 0 stands for all joysticks together and answers the value with the largest
    // magnitude, sign kept: 0.5 beats -0.3.
    EXPECT_EQ(0.5f, m_Input->GetJoystickAxis(0, 1));
    EXPECT_EQ(0.4f, m_Input->GetJoystickAxis(0, 0)) << "equal magnitudes: the lower joystick wins";
    // What lies beyond the dead zone is stretched back to the full range: (0.5 - 0.19) / (1 -
    // 0.19) = 0.3827. The sign turns because this axis is inverted.
    EXPECT_NEAR(-(0.5f - 0.19f) / 0.81f, Axis("Vertical"), 1e-6f);
    EXPECT_NEAR(-0.3827f, Axis("Vertical"), 1e-4f);
    EXPECT_NEAR(-0.3827f, m_Input->GetAxisRaw("Vertical"), 1e-4f) << "the raw query reads a joystick axis's value";

    struct Case
    {
        float input;
        // Inputs below 0.19 give exactly 0, and inputs beyond 1 in either direction are limited to
        // 1 or -1 after stretching.
        float expected;
    } cases[] = {{0.1f, 0.0f}, {-0.1f, 0.0f}, {1.5f, 1.0f}, {-2.0f, -1.0f}, {1.0f, 1.0f}};
    // Joystick 3 still holds -0.4, which would win over the small inputs in the table.
    m_Input->SetJoystickAxis(3, 0, 0.0f);
    for (const Case& c : cases)
    {
        m_Input->SetJoystickAxis(1, 0, c.input);
        Frame();
        // Row 9 is read directly, since a query by name would also consider the key axis of the
        // same name.
        EXPECT_EQ(c.expected, m_Input->GetAxes()[9].GetValue()) << c.input;
    }
}

TEST_F(InputManagerTest, JoystickNumbersOutsideTheTableReadZero)
{
    m_Input->SetJoystickAxis(12, 0, 1.0f);
    m_Input->SetJoystickAxis(-1, 0, 1.0f);
    m_Input->SetJoystickAxis(1, 20, 1.0f);
    // Both numbers are checked, the joystick's and the axis's, below and above the table. A value
    // set outside it must not turn up in a query.
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(12, 0));
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(-1, 0));
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(1, 20));
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(1, -1));
}

TEST_F(InputManagerTest, MouseMovementIsScaledUnlimitedAndLastsOneFrame)
{
    m_Input->m_MouseDelta = {12.0f, -3.0f};
    m_Input->m_ScrollDelta = {1.0f, 2.0f};
    // Movement is multiplied by the sensitivity only, not by the delta time: 12 gives 1.2 and a
    // scroll of 2 gives 0.2. Unlike key and joystick axes, the result may pass 1.
    m_Input->ProcessInput(kFrame);
    EXPECT_FLOAT_EQ(1.2f, Axis("Mouse X"));
    EXPECT_FLOAT_EQ(-0.3f, Axis("Mouse Y"));
    EXPECT_FLOAT_EQ(0.2f, Axis("Mouse ScrollWheel"));
    EXPECT_FLOAT_EQ(1.2f, m_Input->GetAxisRaw("Mouse X")) << "the raw query reads a mouse axis's value";
    Frame();
    EXPECT_EQ(0.0f, Axis("Mouse X"));
    EXPECT_EQ(0.0f, Axis("Mouse ScrollWheel"));
}

TEST_F(InputManagerTest, SharedNamesAnswerTheLargestMagnitudeEarlierFirst)
{
    Key("d", true);
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    ASSERT_NEAR(0.25f, Axis("Horizontal"), 1e-5f);
    // The dead zone formula run backwards: 0.6 * 0.81 + 0.19 = 0.676, which the axis stretches
    // back to 0.6. The key axis is at about 0.3 by then, so the joystick's -0.6 has the larger
    // magnitude and is answered with its sign.
    m_Input->SetJoystickAxis(1, 0, -(0.6f * 0.81f + 0.19f));
    Frame();
    EXPECT_NEAR(-0.6f, Axis("Horizontal"), 1e-5f);

    // Equal magnitudes: the key axis, earlier in the list, wins.
    InputManager::Axes& axes = m_Input->GetAxes();
    // Two mouse axes with sensitivities 1 and -1 turn the movement of 0.5 into 0.5 and -0.5. The
    // positive answer shows that the first one was chosen.
    axes.push_back(InputAxis("Tied"));
    axes.push_back(InputAxis("Tied"));
    axes.back().type = InputAxis::kMouseMovement;
    axes[axes.size() - 2].type = InputAxis::kMouseMovement;
    axes[axes.size() - 2].sensitivity = 1.0f;
    axes.back().sensitivity = -1.0f;
    m_Input->m_MouseDelta = {0.5f, 0.0f};
    m_Input->ProcessInput(kFrame);
    EXPECT_EQ(0.5f, Axis("Tied"));
    EXPECT_EQ(0.0f, Axis("No such axis"));
    EXPECT_FALSE(m_Input->GetButton("No such axis"));
}

TEST_F(InputManagerTest, ButtonDownConsidersOnlyKeyAxes)
{
    InputAxis mouse("Look");
    mouse.type = InputAxis::kMouseMovement;
    // A mouse axis can carry a button too. GetButton looks at it whatever the axis type, while
    // GetButtonDown passes over axes that are not driven by keys.
    mouse.positiveButton = StringToKeyCode("mouse 1");
    m_Input->GetAxes().push_back(mouse);
    m_Input->SetKeyState(StringToKeyCode("mouse 1"), true);
    EXPECT_TRUE(m_Input->GetButton("Look"));
    EXPECT_FALSE(m_Input->GetButtonDown("Look"));
    EXPECT_TRUE(m_Input->GetButtonDown("Fire2")) << "the same button through a key axis";
}

TEST_F(InputManagerTest, ResetInputStateForgetsHeldKeysUntilReportedAgain)
{
    Key("d", true);
    m_Input->SetJoystickAxis(4, 2, 0.7f);
    m_Input->m_MousePos = {10.0f, 20.0f};
    m_Input->SetShouldQuit(true);
    Frame();
    // Clears keys, joystick values and the axis values computed from them. The mouse position and
    // the quit request are kept.
    m_Input->ResetInputState();
    EXPECT_FALSE(m_Input->GetKey(StringToKeyCode("d")));
    EXPECT_EQ(0.0f, Axis("Horizontal"));
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(4, 2));
    EXPECT_EQ(10.0f, m_Input->m_MousePos.x);
    EXPECT_TRUE(m_Input->GetShouldQuit());
    Frame();
    EXPECT_EQ(0.0f, Axis("Horizontal")) << "still held physically, but not reported again";
    Key("d", true);
    // The reset left the key up, so this report counts as a new press; without the reset it would
    // be taken as a repeat and leave no mark.
    EXPECT_TRUE(m_Input->GetKeyDown(StringToKeyCode("d")));
}

TEST_F(InputManagerTest, ResetRestoresTheDefaultAxesOnly)
{
    m_Input->GetAxes().clear();
    m_Input->GetAxes().push_back(InputAxis("Custom"));
    Key("d", true);
    m_Input->Reset();
    EXPECT_EQ(18u, m_Input->GetAxes().size());
    EXPECT_TRUE(m_Input->GetKey(StringToKeyCode("d"))) << "raw state is untouched";
    // Appends two "Submit" axes and one "Cancel" without looking for existing ones, so a second
    // call on the defaults gives 18 + 3 = 21.
    m_Input->AddSubmitAndCancelAxes();
    EXPECT_EQ(21u, m_Input->GetAxes().size());
}

// The clock stands still at 0 for the whole test, so the delta time does not depend on how fast
// the machine runs.
double s_Now = 0.0;
double FakeNow()
{
    return s_Now;
}

TEST_F(InputManagerTest, FrameStepUsesTheTimeManagersDeltaTime)
{
    Key("d", true);
    // Without a time manager the delta time counts as 0: key axes stay put and raw values still
    // follow the keys.
    m_Input->ProcessInput();
    EXPECT_EQ(0.0f, Axis("Horizontal")) << "no time manager: nothing moves";
    EXPECT_EQ(1.0f, m_Input->GetAxisRaw("Horizontal"));

    SetTimeManagerClock(&FakeNow);
    TimeManager* time = static_cast<TimeManager*>(ProduceObject(kClassTimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->Awake(kAwakeDefault);
    SetManagerInSlot(kTimeManagerSlot, time);
    time->Update();
    time->Update();
    m_Input->ProcessInput();
    // The earlier call moved nothing, so the axis holds exactly one step from this call.
    EXPECT_FLOAT_EQ(3.0f * time->GetDeltaTime(), Axis("Horizontal"));
    EXPECT_GT(time->GetDeltaTime(), 0.0f);
    DeleteObject(time);
    // Takes the fake clock out again, because the setting is global and would reach later tests.
    SetTimeManagerClock(nullptr);
}

TEST_F(InputManagerTest, FrameStepsAndQueriesAllocateNothing)
{
    Key("d", true);
    m_Input->SetJoystickAxis(1, 0, 0.5f);
    // One step runs before the count is taken, so that anything set up on first use is not held
    // against the loop.
    m_Input->ProcessInput(kFrame);
    uint64_t before = GetTotalAllocationCount();
    for (int frame = 0; frame < 100; ++frame)
    {
        m_Input->ProcessInput(kFrame);
        m_Input->GetAxis("Horizontal");
        m_Input->GetAxisRaw("Mouse X");
        m_Input->GetButton("Fire1");
        m_Input->GetButtonDown("Jump");
        m_Input->InputEndFrame();
    }
    EXPECT_EQ(before, GetTotalAllocationCount());
}

// ----- stored form -----

// An axis as older data stores it: any subset of the fields, by name.
struct StoredAxis
{
    std::string name;
    std::string positiveButton;
    float sensitivity = 0.0f;
    int type = 0;
    // Uses the type name of the real axis, so the generated type tree looks like that of stored
    // input data. Fields are matched by the names given in Transfer, and those left out are simply
    // absent.
    static const char* GetTypeString() { return "InputAxis"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(positiveButton, "positiveButton");
        transfer.Transfer(sensitivity, "sensitivity");
        transfer.Transfer(type, "type");
    }
};

struct StoredInputManager
{
    // 2 is the version that the manager itself writes. A test that sets 1 gets the older layout,
    // which lacks the submit and cancel axes.
    int version = 2;
    std::vector<StoredAxis> axes;
    static const char* GetTypeString() { return "InputManager"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(axes, "m_Axes");
    }
};

bool ReadStored(InputManager& input, StoredInputManager& stored)
{
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    return ReadObjectSafe(input, tree, WriteStreamed(stored));
}

TEST_F(InputManagerTest, OldLayoutGainsSubmitAndCancel)
{
    StoredInputManager stored;
    stored.version = 1;
    for (int i = 0; i < 15; ++i)
        stored.axes.push_back({"Old" + std::to_string(i), "space", 2.0f, 0});
    // Fifteen axes of version 1 become eighteen, because reading that version adds the two
    // "Submit" axes and the "Cancel" axis at the end.
    ASSERT_TRUE(ReadStored(*m_Input, stored));
    const InputManager::Axes& axes = m_Input->GetAxes();
    ASSERT_EQ(18u, axes.size());
    EXPECT_STREQ("Old14", axes[14].GetName().c_str());
    EXPECT_STREQ("Submit", axes[15].GetName().c_str());
    EXPECT_STREQ("Submit", axes[16].GetName().c_str());
    EXPECT_STREQ("Cancel", axes[17].GetName().c_str());
    EXPECT_EQ(2.0f, axes[0].sensitivity);
    // Fields the old data lacks keep the defaults of the axis at that position.
    EXPECT_EQ(StringToKeyCode("d"), axes[0].altPositiveButton);
    EXPECT_EQ(3.0f, axes[0].gravity);
    EXPECT_EQ(0.0f, m_Input->GetAxis("Horizontal"));
    m_Input->SetKeyState(kKeySpace, true);
    // The button was stored as the text "space" and must have become a key code, and the query
    // must find the axis by the name just read.
    m_Input->ProcessInput(kFrame);
    EXPECT_GT(m_Input->GetAxis("Old3"), 0.0f) << "read names are found by their new hashes";
}

TEST_F(InputManagerTest, CurrentLayoutKeepsItsAxisCountAndNewAxesStartFresh)
{
    StoredInputManager stored;
    for (int i = 0; i < 20; ++i)
        stored.axes.push_back({"Axis" + std::to_string(i), "shift", 1.0f, 1});
    // At the current version nothing is appended, so 20 stay 20. The first 18 are read over the
    // default rows; the last two have no row beneath them and start from the values of a new axis.
    ASSERT_TRUE(ReadStored(*m_Input, stored));
    const InputManager::Axes& axes = m_Input->GetAxes();
    ASSERT_EQ(20u, axes.size());
    EXPECT_EQ(kKeyNone, axes[0].positiveButton) << "a name not in the key table";
    EXPECT_EQ(3.0f, axes[0].gravity) << "default row 0";
    EXPECT_EQ(0.0f, axes[19].gravity) << "appended axes have the new-axis values";
    EXPECT_EQ(0.001f, axes[19].dead);
}

TEST_F(InputManagerTest, StreamedLayoutOfOneAxis)
{
    InputManager::Axes& axes = m_Input->GetAxes();
    axes.clear();
    axes.push_back(InputAxis("Ab"));
    axes[0].positiveButton = StringToKeyCode("space");
    // Count, then seven padded strings ("Ab" 8 bytes, "space" 12, five empty 4 each), three floats,
    // two bools and two bytes of padding, three ints.
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Input);
    // A string is a 4-byte length and its characters, padded to a multiple of 4: "Ab" takes 4 + 2
    // + 2 and "space" 4 + 5 + 3. The whole comes to 72 bytes.
    ASSERT_EQ(4u + 8 + 12 + 5 * 4 + 12 + 4 + 12, bytes.size());
    // Skips the count, the name and three empty strings (both descriptive names and the negative
    // button), which gives offset 24. The text follows the 4-byte length at 28.
    EXPECT_EQ(5, bytes[4 + 8 + 3 * 4]) << "the positive button's name length, after the negative button";
    EXPECT_EQ('s', bytes[4 + 8 + 4 * 4]);
}

TEST_F(InputManagerTest, StreamedRoundTripStoresButtonNames)
{
    InputManager::Axes& axes = m_Input->GetAxes();
    // No key has this code, so there is no name to write for it, and it cannot survive the round
    // trip.
    axes[5].altNegativeButton = 9999;
    axes[5].descriptiveName = "Leap";
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Input);

    InputManager* copy = static_cast<InputManager*>(ProduceObject(kClassInputManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Emptied so that the default axes cannot hide a field that was not read.
    copy->GetAxes().clear();
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    ASSERT_EQ(18u, copy->GetAxes().size());
    for (size_t i = 0; i < axes.size(); ++i)
    {
        const InputAxis& a = axes[i];
        const InputAxis& b = copy->GetAxes()[i];
        EXPECT_EQ(a.GetName(), b.GetName());
        // The hash is not among the stored fields, so it must be computed again from the name that
        // was read.
        EXPECT_EQ(a.GetNameHash(), b.GetNameHash());
        EXPECT_EQ(a.positiveButton, b.positiveButton) << i;
        EXPECT_EQ(a.altPositiveButton, b.altPositiveButton) << i;
        EXPECT_EQ(a.invert, b.invert) << i;
        EXPECT_EQ(a.axis, b.axis) << i;
        EXPECT_EQ(a.dead, b.dead) << i;
    }
    EXPECT_EQ(kKeyNone, copy->GetAxes()[5].altNegativeButton) << "an out-of-table code is stored as no name";
    EXPECT_EQ("Leap", copy->GetAxes()[5].descriptiveName);
    DeleteObject(copy);
}

TEST_F(InputManagerTest, TypeTreeDescribesTheStoredLayout)
{
    TypeTree tree;
    GenerateObjectTypeTree(*m_Input, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("InputManager", root.TypeName());
    EXPECT_EQ(2, root.Node().m_Version);
    TypeTreeIterator axes = root.FindDescendant("m_Axes");
    ASSERT_FALSE(axes.IsEnd());
    EXPECT_STREQ("vector", axes.TypeName());
    EXPECT_EQ(0x800u, axes.Node().m_MetaFlag & 0x800u);
    TypeTreeIterator axis = root.FindDescendant("m_Axes.Array.data");
    ASSERT_FALSE(axis.IsEnd());
    EXPECT_STREQ("InputAxis", axis.TypeName());
    EXPECT_EQ(3, axis.Node().m_Version);
    std::vector<std::string> fields;
    // Only direct children are listed, in stored order. The streamed form carries no field names,
    // so swapping two fields here would make existing data read wrongly.
    for (TypeTreeIterator child = axis.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        fields.push_back(std::string(child.Name()) + ":" + child.TypeName());
    std::vector<std::string> expected = {
        "m_Name:string", "descriptiveName:string", "descriptiveNegativeName:string", "negativeButton:string",
        "positiveButton:string", "altNegativeButton:string", "altPositiveButton:string", "gravity:float",
        "dead:float", "sensitivity:float", "snap:bool", "invert:bool", "type:int", "axis:int", "joyNum:int"};
    EXPECT_EQ(expected, fields);
    EXPECT_EQ(0x800u, axis.FindDescendant("type").Node().m_MetaFlag & 0x800u);
    // The two bools take 2 bytes; aligning after the second one adds 2 more, so that the type
    // starts on a multiple of 4.
    EXPECT_NE(0u, axis.FindDescendant("invert").Node().m_MetaFlag & kMetaAlignAfter);
}
} // namespace
