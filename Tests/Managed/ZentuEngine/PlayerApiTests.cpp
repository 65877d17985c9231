// The static classes scripts talk to the player through: what the managed members pass to their
// natives (level loads, preferences, log levels and contexts), what they raise themselves, and the log
// handlers the engine reaches by name.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Application.h"
#include "Managed/ZentuEngine/Cursor.h"
#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/Input.h"
#include "Managed/ZentuEngine/PlayerPrefs.h"
#include "Managed/ZentuEngine/Random.h"
#include "Managed/ZentuEngine/Time.h"
#include "Managed/ZentuEngine/UnhandledExceptionHandler.h"
#include "Managed/ZentuEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/Records.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/InternalCalls/PlayerInternalCalls.h"
#include "Runtime/Mono/InternalCalls/ScriptingPlayerServices.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingStackTraces.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"
#include "Tests/Support/ConsoleCapture.h"

// Log handlers of the tests, recording "<handler>:<message>:<type>".
class TestLogListener : public System::Object
{
    ZM_CLASS(TestLogListener, System::Object)
public:
    // Shared by both handlers, so the list also shows the order in which they ran. It outlives a
    // single test, and SetUp empties it.
    static std::vector<std::string>& Heard()
    {
        static std::vector<std::string> heard;
        return heard;
    }
    // The type is written as its number, so message "bubble" of type 3 is recorded as
    // "main:bubble:3". The stack trace argument is ignored.
    static void OnMain(System::String* message, System::String*, ZentuEngine::LogType type)
    {
        Heard().push_back("main:" + Text(message) + ":" + std::to_string(int(type)));
    }
    static void OnAny(System::String* message, System::String*, ZentuEngine::LogType type)
    {
        Heard().push_back("any:" + Text(message) + ":" + std::to_string(int(type)));
    }
};

// Handler looks these methods up by name, so a handler that is not listed here cannot be found by
// it.
ZM_BEGIN_CLASS(TestLogListener, MonoTestScriptsImage, "", "TestLogListener")
ZM_METHOD(OnMain, zm::MethodAttr::Public)
ZM_METHOD(OnAny, zm::MethodAttr::Public)
ZM_END_CLASS()

namespace
{
using ZentuEngine::Application;
using ZentuEngine::Debug;

struct LevelLoad
{
    std::string name;
    // Holds -1 when the level was asked for by name.
    int32_t index;
    bool additive;
    bool mustCompleteNextFrame;
};
std::vector<LevelLoad> s_LevelLoads;
std::map<std::string, std::string> s_StoredStrings;
// Makes both preference setters report failure, which the managed side must turn into an
// exception.
bool s_StoreRefuses = false;

// The lambda is called on the spot to fill a constant table. Services not assigned here stay
// value-initialised, so a test that needs another one has to add it. The entries capture nothing
// and therefore keep their state in the globals above.
const ScriptingPlayerServices kTestPlayerServices = []
{
    ScriptingPlayerServices services{};
    services.loadLevelAsync = [](const char* name, int32_t index, bool additive, bool mustComplete) -> void*
    {
        // A std::string must not be built from a null pointer. The marker also keeps a null name
        // apart from an empty one, and the empty one is what the test expects for a load by index.
        s_LevelLoads.push_back({name ? name : "<null>", index, additive, mustComplete});
        // With no operation to hand out, LoadLevelAsync is expected to return null to the script.
        return nullptr;
    };
    // Integers are accepted but not stored; only the success or failure of the write matters to
    // the tests.
    services.setPreferenceInt = [](const char*, int32_t) { return !s_StoreRefuses; };
    services.setPreferenceString = [](const char* key, const char* value)
    {
        // Leaves before the map is touched, so a refused write keeps the old value.
        if (s_StoreRefuses)
            return false;
        s_StoredStrings[key] = value;
        return true;
    };
    // Echoes the fallback, which exposes the default that the managed overload passed: 0 when the
    // script gives none, otherwise its own, such as 7.
    services.getPreferenceInt = [](const char*, int32_t fallback) { return fallback; };
    services.getPreferenceString = [](const char* key, const char* fallback)
    {
        auto found = s_StoredStrings.find(key);
        return EngineString(found == s_StoredStrings.end() ? fallback : found->second.c_str());
    };
    return services;
}();

struct LoggedEntry
{
    std::string message;
    // The raw mode bits. The tests compare them with one another and not with fixed values.
    unsigned mode;
    int instanceID;
};
std::vector<LoggedEntry> s_PlayerApiLogged;

// Installed as the log hook. It copies the text, because the entries are read after the logging
// call has returned, and ignores the stack trace and file arguments.
void CapturePlayerApiLog(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*,
                         unsigned mode, int instanceID)
{
    s_PlayerApiLogged.push_back({message.c_str(), mode, instanceID});
}

class PlayerApi : public InternalCallTest
{
protected:
    void SetUp() override
    {
        m_Input = &Provide<InputManager>(kInputManagerSlot, kClassInputManager);
        Provide<TimeManager>(kTimeManagerSlot, kClassTimeManager);
        // Input state, recorded calls and stored strings are all shared between tests, so each
        // test begins by emptying them.
        m_Input->ResetInputState();
        s_LevelLoads.clear();
        s_StoredStrings.clear();
        s_StoreRefuses = false;
        s_PlayerApiLogged.clear();
        TestLogListener::Heard().clear();
        SetScriptingPlayerServices(&kTestPlayerServices);
    }
    // Undoes the global settings before the base class tears down: the services table, the log
    // hook and the two static handlers, which would otherwise still be called when later tests
    // log.
    void TearDown() override
    {
        SetScriptingPlayerServices(nullptr);
        // Tests that swap the hook put it back themselves; doing it here as well covers a test
        // that ends early.
        SetLogMessageHook(&ExtractStackTraceForLogMessage);
        Application::s_LogCallbackHandler = nullptr;
        Application::s_LogCallbackHandlerThreaded = nullptr;
        m_Input->ResetInputState();
        InternalCallTest::TearDown();
    }
    static ZentuEngine::LogMessageHandler* Handler(const char* method)
    {
        // The lookup goes by name and by a parameter count of 3, which both handlers have. The
        // delegate's target is null because the handlers are static.
        const zm::MethodRecord* record = zm::FindMethod(TestLogListener::StaticClass(), method, 3);
        return static_cast<ZentuEngine::LogMessageHandler*>(
            zm::NewDelegate(ZentuEngine::LogMessageHandler::StaticClass(), nullptr, record));
    }
    InputManager* m_Input = nullptr;
};

TEST_F(PlayerApi, LoadLevelAsyncPassesNameOrIndexAndAsksForCompletionNextFrame)
{
    ConsoleCapture console;
    EXPECT_EQ(nullptr, Application::LoadLevelAsync(zm::NewString("Reef")));
    EXPECT_EQ(nullptr, Application::LoadLevelAsync(3));
    ASSERT_EQ(2u, s_LevelLoads.size());
    EXPECT_EQ("Reef", s_LevelLoads[0].name);
    // Loading by name passes -1 as the index, while loading by index passes an empty name, so the
    // native can tell the two forms apart.
    EXPECT_EQ(-1, s_LevelLoads[0].index);
    EXPECT_EQ("", s_LevelLoads[1].name) << "a null name reaches the native as empty";
    EXPECT_EQ(3, s_LevelLoads[1].index);
    // Neither overload lets the script choose these flags, so both loads must arrive as not
    // additive and due to complete in the next frame.
    for (const LevelLoad& load : s_LevelLoads)
    {
        EXPECT_FALSE(load.additive);
        EXPECT_TRUE(load.mustCompleteNextFrame);
    }
    EXPECT_EQ("5.2.1f1", Text(Application::get_zentuVersion()));
}

TEST_F(PlayerApi, PreferencesPassTheirDefaultsAndARefusedWriteRaises)
{
    ZentuEngine::PlayerPrefs::SetString(zm::NewString("diver"), zm::NewString("Ada"));
    EXPECT_EQ("Ada", Text(ZentuEngine::PlayerPrefs::GetString(zm::NewString("diver"))));
    // A missing key gives the default the overload passes, which is an empty string unless the
    // script supplies one.
    EXPECT_EQ("", Text(ZentuEngine::PlayerPrefs::GetString(zm::NewString("ship"))));
    EXPECT_EQ("Kelp", Text(ZentuEngine::PlayerPrefs::GetString(zm::NewString("ship"), zm::NewString("Kelp"))));
    EXPECT_EQ(0, ZentuEngine::PlayerPrefs::GetInt(zm::NewString("depth")));
    EXPECT_EQ(7, ZentuEngine::PlayerPrefs::GetInt(zm::NewString("depth"), 7));

    s_StoreRefuses = true;
    // The unary plus turns each lambda into a plain function pointer, giving both the same type so
    // that the list can be looped over. Finding the prefix with rfind at position 0 is a
    // starts-with test, so the rest of the message may vary.
    for (auto write : {+[] { ZentuEngine::PlayerPrefs::SetInt(zm::NewString("depth"), 1); },
                       +[] { ZentuEngine::PlayerPrefs::SetString(zm::NewString("diver"), zm::NewString("Bo")); }})
        EXPECT_EQ(0u, RaisedBy(write).rfind("ZentuEngine.PlayerPrefsWriteException: ", 0)) << RaisedBy(write);
    EXPECT_EQ("Ada", Text(ZentuEngine::PlayerPrefs::GetString(zm::NewString("diver")))) << "the old value stays";
}

TEST_F(PlayerApi, DebugLogsAtItsLevelsWithTheContextsInstanceID)
{
    GameObject& context = NewGameObject("Context");
    auto* contextWrapper = static_cast<ZentuEngine::Object*>(WrapperOf(context));
    // The hook is swapped only around the logging calls and put back before the first ASSERT,
    // which would leave the test at once on failure.
    SetLogMessageHook(&CapturePlayerApiLog);
    {
        ConsoleCapture console;
        // A null message is logged as the text "Null" by Log and by the one-argument LogError; the
        // calls at the end of the test raise instead.
        Debug::Log(nullptr);
        Debug::Log(zm::NewString("bubble"));
        Debug::LogWarning(zm::NewString("shark"), contextWrapper);
        Debug::LogError(zm::NewString("leak"), contextWrapper);
        Debug::LogError(nullptr);
    }
    SetLogMessageHook(&ExtractStackTraceForLogMessage);
    ASSERT_EQ(5u, s_PlayerApiLogged.size());
    const char* messages[] = {"Null", "bubble", "shark", "leak", "Null"};
    // Entries logged without a context carry instance ID 0; the two with a context carry that
    // object's ID.
    const int ids[] = {0, 0, context.GetInstanceID(), context.GetInstanceID(), 0};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(messages[i], s_PlayerApiLogged[i].message) << i;
        EXPECT_EQ(ids[i], s_PlayerApiLogged[i].instanceID) << i;
    }
    // Modes are compared only with each other, so the actual flag values can change without
    // breaking the test.
    EXPECT_EQ(s_PlayerApiLogged[0].mode, s_PlayerApiLogged[1].mode);
    EXPECT_NE(s_PlayerApiLogged[1].mode, s_PlayerApiLogged[2].mode) << "warnings log at their own level";
    EXPECT_NE(s_PlayerApiLogged[2].mode, s_PlayerApiLogged[3].mode) << "errors log at their own level";

    // Null is not treated alike everywhere: LogWarning raises with or without a context argument,
    // and LogError raises only in the form that takes a context.
    for (auto call : {+[] { Debug::LogWarning(nullptr); }, +[] { Debug::LogWarning(nullptr, nullptr); },
                      +[] { Debug::LogError(nullptr, nullptr); }})
        EXPECT_EQ(0u, RaisedBy(call).rfind("System.NullReferenceException", 0));
}

TEST_F(PlayerApi, AnExceptionChainIsLoggedOutermostFirstOneErrorPerLevel)
{
    // Built from the inside out, since each exception takes its inner one in its constructor. The
    // log must then show the reverse order, starting with "dive aborted".
    auto* innermost = zm::New<System::Exception>();
    innermost->ctor(zm::NewString("seal cracked"));
    auto* middle = zm::New<System::Exception>();
    middle->ctor(zm::NewString("pressure lost"), innermost);
    auto* outer = zm::New<System::Exception>();
    outer->ctor(zm::NewString("dive aborted"), middle);
    SetLogMessageHook(&CapturePlayerApiLog);
    {
        ConsoleCapture console;
        ZentuEngine::UnhandledExceptionHandler::PrintException(zm::NewString("Unhandled: "), outer);
    }
    SetLogMessageHook(&ExtractStackTraceForLogMessage);
    ASSERT_EQ(3u, s_PlayerApiLogged.size());
    const char* order[] = {"dive aborted", "pressure lost", "seal cracked"};
    // Searches for each text within the entry instead of comparing the whole, as the logged
    // message may hold more than the exception's own text.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(std::string::npos, s_PlayerApiLogged[i].message.find(order[i])) << s_PlayerApiLogged[i].message;
}

TEST_F(PlayerApi, TheEnginesLogDispatchReachesTheMainThreadHandlerOnlyOnTheMainThread)
{
    Application::s_LogCallbackHandler = Handler("OnMain");
    Application::s_LogCallbackHandlerThreaded = Handler("OnAny");
    // Goes in by the engine's route, and both handlers must hear the message, the main-thread one
    // first.
    EXPECT_TRUE(InvokeApplicationLogCallback("bubble", "", 3));
    EXPECT_EQ(TestLogListener::Heard(), std::vector<std::string>({"main:bubble:3", "any:bubble:3"}));
    TestLogListener::Heard().clear();
    // The last argument says whether the call is on the main thread. With false, only the threaded
    // handler may run, and LogType::Warning is recorded as 2.
    Application::CallLogCallback(zm::NewString("far"), zm::NewString(""), ZentuEngine::LogType::Warning, false);
    EXPECT_EQ(TestLogListener::Heard(), std::vector<std::string>({"any:far:2"}));
}

TEST_F(PlayerApi, InputRefusalsReachTheScriptAndTheTimeScaleKeepsItsRange)
{
    // Key 0 is accepted and simply reads as not pressed, whereas 570 is refused with an exception.
    EXPECT_FALSE(ZentuEngine::Input::GetKey(0));
    EXPECT_EQ("System.ArgumentException: Invalid KeyCode enum.", RaisedBy([] { ZentuEngine::Input::GetKey(570); }));
    EXPECT_EQ("System.ArgumentException: Input Key named: Harpoon is unknown",
              RaisedBy([] { ZentuEngine::Input::GetKey(zm::NewString("Harpoon")); }));
    EXPECT_EQ("System.ArgumentException: Invalid mouse button index.",
              RaisedBy([] { ZentuEngine::Input::GetMouseButton(7); }));
    // Set straight on the engine's input manager, so reading it through the script class shows
    // that the value comes from there.
    m_Input->m_ScrollDelta.y = -1.5f;
    EXPECT_EQ(-1.5f, ZentuEngine::Input::get_mouseScrollDelta().y);

    // A valid scale comes first, so that the refused 150 can be seen to leave 0.5 in place instead
    // of being clamped to 100.
    ZentuEngine::Time::set_timeScale(0.5f);
    ConsoleCapture console;
    ZentuEngine::Time::set_timeScale(150.0f);
    EXPECT_EQ(0.5f, ZentuEngine::Time::get_timeScale());
    EXPECT_NE(std::string::npos, console.Text().find("Time.timeScale is out of range. Needs to be between 0 and 100."));
    // Unlike the time scale, a step that is too small is not refused but raised to the minimum of
    // 0.0001.
    ZentuEngine::Time::set_fixedDeltaTime(0.0f);
    EXPECT_EQ(0.0001f, ZentuEngine::Time::get_fixedDeltaTime());
    // TearDown resets the input but not the time settings, so the test puts scale and step back
    // itself.
    ZentuEngine::Time::set_timeScale(1.0f);
    ZentuEngine::Time::set_fixedDeltaTime(0.02f);
}

TEST_F(PlayerApi, RandomRangesKeepTheirBounds)
{
    using ZentuEngine::Random;
    // Seeding twice with 7 restarts the same sequence. Since Range(5, 5) runs between the second
    // seeding and the draw, an equal first value proves that it used none of the sequence.
    SeedScriptingRandom(7);
    const float first = Random::get_value();
    SeedScriptingRandom(7);
    EXPECT_EQ(5, Random::Range(5, 5));
    EXPECT_EQ(first, Random::get_value()) << "an empty integer range draws nothing";
    for (int i = 0; i < 2000; ++i)
    {
        // The first bound can be drawn and the second cannot: Range(0, 10) gives 0 to 9, and the
        // reversed Range(10, 0) gives 1 to 10.
        const int32_t up = Random::Range(0, 10);
        EXPECT_TRUE(up >= 0 && up < 10) << up;
        const int32_t down = Random::Range(10, 0);
        EXPECT_TRUE(down >= 1 && down <= 10) << down;
        // Floats differ from integers here: the lower bound 0 is never expected, while the upper
        // bound 1 may occur.
        const float unit = Random::Range(0.0f, 1.0f);
        EXPECT_TRUE(unit > 0.0f && unit <= 1.0f) << unit;
    }
}

// The probe for a GUI native keeps the module from being registered again if that has already
// happened, as the right side of the && runs only when the lookup finds nothing.
TEST_F(PlayerApi, TheCursorMembersReachTheScreenManager)
{
    // The GUI module registers the cursor's natives in the player; here once, for this test.
    static const bool registered =
        (zm::ResolveInternalCall("ZentuEngine.GUI::get_enabled") == nullptr && (RegisterIMGUIModule(), true));
    (void)registered;
    // The cursor members work on the screen manager, so it has to exist before the first of them
    // is called and stay until the last check.
    CreateScreenManager();
    ZentuEngine::Cursor::set_visible(false);
    EXPECT_FALSE(GetScreenManager().GetShowCursor());
    EXPECT_FALSE(ZentuEngine::Cursor::get_visible());
    // Locked and None are both set, so the test sees the lock switch on and off again in the
    // manager itself.
    ZentuEngine::Cursor::set_lockState(ZentuEngine::CursorLockMode::Locked);
    EXPECT_TRUE(GetScreenManager().GetCursorLock());
    ZentuEngine::Cursor::set_lockState(ZentuEngine::CursorLockMode::None);
    EXPECT_FALSE(GetScreenManager().GetCursorLock());
    // The checks above are all EXPECTs, which carry on after a failure, so the manager is
    // destroyed even when one of them fails.
    DestroyScreenManager();
}
} // namespace
