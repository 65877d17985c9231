/*
 * Keeps the passes, subshaders and shaders that drawing uses, drops what the device cannot draw
 * and chooses the subshader to draw with. Subshaders hold counted references to passes, passes
 * hold references to programs, and a shader owns its subshaders outright. ResolveFallback appends
 * shared copies, and ResolveDependencies then removes unsupported subshaders and gathers the state
 * properties of the rest. ChooseActiveSubShader stores indices into the subshader list, so it has
 * to run again after the list changes.
 */
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Fragscape/ShaderParser.h"
#include "Runtime/Shaders/PropertyLookup.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"

namespace Fragscape
{
namespace
{
// A missing tag counts as no match, whatever value is asked for.
bool HasValue(const ShaderTagMap& tags, int32_t tag, int32_t value)
{
    auto found = tags.find(tag);
    return found != tags.end() && found->second == value;
}
} // namespace

// ---- RuntimePass ---------------------------------------------------------------------------------------------

RuntimePass::RuntimePass(RuntimePassKind kind) : m_Kind(kind) {}

// Private, so a pass ends through Release. Every filled slot gives back the reference SetProgram
// took.
RuntimePass::~RuntimePass()
{
    for (Program*& program : m_Programs)
        if (program != nullptr)
            program->Release();
}

// The count starts at 1 for the creator, a reference AppendPass hands to the subshader. The caller
// must not touch the pass afterwards unless it holds another reference.
void RuntimePass::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

void RuntimePass::SetProgram(int slot, Program* program)
{
    if (program == nullptr)
        return;
    // The slot keeps whatever program it had. The mark is not taken back by storing a usable
    // program later.
    if (!program->IsUsable())
    {
        m_State.unsupported = true;
        return;
    }
    for (const ShaderKeywordSet& keywords : program->GetUnsupportedKeywordSets())
        m_UnsupportedKeywordSets.push_back(keywords);
    // The new reference is taken before the old program is released, so storing the program
    // already in the slot cannot destroy it.
    program->Retain();
    program->UpdateShadowKeywordFlag();
    if (m_Programs[slot] != nullptr)
        m_Programs[slot]->Release();
    m_Programs[slot] = program;
}

// SetProgram copied the sets known at that time; this picks up those found since. Sets already
// listed are skipped, so calling it repeatedly adds nothing.
void RuntimePass::AdoptUnsupportedKeywordSets()
{
    for (Program* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        for (const ShaderKeywordSet& keywords : program->GetUnsupportedKeywordSets())
        {
            bool listed = false;
            for (const ShaderKeywordSet& known : m_UnsupportedKeywordSets)
                listed = listed || known.Equals(keywords);
            if (!listed)
                m_UnsupportedKeywordSets.push_back(keywords);
        }
    }
}

// The list joins the sets of all stages, so a keyword set that one program cannot serve is removed
// from every other program too, and the stages keep matching variants. Call
// AdoptUnsupportedKeywordSets first to include sets found after SetProgram.
void RuntimePass::ValidatePrograms()
{
    if (m_UnsupportedKeywordSets.empty())
        return;
    for (Program* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveVariantsWithKeywords(m_UnsupportedKeywordSets.data(), m_UnsupportedKeywordSets.size());
        if (!program->IsUsable())
            m_State.unsupported = true;
    }
}

bool RuntimePass::UsesShadowKeywords() const
{
    for (const Program* program : m_Programs)
        if (program != nullptr && program->UsesShadowKeywords())
            return true;
    return false;
}

void RuntimePass::ReadLightModeTags()
{
    // Resetting first keeps an earlier mode from surviving when the tag is gone or its value is
    // unknown.
    m_LightMode = kLightModeAlways;
    auto found = m_Tags.find(kShaderTagLightMode);
    if (found == m_Tags.end())
        return;
    const EngineString value = ShaderTagIDToName(found->second);
    const ShaderLightMode mode = FindLightModeIndex(value);
    if (mode == kLightModeNone)
    {
        ErrorString(("Invalid lightMode: " + value).c_str());
        return;
    }
    m_LightMode = mode;
}

bool RuntimePass::IsSupported() const
{
    switch (m_Kind)
    {
    case kRuntimePassUse:
        return false;
    case kRuntimePassGrab:
    {
        // A grab copies the current target into a temporary render texture of the target's size.
        const GraphicsCaps& caps = GetGraphicsCaps();
        return RenderTexture::IsEnabled() && caps.npotRenderTextureLevel > 0 && caps.canGrabScreen;
    }
    case kRuntimePassNormal:
        break;
    }
    const char* shaderName = GetCurrentShaderName().c_str();
    const Program* vertex = m_Programs[kVertexProgramSlot];
    const Program* fragment = m_Programs[kFragmentProgramSlot];
    if (vertex == nullptr || !vertex->IsUsable())
    {
        PrintToConsole("WARNING: Shader Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName,
                       m_Name.c_str());
        return false;
    }
    if (fragment == nullptr || !fragment->IsUsable())
    {
        PrintToConsole("WARNING: Shader Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName,
                       m_Name.c_str());
        return false;
    }
    // This also rejects a pass marked unsupported, which covers an unusable geometry, hull or
    // domain program that the tests above do not look at.
    return IsPassBlendStateSupported(m_State);
}

// ---- RuntimeSubShader ------------------------------------------------------------------------------------------

RuntimeSubShader::~RuntimeSubShader()
{
    for (RuntimePass* pass : m_Passes)
        pass->Release();
}

// Passes are appended while tags and LOD are overwritten, so the target should be a new subshader,
// as in ResolveFallback.
void RuntimeSubShader::CopyFrom(const RuntimeSubShader& other)
{
    for (RuntimePass* pass : other.m_Passes)
    {
        pass->Retain();
        m_Passes.push_back(pass);
    }
    m_Tags = other.m_Tags;
    m_LOD = other.m_LOD;
    m_Summary = SubShaderTagSummary();
    m_Summary.castsShadows = other.m_Summary.castsShadows;
    m_Summary.shadowCasterPass = other.m_Summary.shadowCasterPass;
    // Until UpdateSummary runs, -1 makes GetSubShaderQueue answer with the shader's own render
    // queue.
    m_Summary.queue = -1;
}

// The index must be below PassCount. Releasing may destroy the pass, so a pointer obtained from
// GetPass is not to be used afterwards.
void RuntimeSubShader::RemovePass(size_t index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + index);
}

void RuntimeSubShader::UpdateSummary()
{
    ParserList<ShaderPassTagInfo> infos;
    infos.reserve(m_Passes.size());
    for (RuntimePass* pass : m_Passes)
    {
        // GetLightMode returns the stored mode, so the tag has to be read before the pass is
        // described. The infos point at the passes' own tags and serve this one call.
        pass->ReadLightModeTags();
        infos.push_back({pass->GetLightMode(), &pass->GetTags(), pass->UsesShadowKeywords()});
    }
    ComputeSubShaderTagSummary(m_Tags, infos.data(), infos.size(), m_Summary);
}

// Works in two rounds: the first removes unsupported passes and notes their groups as bits, the
// second removes the remaining passes of those groups. With base, add and shadow caster passes
// where add is unsupported, the first round leaves base and shadow caster, and the second takes
// base.
bool RemoveUnsupportedPasses(RuntimeSubShader& subShader)
{
    uint32_t removedGroups = 0;
    bool removed = false;
    // The index moves on only when a pass is kept, because removal shifts the next pass into the
    // same position.
    for (size_t i = 0; i < subShader.PassCount();)
    {
        RuntimePass* pass = subShader.GetPass(i);
        pass->ReadLightModeTags();
        if (pass->IsSupported())
        {
            ++i;
            continue;
        }
        auto lightMode = pass->GetTags().find(kShaderTagLightMode);
        // The range test relies on the vertex light-mode ids being consecutive. Returning here can
        // leave earlier passes already removed, which is fine for RemoveUnsupportedSubShaders, as
        // it deletes the whole subshader.
        if (lightMode == pass->GetTags().end() || (lightMode->second >= kShaderTagVertex &&
                                                   lightMode->second <= kShaderTagVertexLMRGBM))
            return false;
        // The light mode must be read before RemovePass, which may destroy the pass.
        removedGroups |= 1u << LightModeGroupBit(pass->GetLightMode());
        removed = true;
        subShader.RemovePass(i);
    }
    // A path's passes work only together: an unsupported forward-add pass takes the forward-base pass
    // with it, an unsupported shadow caster the other always-drawn passes.
    if (removedGroups != 0)
    {
        for (size_t i = 0; i < subShader.PassCount();)
        {
            if ((removedGroups & (1u << LightModeGroupBit(subShader.GetPass(i)->GetLightMode()))) != 0)
                subShader.RemovePass(i);
            else
                ++i;
        }
    }
    // The old summary still describes the removed passes, so it is computed again from those left.
    if (removed)
        subShader.UpdateSummary();
    if (subShader.PassCount() > 0)
        return true;
    PrintToConsole("WARNING: Shader Unsupported: '%s' - All passes removed\n", GetCurrentShaderName().c_str());
    return false;
}

// ---- RuntimeShader ----------------------------------------------------------------------------------------------

RuntimeShader::RuntimeShader() = default;

// Deleting a subshader releases its passes; those shared with another shader live on there.
RuntimeShader::~RuntimeShader()
{
    if (m_DefaultSheet != nullptr)
        m_DefaultSheet->Release(kMemShader);
    for (RuntimeSubShader* subShader : m_SubShaders)
        delete subShader;
}

void RuntimeShader::SetDefaultSheet(PropertySheet* sheet)
{
    // Passing the sheet already held works as long as the caller brings a reference of its own,
    // since the one released here is the shader's.
    if (m_DefaultSheet != nullptr)
        m_DefaultSheet->Release(kMemShader);
    m_DefaultSheet = sheet;
}

int32_t RuntimeShader::GetTag(int32_t tag, uint32_t flags) const
{
    // The active index is 0 even without subshaders, so GetActiveSubShader must not be reached
    // with an empty list.
    if (m_SubShaders.empty())
        return -1;
    if ((flags & 1) != 0)
    {
        const ShaderTagMap& tags = GetActiveSubShader().GetTags();
        auto found = tags.find(tag);
        return found != tags.end() ? found->second : -1;
    }
    for (const RuntimeSubShader* subShader : m_SubShaders)
    {
        auto found = subShader->GetTags().find(tag);
        if (found != subShader->GetTags().end())
            return found->second;
    }
    return -1;
}

// The first of several equal names wins. The result points into the dependency list and holds
// until that list changes.
const EngineString* RuntimeShader::FindDependency(std::string_view name) const
{
    for (const ParserDependency& dependency : m_Dependencies)
        if (std::string_view(dependency.dependencyName.data(), dependency.dependencyName.size()) == name)
            return &dependency.shaderName;
    return nullptr;
}

// A queue of -1 means the subshader names none, and the shader's queue, taken from the active
// subshader or 2000, applies.
int32_t RuntimeShader::GetSubShaderQueue(size_t index) const
{
    const int32_t queue = m_SubShaders[index]->GetSummary().queue;
    return queue != -1 ? queue : m_RenderQueue;
}

void RuntimeShader::SetMaximumLOD(int32_t lod)
{
    // Storing -1 again does nothing, even if the global maximum has changed meanwhile;
    // ChooseActiveSubShader has to be called directly for that.
    if (lod == m_MaximumLOD)
        return;
    m_MaximumLOD = lod;
    ChooseActiveSubShader();
}

void RuntimeShader::ChooseActiveSubShader()
{
    m_HasLitPasses = false;
    // The summaries come first because the path masks and the queue below are read from them. Lit
    // passes count from every subshader, including those above the LOD limit.
    for (RuntimeSubShader* subShader : m_SubShaders)
    {
        subShader->UpdateSummary();
        m_HasLitPasses = m_HasLitPasses || subShader->GetSummary().litPath;
    }
    const int32_t maximum = m_MaximumLOD == -1 ? GlobalMaximumShaderLOD() : m_MaximumLOD;
    auto eligible = [&](size_t i) {
        return m_SubShaders[i]->PassCount() > 0 && m_SubShaders[i]->GetLOD() <= maximum;
    };
    m_ActiveSubShader = -1;
    for (int path = 0; path < kRenderPathCount; ++path)
        m_PathSubShaders[path] = -1;
    // The first match in list order wins, not the highest LOD. With LODs 600, 300 and 150 and a
    // maximum of 200, index 2 becomes active.
    for (size_t i = 0; i < m_SubShaders.size(); ++i)
    {
        if (!eligible(i))
            continue;
        if (m_ActiveSubShader == -1)
            m_ActiveSubShader = int32_t(i);
        for (int path = 0; path < kRenderPathCount; ++path)
            if (m_PathSubShaders[path] == -1 && (m_SubShaders[i]->GetSummary().renderingPathMask & (1u << path)) != 0)
                m_PathSubShaders[path] = int32_t(i);
    }
    // A path is only worth its own subshader when no cheaper path was found in an earlier one; the
    // vertex-lit lightmapped path always keeps its choice.
    for (int path = 0; path < kRenderPathCount; ++path)
    {
        if (path == 1 || m_PathSubShaders[path] == -1)
            continue;
        // For example, choices of -1, -1, 0, 1, 0 become -1, -1, 0, -1, 0: path 3 is dropped
        // because path 2 was found in subshader 0, while path 4 stays, as an equal index is not
        // earlier.
        for (int earlier = 0; earlier < path; ++earlier)
            if (m_PathSubShaders[earlier] != -1 && m_PathSubShaders[earlier] < m_PathSubShaders[path])
            {
                m_PathSubShaders[path] = -1;
                break;
            }
    }
    // When nothing is eligible the first subshader is used, which keeps the index valid for any
    // list that is not empty.
    if (m_ActiveSubShader == -1)
        m_ActiveSubShader = 0;

    // Back to the defaults first, since this can run again and the new choice may lack tags the
    // previous one had.
    m_RenderQueue = 2000;
    m_IgnoreProjector = false;
    m_BatchingMode = 0;
    if (m_SubShaders.empty())
        return;
    const RuntimeSubShader& active = GetActiveSubShader();
    // The summary already parsed the Queue tag (and logged an undefined name).
    if (active.GetSummary().queue != -1)
        m_RenderQueue = active.GetSummary().queue;
    m_IgnoreProjector = HasValue(active.GetTags(), kShaderTagIgnoreProjector, kShaderTagTrue);
    // Tags are compared by id, and the statics look these two names up on the first call only.
    static const int32_t disableBatching = ShaderTagNameToID("DisableBatching");
    static const int32_t lodFading = ShaderTagNameToID("LodFading");
    if (HasValue(active.GetTags(), disableBatching, kShaderTagTrue))
        m_BatchingMode = 1;
    else if (HasValue(active.GetTags(), disableBatching, lodFading))
        m_BatchingMode = 2;
}

void RuntimeShader::ResolveFallback(const ShaderFinder& finder)
{
    if (m_FallbackName.empty())
        return;
    bool found = false;
    const RuntimeShader* fallback = finder.Find(m_FallbackName.c_str(), found);
    const char* shaderName = GetCurrentShaderName().c_str();
    if (fallback == nullptr)
    {
        if (found)
            PrintToConsole("Shader '%s': failed to set fallback shader '%s'\n", shaderName, m_FallbackName.c_str());
        else
            PrintToConsole("Shader '%s': fallback shader '%s' not found\n", shaderName, m_FallbackName.c_str());
        return;
    }
    // Appending puts the fallback's subshaders behind the shader's own, so they are chosen only
    // where no earlier one fits. Those the fallback gained from its own fallback come along.
    for (const RuntimeSubShader* subShader : fallback->m_SubShaders)
    {
        RuntimeSubShader* copy = new RuntimeSubShader();
        copy->CopyFrom(*subShader);
        m_SubShaders.push_back(copy);
    }
}

void RuntimeShader::ResolveDependencies(const ShaderFinder& finder)
{
    for (const ParserDependency& dependency : m_Dependencies)
    {
        bool found = false;
        finder.Find(dependency.shaderName.c_str(), found);
        if (!found)
            PrintToConsole("Shader '%s': dependency '%s' shader '%s' not found\n", GetCurrentShaderName().c_str(),
                           dependency.dependencyName.c_str(), dependency.shaderName.c_str());
    }
    // Removal comes before collecting, so properties read only by dropped passes stay out of
    // m_StateProperties. A missing dependency is merely reported and removes nothing.
    RemoveUnsupportedSubShaders();
    for (RuntimeSubShader* subShader : m_SubShaders)
        for (size_t i = 0; i < subShader->PassCount(); ++i)
            CollectPassStateProperties(subShader->GetPass(i)->GetState(), m_DefaultSheet, m_StateProperties);
}

void RuntimeShader::RemoveUnsupportedSubShaders()
{
    // Walking backwards keeps the indices still to be visited valid after an erase. The decrement
    // sits in the condition, so the unsigned index ends cleanly at 0 and an empty list is skipped.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (RemoveUnsupportedPasses(*m_SubShaders[i]))
            continue;
        // Deleting also releases the passes that a failed support test left behind.
        delete m_SubShaders[i];
        m_SubShaders.erase(m_SubShaders.begin() + i);
    }
}
} // namespace Fragscape
