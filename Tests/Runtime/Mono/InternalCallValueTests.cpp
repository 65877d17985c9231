// The natives of application, time, input, random numbers, preferences, logging and the math types.
#include <climits>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Input.h"
#include "Managed/ZentuEngine/Random.h"
#include "Managed/ZentuEngine/Time.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Mono/BridgeInternalCalls.h"
#include "Runtime/Mono/CoroutineWaits.h"
#include "Runtime/Mono/InternalCalls/MathInternalCalls.h"
#include "Runtime/Mono/InternalCalls/PlayerInternalCalls.h"
#include "Runtime/Mono/InternalCalls/ScriptingPlayerServices.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingStackTraces.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// ---- Random ----

class RandomNatives : public testing::Test
{
protected:
    // The generator state is global and handed out by reference, so a copy is kept and written
    // back; otherwise the seeds used here would carry over into later tests.
    void SetUp() override { m_Saved = GetScriptingRandomState(); }
    void TearDown() override { GetScriptingRandomState() = m_Saved; }
    ScriptingRandomState m_Saved{};
};

// The reference steps written out from the generator's definition.
uint32_t ReferenceStep(ScriptingRandomState& s)
{
    // t has to be taken from the old x before the words move down. The new w mixes the old w with
    // t, so a state with x = 0 gives t = 0 and depends on w alone.
    uint32_t t = s.x ^ (s.x << 11);
    s.x = s.y;
    s.y = s.z;
    s.z = s.w;
    s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
    return s.w;
}
} // namespace

TEST_F(RandomNatives, SeedAndStepsFollowTheGenerator)
{
    SeedScriptingRandom(1000);
    ScriptingRandomState& state = GetScriptingRandomState();
    EXPECT_EQ(1000u, state.x);
    // The three words unroll one recurrence, next = 1812433253 * previous + 1, modulo 2^32.
    // 88293849 is the square of the multiplier modulo 2^32, which makes the addend of z 1812433253
    // + 1 and that of w 88293849 + 1812433253 + 1 = 1900727103.
    EXPECT_EQ(1000u * 1812433253u + 1u, state.y);
    EXPECT_EQ(1000u * 88293849u + 1812433254u, state.z);
    EXPECT_EQ(1000u * 1790253981u + 1900727103u, state.w);
    // A copy, not a second reference: the native advances the live state while ReferenceStep
    // advances this one.
    ScriptingRandomState reference = state;
    // Both generators run in lockstep, so a native that took more or less than one step per value
    // would drift away from the reference.
    for (int i = 0; i < 100; ++i)
    {
        uint32_t bits = ReferenceStep(reference);
        // The low 23 bits become the fraction. The factor is the float just above 2^-23, so 0
        // gives 0 and the largest value, 8388607, rounds to exactly 1.
        EXPECT_EQ(float(bits & 0x7FFFFFu) * 1.192093e-7f, Random_get_value());
    }
    // Two runs seeded within the same second draw the same numbers.
    SeedScriptingRandom(77);
    float first = Random_Range(-3.0f, 8.0f);
    SeedScriptingRandom(77);
    EXPECT_EQ(first, Random_Range(-3.0f, 8.0f));
}

TEST_F(RandomNatives, ValueReachesOneAndRangeRunsFromMaxToMin)
{
    // With x = y = z = 0 a step gives w ^ (w >> 19): search a w whose step has all 23 low bits set.
    ScriptingRandomState& state = GetScriptingRandomState();
    // The first hit is w = 0x7FFFF0: shifted right by 19 it is 15, and 0x7FFFF0 ^ 0xF = 0x7FFFFF.
    for (uint32_t w = 0x700000u; w < 0x1000000u; ++w)
        if (((w ^ (w >> 19)) & 0x7FFFFFu) == 0x7FFFFFu)
        {
            state = {0, 0, 0, w};
            EXPECT_EQ(1.0f, Random_get_value());
            // The draw above has moved the state on, so it is set again to get the same fraction
            // of 1.
            state = {0, 0, 0, w};
            EXPECT_EQ(2.0f, Random_Range(2.0f, 9.0f)) << "a fraction of 1 gives min";
            return;
        }
    // Reached when the search finds nothing; without this the test would pass with no expectation
    // checked.
    ADD_FAILURE() << "no state found";
}

TEST_F(RandomNatives, IntegerRanges)
{
    SeedScriptingRandom(5);
    ScriptingRandomState before = GetScriptingRandomState();
    // Equal bounds return the bound itself, and the byte comparison below shows that the state was
    // not touched.
    EXPECT_EQ(7, Random_RandomRangeInt(7, 7));
    EXPECT_EQ(0, std::memcmp(&before, &GetScriptingRandomState(), sizeof(before))) << "equal bounds take no step";
    for (int i = 0; i < 200; ++i)
    {
        // The first bound is included and the second is not, also when they are reversed: from 5
        // down towards 3 gives 5 or 4.
        int32_t down = Random_RandomRangeInt(5, 3);
        EXPECT_TRUE(down == 5 || down == 4) << down;
        int32_t up = Random_RandomRangeInt(-2, 2);
        EXPECT_TRUE(up >= -2 && up < 2) << up;
        // The widest ranges stay inside without signed overflow.
        int32_t wide = Random_RandomRangeInt(INT_MIN, INT_MAX);
        EXPECT_LT(wide, INT_MAX);
        // Counting down from INT_MAX, the excluded end is INT_MIN.
        int32_t reversed = Random_RandomRangeInt(INT_MAX, INT_MIN);
        EXPECT_GT(reversed, INT_MIN);
    }
    // Copied before the native draws, so that the reference step starts from the same state as the
    // call checked below.
    ScriptingRandomState reference = GetScriptingRandomState();
    uint32_t bits = ReferenceStep(reference);
    // The span INT_MAX - INT_MIN is 0xFFFFFFFF when taken unsigned. The sum is also unsigned and
    // wraps: the largest remainder, 0xFFFFFFFE, added to 0x80000000 gives 0x7FFFFFFE, which is
    // INT_MAX - 1.
    EXPECT_EQ(int32_t(uint32_t(INT_MIN) + bits % 0xFFFFFFFFu), Random_RandomRangeInt(INT_MIN, INT_MAX));
}

TEST_F(RandomNatives, UnitSphereAndRotations)
{
    SeedScriptingRandom(12345);
    for (int i = 0; i < 200; ++i)
    {
        Vector3f point;
        Random_INTERNAL_get_insideUnitSphere(&point);
        // The slack above 1 leaves room for float rounding of points close to the surface.
        EXPECT_LE(Magnitude(point), 1.0001f);
        Quaternionf rotation;
        Random_INTERNAL_get_rotation(&rotation);
        EXPECT_NEAR(1.0f, Magnitude(rotation), 1e-5f);
        // A quaternion and its negation describe the same rotation; the native returns the one
        // whose w is not negative.
        EXPECT_GE(rotation.w, 0.0f);
    }
}

// ---- Input, time, application ----

namespace
{
// Gives the tests an input and a time manager. Provide may hand back managers that were in their
// slots before, so state changed by a test has to be put back and not left to deletion.
class PlayerNatives : public InternalCallTest
{
protected:
    void SetUp() override
    {
        m_Input = &Provide<InputManager>(kInputManagerSlot, kClassInputManager);
        m_Time = &Provide<TimeManager>(kTimeManagerSlot, kClassTimeManager);
        // Provide resets a manager it creates but not one it finds, so keys held from earlier use
        // are cleared here.
        m_Input->ResetInputState();
    }
    void TearDown() override
    {
        // Has to come before the base TearDown, which may delete the manager m_Input points to.
        // Clearing keys and the quit request matters when the manager outlives the test.
        m_Input->ResetInputState();
        m_Input->SetShouldQuit(false);
        InternalCallTest::TearDown();
    }
    InputManager* m_Input = nullptr;
    TimeManager* m_Time = nullptr;
};
} // namespace

TEST_F(PlayerNatives, KeyCodesAndMouseButtonsWithTheirRefusals)
{
    m_Input->SetKeyState(kKeySpace, true);
    // Mouse buttons share the key state table, starting at kKeyMouse0, so this is the button the
    // natives below know as 2.
    m_Input->SetKeyState(kKeyMouse0 + 2, true);
    EXPECT_TRUE(Input_GetKeyInt(kKeySpace));
    EXPECT_TRUE(Input_GetKeyDownInt(kKeySpace));
    EXPECT_FALSE(Input_GetKeyUpInt(kKeySpace));
    EXPECT_TRUE(Input_GetMouseButton(2));
    EXPECT_TRUE(Input_GetMouseButtonDown(2));
    EXPECT_FALSE(Input_GetMouseButton(0));
    EXPECT_TRUE(Input_GetKeyString(CreateScriptingString("space")));
    // Key code 0 is answered with false, unlike the codes below, which raise an exception.
    EXPECT_FALSE(Input_GetKeyInt(0));
    EXPECT_FALSE(Input_GetKeyDownInt(0));
    for (int code : {570, -1})
    {
        EXPECT_EQ("System.ArgumentException: Invalid KeyCode enum.", RaisedBy([&] { Input_GetKeyInt(code); }));
        EXPECT_EQ("System.ArgumentException: Invalid KeyCode enum.", RaisedBy([&] { Input_GetKeyUpInt(code); }));
    }
    for (int button : {7, -1})
        EXPECT_EQ("System.ArgumentException: Invalid mouse button index.",
                  RaisedBy([&] { Input_GetMouseButtonUp(button); }));
    EXPECT_EQ("System.ArgumentException: Input Key named: Harpoon is unknown",
              RaisedBy([&] { Input_GetKeyString(CreateScriptingString("Harpoon")); }));
    EXPECT_FALSE(Input_get_mousePresent());
}

TEST_F(PlayerNatives, MouseAndCompositionValues)
{
    m_Input->m_MousePos.x = 12.0f;
    m_Input->m_MousePos.y = 34.0f;
    m_Input->m_ScrollDelta.y = -1.5f;
    // Starts at 9 in each component, so the z of 0 expected below must have been written by the
    // native.
    Vector3f mouse(9.0f, 9.0f, 9.0f);
    Input_INTERNAL_get_mousePosition(&mouse);
    EXPECT_EQ(12.0f, mouse.x);
    EXPECT_EQ(34.0f, mouse.y);
    EXPECT_EQ(0.0f, mouse.z);
    Vector2f scroll;
    Input_INTERNAL_get_mouseScrollDelta(&scroll);
    EXPECT_EQ(-1.5f, scroll.y);
    const Vector2f cursor(3.0f, 4.0f);
    Input_INTERNAL_set_compositionCursorPos(&cursor);
    EXPECT_EQ(4.0f, m_Input->GetCompositionCursorPos().y);
    Input_set_imeCompositionMode(2);
    EXPECT_EQ(2, m_Input->GetIMECompositionMode());
}

TEST_F(PlayerNatives, TimeValuesAndSetters)
{
    Time_set_timeScale(0.5f);
    EXPECT_EQ(0.5f, Time_get_timeScale());
    Time_set_fixedDeltaTime(0.04f);
    EXPECT_EQ(0.04f, Time_get_fixedDeltaTime());
    EXPECT_EQ(m_Time->GetFrameCount(), Time_get_frameCount());
    // The manager's time is narrowed to float like the native's answer, which lets the two be
    // compared exactly.
    EXPECT_EQ(float(m_Time->GetCurTime()), Time_get_time());
    EXPECT_EQ(float(m_Time->GetTimeSinceLevelLoad()), Time_get_timeSinceLevelLoad());
    // Puts back scale and step by hand, since a manager that was already in the slot stays there
    // after the test.
    Time_set_timeScale(1.0f);
    Time_set_fixedDeltaTime(0.02f);
}

TEST_F(PlayerNatives, ApplicationFixedAnswersAndQuit)
{
    EXPECT_FALSE(Application_get_isEditor());
    EXPECT_EQ(8, Application_get_platform());
    EXPECT_EQ("5.2.1f1", Text(Application_get_zentuVersion()));
    // Quitting just raises a flag on the input manager, which TearDown lowers again.
    Application_Quit();
    EXPECT_TRUE(m_Input->GetShouldQuit());
}

TEST_F(PlayerNatives, PreferencesAndLevelsGoThroughThePlayersServices)
{
    // The services are plain function pointers, so their lambdas cannot capture; a static is
    // visible to them without capture. It outlives the test and is therefore cleared first.
    static std::map<std::string, int> ints;
    ints.clear();
    ScriptingPlayerServices services{};
    services.setPreferenceInt = [](const char* key, int32_t value)
    {
        ints[key] = value;
        return true;
    };
    services.getPreferenceInt = [](const char* key, int32_t fallback)
    {
        auto found = ints.find(key);
        return found == ints.end() ? fallback : found->second;
    };
    // Knows a single key and returns the caller's fallback for any other.
    services.getPreferenceString = [](const char* key, const char* fallback)
    { return EngineString(std::string(key) == "diver" ? "Ada" : fallback); };
    services.loadLevelAsync = [](const char*, int32_t, bool, bool) -> void* { return nullptr; };
    SetScriptingPlayerServices(&services);
    EXPECT_TRUE(PlayerPrefs_TrySetInt(CreateScriptingString("depth"), 40));
    EXPECT_EQ(40, PlayerPrefs_GetInt(CreateScriptingString("depth"), 0));
    EXPECT_EQ(-1, PlayerPrefs_GetInt(CreateScriptingString("air"), -1));
    EXPECT_EQ("Ada", Text(PlayerPrefs_GetString(CreateScriptingString("diver"), nullptr)));
    // Text would show a null string as "<null>", so the empty result means that a null default
    // comes back as an empty string.
    EXPECT_EQ("", Text(PlayerPrefs_GetString(CreateScriptingString("ship"), nullptr)));
    // A null operation from the service reaches the script as a null object.
    EXPECT_EQ(nullptr, Application_LoadLevelAsync(CreateScriptingString("Nowhere"), -1, false, false));
    // Unregisters the local services before it goes out of scope, and sets up the case without
    // services that follows.
    SetScriptingPlayerServices(nullptr);

    ConsoleCapture console;
    EXPECT_FALSE(PlayerPrefs_TrySetSetString(CreateScriptingString("a"), CreateScriptingString("b")));
    // The 40 stored earlier is out of reach without services, so the caller's default of 3 comes
    // back.
    EXPECT_EQ(3, PlayerPrefs_GetInt(CreateScriptingString("depth"), 3));
    EXPECT_NE(std::string::npos, console.Text().find("The player provides no preferences service to scripts."));
}

// ---- Debug ----

namespace
{
// One captured log call, with its strings copied so that the entry can be checked after the hook
// has returned.
struct LoggedEntry
{
    std::string message;
    std::string file;
    int line;
    unsigned mode;
    int instanceID;
};
std::vector<LoggedEntry> s_Logged;

// Takes the place of the normal log hook and records the final message, file, line, mode and
// context; the two unnamed strings and the unnamed int are ignored.
void CaptureLog(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString& file, int* line,
                unsigned mode, int instanceID)
{
    s_Logged.push_back({message.c_str(), file.c_str(), *line, mode, instanceID});
}
} // namespace

TEST_F(PlayerNatives, ScriptLogsCarryTheirModeFileAndLine)
{
    GameObject& context = NewGameObject("Context");
    s_Logged.clear();
    // The hook is global: it is swapped for the log calls alone and set back to the stack trace
    // extraction before the first assertion can leave the test.
    SetLogMessageHook(&CaptureLog);
    {
        ConsoleCapture console;
        // Level 1 alone gets a context object, so its entry should carry an instance ID and the
        // others 0.
        for (int level : {0, 1, 2, 3, -1})
            Debug_Internal_Log(level, CreateScriptingString("bubble"), level == 1 ? WrapperOf(context) : nullptr);
    }
    SetLogMessageHook(&ExtractStackTraceForLogMessage);
    ASSERT_EQ(5u, s_Logged.size());
    // In the order of the levels above: 3 and -1 end in the same mode.
    const unsigned modes[] = {0x4400, 0x4200, 0x4100, 0x204000, 0x204000};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ("bubble", s_Logged[i].message);
        // File and line are the same for all five entries, whatever the level.
        EXPECT_EQ("runtime/ZentuEngineDebugBindings.gen", s_Logged[i].file);
        EXPECT_EQ(64, s_Logged[i].line);
        EXPECT_EQ(modes[i], s_Logged[i].mode) << i;
        EXPECT_EQ(i == 1 ? context.GetInstanceID() : 0, s_Logged[i].instanceID);
    }
}

// ---- Math ----

TEST(MathNatives, AngleAxisGuardsShortAxesAndDividesByTheLength)
{
    // A zero axis and one of length 1e-7 are both too short to normalise, and the result is the
    // identity.
    for (Vector3f axis : {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1e-7f, 0.0f, 0.0f)})
    {
        Quaternionf q = Quaternion_INTERNAL_CALL_AngleAxis(90.0f, &axis);
        EXPECT_EQ(0.0f, q.x);
        EXPECT_EQ(1.0f, q.w);
    }
    const Vector3f axis(0.0f, 0.0f, 2.0f);
    Quaternionf q = Quaternion_INTERNAL_CALL_AngleAxis(180.0f, &axis);
    // Written in the same order of float operations as the result is expected to have, because the
    // comparisons are exact. The half angle comes to about pi / 2.
    float half = 180.0f / 360.0f * 2.0f * 3.1415927f * 0.5f;
    EXPECT_EQ(0.0f, q.x);
    // sin(half) is divided by the axis length 2 and multiplied by the z component 2, so an axis
    // that is not of unit length still gives a unit rotation.
    EXPECT_EQ(std::sin(half) / 2.0f * 2.0f, q.z);
    EXPECT_EQ(std::cos(half), q.w);
}

TEST(MathNatives, InverseIsTheConjugateAndLerpClampsAndNormalises)
{
    // Its squared length is 1 + 4 + 9 + 16 = 30. A true inverse would divide by that, but w stays
    // 4 and x just changes sign.
    const Quaternionf scaled(1.0f, 2.0f, 3.0f, 4.0f);
    Quaternionf inverse = Quaternion_INTERNAL_CALL_Inverse(&scaled);
    EXPECT_EQ(-1.0f, inverse.x);
    EXPECT_EQ(-3.0f, inverse.z);
    EXPECT_EQ(4.0f, inverse.w);

    const Quaternionf a(0.0f, 0.0f, 0.0f, 1.0f);
    const Quaternionf b(0.0f, 1.0f, 0.0f, 0.0f);
    // A factor of 2 is held at 1, so this equals the end point computed next.
    Quaternionf beyond = Quaternion_INTERNAL_CALL_Lerp(&a, &b, 2.0f);
    Quaternionf end = Quaternion_INTERNAL_CALL_Lerp(&a, &b, 1.0f);
    EXPECT_EQ(end.y, beyond.y);
    EXPECT_EQ(end.w, beyond.w);
    const Quaternionf unnormalised(0.0f, 0.0f, 3.0f, 4.0f);
    const Quaternionf opposite = -unnormalised;
    // The dot product of the two is -25, so one end is negated before blending; a plain blend
    // halfway would be all zeros. What remains is (0, 0, 3, 4), and dividing by its length 5 gives
    // 0.6 and 0.8.
    Quaternionf same = Quaternion_INTERNAL_CALL_Lerp(&unnormalised, &opposite, 0.5f);
    EXPECT_FLOAT_EQ(0.6f, same.z);
    EXPECT_FLOAT_EQ(0.8f, same.w);

    // Factors below 0 are held at 0 and give the start, for quaternions and for the vectors below.
    Quaternionf before = Quaternion_INTERNAL_CALL_Slerp(&a, &b, -1.0f);
    EXPECT_EQ(1.0f, before.w);
    const Vector3f x(1.0f, 0.0f, 0.0f);
    const Vector3f y(0.0f, 1.0f, 0.0f);
    Vector3f start = Vector3_INTERNAL_CALL_Slerp(&x, &y, -1.0f);
    EXPECT_EQ(1.0f, start.x);
    EXPECT_EQ(0.0f, start.y);
}

TEST(MathNatives, LookRotationFallbacks)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    {
        ConsoleCapture console;
        Quaternionf q = Quaternion_INTERNAL_CALL_LookRotation(&zero, &up);
        EXPECT_EQ(1.0f, q.w);
        EXPECT_NE(std::string::npos, console.Text().find("Look rotation viewing vector is zero"));
    }
    // Parallel to up, so the two span no plane to build a frame from. The result is then the turn
    // from +z to the direction, and the length of 3 has no influence.
    const Vector3f along(0.0f, 3.0f, 0.0f);
    Quaternionf q = Quaternion_INTERNAL_CALL_LookRotation(&along, &up);
    Quaternionf expected = FromToRotationQuaternion(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(expected.x, q.x);
    EXPECT_EQ(expected.w, q.w);
}

TEST(MathNatives, MatrixInversionIdentityAndBuilders)
{
    Matrix4x4f singular = Matrix4x4f(Matrix4x4f::identity);
    // Clearing a whole row makes the determinant 0.
    singular.Get(1, 0) = singular.Get(1, 1) = singular.Get(1, 2) = singular.Get(1, 3) = 0.0f;
    // Starts as the identity, so the zeros checked below prove that a failed inversion overwrites
    // the destination.
    Matrix4x4f destination(Matrix4x4f::identity);
    EXPECT_FALSE(Matrix4x4_INTERNAL_CALL_Invert(&singular, &destination));
    Matrix4x4f inverse = Matrix4x4_INTERNAL_CALL_Inverse(&singular);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(0.0f, destination[i]);
        EXPECT_EQ(0.0f, inverse[i]);
    }
    Matrix4x4f nearly(Matrix4x4f::identity);
    // Off by 0.000009 still counts as identity and off by 0.00002 does not, so the tolerance lies
    // between the two.
    nearly.Get(2, 2) = 1.000009f;
    EXPECT_TRUE(Matrix4x4_get_isIdentity(&nearly));
    nearly.Get(2, 2) = 1.00002f;
    EXPECT_FALSE(Matrix4x4_get_isIdentity(&nearly));

    const Vector3f position(1.0f, 2.0f, 3.0f);
    const Quaternionf rotation = Quaternionf::identity();
    const Vector3f scale(2.0f, 3.0f, 4.0f);
    // With no rotation the scale stands on the diagonal and the translation in column 3, which the
    // transpose turns into row 3.
    Matrix4x4f trs = Matrix4x4_INTERNAL_CALL_TRS(&position, &rotation, &scale);
    EXPECT_EQ(2.0f, trs.Get(0, 0));
    EXPECT_EQ(4.0f, trs.Get(2, 2));
    EXPECT_EQ(3.0f, trs.Get(2, 3));
    Matrix4x4f transposed = Matrix4x4_INTERNAL_CALL_Transpose(&trs);
    EXPECT_EQ(3.0f, transposed.Get(3, 2));
}

TEST(MathNatives, BoundsQueries)
{
    // Centre and half size, so the box runs from -1 to 1 on each axis. The point at x = 3 is 2
    // away from the face, 4 when squared, and the ray from x = -5 enters after 4 units.
    const AABB box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const Vector3f inside(0.5f, 0.0f, 0.0f);
    const Vector3f outside(3.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Bounds_INTERNAL_CALL_Internal_Contains(&box, &inside));
    EXPECT_FALSE(Bounds_INTERNAL_CALL_Internal_Contains(&box, &outside));
    EXPECT_EQ(0.0f, Bounds_INTERNAL_CALL_Internal_SqrDistance(&box, &inside));
    EXPECT_EQ(4.0f, Bounds_INTERNAL_CALL_Internal_SqrDistance(&box, &outside));
    EXPECT_EQ(1.0f, Bounds_INTERNAL_CALL_Internal_GetClosestPoint(&box, &outside).x);
    EXPECT_EQ(0.5f, Bounds_INTERNAL_CALL_Internal_GetClosestPoint(&box, &inside).x);
    ScriptingRay ray{Vector3f(-5.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)};
    float distance = -1.0f;
    EXPECT_TRUE(Bounds_INTERNAL_CALL_Internal_IntersectRay(&ray, &box, &distance));
    EXPECT_EQ(4.0f, distance);
}

TEST_F(PlayerNatives, LayerNamesByNumberAndNumbersByName)
{
    Provide<TagManager>(kTagManagerSlot, kClassTagManager);
    EXPECT_EQ("Default", Text(LayerMask_LayerToName(0)));
    EXPECT_EQ(0, LayerMask_NameToLayer(CreateScriptingString("Default")));
    EXPECT_EQ(-1, LayerMask_NameToLayer(CreateScriptingString("Seabed")));
    // An index out of range yields an empty name and a console message, not an exception.
    for (int layer : {32, -1})
    {
        ConsoleCapture console;
        EXPECT_EQ("", Text(LayerMask_LayerToName(layer)));
        EXPECT_NE(std::string::npos, console.Text().find("Layer index out of bounds")) << layer;
    }
}

TEST_F(PlayerNatives, AsyncOperationDestroyGivesBackTheHoldersReference)
{
    // Static because the release hook is a plain function pointer and cannot capture.
    static std::vector<void*> released;
    released.clear();
    const AsyncOperationWaitHooks* saved = GetAsyncOperationWaitHooks();
    AsyncOperationWaitHooks hooks{};
    hooks.release = [](void* operation) { released.push_back(operation); };
    SetAsyncOperationWaitHooks(&hooks);

    // Just its address matters, as an opaque operation pointer that the hook records.
    int operation = 0;
    zm::ClassRecord* klass = GetScriptingManager().GetCommonClasses().asyncOperation;
    ASSERT_NE(nullptr, klass);
    // The operation pointer is the first field after the object header, and the test plants it
    // there directly.
    System::Object* holder = CreateScriptingObject(klass);
    *reinterpret_cast<void**>(reinterpret_cast<char*>(holder) + zm::kObjectHeaderSize) = &operation;
    AsyncOperation_InternalDestroy(holder);
    EXPECT_EQ(std::vector<void*>{&operation}, released);
    // Destroying releases the reference but leaves the pointer in the holder.
    EXPECT_EQ(&operation, *reinterpret_cast<void**>(reinterpret_cast<char*>(holder) + zm::kObjectHeaderSize));

    System::Object* empty = CreateScriptingObject(klass);
    // A holder without an operation and a null holder raise the same exception, and neither
    // reaches the release hook.
    EXPECT_EQ("System.NullReferenceException: GetRef", RaisedBy([&] { AsyncOperation_InternalDestroy(empty); }));
    EXPECT_EQ("System.NullReferenceException: GetRef", RaisedBy([&] { AsyncOperation_InternalDestroy(nullptr); }));
    EXPECT_EQ(1u, released.size());
    SetAsyncOperationWaitHooks(saved);
}

TEST_F(PlayerNatives, ManagedTimeInputAndRandomReachTheirNativesByName)
{
    // Calls a static managed method by name and parameter count and returns its boxed result. It
    // uses EXPECT because ASSERT returns without a value, which a lambda with a result cannot do;
    // a missing method therefore yields null.
    auto invoke = [](zm::ClassRecord* klass, const char* name, int parameterCount, void** arguments)
    {
        ScriptingMethodRef method = FindScriptingMethod(klass, name, parameterCount);
        EXPECT_TRUE(method) << name;
        System::Exception* exception = nullptr;
        System::Object* result = method ? InvokeScriptingMethod(method, nullptr, arguments, &exception) : nullptr;
        EXPECT_EQ(nullptr, exception) << name;
        return result;
    };
    float scale = 0.25f;
    // Value arguments are passed as pointers to the raw value, not as boxed objects.
    void* scaleArgument[] = {&scale};
    invoke(ZentuEngine::Time::StaticClass(), "set_timeScale", 1, scaleArgument);
    EXPECT_EQ(0.25f, m_Time->GetTimeScale());
    EXPECT_EQ(0.25f, zm::Unbox<float>(invoke(ZentuEngine::Time::StaticClass(), "get_timeScale", 0, nullptr)));
    Time_set_timeScale(1.0f);

    m_Input->SetKeyState(kKeySpace, true);
    int32_t space = kKeySpace;
    void* keyArgument[] = {&space};
    EXPECT_TRUE(zm::Unbox<bool>(invoke(ZentuEngine::Input::StaticClass(), "GetKeyDown", 1, keyArgument)));
    EXPECT_TRUE(ZentuEngine::Input::GetKey(kKeySpace));

    // Seeding alike before both calls makes the managed and the native draw comparable bit for
    // bit.
    SeedScriptingRandom(9);
    float fromNative = Random_Range(1.0f, 2.0f);
    SeedScriptingRandom(9);
    EXPECT_EQ(fromNative, ZentuEngine::Random::Range(1.0f, 2.0f));
    EXPECT_EQ(3, ZentuEngine::Random::Range(3, 3));
}
