#pragma once
// The records that the shader description parser builds from one shader text: a tree rooted in a
// ParserShader (properties, subshaders, passes with a full copy of the render state in force, their
// SetTexture stages and GPU programs with their sub-programs), plus the parser's state stack.
//
// The tree is an intermediate form: the build reads it once to make the runtime shader and the parse
// entry's caller destroys it. Records are plain values; "owned" pointers are unique_ptrs. Strings
// are byte strings, lists keep insertion order. Main thread, like the parse.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/ShaderErrors.h"
#include "Runtime/Shaders/Fragscape/ShaderTags.h"
#include "Runtime/Shaders/PropertySheetTexEnv.h"
#include "Runtime/Shaders/ShaderKeywords.h"

template <class T>
using ParserList = std::vector<T, stl_allocator<T, kMemShader>>;
typedef ParserList<EngineString> ParserStringList;

namespace Fragscape
{
// A numeric state value: a literal, or (property valid, value 0) a material property looked up when
// the state is evaluated.
struct FloatOrProperty
{
    float value = 0.0f;
    FastPropertyName property;

    static FloatOrProperty Literal(float v)
    {
        FloatOrProperty result;
        result.value = v;
        return result;
    }
    static FloatOrProperty Property(FastPropertyName name)
    {
        FloatOrProperty result;
        result.property = name;
        return result;
    }
    bool IsLiteral(float v) const { return !property.IsValid() && value == v; }
};

// A colour of the state: four components, or (wholeColor valid) one vector property.
struct ParserColor
{
    FloatOrProperty components[4];
    FastPropertyName wholeColor;

    static ParserColor Literal(float r, float g, float b, float a)
    {
        ParserColor color;
        color.components[0].value = r;
        color.components[1].value = g;
        color.components[2].value = b;
        color.components[3].value = a;
        return color;
    }
};

struct ParserStencilOps
{
    FloatOrProperty pass, fail, depthFail, compare;
};

// Vertex channel bindings: for each of the 28 targets (0 vertex, 1 colour, 2 normal, 3 texture
// coordinate, 4-11 texture coordinates 0-7, 12-27 generic attributes 0-15) the source vertex channel
// (0 vertex, 1 normal, 2 colour, 3-6 texture coordinates 0-3, 7 tangent), -1 when unbound.
struct ParserChannelBindings
{
    static constexpr int kTargetCount = 28;

    int32_t sources[kTargetCount];
    uint32_t boundTargets = 0;
    uint32_t usedSources = 0;

    ParserChannelBindings();
    // Binds source to target. With validate, an invalid pair adds "Invalid channel binding (%d to %d)"
    // (line 0) to errors (when given), changes nothing and answers false. A target of -1 only marks
    // the source as used.
    bool Bind(int32_t source, int32_t target, bool validate, ShaderErrors* errors);
    // Every bound target of from overrides this one's.
    void Merge(const ParserChannelBindings& from);
};

// Valid pairs: 0 to 0; any source to -1 or to a generic attribute (12-27); normal to normal (1 to 2);
// colour to colour (2 to 1); texture coordinates and tangent (3-7) to texture-coordinate targets
// (3-11). Anything else adds the error (when errors is given) and answers false.
bool ValidateChannelBinding(int32_t source, int32_t target, ShaderErrors* errors);
// The vertex channel named (any case) "Vertex", "Normal", "Color", "TexCoord", "TexCoord1" to
// "TexCoord3" or "Tangent"; -1 for anything else.
int32_t VertexChannelFromName(const char* name);

// The render state a pass is drawn with, as written; each value may name a property. Fields the
// runtime uses: depth, cull, offsets, alpha-to-mask, blend, colour mask, stencil, gpuProgramID; the
// fixed-function rest is parsed and kept.
struct ParserRenderState
{
    FloatOrProperty depthTest;
    FloatOrProperty depthWrite;
    int32_t alphaTestFunction = 0;
    FloatOrProperty alphaTestReference;
    FloatOrProperty shininess;
    FloatOrProperty cull;
    FloatOrProperty offsetFactor;
    FloatOrProperty offsetUnits;
    bool lighting = false;
    FloatOrProperty alphaToMask;
    FloatOrProperty blendSrcColor, blendDstColor, blendSrcAlpha, blendDstAlpha;
    FloatOrProperty blendOpColor, blendOpAlpha;
    FloatOrProperty colorMask;
    ParserColor color;
    ParserColor diffuse, ambient, specular, emission;
    bool separateSpecular = false;
    ParserStencilOps stencilGeneral, stencilFront, stencilBack;
    FloatOrProperty stencilReadMask, stencilWriteMask, stencilRef;
    FloatOrProperty fogStart, fogEnd, fogDensity;
    ParserColor fogColor;
    int32_t fogMode = 0; // -1 not given; 0 off, 1 linear, 2 exp, 3 exp2, 255 global
    int32_t gpuProgramID = 0;
    int32_t colorMaterial = 0; // 0 none, 1 emission, 2 ambient and diffuse
    ParserChannelBindings channelBindings;
};

// The parser's current state: the pass name, the render state, tags and LOD in force.
struct ParserShaderState
{
    EngineString name;
    ParserRenderState state;
    ShaderTagMap tags;
    int32_t lod = 0;

    // Every value literal 0, colour properties -1, no bindings or tags; SetDefaults gives the real
    // defaults.
    ParserShaderState() = default;
    static void SetDefaults(ParserShaderState& state);
};

// The stack of states: the bottom entry is the parse entry's own (not owned); every other entry is
// a heap copy that the stack owns until it is taken.
class ParserStateStack
{
public:
    ~ParserStateStack();
    void PushRecord(ParserShaderState* state) { m_States.push_back(state); }
    ParserShaderState* Top() const { return m_States.back(); }
    ParserShaderState* TakeTop();
    size_t Size() const { return m_States.size(); }
    // Pushes a heap copy of the top.
    void PushCopy();
    // Takes the top and frees it (never the bottom entry).
    void PopAndFree();
    // Frees every owned entry and the storage.
    void Reset();

private:
    ParserList<ParserShaderState*> m_States;
};

struct ParserTextureDefault
{
    EngineString name;           // e.g. "white"; empty when none
    int32_t dimension = kTexDimAny;
};

enum ParserPropertyKind : int32_t
{
    kParserPropertyColor = 0,
    kParserPropertyVector = 1,
    kParserPropertyFloat = 2,
    kParserPropertyRange = 3,
    kParserPropertyTexture = 4,
};

// Flags of the attributes a property declaration knows.
enum ParserPropertyFlags : uint32_t
{
    kPropertyHideInInspector = 1,
    kPropertyPerRendererData = 2,
    kPropertyNoScaleOffset = 4,
    kPropertyNormal = 8,
    kPropertyHDR = 16,
    kPropertyGamma = 32, // also "sRGB"
};

struct ParserProperty
{
    EngineString name;
    EngineString description;
    ParserStringList attributes; // bracketed texts that are not a known attribute
    int32_t kind;
    uint32_t flags = 0;
    float defaultValue[4] = {0, 0, 0, 0}; // range: default, minimum, maximum
    ParserTextureDefault textureDefault;

    // Sorts the attribute texts into flags (known ones, any case) and the attributes list.
    ParserProperty(const EngineString& name, const EngineString& description, int32_t kind,
                   const ParserStringList& attributeTexts);
};
typedef ParserList<ParserProperty> ParserPropertyList;

// Appends a property of kind colour, vector, float or range. values: colour and vector the four
// components; float the default first; range default, minimum, maximum.
void AppendParserProperty(ParserPropertyList& list, const EngineString& name, const EngineString& description,
                          const ParserStringList& attributes, int32_t kind, const float values[4]);
// Appends a texture property.
void AppendParserProperty(ParserPropertyList& list, const EngineString& name, const EngineString& description,
                          const ParserStringList& attributes, const ParserTextureDefault& texture);

// A fixed-function combiner, 32 bits:
//
//   31      24 23      16 15       8 7        0
//  +----------+----------+----------+----------+
//  |  scale   |  first   | operation|  second  |
//  +----------+----------+----------+----------+
//
// scale 1, 2 or 4; a source is 0 previous, 1 texture, 2 constant, 3 primary, +4 for its alpha, +8 for
// "one minus"; operation 0 one source, 1 multiply, 2 add, 4 subtract, 0x80 + source lerp by that
// source, 0xA0 + middle source multiply-add (second is then the third source).
typedef uint32_t CombinerValue;

// A SetTexture command: parsed and kept, not used by the runtime.
struct ParserTextureStage
{
    FastPropertyName texture;
    CombinerValue colorCombiner = 0x01010000;
    CombinerValue alphaCombiner = 0x01050004;
    ParserColor constantColor;
    bool constantColorGiven = false;
    bool lightmapMatrix = false;
};

// Parameter types: 0 float, 1 int, 2 bool, 3 half, 4 short.
struct ParserVectorParam
{
    EngineString name;
    int32_t type;
    int32_t index;
    int32_t componentCount;
};

struct ParserMatrixParam
{
    EngineString name;
    int32_t type; // 0 or 3
    int32_t index;
    int32_t rowCount; // 4 columns always
};

struct ParserTextureParam
{
    EngineString name;
    int32_t unit;
    int32_t sampler;
    int32_t dimension;
};

struct ParserBufferParam
{
    EngineString name;
    int32_t index;
};

struct ParserConstantBuffer
{
    EngineString name;
    ParserList<ParserMatrixParam> matrixParams;
    ParserList<ParserVectorParam> vectorParams;
    int32_t size;
};

struct ParserConstantBufferBinding
{
    EngineString name;
    int32_t slot;
};

// One SubProgram block that was kept for the target platform.
struct ParserSubProgram
{
    EngineString text; // its leading marker tells the program kind
    ParserChannelBindings channelBindings;
    ShaderKeywordSet keywords;
    ParserList<ParserVectorParam> vectorParams;
    ParserList<ParserMatrixParam> matrixParams;
    ParserList<ParserTextureParam> textureParams;
    ParserList<ParserBufferParam> bufferParams;
    ParserList<ParserConstantBuffer> constantBuffers;
    ParserList<ParserConstantBufferBinding> constantBufferBindings;

    ParserSubProgram();
    // Vector and matrix parameters go to the last constant buffer once one was declared.
    void AddVectorParam(int32_t type, int32_t index, int32_t componentCount, const EngineString& name);
    void AddMatrixParam(int32_t type, int32_t index, const EngineString& name, int32_t rowCount);
    void AddTextureParam(int32_t unit, const EngineString& name, int32_t dimension, int32_t sampler);
    void AddBufferParam(int32_t index, const EngineString& name);
    void AddConstantBuffer(const EngineString& name, int32_t size);
    void AddConstantBufferBinding(const EngineString& name, int32_t slot);
    // Replaces the keyword set by the keywords named.
    void SetKeywords(const ParserStringList& names);
};

// One Program block of one stage.
struct ParserProgram
{
    ParserList<std::unique_ptr<ParserSubProgram>> subPrograms;
};

enum ParserPassKind : int32_t
{
    kParserPassNormal = 0,
    kParserPassUse = 1,
    kParserPassGrab = 2,
};

struct ParserBasePass
{
    explicit ParserBasePass(ParserPassKind k) : kind(k) {}
    virtual ~ParserBasePass() = default;
    ParserPassKind kind;
};

// Program stages of a pass: 1 vertex ("vp"), 2 fragment ("fp"), 3 geometry ("gp"), 4 hull ("hp"),
// 5 domain ("dp"); slot 0 stays empty.
constexpr int kParserProgramSlots = 6;

struct ParserPass final : ParserBasePass
{
    explicit ParserPass(const ParserShaderState& s) : ParserBasePass(kParserPassNormal), state(s) {}
    ParserShaderState state;
    ParserList<ParserTextureStage> textureStages;
    std::unique_ptr<ParserProgram> programs[kParserProgramSlots];
};

struct ParserUsePass final : ParserBasePass
{
    explicit ParserUsePass(const EngineString& n) : ParserBasePass(kParserPassUse), name(n) {}
    EngineString name; // "shader/pass"
};

struct ParserGrabPass final : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kParserPassGrab) {}
    EngineString passName;    // upper case
    EngineString textureName; // empty: the default grab texture
    ShaderTagMap tags;
};

struct ParserSubShader
{
    ParserList<std::unique_ptr<ParserBasePass>> passes;
    ShaderTagMap tags;
    int32_t lod = 0;
};

struct ParserDependency
{
    EngineString dependencyName;
    EngineString shaderName;
};

struct ParserShader
{
    ParserPropertyList properties;
    ParserList<std::unique_ptr<ParserSubShader>> subShaders;
    EngineString name;
    EngineString customEditorName;
    EngineString fallbackName;
    ParserList<ParserDependency> dependencies;
    bool fallbackOff = false; // "Fallback Off": no "not supported" warning from the build
};
} // namespace Fragscape
