#pragma once
// The registry of optional module interfaces. The core reaches every optional module (animation,
// audio, physics, 2D physics, ray casts, terrain, text, immediate-mode GUI, particles, global
// illumination) only through the one interface object the module publishes here from its initialise
// callback at engine start-up and clears from its cleanup callback at shutdown. A null pointer means
// the module is absent: every caller tests for it and skips silently.
//
// Beside the registry: the engine's global random-number state, the list of native plugins, and two
// box helpers of the physics ray-cast interface.
//
// Main thread only and no lock: pointers change only during start-up and shutdown.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"

class AnimationStateNetworkProvider;
class GfxDevice;
class IAnimation;
class IAudio;
class IEnlighten;
class IIMGUI;
class IParticleSystem;
class IPhysics;
class IPhysics2D;
class IRaycast;
class ITerrainManager;
class ITerrainPhysics;
class ITextRendering;

AnimationStateNetworkProvider* GetAnimationStateNetworkProvider();
void SetAnimationStateNetworkProvider(AnimationStateNetworkProvider* provider);
IAnimation* GetAnimationInterface();
void SetAnimationInterface(IAnimation* module);
IEnlighten* GetEnlightenInterface();
void SetEnlightenInterface(IEnlighten* module);
IIMGUI* GetIMGUIInterface();
void SetIMGUIInterface(IIMGUI* module);
IPhysics2D* GetPhysics2DInterface();
void SetPhysics2DInterface(IPhysics2D* module);
IPhysics* GetPhysicsModule();
void SetPhysicsModule(IPhysics* module);
ITextRendering* GetTextRenderingModule();
void SetTextRenderingModule(ITextRendering* module);
IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* module);
ITerrainManager* GetTerrainManagerInterface();
void SetTerrainManagerInterface(ITerrainManager* module);
ITerrainPhysics* GetTerrainPhysicsModule();
void SetTerrainPhysicsModule(ITerrainPhysics* module);
IAudio* GetAudioInterface();
void SetAudioInterface(IAudio* module);
IParticleSystem* GetParticlesModule();
void SetParticlesModule(IParticleSystem* module);

// The engine's xorshift generator behind the managed random API.
struct GlobalRandomState
{
    uint32_t words[4];
};
GlobalRandomState& GetGlobalRandomState();
// Seeds from a time in seconds: word 0 = time, each later word = 1812433253 x the previous + 1 (32-bit
// arithmetic). The program seeds once at start with the calendar time.
void SeedGlobalRandom(uint32_t seconds);
void SeedGlobalRandom();
// The next 32-bit value; the state moves on.
uint32_t NextGlobalRandom();
// A float in [0, 1): the low 23 bits of the next value times 2^-23.
float NextGlobalRandomFloat();

// A native plugin as the engine knows it; either function may be null.
typedef void (*PluginRenderEventFunction)(GfxDevice* device, int eventID);
typedef int (*PluginAudioEffectFunction)(void** definitions);
struct NativePlugin
{
    PluginRenderEventFunction renderEvent;
    PluginAudioEffectFunction audioEffectDefinitions;
};
// Appends a plugin record under a name and the path it came from. Nothing in the player adds one yet;
// the list exists so that the render-event and audio-effect queries have their defined answers.
void AddNativePlugin(const char* name, const char* path, const NativePlugin& plugin);
// Forgets every plugin, so that engine runs in one process (tests) each start from an empty list.
void RemoveAllNativePlugins();
// The path a plugin was added under, or null.
const char* FindNativePluginPath(const char* name);
int GetNativePluginCount();
// The plugin's count of audio-effect definitions (written to definitions), 0 for an index outside the
// list or a plugin without that function.
int GetPluginAudioEffectDefinitions(int pluginIndex, void** definitions);
// The plugin at that index of the list, or null outside it. The device's plugin events walk it.
const NativePlugin* GetNativePlugin(int index);

// True at the first box of the list that overlaps the min/max box on all three axes (touching counts).
bool AnyBoxOverlaps(const MinMaxAABB& box, const AABB* boxes, int count);
// A box record of the ray-cast interface: one float the helpers ignore, then min x y z, max x y z.
struct BoxRecord
{
    float unused;
    float minimum[3];
    float maximum[3];
};
// The per-axis union of the records; for no records min is +infinity and max -infinity.
MinMaxAABB BoundsOfBoxList(const BoxRecord* records, int count);
