/*
 * Keeps the pointers through which the core reaches optional modules, plus the random generator,
 * the native plugin list and two box helpers. A setter only stores the pointer and its getter
 * returns it untested; nothing here deletes a module. The plugin registry is created by the first
 * AddNativePlugin, read by the queries, which treat a missing registry as an empty list, and
 * destroyed by RemoveAllNativePlugins. The random functions share one four-word state, seeded
 * during static initialisation.
 */
#include "Runtime/Player/ModuleInterfaces.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/RegisteredStatic.h"

namespace
{
// Static storage is zeroed before any initialiser runs, so a getter called early returns null, not
// garbage.
AnimationStateNetworkProvider* s_AnimationStateNetworkProvider;
IAnimation* s_Animation;
IEnlighten* s_Enlighten;
IIMGUI* s_IMGUI;
IPhysics2D* s_Physics2D;
IPhysics* s_Physics;
ITextRendering* s_TextRendering;
IRaycast* s_Raycast;
ITerrainManager* s_TerrainManager;
ITerrainPhysics* s_TerrainPhysics;
IAudio* s_Audio;
IParticleSystem* s_Particles;

// Zero until the seeding below runs; static initialisers of other source files may run before or
// after it.
GlobalRandomState s_Random;

// Seeded by a static initialiser so that the managed random API draws a different sequence each run
// without anyone having to remember to seed it.
const bool s_RandomSeeded = (SeedGlobalRandom(), true);

struct NamedPluginPath
{
    EngineString name;
    EngineString path;
};

struct NativePluginRegistry
{
    // Parallel to paths: index i in both arrays belongs to the same plugin, so additions must go
    // to both.
    dynamic_array<NativePlugin> plugins{kMemUtility};
    std::vector<NamedPluginPath, stl_allocator<NamedPluginPath, kMemUtility>> paths;
};
RegisteredStatic<NativePluginRegistry> s_NativePlugins("NativePlugins", "", 0, kMemUtility, 16);
} // namespace

AnimationStateNetworkProvider* GetAnimationStateNetworkProvider() { return s_AnimationStateNetworkProvider; }
void SetAnimationStateNetworkProvider(AnimationStateNetworkProvider* provider) { s_AnimationStateNetworkProvider = provider; }
IAnimation* GetAnimationInterface() { return s_Animation; }
void SetAnimationInterface(IAnimation* module) { s_Animation = module; }
IEnlighten* GetEnlightenInterface() { return s_Enlighten; }
void SetEnlightenInterface(IEnlighten* module) { s_Enlighten = module; }
IIMGUI* GetIMGUIInterface() { return s_IMGUI; }
void SetIMGUIInterface(IIMGUI* module) { s_IMGUI = module; }
IPhysics2D* GetPhysics2DInterface() { return s_Physics2D; }
void SetPhysics2DInterface(IPhysics2D* module) { s_Physics2D = module; }
IPhysics* GetPhysicsModule() { return s_Physics; }
void SetPhysicsModule(IPhysics* module) { s_Physics = module; }
ITextRendering* GetTextRenderingModule() { return s_TextRendering; }
void SetTextRenderingModule(ITextRendering* module) { s_TextRendering = module; }
IRaycast* GetRaycastInterface() { return s_Raycast; }
void SetRaycastInterface(IRaycast* module) { s_Raycast = module; }
ITerrainManager* GetTerrainManagerInterface() { return s_TerrainManager; }
void SetTerrainManagerInterface(ITerrainManager* module) { s_TerrainManager = module; }
ITerrainPhysics* GetTerrainPhysicsModule() { return s_TerrainPhysics; }
void SetTerrainPhysicsModule(ITerrainPhysics* module) { s_TerrainPhysics = module; }
IAudio* GetAudioInterface() { return s_Audio; }
void SetAudioInterface(IAudio* module) { s_Audio = module; }
IParticleSystem* GetParticlesModule() { return s_Particles; }
void SetParticlesModule(IParticleSystem* module) { s_Particles = module; }

GlobalRandomState& GetGlobalRandomState()
{
    return s_Random;
}

void SeedGlobalRandom(uint32_t seconds)
{
    s_Random.words[0] = seconds;
    // The + 1 keeps the state from being all zero, which xorshift could never leave: seed 0 gives
    // words 0, 1, 1812433254 and so on.
    for (int i = 1; i < 4; ++i)
        s_Random.words[i] = 1812433253u * s_Random.words[i - 1] + 1u;
}

void SeedGlobalRandom()
{
    // The clock counts whole seconds, so two runs started within the same second draw the same
    // sequence.
    SeedGlobalRandom(uint32_t(std::time(nullptr)));
}

// One xorshift128 step: the oldest word is mixed with the newest, the others shift down and the
// result becomes words[3]. From state 1, 0, 0, 0: t = 1 ^ 2048 = 2049, and 2049 ^ (2049 >> 8) =
// 2049 ^ 8 = 2057, leaving 0, 0, 0, 2057.
uint32_t NextGlobalRandom()
{
    uint32_t* words = s_Random.words;
    const uint32_t x = words[0];
    const uint32_t w = words[3];
    const uint32_t t = x ^ (x << 11);
    words[0] = words[1];
    words[1] = words[2];
    words[2] = w;
    words[3] = w ^ (w >> 19) ^ t ^ (t >> 8);
    return words[3];
}

float NextGlobalRandomFloat()
{
    // A float holds any 23-bit integer exactly, so the largest result is 8388607 / 8388608 and
    // rounding never yields 1.
    return float(NextGlobalRandom() & 0x7FFFFFu) * (1.0f / 8388608.0f);
}

void AddNativePlugin(const char* name, const char* path, const NativePlugin& plugin)
{
    NativePluginRegistry* registry = s_NativePlugins.GetOrCreate();
    registry->plugins.push_back(plugin);
    registry->paths.push_back(NamedPluginPath{EngineString(name), EngineString(path)});
}

void RemoveAllNativePlugins()
{
    s_NativePlugins.Destroy();
}

// Scans in order of addition, so the first of several equal names wins. The returned text belongs
// to the registry: copy it if it must outlive a later AddNativePlugin or RemoveAllNativePlugins.
const char* FindNativePluginPath(const char* name)
{
    if (NativePluginRegistry* registry = s_NativePlugins.Get())
        for (const NamedPluginPath& entry : registry->paths)
            if (entry.name == name)
                return entry.path.c_str();
    return nullptr;
}

int GetNativePluginCount()
{
    NativePluginRegistry* registry = s_NativePlugins.Get();
    return registry ? int(registry->plugins.size()) : 0;
}

int GetPluginAudioEffectDefinitions(int pluginIndex, void** definitions)
{
    // Without a registry the count is 0 and every index fails here, so the Get() below cannot be
    // null.
    if (pluginIndex < 0 || pluginIndex >= GetNativePluginCount())
        return 0;
    const NativePlugin& plugin = s_NativePlugins.Get()->plugins[pluginIndex];
    return plugin.audioEffectDefinitions ? plugin.audioEffectDefinitions(definitions) : 0;
}

const NativePlugin* GetNativePlugin(int index)
{
    if (index < 0 || index >= GetNativePluginCount())
        return nullptr;
    // Points into the array, so do not keep it across AddNativePlugin, which may move the
    // elements, or RemoveAllNativePlugins.
    return &s_NativePlugins.Get()->plugins[index];
}

bool AnyBoxOverlaps(const MinMaxAABB& box, const AABB* boxes, int count)
{
    Vector3f center, extent;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float half = (box.m_Max[axis] - box.m_Min[axis]) * 0.5f;
        center[axis] = box.m_Min[axis] + half;
        // The absolute value lets a box with swapped corners work: min 6, max 2 gives half -2,
        // centre 4, extent 2, the same as min 2, max 6.
        extent[axis] = std::fabs(half);
    }
    for (int i = 0; i < count; ++i)
    {
        bool overlaps = true;
        // Centre 4 with extent 2 against centre 7 with extent 1: distance 3 <= 3, so they touch
        // and count. The loop stops at the first separated axis.
        for (int axis = 0; axis < 3 && overlaps; ++axis)
            overlaps = std::fabs(center[axis] - boxes[i].m_Center[axis]) <= extent[axis] + boxes[i].m_Extent[axis];
        if (overlaps)
            return true;
    }
    return false;
}

MinMaxAABB BoundsOfBoxList(const BoxRecord* records, int count)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // Inverted infinities are the neutral start: the first record replaces both ends on each axis
    // without a special case.
    MinMaxAABB bounds(Vector3f(infinity, infinity, infinity), Vector3f(-infinity, -infinity, -infinity));
    for (int i = 0; i < count; ++i)
        for (int axis = 0; axis < 3; ++axis)
        {
            bounds.m_Min[axis] = std::min(bounds.m_Min[axis], records[i].minimum[axis]);
            bounds.m_Max[axis] = std::max(bounds.m_Max[axis], records[i].maximum[axis]);
        }
    return bounds;
}
