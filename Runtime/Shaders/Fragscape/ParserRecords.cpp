/*
 * Holds the behaviour of the records a shader parser fills in: channel bindings, render state with
 * its nesting stack, properties and sub-programs. Values that a shader may give as a number or as
 * a property name are kept as FloatOrProperty. The state stack copies its top for each nested
 * level, and a sub-program's parameters land in whichever constant buffer was added last, so the
 * order of calls shapes the result.
 */
#include "Runtime/Shaders/Fragscape/ParserRecords.h"

#include <cstring>

#include "Runtime/Core/Utilities/StringUtilities.h"

namespace Fragscape
{
namespace
{
// A name's position is its source number in channel bindings, so VERTEX is 0 and TANGENT is 7.
// Reordering the table would break the ranges in ValidateChannelBinding.
const char* const kVertexChannelNames[] = {"VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TEXCOORD2",
                                           "TEXCOORD3", "TANGENT"};

struct KnownAttribute
{
    const char* text;
    uint32_t flag;
};
// Gamma and sRGB are two spellings of one flag.
const KnownAttribute kKnownAttributes[] = {
    {"HideInInspector", kPropertyHideInInspector}, {"PerRendererData", kPropertyPerRendererData},
    {"NoScaleOffset", kPropertyNoScaleOffset},     {"Normal", kPropertyNormal},
    {"HDR", kPropertyHDR},                         {"Gamma", kPropertyGamma},
    {"sRGB", kPropertyGamma},
};

ParserStencilOps DefaultStencilOps()
{
    ParserStencilOps ops;
    ops.compare = FloatOrProperty::Literal(8);
    return ops;
}

// Call only once the property-name registry exists, because the id must be filled in by Init
// before it is copied into the result.
FloatOrProperty NamedProperty(const char* name)
{
    FastPropertyName id;
    id.Init(name);
    return FloatOrProperty::Property(id);
}
} // namespace

ParserChannelBindings::ParserChannelBindings()
{
    for (int32_t& source : sources)
        source = -1;
}

// Sources 0, 1 and 2 may go only to targets 0, 2 and 1, and sources 3 to 7 to any of targets 3 to
// 11. Target -1 and targets 12 to 27 accept any source. So 1 to 2 passes and 1 to 1 fails. A null
// errors pointer only silences the message.
bool ValidateChannelBinding(int32_t source, int32_t target, ShaderErrors* errors)
{
    bool valid = (source == 0 && target == 0) || target == -1 || (target >= 12 && target <= 27) ||
                 (source == 1 && target == 2) || (source == 2 && target == 1) ||
                 (source >= 3 && source <= 7 && target >= 3 && target <= 11);
    if (!valid && errors != nullptr)
        AddShaderError(*errors, FormatString("Invalid channel binding (%d to %d)", source, target).c_str(), 0, false);
    return valid;
}

bool ParserChannelBindings::Bind(int32_t source, int32_t target, bool validate, ShaderErrors* errors)
{
    // A rejected pair leaves the bindings untouched.
    if (validate && !ValidateChannelBinding(source, target, errors))
        return false;
    // A target of -1 records no binding, yet its source is still marked as used below.
    if (target >= 0 && target < kTargetCount)
    {
        sources[target] = source;
        boundTargets |= 1u << target;
    }
    // An unknown source name gives -1, which has no bit to set.
    if (source >= 0 && source < 32)
        usedSources |= 1u << source;
    return true;
}

// Overlays the other set on this one: its bound targets replace ours, and targets it leaves at -1
// keep what they had.
void ParserChannelBindings::Merge(const ParserChannelBindings& from)
{
    for (int target = 0; target < kTargetCount; ++target)
    {
        int32_t source = from.sources[target];
        if (source == -1)
            continue;
        sources[target] = source;
        boundTargets |= 1u << target;
        if (source >= 0 && source < 32)
            usedSources |= 1u << source;
    }
}

// Case is ignored, so "texcoord1" gives 4; an unknown name gives -1.
int32_t VertexChannelFromName(const char* name)
{
    for (int32_t i = 0; i < int32_t(sizeof(kVertexChannelNames) / sizeof(kVertexChannelNames[0])); ++i)
        if (CompareIgnoreCase(name, kVertexChannelNames[i]) == 0)
            return i;
    return -1;
}

// Overwrites a state with what applies when the shader text gives no command. Most values are
// literals, but the fog range, density and colour refer to named properties, so the property-name
// registry must be running.
void ParserShaderState::SetDefaults(ParserShaderState& shaderState)
{
    ParserRenderState& s = shaderState.state;
    s.depthTest = FloatOrProperty::Literal(4);
    s.depthWrite = FloatOrProperty::Literal(1);
    s.alphaTestFunction = 0;
    s.alphaTestReference = FloatOrProperty::Literal(0);
    s.shininess = FloatOrProperty::Literal(0);
    s.cull = FloatOrProperty::Literal(2);
    s.offsetFactor = FloatOrProperty::Literal(0);
    s.offsetUnits = FloatOrProperty::Literal(0);
    s.lighting = false;
    s.alphaToMask = FloatOrProperty::Literal(0);
    s.blendSrcColor = FloatOrProperty::Literal(1);
    s.blendDstColor = FloatOrProperty::Literal(0);
    s.blendSrcAlpha = FloatOrProperty::Literal(1);
    s.blendDstAlpha = FloatOrProperty::Literal(0);
    s.blendOpColor = FloatOrProperty::Literal(0);
    s.blendOpAlpha = FloatOrProperty::Literal(0);
    s.colorMask = FloatOrProperty::Literal(15);
    // The fixed-function colour's alpha is 1.1, not 1: a marker that no Color command was given.
    s.color = ParserColor::Literal(0, 0, 0, 1.1f);
    s.diffuse = s.ambient = s.specular = s.emission = ParserColor::Literal(0, 0, 0, 1);
    s.separateSpecular = false;
    s.stencilGeneral = s.stencilFront = s.stencilBack = DefaultStencilOps();
    s.stencilReadMask = FloatOrProperty::Literal(255);
    s.stencilWriteMask = FloatOrProperty::Literal(255);
    s.stencilRef = FloatOrProperty::Literal(0);
    s.fogStart = NamedProperty("zentu_FogStart");
    s.fogEnd = NamedProperty("zentu_FogEnd");
    s.fogDensity = NamedProperty("zentu_FogDensity");
    // Cleared first so that nothing of an earlier fog colour remains beside the property name.
    s.fogColor = ParserColor();
    s.fogColor.wholeColor.Init("zentu_FogColor");
    s.fogMode = -1;
    s.gpuProgramID = -1;
    s.colorMaterial = 0;
    s.channelBindings = ParserChannelBindings();
}

ParserStateStack::~ParserStateStack()
{
    Reset();
}

// Hands the top state to the caller, who must delete it. The stack must not be empty.
ParserShaderState* ParserStateStack::TakeTop()
{
    ParserShaderState* top = m_States.back();
    m_States.pop_back();
    return top;
}

void ParserStateStack::PushCopy()
{
    // The nested level edits its own copy, so popping it brings back the outer values unchanged.
    // Needs a state on the stack to copy from.
    m_States.push_back(new ParserShaderState(*Top()));
}

void ParserStateStack::PopAndFree()
{
    // The bottom state is never popped, so surplus calls do nothing.
    if (m_States.size() > 1)
        delete TakeTop();
}

void ParserStateStack::Reset()
{
    // Only states above the bottom are deleted. The bottom pointer is then dropped without a
    // delete, so the stack does not act as its owner.
    while (m_States.size() > 1)
        delete TakeTop();
    m_States.clear();
    m_States.shrink_to_fit();
}

// Sorts attribute texts into flags and leftovers. Known ones, matched without regard to case, set
// a bit and are not kept as text; others are kept in order. For example "hdr" and "Foo" give
// kPropertyHDR and a list holding just "Foo".
ParserProperty::ParserProperty(const EngineString& n, const EngineString& d, int32_t k,
                               const ParserStringList& attributeTexts)
    : name(n), description(d), kind(k)
{
    for (const EngineString& text : attributeTexts)
    {
        uint32_t flag = 0;
        for (const KnownAttribute& known : kKnownAttributes)
        {
            if (CompareIgnoreCase(text.c_str(), known.text) == 0)
            {
                flag = known.flag;
                break;
            }
        }
        if (flag != 0)
            flags |= flag;
        else
            attributes.push_back(text);
    }
}

void AppendParserProperty(ParserPropertyList& list, const EngineString& name, const EngineString& description,
                          const ParserStringList& attributes, int32_t kind, const float values[4])
{
    // The reference is used at once, as a later append may move the list's elements.
    ParserProperty& property = list.emplace_back(name, description, kind, attributes);
    switch (kind)
    {
    case kParserPropertyColor:
    case kParserPropertyVector:
        std::memcpy(property.defaultValue, values, sizeof(property.defaultValue));
        break;
    case kParserPropertyFloat:
        property.defaultValue[0] = values[0];
        break;
    // A range keeps three numbers, a float one, and a colour or vector the whole array. For other
    // kinds the default values stay as constructed.
    case kParserPropertyRange:
        property.defaultValue[0] = values[0];
        property.defaultValue[1] = values[1];
        property.defaultValue[2] = values[2];
        break;
    default:
        break;
    }
}

void AppendParserProperty(ParserPropertyList& list, const EngineString& name, const EngineString& description,
                          const ParserStringList& attributes, const ParserTextureDefault& texture)
{
    ParserProperty& property = list.emplace_back(name, description, kParserPropertyTexture, attributes);
    property.textureDefault = texture;
}

ParserSubProgram::ParserSubProgram()
{
    vectorParams.reserve(8);
    matrixParams.reserve(4);
    textureParams.reserve(4);
}

// Before any constant buffer is added, a parameter goes into the sub-program's own list; after
// that it goes into the newest buffer. Adding a, then buffer B, then c leaves a loose and puts c
// in B.
void ParserSubProgram::AddVectorParam(int32_t type, int32_t index, int32_t componentCount, const EngineString& name)
{
    ParserList<ParserVectorParam>& list = constantBuffers.empty() ? vectorParams : constantBuffers.back().vectorParams;
    list.push_back(ParserVectorParam{name, type, index, componentCount});
}

void ParserSubProgram::AddMatrixParam(int32_t type, int32_t index, const EngineString& name, int32_t rowCount)
{
    // Same rule as for vectors, so a buffer's matrices must be added before the next buffer is.
    ParserList<ParserMatrixParam>& list = constantBuffers.empty() ? matrixParams : constantBuffers.back().matrixParams;
    list.push_back(ParserMatrixParam{name, type, index, rowCount});
}

void ParserSubProgram::AddTextureParam(int32_t unit, const EngineString& name, int32_t dimension, int32_t sampler)
{
    // Textures stay on the sub-program itself, whether or not a constant buffer has been added.
    textureParams.push_back(ParserTextureParam{name, unit, sampler, dimension});
}

void ParserSubProgram::AddBufferParam(int32_t index, const EngineString& name)
{
    bufferParams.push_back(ParserBufferParam{name, index});
}

void ParserSubProgram::AddConstantBuffer(const EngineString& name, int32_t size)
{
    // Starts with empty lists and becomes the target of the vector and matrix parameters that
    // follow.
    constantBuffers.push_back(ParserConstantBuffer{name, {}, {}, size});
}

void ParserSubProgram::AddConstantBufferBinding(const EngineString& name, int32_t slot)
{
    constantBufferBindings.push_back(ParserConstantBufferBinding{name, slot});
}

void ParserSubProgram::SetKeywords(const ParserStringList& names)
{
    // Cleared first, so the call replaces the earlier set instead of adding to it.
    keywords.Reset();
    for (const EngineString& name : names)
        keywords.Enable(ShaderKeywordRegistry::GetOrCreate(name.c_str()));
}
} // namespace Fragscape
