/*
 * Turns shader text into a runtime form that can draw, and falls back to a shared placeholder, the
 * error shader's form, when that fails. Parse builds the form and FindShadowCasterPass then caches
 * a pass inside it, so the two run as a pair. A build that names other shaders comes back through
 * FindShaderForParse, which may parse those in turn. When a pass cannot bind its programs,
 * ApplyShaderPass draws with the error shader and queues the shader; ProcessDeferredReplacements
 * later trims or replaces its form. Many shaders may point at the placeholder, so forms are
 * released through FreeOwnRuntimeShader.
 */
#include "Runtime/Shaders/Shader.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/Shaders/Fragscape/PassApply.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Fragscape/ShaderBuild.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyLookup.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderNameIndex.h"

namespace
{
// The built-in shaders are remembered by instance ID, with 0 for none, so that one destroyed in
// the meantime shows up as an ID that no longer resolves.
int32_t s_ErrorShaderID = 0;
int32_t s_ClearShaderID = 0;
bool s_ClearShaderLookedUp = false;
Fragscape::RuntimeShader* s_Placeholder = nullptr;
dynamic_array<int32_t> s_RetryShaders(kMemShader);
dynamic_array<int32_t> s_ReplaceShaders(kMemShader);

// The sub-programs the running device can use, by its renderer and shader-language names.
ShaderParseTarget ShaderAssetParseTarget(const GfxDevice* device)
{
    ShaderParseTarget target;
    target.renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNone;
    ShaderPlatformNames& names = target.platformNames;
    switch (target.renderer)
    {
    case kGfxRendererOpenGLES2:
        // The trailing space is part of the name: without it, "gles" would also be a prefix of
        // "gles3".
        names.names[names.count++] = "gles ";
        break;
    case kGfxRendererOpenGLES3:
        names.names[names.count++] = "gles3 ";
        break;
    case kGfxRendererOpenGLCore:
        names.names[names.count++] = "glcore ";
        break;
    default:
        break;
    }
    return target;
}

// The build's finder: a name resolves through the shader being built (its dependencies and baked
// flag). A shader that cannot run offers the placeholder's subshaders.
const Fragscape::RuntimeShader* FindShaderForBuild(const char* name, bool& found, void* context)
{
    Shader& building = *static_cast<Shader*>(context);
    Shader* shader = Shader::FindShaderForParse(name, building.GetDependencies(), building.IsBaked());
    // Whether the name resolved is reported apart from the form, because a shader still in the
    // middle of its own parse resolves but has a null form.
    found = shader != nullptr;
    return shader != nullptr ? shader->GetRuntimeShader() : nullptr;
}

bool PassIsShadowCaster(const Fragscape::RuntimePass& pass)
{
    auto found = pass.GetTags().find(kShaderTagLightMode);
    // Tag ids ignore letter case, so the built-in id stands for every spelling of the value.
    return found != pass.GetTags().end() && found->second == kShaderTagShadowCaster;
}

Shader* ShaderFromInstanceID(int32_t instanceID)
{
    return PPtr<Shader>(instanceID).Dereference();
}
} // namespace

Shader::Shader(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode), m_RuntimeShader(s_Placeholder)
{
    // The search also chooses the active subshader of the form, which here is the shared
    // placeholder; objects made on the loading thread leave that step to Awake.
    if (mode != kCreateObjectFromLoadingThread)
        FindShadowCasterPass();
}

Shader::~Shader()
{
    // With the ID back at 0, the next GetErrorShader call asks the built-in resources again.
    if (s_ErrorShaderID != 0 && s_ErrorShaderID == GetInstanceID())
        s_ErrorShaderID = 0;
    if (s_ClearShaderID != 0 && s_ClearShaderID == GetInstanceID())
        s_ClearShaderID = 0;
}

void Shader::FreeOwnRuntimeShader()
{
    // Never the placeholder: every shader that cannot run shares it, and it goes only at shutdown.
    if (m_RuntimeShader != nullptr && m_RuntimeShader != s_Placeholder)
        delete m_RuntimeShader;
    m_RuntimeShader = nullptr;
}

void Shader::CleanupBeforeDelete()
{
    // The placeholder outlives the error shader: failed shaders point at it until shutdown.
    FreeOwnRuntimeShader();
    m_ShadowCasterPass = nullptr;
}

void Shader::Awake(AwakeMode)
{
    Parse(GetText().data(), GetText().size());
    FindShadowCasterPass();
}

void Shader::PrepareAfterRead()
{
    // A shader with a form of its own keeps it until Awake parses the new text. One on the
    // placeholder is marked for parsing instead, so that another shader's build can have it parsed
    // through EnsureParsed before its own Awake runs.
    if (m_RuntimeShader != s_Placeholder)
        return;
    m_RuntimeShader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    m_NeedsParsing = true;
}

bool Shader::SetTextAndProcess(const EngineString& text)
{
    SetTextRaw(text);
    // The cached pass belongs to the form that Parse is about to free.
    m_ShadowCasterPass = nullptr;
    Parse(GetText().data(), GetText().size());
    FindShadowCasterPass();
    return IsSupported();
}

void Shader::Parse(const char* text, size_t length)
{
    // Cleared before the build starts, which ends cycles: if A falls back to B and B names A, the
    // EnsureParsed call on A returns at once and B sees A with a null form instead of parsing it
    // again without end.
    m_NeedsParsing = false;
    FreeOwnRuntimeShader();

    Fragscape::ShaderBuildContext context;
    context.finder.find = &FindShaderForBuild;
    context.finder.context = this;
    context.device = GetGfxDevice();
    context.persistent = IsPersistent();
    ShaderErrors errors;
    std::unique_ptr<Fragscape::ParserShader> parsed;
    std::unique_ptr<Fragscape::RuntimeShader> built =
        Fragscape::ParseAndBuildShader(text, length, ShaderAssetParseTarget(context.device), context, errors, parsed);
    parsed.reset();

    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    // The name comes from the shared current shader name, which the build has set by now. Nested
    // parses of other shaders must therefore put it back, or this shader would take the name of
    // its dependency.
    m_ParsedName = GetCurrentShaderName();
    for (const ShaderError& error : errors)
    {
        if (error.warning)
            continue;
        char message[512];
        std::snprintf(message, sizeof(message), "Shader error in '%s': %s at line %d", m_ParsedName.c_str(),
                      error.message.c_str(), int(error.line));
        ErrorString(message, GetInstanceID());
    }

    if (built == nullptr)
    {
        PrintToConsole("WARNING: Shader Unsupported: '%s' - Setting to default shader.\n", m_ParsedName.c_str());
        // The placeholder is itself null until the error shader has been parsed, so a shader that
        // fails earlier ends up with no form at all. That is why the accessors below test
        // m_RuntimeShader for null.
        m_RuntimeShader = s_Placeholder;
        return;
    }
    if (built->SubShaderCount() == 0)
    {
        PrintToConsole("ERROR: Shader %s - Has No SubShaders - Setting to default shader.\n", m_ParsedName.c_str());
        char message[255];
        std::snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", m_ParsedName.c_str());
        ErrorString(message, GetInstanceID());
        m_RuntimeShader = s_Placeholder;
        return;
    }
    m_RuntimeShader = built.release();
    // The first successful parse of the error shader installs its form as the placeholder. From
    // then on FreeOwnRuntimeShader no longer deletes that form, not even for the error shader
    // itself.
    if (s_Placeholder == nullptr && s_ErrorShaderID != 0 && s_ErrorShaderID == GetInstanceID())
        s_Placeholder = m_RuntimeShader;
}

void Shader::EnsureParsed()
{
    if (!m_NeedsParsing)
        return;
    // A copy of the outer build's name, since Parse overwrites the shared one while that build may
    // still be running.
    const EngineString outerName = GetCurrentShaderName();
    Parse(GetText().data(), GetText().size());
    FindShadowCasterPass();
    SetCurrentShaderName(outerName);
}

void Shader::FindShadowCasterPass()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_RuntimeShader == nullptr)
        return;
    // Comes first because the form may be new or may have just lost subshaders, leaving the
    // earlier choice out of date.
    m_RuntimeShader->ChooseActiveSubShader();
    for (size_t s = 0; s < m_RuntimeShader->SubShaderCount(); ++s)
    {
        const Fragscape::RuntimeSubShader& subShader = m_RuntimeShader->GetSubShader(s);
        for (size_t p = 0; p < subShader.PassCount(); ++p)
        {
            if (PassIsShadowCaster(*subShader.GetPass(p)))
            {
                m_ShadowCasterPass = subShader.GetPass(p);
                // The index counts within the subshader that holds the pass, and that subshader's
                // own number is not kept. If subshader 0 has no caster and the third pass of
                // subshader 1 is one, the index is 2.
                m_ShadowCasterPassIndex = int32_t(p);
                return;
            }
        }
    }
}

Shader* Shader::GetErrorShader()
{
    if (s_ErrorShaderID != 0)
        if (Shader* shader = ShaderFromInstanceID(s_ErrorShaderID))
            return shader;
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    if (resources == nullptr)
        return nullptr;
    Shader* shader = CastObjectTo<Shader>(resources->GetResource(kClassShader, "Internal-ErrorShader.shader"));
    if (shader == nullptr)
        return nullptr;
    // Set before EnsureParsed, because Parse compares against this ID to decide whether the new
    // form becomes the placeholder.
    s_ErrorShaderID = shader->GetInstanceID();
    shader->EnsureParsed();
    if (shader->m_RuntimeShader != nullptr)
        s_Placeholder = shader->m_RuntimeShader;
    return shader;
}

void Shader::SetErrorShader(Shader& shader)
{
    s_ErrorShaderID = shader.GetInstanceID();
    shader.EnsureParsed();
    // An existing placeholder is kept, as failed shaders may already point at it.
    if (s_Placeholder == nullptr)
        s_Placeholder = shader.m_RuntimeShader;
}

Shader* Shader::GetClearShader()
{
    if (!s_ClearShaderLookedUp)
    {
        // One attempt is made, and a failed one counts too: later calls only resolve the stored ID
        // until ReleasePlaceholder resets the flag.
        s_ClearShaderLookedUp = true;
        BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        Object* found = resources != nullptr ? resources->GetResource(kClassShader, "Internal-Clear.shader") : nullptr;
        if (Shader* shader = CastObjectTo<Shader>(found))
        {
            shader->EnsureParsed();
            s_ClearShaderID = shader->GetInstanceID();
        }
    }
    return ShaderFromInstanceID(s_ClearShaderID);
}

Fragscape::RuntimeShader* Shader::GetPlaceholder()
{
    return s_Placeholder;
}

void Shader::ReleasePlaceholder()
{
    // The error shader's form can be the placeholder itself, so its pointer is cleared first. Once
    // s_Placeholder is null, FreeOwnRuntimeShader would take that pointer for an owned form and
    // delete it a second time.
    if (Shader* error = ShaderFromInstanceID(s_ErrorShaderID))
        if (error->m_RuntimeShader == s_Placeholder)
            error->m_RuntimeShader = nullptr;
    delete s_Placeholder;
    s_Placeholder = nullptr;
    s_ErrorShaderID = 0;
    s_ClearShaderID = 0;
    s_ClearShaderLookedUp = false;
}

bool Shader::IsSupported() const
{
    // Being on the placeholder means the shader failed, except for the error shader, whose own
    // form it is.
    return m_RuntimeShader != s_Placeholder || (m_RuntimeShader != nullptr && s_ErrorShaderID == GetInstanceID());
}

Fragscape::PropertySheet* Shader::CreatePropertySheet(MemoryLabel label) const
{
    if (m_RuntimeShader == nullptr)
        return nullptr;
    // The new sheet starts from the shader's default values, or empty when the form has no default
    // sheet. Without a form there is no sheet, so callers must expect null.
    Fragscape::PropertySheet* defaults = m_RuntimeShader->GetDefaultSheet();
    if (defaults == nullptr)
        return ZentuNew<Fragscape::PropertySheet>(label, label);
    return ZentuNew<Fragscape::PropertySheet>(label, label, *defaults);
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->GetActiveSubShaderIndex() : 0;
}

Fragscape::RuntimePass* Shader::GetShadowCasterPass(int subShaderIndex, int& passIndex) const
{
    passIndex = 0;
    if (m_RuntimeShader == nullptr || subShaderIndex < 0 || size_t(subShaderIndex) >= m_RuntimeShader->SubShaderCount())
        return nullptr;
    const Fragscape::RuntimeSubShader& subShader = m_RuntimeShader->GetSubShader(size_t(subShaderIndex));
    // The subshader's own caster comes first, and its index is checked against the pass count, so
    // a negative or outdated value falls through to the cases below.
    const int32_t own = subShader.GetSummary().shadowCasterPass;
    if (own >= 0 && size_t(own) < subShader.PassCount())
    {
        passIndex = own;
        return subShader.GetPass(size_t(own));
    }
    // A subshader that casts no shadow of its own borrows the shader's caster (from a fallback, say).
    if (!subShader.GetSummary().castsShadows)
        return nullptr;
    // The borrowed pass may lie in another subshader, and passIndex then counts in that one. Use
    // the returned pointer rather than indexing the requested subshader with it.
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int Shader::FindSubShaderWithTag(int32_t tag, int32_t value) const
{
    if (m_RuntimeShader == nullptr)
        return -1;
    for (size_t i = 0; i < m_RuntimeShader->SubShaderCount(); ++i)
    {
        const ShaderTagMap& tags = m_RuntimeShader->GetSubShader(i).GetTags();
        auto found = tags.find(tag);
        if (found != tags.end() && found->second == value)
            return int(i);
    }
    return -1;
}

Shader* Shader::GetDependency(const char* name)
{
    if (m_RuntimeShader == nullptr)
        return nullptr;
    const EngineString* shaderName = m_RuntimeShader->FindDependency(name);
    if (shaderName == nullptr || shaderName->empty())
        return nullptr;
    // For a shader that is not baked, this lookup can also add the shader it finds to
    // m_Dependencies.
    return FindShaderForParse(shaderName->c_str(), m_Dependencies, m_ShaderIsBaked);
}

Shader* Shader::FindShaderForParse(const char* name, DependencyList& dependencies, bool baked)
{
    const EngineString outerName = GetCurrentShaderName();
    Shader* result = nullptr;
    if (baked)
    {
        // A baked shader looks only among its listed dependencies. Each candidate is parsed before
        // the comparison, since parsing is what establishes its name, and the first match under
        // either the old or the renamed name ends the search.
        const char* renamed = LookUpRenamedShaderName(name);
        for (const PPtr<Shader>& dependency : dependencies)
        {
            Shader* shader = dependency.Dereference();
            if (shader == nullptr)
                continue;
            shader->EnsureParsed();
            const EngineString& parsedName = shader->GetDeclaredName();
            if (parsedName == name || (renamed != nullptr && parsedName == renamed))
            {
                result = shader;
                break;
            }
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapperOrNull())
    {
        result = mapper->FindShader(name);
    }
    if (result != nullptr)
    {
        result->EnsureParsed();
        if (!baked)
        {
            bool listed = false;
            // Compared by instance ID, so asking for the same shader repeatedly leaves a single
            // entry. Recording it here is what lets the written file, which is marked baked, find
            // the shader again.
            for (const PPtr<Shader>& dependency : dependencies)
                listed = listed || dependency.GetInstanceID() == result->GetInstanceID();
            if (!listed)
                dependencies.push_back(PPtr<Shader>(result));
        }
    }
    // Parsing the candidates may have changed the shared name, and the calling build still reads
    // it when it finishes.
    SetCurrentShaderName(outerName);
    return result;
}

void Shader::SetMaximumLOD(int lod)
{
    if (m_RuntimeShader != nullptr && m_RuntimeShader->GetMaximumLOD() != lod)
        m_RuntimeShader->SetMaximumLOD(lod);
}

int Shader::GetMaximumLOD() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->GetMaximumLOD() : -1;
}

bool Shader::IsBatchingDisabled(float lodFade) const
{
    if (m_RuntimeShader == nullptr)
        return false;
    // Mode 1 disables batching outright, mode 2 only during a fade: a lodFade of 0.5 gives true,
    // while 0 gives false.
    switch (m_RuntimeShader->GetBatchingMode())
    {
    case 1:
        return true;
    case 2:
        return lodFade != 0.0f;
    default:
        return false;
    }
}

void Shader::QueueForRetry(Shader* shader)
{
    // An ID is stored rather than a pointer, so a shader destroyed before the queue is processed
    // is simply skipped.
    s_RetryShaders.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::QueueForReplacement(Shader* shader)
{
    s_ReplaceShaders.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::ProcessDeferredReplacements()
{
    if (s_RetryShaders.empty() && s_ReplaceShaders.empty())
        return;
    // Retries go first, because a shader left without subshaders joins the replacement queue and
    // is handled in this same call. Both loops free passes, so no pass of a queued shader may be
    // held across this call.
    for (int32_t id : s_RetryShaders)
    {
        Shader* shader = ShaderFromInstanceID(id);
        if (shader == nullptr || shader->m_RuntimeShader == nullptr || shader->m_RuntimeShader == s_Placeholder)
            continue;
        shader->m_RuntimeShader->RemoveUnsupportedSubShaders();
        if (shader->m_RuntimeShader->SubShaderCount() == 0)
            s_ReplaceShaders.push_back(id);
        else
            // The removed subshaders took their passes along, perhaps the active one and the shadow
            // caster: choose again among what is left.
            shader->FindShadowCasterPass();
    }
    s_RetryShaders.clear();
    for (int32_t id : s_ReplaceShaders)
    {
        Shader* shader = ShaderFromInstanceID(id);
        // This test also absorbs duplicates: a shader queued once per failed draw is replaced the
        // first time and skipped after that, being on the placeholder by then. The error shader is
        // skipped for the same reason.
        if (shader == nullptr || shader->m_RuntimeShader == nullptr || shader->m_RuntimeShader == s_Placeholder)
            continue;
        shader->FreeOwnRuntimeShader();
        shader->m_RuntimeShader = s_Placeholder;
        shader->m_ShadowCasterPass = nullptr;
        shader->m_ShadowCasterPassIndex = 0;
    }
    s_ReplaceShaders.clear();
}

void Shader::ReloadAllShaders()
{
    dynamic_array<Object*> shaders(kMemTempAlloc);
    CollectObjectsOfClass(kClassShader, shaders, false);
    // All owned forms are dropped before any is rebuilt. Otherwise a shader parsed early in the
    // next loop could pick up a dependency's old form, whereas now EnsureParsed rebuilds that
    // dependency on demand.
    for (Object* object : shaders)
    {
        Shader& shader = static_cast<Shader&>(*object);
        if (shader.m_RuntimeShader == s_Placeholder)
            continue;
        shader.FreeOwnRuntimeShader();
        shader.m_ShadowCasterPass = nullptr;
        shader.m_NeedsParsing = true;
    }
    // Shaders on the placeholder, passed over above, are parsed here as well, so one that failed
    // before gets another try. The error shader is left out.
    for (Object* object : shaders)
    {
        Shader& shader = static_cast<Shader&>(*object);
        if (shader.GetInstanceID() == s_ErrorShaderID)
            continue;
        shader.Parse(shader.GetText().data(), shader.GetText().size());
        shader.FindShadowCasterPass();
    }
    dynamic_array<Object*> materials(kMemTempAlloc);
    CollectObjectsOfClass(kClassMaterial, materials, false);
    // Marked once the parse loop is done and the new forms are in place.
    for (Object* material : materials)
        static_cast<Material*>(material)->MarkStateKeysStale();
}

int GetGlobalMaximumLOD()
{
    return GlobalMaximumShaderLOD();
}

const VertexChannelBindings* ApplyShaderPass(Fragscape::RuntimePass& pass, uint32_t stateKey,
                                             const Fragscape::PropertySheet* sheet, ShaderGlobalState& global,
                                             Shader* shader, int)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    if (pass.GetKind() == Fragscape::kRuntimePassGrab)
        PerformGrabPass(pass, global);
    // A null result tells the caller that there is nothing to draw with; a grab pass has already
    // done its work at this point.
    if (pass.GetKind() != Fragscape::kRuntimePassNormal)
        return nullptr;
    Fragscape::PassApplyResult result = Fragscape::ApplyPassState(pass, int32_t(stateKey), sheet, global, *device);
    if (result.programsBound)
        return result.channels;

    // The pass cannot draw with these keywords: draw in the error colour now. After the camera has
    // rendered, a shader whose variants failed while choosing keeps the subshaders that still run;
    // otherwise it is taken off its own form.
    if (result.restarted)
        Shader::QueueForRetry(shader);
    else
        Shader::QueueForReplacement(shader);
    Shader* error = Shader::GetErrorShader();
    Fragscape::RuntimeShader* errorForm = error != nullptr ? error->GetRuntimeShader() : nullptr;
    if (errorForm == nullptr || errorForm->SubShaderCount() == 0 || errorForm->GetActiveSubShader().PassCount() == 0)
        return nullptr;
    Fragscape::RuntimePass& errorPass = *errorForm->GetActiveSubShader().GetPass(0);
    // The failing pass may be the error shader's own, and applying it again would fail in the same
    // way.
    if (&errorPass == &pass)
        return nullptr;
    // The error pass uses state key 0 and its own default sheet, so the failing material's
    // keywords and values play no part.
    return Fragscape::ApplyPassState(errorPass, 0, errorForm->GetDefaultSheet(), global, *device).channels;
}

template <class TransferFunction> void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    if constexpr (TransferFunction::kIsRemapping)
        return;
    // Held in a local so that writing can store true without changing the member: a shader that is
    // not baked goes on resolving names through the ScriptMapper after it was saved.
    bool baked = m_ShaderIsBaked;
    // Written shaders are always baked: the player resolves names only among what the file lists.
    if constexpr (TransferFunction::kIsWriting)
        baked = true;
    transfer.Transfer(baked, "m_ShaderIsBaked");
    if constexpr (TransferFunction::kIsReading)
        m_ShaderIsBaked = baked;
    transfer.Align();
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Shader)

void AttachShaderClass()
{
    // The placeholder belongs to no single shader, so its release is registered with the class
    // rather than done in a destructor.
    AttachClassImplementation(kClassShader, {&ProduceClassInstance<Shader>, int(sizeof(Shader)), nullptr, nullptr,
                                             &Shader::ReleasePlaceholder});
    // A device that lost its context rebuilds every shader's programs in the new one.
    GetGfxReloadHooks().reloadAllShaders = &Shader::ReloadAllShaders;
}
