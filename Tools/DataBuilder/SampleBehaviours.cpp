/*
 * Sets up the sample's managed scripts: it wakes the scripting manager, binds script assets to
 * their classes and attaches the Turner behaviour. The calls build on each other: the manager must
 * be awake before a script resolves, and the Turner's script must be filled before its behaviour
 * gets an instance.
 */
#include "Tools/DataBuilder/SampleBehaviours.h"

#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"
#include "Tools/DataBuilder/SampleScripts/Turner.h"
#include "Tools/DataBuilder/StreamRoundTrip.h"

void WakeSampleScripting(MonoManager& manager)
{
    // The names go in before Awake, so that the manager wakes with the full list.
    manager.m_AssemblyNames.push_back("ZentuEngine.dll");
    manager.m_AssemblyNames.push_back(kSampleScriptsAssembly);
    manager.m_AssemblyNames.push_back("ZentuEngine.UI.dll");
    // As the player loads it: awake before it takes its slot.
    manager.Awake(kAwakeFromLoad);
    SetManagerInSlot(kMonoManagerSlot, &manager);
}

bool FillSampleScript(MonoScript& script, std::string& error)
{
    script.Init(EngineString(), "Turner", "Samples", kSampleScriptsAssembly, false);
    script.SetName("Turner");
    script.Resolve();
    // Comparing with the exact class lets FillSampleTurner cast the behaviour's instance to
    // Samples::Turner without a check.
    if (script.GetClass() == Samples::Turner::StaticClass())
        return true;
    error = std::string("the script Samples.Turner cannot be found in ") + kSampleScriptsAssembly;
    return false;
}

bool FillOtherSampleScript(MonoScript& script, const char* className, std::string& error)
{
    script.Init(EngineString(), className, "Samples", kSampleScriptsAssembly, false);
    script.SetName(className);
    script.Resolve();
    // The class is known only by its name here, so finding one is the whole test.
    if (script.GetClass() != nullptr)
        return true;
    error = std::string("the script Samples.") + className + " cannot be found in " + kSampleScriptsAssembly;
    return false;
}

bool FillSampleTurner(MonoScript& script, MonoBehaviour& behaviour, GameObject& gameObject, MonoBehaviour& scratch,
                      std::string& error)
{
    gameObject.AddComponentInternal(&behaviour);
    // Must come before GetInstance, which needs the script to know its class.
    behaviour.SetScript(PPtr<MonoScript>(script.GetInstanceID()));
    auto* turner = static_cast<Samples::Turner*>(behaviour.GetInstance());
    if (turner == nullptr)
    {
        error = "the script behaviour Samples.Turner cannot be instantiated";
        return false;
    }
    turner->degreesPerSecond = kSampleTurnerDegreesPerSecond;
    turner->framesUnderwater = kSampleTurnerFramesUnderwater;
    turner->surfacedName = zm::NewString(kSampleTurnerSurfacedName);
    std::vector<uint8_t> bytes;
    // Runs after the fields are set so that the comparison covers them; the bytes themselves are
    // dropped.
    if (!StreamRoundTrips(behaviour, scratch, bytes))
    {
        error = "the script behaviour Samples.Turner does not read back as written";
        return false;
    }
    return true;
}
