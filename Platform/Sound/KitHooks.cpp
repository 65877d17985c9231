/*
 * Keeps the injected failures and the call trace behind the entry check, both guarded by
 * gHookMutex. Rearm derives gHooksArmed from them, so calls take the slow path only while a trace
 * runs or a failure is pending. There a call is traced first, then matched by name against the
 * injections in the order they were added. Report works apart from this and depends on the debug
 * level alone.
 */
#include "Platform/Sound/KitHooks.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Sound/SoundKitHooks.h"

namespace zsound
{
std::atomic<bool> gHooksArmed{false};
std::atomic<unsigned> gDebugLevel{0};

namespace
{
struct Injection
{
    std::string call;
    int skip;
    int fail;
    FMOD_RESULT result;
};

// Test-only state: plain std containers, kept apart from the counted kit memory on purpose.
std::mutex gHookMutex;
std::vector<Injection> gInjections;
bool gTracing = false;
std::vector<std::string> gTrace;

// Callers hold gHookMutex and call this after changing the trace flag or the list.
void Rearm()
{
    gHooksArmed.store(gTracing || !gInjections.empty(), std::memory_order_relaxed);
}
} // namespace

FMOD_RESULT EnterCallSlow(const char* call)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    if (gTracing)
        gTrace.emplace_back(call);
    for (size_t i = 0; i < gInjections.size(); ++i)
    {
        Injection& injection = gInjections[i];
        if (injection.call != call)
            continue;
        // A skipped call still goes on to later injections of the same name. With skip 2 and fail
        // 1, the third call fails.
        if (injection.skip > 0)
        {
            --injection.skip;
            continue;
        }
        // Copied out first, because the erase below invalidates the reference.
        FMOD_RESULT result = injection.result;
        if (--injection.fail <= 0)
        {
            gInjections.erase(gInjections.begin() + long(i));
            Rearm();
        }
        return result;
    }
    return FMOD_OK;
}

FMOD_RESULT Report(const char* call, FMOD_RESULT result)
{
    if (result != FMOD_OK && gDebugLevel.load(std::memory_order_relaxed) != 0)
        std::fprintf(stderr, "sound kit: %s failed: %s\n", call, FMOD_ErrorString(result));
    return result;
}

void InjectFailure(const char* call, int skipCalls, int failCount, FMOD_RESULT result)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    if (failCount > 0)
        gInjections.push_back({call, skipCalls, failCount, result});
    Rearm();
}

void ClearInjectedFailures()
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    gInjections.clear();
    Rearm();
}

void StartCallTrace()
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    gTracing = true;
    gTrace.clear();
    Rearm();
}

std::vector<std::string> StopCallTrace()
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    gTracing = false;
    Rearm();
    return std::move(gTrace);
}
} // namespace zsound

FMOD_RESULT FMOD::Debug_SetLevel(zsound::DebugLevel level)
{
    ZSOUND_ENTER("Debug_SetLevel");
    zsound::gDebugLevel.store(level, std::memory_order_relaxed);
    return FMOD_OK;
}
