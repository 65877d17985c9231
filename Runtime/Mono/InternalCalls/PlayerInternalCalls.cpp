/*
 * Implements the calls scripts make for application, time, input, random numbers, preferences and
 * exception logging. Most bodies are thin: they turn managed strings into UTF-8, ask a manager or
 * a ForScript service, and convert the answer back to a managed value. The random calls are the
 * exception, since they compute their results here from one shared state, s_Random. Each draw
 * advances that state, so the number and order of draws decide what a given seed produces.
 */
#include "Runtime/Mono/InternalCalls/PlayerInternalCalls.h"

#include <cmath>
#include <ctime>

#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/CoroutineWaits.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/InternalCalls/ScriptingPlayerServices.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingStackTraces.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyCodes.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const char* const kEngineVersion = "5.2.1f1";
constexpr int32_t kPlatformCode = 8;
// Valid button indices are 0 to 6.
constexpr int32_t kMouseButtonCount = 7;

// ---- Random ----

ScriptingRandomState s_Random;

// Seeded by a static initialiser, before the engine starts.
struct SeedAtLoad
{
    // The clock is read in whole seconds, so two runs started within the same second get the same
    // seed. s_Random is defined above this object and is therefore initialised before it; the
    // other way round, its own initialisation could overwrite the seed.
    SeedAtLoad() { SeedScriptingRandom(uint32_t(std::time(nullptr))); }
} s_SeedAtLoad;

// One xorshift step over four words: x is mixed into the new w while y, z and w move down one
// place. Seed 0 gives w = 1900727103 and x = 0, so the first result is w ^ (w >> 19) = 1900725526.
// A state of four zeros would yield zero for ever.
uint32_t RandomStep()
{
    ScriptingRandomState& s = s_Random;
    uint32_t t = s.x ^ (s.x << 11);
    s.x = s.y;
    s.y = s.z;
    s.z = s.w;
    s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
    return s.w;
}

// 23 random bits scaled by one unit in the last place above 2^-23: 0 up to and including 1.
float RandomFraction(uint32_t bits)
{
    // The mask drops the top nine bits, and the 23 that remain fit a float exactly, so the
    // conversion doesn't round. 0x400000 comes out as about 0.5.
    return float(bits & 0x7FFFFFu) * 1.192093e-7f;
}

// The fraction weights a, not b, so 0 gives b and 1 gives a. With f = 0.25, a = 0 and b = 8 the
// result is 6. Turning it round would change the values a seed produces.
float RangedFraction(float f, float a, float b)
{
    return f * a + (1.0f - f) * b;
}

// ---- Input ----

KeyCode CheckedKeyCode(int32_t key)
{
    if (key < 0 || key >= kKeyCodeCount)
        RaiseArgumentException("Invalid KeyCode enum.");
    return key;
}

// Mouse buttons sit in the key code range from kKeyMouse0 upwards, so button 2 becomes kKeyMouse0
// + 2 and the mouse queries can use the ordinary key functions.
KeyCode MouseButtonKey(int32_t button)
{
    if (button < 0 || button >= kMouseButtonCount)
        RaiseArgumentException("Invalid mouse button index.");
    return kKeyMouse0 + button;
}

System::String* StringResult(const EngineString& text)
{
    return CreateScriptingStringWithLength(text.c_str(), text.size());
}
} // namespace

// Returns the live state by reference, so writing through it changes the next draw.
ScriptingRandomState& GetScriptingRandomState()
{
    return s_Random;
}

// Each word is the one before times 1812433253 plus 1, modulo 2^32, with the constants multiplied
// out. Seed 0 gives 0, 1, 1812433254 and 1900727103. Whenever x is 0, y is 1, so no seed leaves
// the state all zero.
void SeedScriptingRandom(uint32_t t)
{
    s_Random.x = t;
    s_Random.y = t * 1812433253u + 1u;
    s_Random.z = t * 88293849u + 1812433254u;
    s_Random.w = t * 1790253981u + 1900727103u;
}

// ---- Application -----------------------------------------------------------------------------------

bool Application_get_isEditor()
{
    return false;
}

bool Application_get_isPlaying()
{
    return ApplicationIsPlaying();
}

System::String* Application_get_dataPath()
{
    return StringResult(GetDataFolderPath());
}

System::String* Application_get_loadedLevelName()
{
    return StringResult(GetLoadedLevelNameForScript());
}

System::String* Application_get_zentuVersion()
{
    return CreateScriptingString(kEngineVersion);
}

void Application_OpenURL(System::String* url)
{
    // The converted string is a temporary that lives until the end of the full expression, so its
    // c_str() stays valid during the call. The same pattern is used throughout the file.
    OpenURLForScript(ScriptingStringArgumentToUTF8(url).c_str());
}

void Application_Quit()
{
    // Only sets a flag; control returns to the script.
    GetInputManager().SetShouldQuit(true);
}

void Application_set_targetFrameRate(int32_t frameRate)
{
    SetTargetFrameRateForScript(frameRate);
}

void AsyncOperation_InternalDestroy(System::Object* self)
{
    // The type is never completed: it just gives the holder lookup something to refer to, and only
    // the address is passed on.
    struct Operation;
    Operation& operation = ScriptingHolderGetRef<Operation>(self);
    const AsyncOperationWaitHooks* hooks = GetAsyncOperationWaitHooks();
    if (hooks != nullptr && hooks->release != nullptr)
        hooks->release(&operation);
}

// Starts the load first, then wraps the native pointer in a managed AsyncOperation. The pointer is
// written directly behind the object header, so the managed class must keep its pointer field
// first. The result is null if no operation was started or no wrapper could be created.
System::Object* Application_LoadLevelAsync(System::String* levelName, int32_t index, bool additive,
                                           bool mustCompleteNextFrame)
{
    EngineString name = ScriptingStringArgumentToUTF8(levelName);
    void* operation = LoadLevelAsyncForScript(name.c_str(), index, additive, mustCompleteNextFrame);
    if (operation == nullptr)
        return nullptr;
    ScriptingManager* manager = GetScriptingManagerOrNull();
    zm::ClassRecord* klass = manager ? manager->GetCommonClasses().asyncOperation : nullptr;
    System::Object* result = klass ? CreateScriptingObject(klass) : nullptr;
    if (result == nullptr)
        return nullptr;
    *reinterpret_cast<void**>(reinterpret_cast<char*>(result) + zm::kObjectHeaderSize) = operation;
    return result;
}

int32_t Application_get_platform()
{
    return kPlatformCode;
}

// ---- Time ------------------------------------------------------------------------------------------

int32_t Time_get_frameCount()
{
    return GetTimeManager().GetFrameCount();
}

float Time_get_deltaTime()
{
    return GetTimeManager().GetDeltaTime();
}

float Time_get_fixedDeltaTime()
{
    return GetTimeManager().GetFixedDeltaTime();
}

float Time_get_fixedTime()
{
    return float(GetTimeManager().GetFixedTime());
}

float Time_get_realtimeSinceStartup()
{
    return float(GetTimeManager().GetRealtime());
}

float Time_get_time()
{
    // Scripts receive the time in single precision, which gets coarser as it grows: from 131072
    // seconds on, neighbouring values are 1/64 second apart.
    return float(GetTimeManager().GetCurTime());
}

float Time_get_timeScale()
{
    return GetTimeManager().GetTimeScale();
}

float Time_get_timeSinceLevelLoad()
{
    return float(GetTimeManager().GetTimeSinceLevelLoad());
}

float Time_get_unscaledDeltaTime()
{
    return float(GetTimeManager().GetUnscaledDeltaTime());
}

float Time_get_unscaledTime()
{
    return float(GetTimeManager().GetFrameTime());
}

void Time_set_fixedDeltaTime(float value)
{
    GetTimeManager().SetFixedDeltaTime(value);
}

void Time_set_timeScale(float value)
{
    GetTimeManager().SetTimeScale(value);
}

// ---- Input -----------------------------------------------------------------------------------------

bool Input_GetButton(System::String* buttonName)
{
    return GetInputManager().GetButton(ScriptingStringArgumentToUTF8(buttonName).c_str());
}

bool Input_GetButtonDown(System::String* buttonName)
{
    return GetInputManager().GetButtonDown(ScriptingStringArgumentToUTF8(buttonName).c_str());
}

bool Input_GetKeyDownInt(int32_t key)
{
    // kKeyNone is answered with false before the range check, so it neither raises nor reaches the
    // input manager.
    return key != kKeyNone && GetInputManager().GetKeyDown(CheckedKeyCode(key));
}

bool Input_GetKeyInt(int32_t key)
{
    return key != kKeyNone && GetInputManager().GetKey(CheckedKeyCode(key));
}

bool Input_GetKeyString(System::String* name)
{
    EngineString text = ScriptingStringArgumentToUTF8(name);
    KeyCode key = StringToKeyCode(text.c_str());
    // Unlike the integer version, a name that maps to kKeyNone raises an exception.
    if (key == kKeyNone)
        RaiseArgumentException("Input Key named: %s is unknown", text.c_str());
    return GetInputManager().GetKey(key);
}

bool Input_GetKeyUpInt(int32_t key)
{
    return key != kKeyNone && GetInputManager().GetKeyUp(CheckedKeyCode(key));
}

bool Input_GetMouseButton(int32_t button)
{
    return GetInputManager().GetKey(MouseButtonKey(button));
}

bool Input_GetMouseButtonDown(int32_t button)
{
    return GetInputManager().GetKeyDown(MouseButtonKey(button));
}

bool Input_GetMouseButtonUp(int32_t button)
{
    return GetInputManager().GetKeyUp(MouseButtonKey(button));
}

bool Input_get_mousePresent()
{
    return false;
}

float Input_GetAxis(System::String* axisName)
{
    return GetInputManager().GetAxis(ScriptingStringArgumentToUTF8(axisName).c_str());
}

float Input_GetAxisRaw(System::String* axisName)
{
    return GetInputManager().GetAxisRaw(ScriptingStringArgumentToUTF8(axisName).c_str());
}

System::String* Input_get_compositionString()
{
    return StringResult(GetInputManager().GetCompositionString());
}

void Input_INTERNAL_get_mousePosition(Vector3f* value)
{
    const InputManager& input = GetInputManager();
    *value = Vector3f(input.m_MousePos.x, input.m_MousePos.y, 0.0f);
}

void Input_INTERNAL_get_mouseScrollDelta(Vector2f* value)
{
    const InputManager& input = GetInputManager();
    value->x = input.m_ScrollDelta.x;
    value->y = input.m_ScrollDelta.y;
}

void Input_INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    InputManager::Vector2 position;
    position.x = value->x;
    position.y = value->y;
    GetInputManager().SetCompositionCursorPos(position);
}

// Kept for scripts that call it; axes settle by themselves from the next frame's input.
void Input_ResetInputAxes() {}

void Input_set_imeCompositionMode(int32_t mode)
{
    GetInputManager().SetIMECompositionMode(mode);
}

// ---- Random ----------------------------------------------------------------------------------------

int32_t Random_RandomRangeInt(int32_t min, int32_t max)
{
    // Differences and sums in unsigned 32-bit arithmetic: ranges wider than 2^31 must not overflow.
    if (min < max)
        return int32_t(uint32_t(min) + RandomStep() % (uint32_t(max) - uint32_t(min)));
    // The first bound is included and the second is not, in either direction: (2, 5) gives 2 to 4,
    // and (5, 2) gives 5, 4 or 3.
    if (min > max)
        return int32_t(uint32_t(min) - RandomStep() % (uint32_t(min) - uint32_t(max)));
    // Equal bounds return without a draw, which avoids a remainder by zero and leaves the random
    // state as it was.
    return min;
}

float Random_Range(float min, float max)
{
    return RangedFraction(RandomFraction(RandomStep()), min, max);
}

float Random_get_value()
{
    return RandomFraction(RandomStep());
}

void Random_INTERNAL_get_insideUnitSphere(Vector3f* value)
{
    float z = RangedFraction(RandomFraction(RandomStep()), -1.0f, 1.0f);
    float angle = RangedFraction(RandomFraction(RandomStep()), 0.0f, 6.2831855f);
    // Volume grows with the cube of the radius, so the cube root spreads points evenly: a fraction
    // of 0.125 gives radius 0.5, and the inner half-radius ball holds an eighth of the volume.
    float radius = std::pow(RandomFraction(RandomStep()), 0.33333334f);
    float planar = std::sqrt(1.0f - z * z);
    *value = Vector3f(planar * std::cos(angle) * radius, planar * std::sin(angle) * radius, z * radius);
}

void Random_INTERNAL_get_rotation(Quaternionf* value)
{
    Quaternionf q;
    q.x = RangedFraction(RandomFraction(RandomStep()), -1.0f, 1.0f);
    q.y = RangedFraction(RandomFraction(RandomStep()), -1.0f, 1.0f);
    q.z = RangedFraction(RandomFraction(RandomStep()), -1.0f, 1.0f);
    q.w = RangedFraction(RandomFraction(RandomStep()), -1.0f, 1.0f);
    float length = Magnitude(q);
    // A length near zero can't be divided by reliably, so it becomes the identity. The sign is
    // then chosen so that w is not negative; q and -q are the same rotation.
    q = length < 1e-5f ? Quaternionf::identity() : q / length;
    *value = q.w < 0.0f ? -q : q;
}

// ---- PlayerPrefs -----------------------------------------------------------------------------------

bool PlayerPrefs_TrySetInt(System::String* key, int32_t value)
{
    return SetPreferenceIntForScript(ScriptingStringArgumentToUTF8(key).c_str(), value);
}

bool PlayerPrefs_TrySetSetString(System::String* key, System::String* value)
{
    return SetPreferenceStringForScript(ScriptingStringArgumentToUTF8(key).c_str(),
                                        ScriptingStringArgumentToUTF8(value).c_str());
}

int32_t PlayerPrefs_GetInt(System::String* key, int32_t defaultValue)
{
    return GetPreferenceIntForScript(ScriptingStringArgumentToUTF8(key).c_str(), defaultValue);
}

System::String* PlayerPrefs_GetString(System::String* key, System::String* defaultValue)
{
    // The default also passes through UTF-8 and StringResult, so the caller doesn't get its own
    // defaultValue reference back.
    return StringResult(GetPreferenceStringForScript(ScriptingStringArgumentToUTF8(key).c_str(),
                                                     ScriptingStringArgumentToUTF8(defaultValue).c_str()));
}

// ---- Debug -----------------------------------------------------------------------------------------

bool Debug_get_isDebugBuild()
{
    BuildSettings* settings = GetBuildSettingsOrNull();
    // Missing build settings count as a non-debug build.
    return settings != nullptr && settings->isDebugBuild;
}

void Debug_Internal_LogException(System::Exception* exception, System::Object* context)
{
    LogScriptingException(exception, GetInstanceIDFromWrapper(context), "");
}
