/*
 * Turns a parsed shader text into a runtime shader. ParseAndBuildShader runs the parse, stops if
 * it failed or left errors, and hands the records to CreateRuntimeShader, which builds the default
 * property sheet and then the subshaders, their passes, programs and variants. Whatever the device
 * cannot use drops out at its own level: a variant is skipped, a deferred pass comes back null, a
 * failed UsePass discards its subshader. Fallback and dependencies are resolved after the
 * subshaders are in place. Passes and programs are reference counted, so each step here either
 * hands its reference on or releases it.
 */
#include "Runtime/Shaders/Fragscape/ShaderBuild.h"

#include <cstring>
#include <string_view>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"

namespace Fragscape
{
namespace
{
// Index in a sub-program's keyword set; CreateProgramFromParse tests it to skip variants on
// devices without shadow samplers.
constexpr int kShadowsNativeKeyword = 11;

void CopyMissingTags(ShaderTagMap& to, const ShaderTagMap& from)
{
    // Inserting leaves a tag that the target already has untouched, so values set earlier win over
    // copied ones.
    for (const auto& tag : from)
        to.insert(tag);
}

// Treats a missing device as the "none" renderer, so callers need no null test of their own.
GfxRenderer RendererOf(const ShaderBuildContext& context)
{
    return context.device != nullptr ? context.device->GetRenderer() : kGfxRendererNone;
}

// Serves both the loose parameters of a program and those inside a constant buffer; constantBuffer
// is the buffer's index in the table, or -1 for loose ones. Matrices get their row count from the
// parse and a fixed 4 columns.
void AddValueParams(GpuProgramParameterTable& table, const ParserList<ParserVectorParam>& vectors,
                    const ParserList<ParserMatrixParam>& matrices, int constantBuffer, GpuProgramNameCollection* used)
{
    for (const ParserVectorParam& param : vectors)
        table.AddVectorParam(param.name.c_str(), param.index, param.type, param.componentCount, constantBuffer, used);
    for (const ParserMatrixParam& param : matrices)
        table.AddMatrixParam(param.name.c_str(), param.index, param.type, param.rowCount, 4, constantBuffer, used);
}

// A program text may bind one buffer more than once; the last binding is the one that holds.
int32_t ConstantBufferBindSlot(const ParserSubProgram& parsed, const EngineString& name)
{
    // Stays -1 when no binding names the buffer. With bindings A to 2 and later A to 5, the result
    // for A is 5.
    int32_t slot = -1;
    for (const ParserConstantBufferBinding& binding : parsed.constantBufferBindings)
        if (binding.name == name)
            slot = binding.slot;
    return slot;
}

// Makes one variant from its parsed record. The caller owns the result, whose GPU program is not
// requested here; CreateProgramFromParse does that for the first variant it keeps.
ProgramVariant* CreateSubProgramFromParse(const ParserSubProgram& parsed, const ShaderBuildContext& context,
                                          GpuProgramNameCollection* used)
{
    ProgramVariant* variant = new ProgramVariant(parsed.text.c_str(), context.device);
    variant->SetKeywords(parsed.keywords);

    VertexChannelBindings& channels = variant->GetChannels();
    // The parsed bindings count only while the new variant has no bound target; channels it
    // already has are left alone.
    if (channels.targetMask == 0)
    {
        // Bit n of boundTargets says that sources[n] holds a real binding. A mask of 5, for
        // example, binds targets 0 and 2 and skips the rest.
        for (int target = 0; target < ParserChannelBindings::kTargetCount; ++target)
            if ((parsed.channelBindings.boundTargets & (1u << target)) != 0)
                channels.Bind(int8_t(parsed.channelBindings.sources[target]), target);
        channels.sourceMask |= parsed.channelBindings.usedSources;
        // Every program reads at least the position.
        if (channels.targetMask == 0)
            channels.Bind(0, 0);
    }

    GpuProgramParameterTable& table = variant->GetParams();
    AddValueParams(table, parsed.vectorParams, parsed.matrixParams, -1, used);
    for (const ParserConstantBuffer& buffer : parsed.constantBuffers)
    {
        // Rounds the size up to a multiple of 16: 20 becomes 32, while 32 stays 32. The table and
        // the device must both get this rounded size, or they would disagree about the buffer.
        const int32_t size = (buffer.size + 15) & ~15;
        const int index =
            table.AddConstantBuffer(buffer.name.c_str(), size, ConstantBufferBindSlot(parsed, buffer.name));
        if (context.device != nullptr)
            context.device->RegisterConstantBuffer(FastPropertyName::NameToID(buffer.name.c_str()), size);
        // The index just returned ties these parameters to their buffer, so the buffer has to be
        // added before its contents.
        AddValueParams(table, buffer.vectorParams, buffer.matrixParams, index, used);
    }
    table.Finalize();
    for (const ParserTextureParam& param : parsed.textureParams)
        table.AddTextureParam(param.name.c_str(), param.unit, param.sampler, param.dimension, used);
    for (const ParserBufferParam& param : parsed.bufferParams)
        table.AddBufferParam(param.index, param.name.c_str(), 0, used, RendererOf(context));
    return variant;
}

} // namespace

Program* CreateProgramFromParse(const ParserProgram& parsed, int32_t stage, int32_t gpuProgramID,
                                const ShaderBuildContext& context, GpuProgramNameCollection* used)
{
    // The parsed count is an upper bound, since the loop below may skip sub-programs.
    Program* program = new Program(int(parsed.subPrograms.size()), stage, context.device);
    program->SetGpuProgramID(gpuProgramID);
    // Without a real device the shadow sampler test is left out, so a build that only needs the
    // structure keeps those variants.
    const bool realDevice = RendererOf(context) != kGfxRendererNone;
    bool first = true;
    for (const auto& sub : parsed.subPrograms)
    {
        if (realDevice && !GetGraphicsCaps().hasShadowSamplers && sub->keywords.IsEnabled(kShadowsNativeKeyword))
            continue;
        if (IsGpuProgramTypeUnsupported(sub->text.c_str()))
            continue;
        ProgramVariant* variant = CreateSubProgramFromParse(*sub, context, used);
        // Only the first variant that survives the tests gets its GPU program right away. The flag
        // changes after the skips, so if sub-program 0 is dropped, sub-program 1 takes its place.
        if (first)
            variant->EnsureGpuProgram();
        first = false;
        program->AddVariant(variant);
    }
    // The program may hold no variants when every sub-program was skipped; it is still returned,
    // not null.
    return program;
}

RuntimePass* CreateRuntimePass(const ParserPass& parsed, const ShaderBuildContext& context)
{
    // Tested before anything is allocated, so the null return has nothing to clean up.
    auto lightMode = parsed.state.tags.find(kShaderTagLightMode);
    if (!GetGraphicsCaps().supportsDeferredShading && lightMode != parsed.state.tags.end() &&
        lightMode->second == ShaderTagNameToID("Deferred"))
        return nullptr;

    RuntimePass* pass = new RuntimePass(kRuntimePassNormal);
    ConvertParsedPassState(pass->GetState(), parsed, &pass->GetUsedProperties(), context.device);
    CopyMissingTags(pass->GetTags(), parsed.state.tags);
    // A lit pass without an explicit light mode counts as a vertex-lit one. This must come after
    // the tags are copied, or a light mode given in the text would not be seen yet.
    if (parsed.state.state.lighting && pass->GetTags().find(kShaderTagLightMode) == pass->GetTags().end())
        pass->GetTags()[kShaderTagLightMode] = kShaderTagVertex;
    pass->SetName(parsed.state.name);
    for (int stage = 0; stage < kParserProgramSlots; ++stage)
    {
        if (parsed.programs[stage] == nullptr)
            continue;
        // The pass's own collection is handed in, so the properties its state uses and those its
        // programs read end up in one set.
        Program* program = CreateProgramFromParse(*parsed.programs[stage], stage, parsed.state.state.gpuProgramID,
                                                  context, &pass->GetUsedProperties());
        pass->SetProgram(stage, program);
        // Gives back the creation reference that came with the new program; without this the
        // program would outlive its pass.
        program->Release();
    }
    pass->ValidatePrograms();
    return pass;
}

RuntimePass* CreateRuntimeGrabPass(const ParserGrabPass& parsed)
{
    RuntimePass* pass = new RuntimePass(kRuntimePassGrab);
    pass->SetName(parsed.passName);
    CopyMissingTags(pass->GetTags(), parsed.tags);
    // An unnamed grab leaves the pass's texture name as the constructor set it.
    if (!parsed.textureName.empty())
        pass->SetGrabTextureName(FastPropertyName{FastPropertyName::NameToID(parsed.textureName.c_str())});
    return pass;
}

void FindPassesByName(const RuntimeSubShader& subShader, const EngineString& name, ParserList<RuntimePass*>& found)
{
    for (size_t i = 0; i < subShader.PassCount(); ++i)
    {
        RuntimePass* pass = subShader.GetPass(i);
        if (pass->GetName() == name)
        {
            // Each entry in found carries one reference, which the caller must pass on or release.
            pass->Retain();
            found.push_back(pass);
        }
    }
}

namespace
{
// Appends the passes a UsePass names; false when it named none.
bool AppendUsedPasses(RuntimeSubShader& subShader, const EngineString& text, const ShaderBuildContext& context,
                      ShaderErrors& errors)
{
    // The last slash separates the parts, because shader names may contain slashes themselves:
    // "A/B/BASE" gives shader "A/B" and pass "BASE". A slash at position 0 would leave an empty
    // shader name and is refused.
    const size_t slash = text.rfind('/');
    if (slash == EngineString::npos || slash == 0)
    {
        AddShaderError(errors, ("UsePass: unable to separate shader/passname part in '" + text + "'").c_str(), -1,
                       false);
        return false;
    }
    // The shader name part is kept whole: names longer than any fixed buffer still resolve.
    const EngineString shaderName = text.substr(0, slash);
    const EngineString passName = text.substr(slash + 1);
    bool exists = false;
    const RuntimeShader* shader = context.finder.Find(shaderName.c_str(), exists);
    // No message is added here; the false result makes CreateRuntimeSubShader drop the subshader.
    if (shader == nullptr || shader->SubShaderCount() == 0)
        return false;
    ParserList<RuntimePass*> found;
    // Only the first subshader of the other shader is searched. The name has to match exactly, and
    // the parser stores pass names in upper case.
    FindPassesByName(shader->GetSubShader(0), passName, found);
    // The reference taken by FindPassesByName goes to the subshader with the pass, so there is no
    // release here.
    for (RuntimePass* pass : found)
        subShader.AppendPass(pass);
    return !found.empty();
}
} // namespace

RuntimeSubShader* CreateRuntimeSubShader(const ParserSubShader& parsed, const ShaderBuildContext& context,
                                         ShaderErrors& errors)
{
    RuntimeSubShader* subShader = new RuntimeSubShader();
    for (const auto& base : parsed.passes)
    {
        switch (base->kind)
        {
        case kParserPassNormal:
            // A null pass is simply left out and the subshader goes on without it, unlike a
            // UsePass that finds nothing.
            if (RuntimePass* pass = CreateRuntimePass(static_cast<const ParserPass&>(*base), context))
                subShader->AppendPass(pass);
            break;
        case kParserPassUse:
            if (!AppendUsedPasses(*subShader, static_cast<const ParserUsePass&>(*base).name, context, errors))
            {
                // Discards the passes appended so far along with the subshader, so no half-built
                // one reaches the shader.
                delete subShader;
                return nullptr;
            }
            break;
        case kParserPassGrab:
            subShader->AppendPass(CreateRuntimeGrabPass(static_cast<const ParserGrabPass&>(*base)));
            break;
        }
    }
    CopyMissingTags(subShader->GetTags(), parsed.tags);
    subShader->SetLOD(parsed.lod);
    return subShader;
}

namespace
{
// Builds the sheet with each declared property at its default value; the caller owns it.
PropertySheet* CreateDefaultSheet(const ParserPropertyList& properties)
{
    PropertySheet* sheet = new PropertySheet(kMemShader);
    for (const ParserProperty& property : properties)
    {
        const FastPropertyName name{FastPropertyName::NameToID(property.name.c_str())};
        switch (property.kind)
        {
        case kParserPropertyTexture:
        {
            PropertySheetTexEnv* env = sheet->GetTextureEnv(sheet->GetOrAddTextureProperty(name));
            env->declaredDimension = property.textureDefault.dimension;
            if (!property.textureDefault.name.empty())
                env->defaultTextureName = FastPropertyName::NameToID(property.textureDefault.name.c_str());
            break;
        }
        case kParserPropertyFloat:
        case kParserPropertyRange:
            // For a range, element 0 is the default and elements 1 and 2 are its limits, which do
            // not go into the sheet.
            sheet->SetFloat(name, property.defaultValue[0]);
            break;
        default:
            sheet->SetVector(name, Vector4f(property.defaultValue[0], property.defaultValue[1],
                                            property.defaultValue[2], property.defaultValue[3]));
            break;
        }
        // Colours and gamma-marked values are converted to linear space when the project renders linear.
        if (property.kind == kParserPropertyColor || (property.flags & kPropertyGamma) != 0)
            sheet->MarkColor(sheet->FindProperty(name));
    }
    return sheet;
}
} // namespace

std::unique_ptr<RuntimeShader> CreateRuntimeShader(const ParserShader& parsed, const ShaderBuildContext& context,
                                                   ShaderErrors& errors)
{
    std::unique_ptr<RuntimeShader> shader = std::make_unique<RuntimeShader>();
    // A shader naming itself as fallback gets a warning and no fallback name, so resolving never
    // leads back to the same shader.
    if (!parsed.fallbackName.empty() && parsed.fallbackName == parsed.name)
    {
        char message[1024];
        std::snprintf(message, sizeof(message), "can't fallback to the same shader name '%s'",
                      parsed.name.c_str());
        AddShaderError(errors, message, 0, true);
    }
    else
    {
        shader->SetFallbackName(parsed.fallbackName);
    }
    shader->SetCustomEditorName(parsed.customEditorName);
    for (const ParserDependency& dependency : parsed.dependencies)
        shader->GetDependencies().push_back(dependency);
    shader->SetDefaultSheet(CreateDefaultSheet(parsed.properties));
    // Subshaders that come back null are passed over; the others keep their order from the text.
    for (const auto& subShader : parsed.subShaders)
        if (RuntimeSubShader* built = CreateRuntimeSubShader(*subShader, context, errors))
            shader->AppendSubShader(built);
    // Needs the shader's own subshaders in place. Choosing the active subshader comes last, when
    // the fallback is already resolved.
    shader->ResolveFallback(context.finder);
    shader->ResolveDependencies(context.finder);
    shader->ChooseActiveSubShader();
    return shader;
}

std::unique_ptr<RuntimeShader> ParseAndBuildShader(const char* text, size_t length, const ShaderParseTarget& target,
                                                   const ShaderBuildContext& context, ShaderErrors& errors,
                                                   std::unique_ptr<ParserShader>& parsed)
{
    ClearShaderErrors(errors);
    parsed = ParseShaderText(text, length, target, errors);
    // Both tests are needed: the grammar can accept a text that still left an error, such as a
    // Program block of unknown type.
    if (parsed == nullptr || ShaderErrorsHaveErrors(errors))
        return nullptr;
    std::unique_ptr<RuntimeShader> shader = CreateRuntimeShader(*parsed, context, errors);
    // Nothing declared at all is not "unsupported": the owner reports the missing subshaders.
    if (shader->SubShaderCount() > 0 || (parsed->subShaders.empty() && parsed->fallbackName.empty()))
        return shader;
    // "Fallback Off" says that having no usable subshader is intended, so no warning is added,
    // though the result is null all the same.
    if (!parsed->fallbackOff)
        AddShaderError(errors,
                       context.persistent
                           ? "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"
                           : "Shader is not supported. Are you creating a fixed function shader using "
                             "Material(string) constructor?",
                       -1, true);
    return nullptr;
}
} // namespace Fragscape
