#pragma once
// The managed side of the sample bundle: the scripting manager lists the engine's assembly and the
// sample scripts' (SampleScripts/SampleScripts.h), and the dive scene's diver carries a
// Samples.Turner behaviour with its script asset:
//
//   "Turner"  script asset of Samples.Turner in "SampleScripts.dll", listed by the scripting manager
//             and stored with the shared assets of scene 0
//   diver     turns at kSampleTurnerDegreesPerSecond about its up axis; after
//             kSampleTurnerFramesUnderwater frames its coroutine renames it kSampleTurnerSurfacedName
//
// While the sample is built the scripting manager is awake in its slot, so that script assets find
// their classes and behaviours get their instances (whose fields are what the writer stores); deleting
// the manager empties the slot. The managed runtime must be running. Main thread only.
#include <string>

class GameObject;
class MonoBehaviour;
class MonoManager;
class MonoScript;

inline constexpr float kSampleTurnerDegreesPerSecond = 45.0f;
inline constexpr int kSampleTurnerFramesUnderwater = 30;
inline constexpr const char* kSampleTurnerSurfacedName = "Diver Surfaced";

// Lists the assemblies in the build's scripting manager, wakes it and puts it in its slot.
void WakeSampleScripting(MonoManager& manager);

// Makes script (a new script asset) the Turner's and lists it in the scripting manager; false with the
// reason in error when the class cannot be found.
bool FillSampleScript(MonoScript& script, std::string& error);

// The other sample scripts, whose assets every build stores beside the Turner's, so that a scene
// variant finds its script by class name in the scripting manager.
inline constexpr const char* kOtherSampleScripts[] = {"ContactLogger", "TintBlur", "Walker", "FrameCounter",
                                                       "RenderTextureView"};

// Makes script (a new script asset) the named class's of the sample scripts and lists it in the
// scripting manager; false with the reason in error when the class cannot be found.
bool FillOtherSampleScript(MonoScript& script, const char* className, std::string& error);

// Attaches behaviour (a new script behaviour) with the Turner's script (FillSampleScript) to the game
// object with the sample's field values; the behaviour is checked to round-trip through scratch
// (another new script behaviour). False with the reason in error when it cannot be instantiated or
// does not read back as written.
bool FillSampleTurner(MonoScript& script, MonoBehaviour& behaviour, GameObject& gameObject, MonoBehaviour& scratch,
                      std::string& error);
