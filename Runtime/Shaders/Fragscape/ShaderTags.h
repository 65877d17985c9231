#pragma once
// Shader tags: the name/value pairs with which subshaders and passes describe themselves to the
// render loops (light mode, queue, render type ...). Every tag name and value becomes a small id of
// one process-wide registry, so that tag maps hold integers and testing a tag against a known value
// is one integer compare. Names that differ only in ASCII letter case are one entry, spelled as first
// registered. Ids count up from 0 in registration order; the twelve built-in names below come first.
//
// Also here: the light-mode names with their rendering-path groups, the render-queue names, the
// per-subshader summary that the build derives from its passes, and the shader platform names that
// select sub-programs for the running renderer.
//
// The registry has no lock: main thread only (start-up, shader loading, drawing). It lives from the
// shader module's start-up callback to its cleanup callback.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// A map from a tag-name id to a tag-value id.
typedef std::map<int32_t, int32_t, std::less<int32_t>, stl_allocator<std::pair<const int32_t, int32_t>, kMemShader>>
    ShaderTagMap;

enum BuiltinShaderTag : int32_t
{
    kShaderTagLightMode = 0,       // "LIGHTMODE"
    kShaderTagShadowCaster = 1,    // "SHADOWCASTER"
    kShaderTagShadowCollector = 2, // "SHADOWCOLLECTOR"
    kShaderTagVertex = 3,          // "Vertex"
    kShaderTagVertexLM = 4,        // "VertexLM"
    kShaderTagVertexLMRGBM = 5,    // "VertexLMRGBM"
    kShaderTagTrue = 6,            // "true"
    kShaderTagQueue = 7,           // "QUEUE"
    kShaderTagRequireOptions = 8,  // "REQUIREOPTIONS"
    kShaderTagForceNoShadowCasting = 9, // "FORCENOSHADOWCASTING"
    kShaderTagIgnoreProjector = 10, // "IGNOREPROJECTOR"
    kShaderTagShadowSupport = 11,  // "SHADOWSUPPORT"
    kBuiltinShaderTagCount = 12
};

// The id of the name, registering it (a copy of the text) when new.
int32_t ShaderTagNameToID(std::string_view name);
// The spelling registered for the id; "<unknown tag>" when no entry has it.
EngineString ShaderTagIDToName(int32_t id);
// Creates the registry with the built-in names; a second call does nothing.
void RegisterBuiltinShaderTags();
// Forgets every name; the next RegisterBuiltinShaderTags starts over at id 0.
void DestroyShaderTags();

// Light modes of passes, by the index of their LightMode value in the light-mode table.
enum ShaderLightMode : int32_t
{
    kLightModeNone = -1,
    kLightModeAlways = 0,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrePassBase,
    kLightModePrePassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeDeferred,
    kLightModeMeta,
    kLightModeCount
};

// Rendering-path groups, as bits of a subshader's rendering-path mask.
enum RenderingPathGroup : int32_t
{
    kPathGroupVertexLit = 0,
    kPathGroupVertexLitLightmaps = 1,
    kPathGroupForward = 2,
    kPathGroupPrePass = 3,
    kPathGroupDeferred = 4,
    kPathGroupNoPath = 5,
};

// The light modes that count towards a subshader's rendering-path mask: 1 to 7 and 10.
constexpr uint32_t kRenderingPathLightModes = 0x4FE;

// The light-mode index of a name, compared ignoring ASCII case; kLightModeNone when unknown.
ShaderLightMode FindLightModeIndex(std::string_view name);
// The light-mode index that a tag map's LightMode tag names; kLightModeNone without one.
ShaderLightMode LightModeFromTags(const ShaderTagMap& tags);
// The rendering-path group bit of a light mode (0 to 11).
int32_t LightModeGroupBit(ShaderLightMode mode);

// Render queues by name: "Background" 1000, "Geometry" 2000, "AlphaTest" 2450, "Transparent" 3000,
// "Overlay" 4000, any case, optionally followed by a signed offset ("Transparent+1" is 3001). False,
// leaving queue unchanged, for any other text.
bool ParseRenderQueueName(const char* text, int32_t& queue);

// What the render loops ask of a subshader, derived from its passes' light modes and its own tags.
struct SubShaderTagSummary
{
    uint32_t renderingPathMask = 0;
    bool hasForwardAdd = false;
    bool forwardAddShadows = false;
    bool litPath = false; // the mask holds vertex-lit, forward or pre-pass
    bool castsShadows = true;
    int32_t shadowCasterPass = -1;
    int32_t queue = -1; // -1: no Queue tag (or an undefined one); the shader's own queue applies
};

// What the summary reads of one pass.
struct ShaderPassTagInfo
{
    ShaderLightMode lightMode;
    const ShaderTagMap* tags;
    bool usesShadowKeywords; // any of the pass's programs has variants for shadow keywords
};

// Fills summary from the passes in order and the subshader's tags. An undefined queue name is logged
// as an error ("Undefined Queue: '...'") and leaves the queue at -1. Called for every subshader when
// the active subshader is chosen.
void ComputeSubShaderTagSummary(const ShaderTagMap& subShaderTags, const ShaderPassTagInfo* passes, size_t passCount,
                                SubShaderTagSummary& summary);
// The index of the first pass whose light mode is ShadowCaster, -1 when none.
int32_t FindShadowCasterPass(const ShaderPassTagInfo* passes, size_t passCount);

// The shader platform names an OpenGL-family device publishes (each with its trailing blank, e.g.
// "gles3 "); at most three.
struct ShaderPlatformNames
{
    const char* names[3] = {nullptr, nullptr, nullptr};
    int count = 0;
};

// True when a sub-program written for the platform text is to be skipped on this renderer. A null
// text is kept everywhere; the OpenGL family keeps texts that contain one of the device's names; the
// other named renderers keep texts that contain their single name; any other renderer (Metal
// included) keeps everything.
bool IsSubProgramForOtherPlatform(int32_t renderer, const ShaderPlatformNames& deviceNames, const char* text);
