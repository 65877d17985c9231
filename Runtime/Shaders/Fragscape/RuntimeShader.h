#pragma once
// The runtime form of a shader as drawing sees it: subshaders, each with its passes, the choice of the
// active subshader (by LOD), the render queue and tag summaries, and the support tests that drop what
// the running device cannot draw. Built once per parse (ShaderBuild.h) and owned by the shader asset.
//
// Passes are reference counted because UsePass and fallback copies share them between subshaders of
// several shaders. Main thread only; the counts are plain integers.
#include <cstdint>
#include <string_view>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/ParserRecords.h"
#include "Runtime/Shaders/Fragscape/PassRenderState.h"
#include "Runtime/Shaders/Fragscape/ShaderProgram.h"
#include "Runtime/Shaders/Fragscape/ShaderTags.h"

namespace Fragscape
{
class PropertySheet;

enum RuntimePassKind : int32_t
{
    kRuntimePassNormal = 0,
    kRuntimePassUse = 1,
    kRuntimePassGrab = 2,
};

// Program slots of a pass: 0 unused, 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
constexpr int kProgramSlotCount = 6;
constexpr int kVertexProgramSlot = 1;
constexpr int kFragmentProgramSlot = 2;

class RuntimePass
{
public:
    explicit RuntimePass(RuntimePassKind kind);
    RuntimePass(const RuntimePass&) = delete;
    RuntimePass& operator=(const RuntimePass&) = delete;

    void Retain() { ++m_RefCount; }
    // Drops one reference; the last one destroys the pass.
    void Release();
    int32_t RefCount() const { return m_RefCount; }

    // Stores a usable program in its slot with a reference of its own and takes over the keyword
    // sets it cannot serve; an unusable one is not stored and marks the pass unsupported. Null does
    // nothing.
    void SetProgram(int slot, Program* program);
    // Hands the pass's unsupported keyword sets to every stored program (which drops those variants);
    // a program left unusable marks the pass unsupported.
    void ValidatePrograms();
    // Takes over the keyword sets each stored program found it cannot serve.
    void AdoptUnsupportedKeywordSets();
    RuntimePassState& GetState() { return m_State; }
    const RuntimePassState& GetState() const { return m_State; }
    Program* GetProgram(int slot) const { return m_Programs[slot]; }

    // Reads the LightMode tag into the light-mode index (kLightModeAlways without one); an unknown value
    // logs "Invalid lightMode: " with the value and counts as Always.
    void ReadLightModeTags();
    // Normal passes need usable vertex and fragment programs (else a console line names the missing
    // one); use-pass placeholders never draw; grab passes need render textures of any size and a
    // device that can grab its target.
    bool IsSupported() const;

    RuntimePassKind GetKind() const { return m_Kind; }
    const EngineString& GetName() const { return m_Name; }
    void SetName(const EngineString& name) { m_Name = name; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    ShaderLightMode GetLightMode() const { return m_LightMode; }
    FastPropertyName GetGrabTextureName() const { return m_GrabTextureName; }
    // The properties the pass's programs and render state read (sorted ids), filled by the build.
    GpuProgramNameCollection& GetUsedProperties() { return m_UsedProperties; }
    const GpuProgramNameCollection& GetUsedProperties() const { return m_UsedProperties; }
    void SetGrabTextureName(FastPropertyName name) { m_GrabTextureName = name; }
    bool UsesShadowKeywords() const;

private:
    ~RuntimePass();

    RuntimePassState m_State;
    Program* m_Programs[kProgramSlotCount] = {};
    ParserList<ShaderKeywordSet> m_UnsupportedKeywordSets;
    EngineString m_Name;
    RuntimePassKind m_Kind;
    int32_t m_RefCount = 1;
    ShaderTagMap m_Tags;
    FastPropertyName m_GrabTextureName;
    ShaderLightMode m_LightMode = kLightModeAlways;
    GpuProgramNameCollection m_UsedProperties;
};

class RuntimeSubShader
{
public:
    RuntimeSubShader() = default;
    ~RuntimeSubShader();
    RuntimeSubShader(const RuntimeSubShader&) = delete;
    RuntimeSubShader& operator=(const RuntimeSubShader&) = delete;

    // Shares other's passes (one reference each), tags, LOD and shadow facts; the rest of the summary
    // is recomputed when the active subshader is chosen. Used for fallback copies.
    void CopyFrom(const RuntimeSubShader& other);
    // Takes over the caller's reference.
    void AppendPass(RuntimePass* pass) { m_Passes.push_back(pass); }
    // Releases the pass at index and closes the gap.
    void RemovePass(size_t index);

    size_t PassCount() const { return m_Passes.size(); }
    RuntimePass* GetPass(size_t index) const { return m_Passes[index]; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    int32_t GetLOD() const { return m_LOD; }
    void SetLOD(int32_t lod) { m_LOD = lod; }
    const SubShaderTagSummary& GetSummary() const { return m_Summary; }
    // Recomputes the light-mode mask, flags, shadow-caster pass and queue from the passes and tags.
    void UpdateSummary();

private:
    ParserList<RuntimePass*> m_Passes;
    ShaderTagMap m_Tags;
    int32_t m_LOD = 0;
    SubShaderTagSummary m_Summary;
};

// Finds a shader's runtime form by name for fallbacks and UsePass; null when there is none. found is
// set when a shader of that name exists (it may lack a runtime form). Installed by the shader asset.
typedef const class RuntimeShader* (*FindShaderByNameFunction)(const char* name, bool& found, void* context);
struct ShaderFinder
{
    FindShaderByNameFunction find = nullptr;
    void* context = nullptr;

    const RuntimeShader* Find(const char* name, bool& found) const
    {
        found = false;
        return find != nullptr ? find(name, found, context) : nullptr;
    }
};

// Render paths of the per-path subshader choice: vertex-lit, vertex-lit with lightmaps, forward,
// legacy deferred, deferred shading.
constexpr int kRenderPathCount = 5;

class RuntimeShader
{
public:
    RuntimeShader();
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    // Takes ownership.
    void AppendSubShader(RuntimeSubShader* subShader) { m_SubShaders.push_back(subShader); }
    size_t SubShaderCount() const { return m_SubShaders.size(); }
    RuntimeSubShader& GetSubShader(size_t index) const { return *m_SubShaders[index]; }
    int32_t GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    RuntimeSubShader& GetActiveSubShader() const { return *m_SubShaders[m_ActiveSubShader]; }
    int32_t GetPathSubShader(int path) const { return m_PathSubShaders[path]; }

    // With flags bit 0, the value of the tag in the active subshader; otherwise in the first subshader
    // that has it. -1 when none.
    int32_t GetTag(int32_t tag, uint32_t flags) const;
    // The shader name of the dependency named exactly name; null when none.
    const EngineString* FindDependency(std::string_view name) const;
    int32_t GetSubShaderQueue(size_t index) const;

    int32_t GetMaximumLOD() const { return m_MaximumLOD; }
    // Stores lod (-1: the global maximum) and chooses the active subshader again when it changed.
    void SetMaximumLOD(int32_t lod);
    // The active subshader is the first with passes and a LOD at most the maximum; also sets the
    // per-path choice, the render queue, the projector and batching flags.
    void ChooseActiveSubShader();
    // Appends copies of the fallback shader's subshaders (console lines when it is missing).
    void ResolveFallback(const ShaderFinder& finder);
    // Checks the dependency shaders exist (console line when not), then removes unsupported subshaders.
    void ResolveDependencies(const ShaderFinder& finder);
    // Deletes, keeping the order of the rest, every subshader whose passes cannot all be drawn.
    void RemoveUnsupportedSubShaders();

    int32_t GetRenderQueue() const { return m_RenderQueue; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    int32_t GetBatchingMode() const { return m_BatchingMode; }
    bool HasLitPasses() const { return m_HasLitPasses; }

    PropertySheet* GetDefaultSheet() const { return m_DefaultSheet; }
    // Takes over the caller's reference.
    void SetDefaultSheet(PropertySheet* sheet);
    const EngineString& GetCustomEditorName() const { return m_CustomEditorName; }
    void SetCustomEditorName(const EngineString& name) { m_CustomEditorName = name; }
    const EngineString& GetFallbackName() const { return m_FallbackName; }
    void SetFallbackName(const EngineString& name) { m_FallbackName = name; }
    ParserList<ParserDependency>& GetDependencies() { return m_Dependencies; }
    // Ids of the properties some pass's render state reads.
    const ParserList<int32_t>& GetStateProperties() const { return m_StateProperties; }

private:
    ParserList<RuntimeSubShader*> m_SubShaders;
    int32_t m_PathSubShaders[kRenderPathCount] = {-1, -1, -1, -1, -1};
    int32_t m_ActiveSubShader = 0;
    int32_t m_RenderQueue = 2000;
    int32_t m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    int32_t m_BatchingMode = 0;
    bool m_HasLitPasses = false;
    PropertySheet* m_DefaultSheet = nullptr;
    EngineString m_CustomEditorName;
    EngineString m_FallbackName;
    ParserList<ParserDependency> m_Dependencies;
    ParserList<int32_t> m_StateProperties;
};

// The subshader support test: drops unsupported passes with the other passes of their render-path
// group; false when a vertex-lit or untagged pass is unsupported (silently) or no pass is left (with
// an "All passes removed" console line naming the current shader).
bool RemoveUnsupportedPasses(RuntimeSubShader& subShader);
} // namespace Fragscape
