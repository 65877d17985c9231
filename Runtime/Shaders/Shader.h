#pragma once
// Shader (class 48): the asset form of a shader, its text in the shader description language plus
// the shaders it refers to by name. Waking parses and builds the text into its runtime form
// (Fragscape/RuntimeShader.h). A shader that cannot run (parse errors, nothing the device can draw,
// no subshader, programs that fail at draw time) shares the error shader's runtime form, the
// placeholder, and so draws opaque magenta instead of nothing.
//
// Serialized after the text-asset fields: m_Dependencies ("vector" of "PPtr<Shader>"), then
// m_ShaderIsBaked ("bool", aligned). A baked shader resolves names only among its dependencies.
// Reading does not parse; Awake does.
//
// Main thread; the after-read hook runs on the loading thread and touches only its shader.
#include <cstdint>
#include <vector>

#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/PPtr.h"

namespace Fragscape
{
class PropertySheet;
class RuntimePass;
class RuntimeShader;
} // namespace Fragscape
struct ShaderGlobalState;
struct VertexChannelBindings;

class Shader : public TextAsset
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Shader, TextAsset)

public:
    typedef std::vector<PPtr<Shader>> DependencyList;

    Shader(MemoryLabel label, ObjectCreationMode mode);
    ~Shader() override;

    int GetClassIDVirtual() const override { return kClassShader; }
    void CleanupBeforeDelete() override;
    // Parses the text and finds the shadow-caster pass.
    void Awake(AwakeMode mode) override;
    // A loaded shader still on the placeholder is parsed on demand.
    void PrepareAfterRead() override;
    // The name the text declares.
    const char* GetName() const override { return m_ParsedName.c_str(); }
    const EngineString& GetDeclaredName() const override { return m_ParsedName; }
    // Stores the text and parses it; whether the shader is supported.
    bool SetTextAndProcess(const EngineString& text) override;

    // "Internal-ErrorShader.shader" of the built-in resources, looked up until found; its runtime form
    // becomes the placeholder. Null while the resource is missing.
    static Shader* GetErrorShader();
    // Makes shader the error shader. The player finds its own in the built-in resources; programs
    // without them (tools, tests) hand one in once, before other shaders parse.
    static void SetErrorShader(Shader& shader);
    // "Internal-Clear.shader" of the built-in resources, looked up once.
    static Shader* GetClearShader();
    // The error shader's runtime form, shared by every shader that cannot run; null before the error
    // shader was found.
    static Fragscape::RuntimeShader* GetPlaceholder();
    // At shutdown: forgets the placeholder and both built-in shaders.
    static void ReleasePlaceholder();

    // The own runtime form, or the placeholder; null while the shader waits to be parsed.
    Fragscape::RuntimeShader* GetRuntimeShader() const { return m_RuntimeShader; }
    bool IsSupported() const;
    // A new sheet copied from the runtime form's defaults; null without a runtime form.
    Fragscape::PropertySheet* CreatePropertySheet(MemoryLabel label) const;
    int GetActiveSubShaderIndex() const;
    Fragscape::RuntimePass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    // The shadow-caster pass that serves the subshader (its own, or the shader's when it points away).
    Fragscape::RuntimePass* GetShadowCasterPass(int subShaderIndex, int& passIndex) const;
    // The first subshader whose tags map tag to value, -1 when none.
    int FindSubShaderWithTag(int32_t tag, int32_t value) const;
    // The shader that the runtime form's dependency of that name names; null when none.
    Shader* GetDependency(const char* name);

    // Resolves a fallback, UsePass or dependency name: among the dependencies when baked, else in the
    // build's shader list (which also tries a renamed shader's new name); the shader found is parsed,
    // and listed as a dependency when not baked. The parser's current shader name survives.
    static Shader* FindShaderForParse(const char* name, DependencyList& dependencies, bool baked);

    void SetMaximumLOD(int lod);
    int GetMaximumLOD() const;
    // From the "DisableBatching" tag: 1 always, 2 only while lodFade is non-zero.
    bool IsBatchingDisabled(float lodFade) const;

    // Parses the text into the runtime form, falling back on the placeholder with the console lines
    // that say why.
    void Parse(const char* text, size_t length);
    // Parses when the runtime form was dropped.
    void EnsureParsed();
    bool NeedsParsing() const { return m_NeedsParsing; }
    void FindShadowCasterPass();

    DependencyList& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }

    // Shaders whose programs failed at draw time: the retry list drops the subshaders that no longer
    // work, the replace list puts the shader on the placeholder. Processed after each camera and once
    // per frame.
    static void QueueForRetry(Shader* shader);
    static void QueueForReplacement(Shader* shader);
    static void ProcessDeferredReplacements();
    // After the graphics context was recreated: parse every shader again, mark every material stale.
    static void ReloadAllShaders();

private:
    void FreeOwnRuntimeShader();

    Fragscape::RuntimeShader* m_RuntimeShader;
    Fragscape::RuntimePass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    EngineString m_ParsedName;
    DependencyList m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsParsing = false;
};

ZENTU_OBJECT_CLASS_TRAITS(Shader)

// The maximum LOD every shader without its own limit uses.
int GetGlobalMaximumLOD();

// Applies a pass of shader for drawing. When the pass's programs cannot serve the keywords, the error
// shader's first pass draws instead and the shader is queued for replacement. The vertex channel
// bindings of what was bound; null without a device or when nothing could be bound.
const VertexChannelBindings* ApplyShaderPass(Fragscape::RuntimePass& pass, uint32_t stateKey,
                                             const Fragscape::PropertySheet* sheet, ShaderGlobalState& global,
                                             Shader* shader, int passIndex);

void AttachShaderClass();
