/*
 * Turns shader text into tokens, one per NextToken call, leaving a token's number, integer or
 * string in m_Value. BeginScan makes a private copy of the text, through which m_Cursor moves
 * towards m_End, and EndScan frees it. What a word means depends on the current context: the
 * keyword table is filtered by it, and many keywords switch it for the tokens that follow. Blanks,
 * comments and directives are consumed on the way and give no token. After the end of the text or
 * a memory failure, m_Ended makes further calls answer the end token.
 */
#include "Runtime/Shaders/Fragscape/ShaderScanner.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Utilities/StringUtilities.h"

// Index
//   Keyword table ........ which words are keywords in which context, and where they switch to
//   Character classes
//   ShaderScanner ........ begin and end, the token loop, then one function per rule

namespace
{
// ---- Keyword table ----------------------------------------------------------------------------

enum ContextMask : uint32_t
{
    // Each context is one bit, so a table row can name several and FindKeyword can test the
    // current one with a single AND. The colour material context has no bit because NextToken
    // handles it before any keyword lookup.
    kInInitial = 1u << kScanInitial,
    kInTexture = 1u << kScanTexture,
    kInFog = 1u << kScanFog,
    kInStencil = 1u << kScanStencil,
    kInTexGen = 1u << kScanTexGen,
    kInChannel = 1u << kScanChannel,
    kInCompare = 1u << kScanCompare,
    kInColorMask = 1u << kScanColorMask,
    // The general keywords: the initial context and the contexts that add a few words to it.
    kGeneral = kInInitial | kInTexGen | kInChannel | kInCompare | kInColorMask,
    // Words with this mask are keywords in the initial and texture contexts but plain identifiers
    // in the channel, compare, colour mask and texgen contexts.
    kInitialAndTexture = kInInitial | kInTexture,
};

// Where a keyword leaves the scanner.
enum ContextSwitch : int32_t
{
    // Contexts serve as shift counts and so lie between 0 and 31; -1, 100 and 101 cannot be
    // mistaken for one. ShaderScanner::Keyword must handle these three before it casts the value
    // to a context.
    kStay = -1,
    kToInitial = kScanInitial,
    kToTexture = kScanTexture,
    kToFog = kScanFog,
    kToColorMaterial = kScanColorMaterial,
    kToStencil = kScanStencil,
    kToTexGen = kScanTexGen,
    kToChannel = kScanChannel,
    kToCompare = kScanCompare,
    kToColorMask = kScanColorMask,
    kToChannelUnlessTexture = 100, // Bind: a channel binding, except inside a SetTexture block
    kLeaveCompare = 101,           // a comparison word ends the compare context, not the stencil one
};

// One meaning of one word. A spelling may have several rows; where more than one row allows the
// current context, the earliest in the table wins.
struct Keyword
{
    // Matched without regard to ASCII case, so the capitals here are only for the reader.
    const char* spelling;
    int32_t token;
    // Handed to the parser in m_Value.integer. Synonyms share token and value: On and True both
    // give kTokenTrue with 1.
    int32_t value;
    // The ContextMask bits in which the row applies. Elsewhere the word is an identifier unless
    // another row matches: Density is a keyword only in the fog context.
    uint32_t contexts;
    // A ContextSwitch value, applied when the word is scanned and therefore in force from the next
    // token on.
    int32_t contextSwitch;
};

// Words with several meanings list the context-specific one first: in the channel context "Color"
// is a channel name, not the Color command.
const Keyword kKeywords[] = {
    {"Vertex", kTokenChannel, 0, kInChannel, kToInitial},
    {"Color", kTokenChannel, 1, kInChannel, kToInitial},
    {"Color0", kTokenChannel, 1, kInChannel, kToInitial},
    {"Normal", kTokenChannel, 2, kInChannel, kToInitial},
    {"TexCoord", kTokenChannel, 3, kInChannel, kToInitial},
    {"TexCoord0", kTokenChannel, 4, kInChannel, kToInitial},
    {"TexCoord1", kTokenChannel, 5, kInChannel, kToInitial},
    {"TexCoord2", kTokenChannel, 6, kInChannel, kToInitial},
    {"TexCoord3", kTokenChannel, 7, kInChannel, kToInitial},
    {"TexCoord4", kTokenChannel, 8, kInChannel, kToInitial},
    {"TexCoord5", kTokenChannel, 9, kInChannel, kToInitial},
    {"TexCoord6", kTokenChannel, 10, kInChannel, kToInitial},
    {"TexCoord7", kTokenChannel, 11, kInChannel, kToInitial},
    {"ATTR0", kTokenChannel, 12, kInChannel, kToInitial},
    {"ATTR1", kTokenChannel, 13, kInChannel, kToInitial},
    {"ATTR2", kTokenChannel, 14, kInChannel, kToInitial},
    {"ATTR3", kTokenChannel, 15, kInChannel, kToInitial},
    {"ATTR4", kTokenChannel, 16, kInChannel, kToInitial},
    {"ATTR5", kTokenChannel, 17, kInChannel, kToInitial},
    {"ATTR6", kTokenChannel, 18, kInChannel, kToInitial},
    {"ATTR7", kTokenChannel, 19, kInChannel, kToInitial},
    {"ATTR8", kTokenChannel, 20, kInChannel, kToInitial},
    {"ATTR9", kTokenChannel, 21, kInChannel, kToInitial},
    {"ATTR10", kTokenChannel, 22, kInChannel, kToInitial},
    {"ATTR11", kTokenChannel, 23, kInChannel, kToInitial},
    {"ATTR12", kTokenChannel, 24, kInChannel, kToInitial},
    {"ATTR13", kTokenChannel, 25, kInChannel, kToInitial},
    {"ATTR14", kTokenChannel, 26, kInChannel, kToInitial},
    {"ATTR15", kTokenChannel, 27, kInChannel, kToInitial},

    {"Shader", kTokenShader, 0, kGeneral, kStay},
    {"Pass", kTokenPass, 0, kGeneral, kToInitial},
    {"UsePass", kTokenUsePass, 0, kGeneral, kToInitial},
    {"GrabPass", kTokenGrabPass, 0, kGeneral, kToInitial},
    {"Matrix", kTokenMatrix, 0, kInitialAndTexture, kStay},
    {"MatrixHalf", kTokenMatrixHalf, 0, kInitialAndTexture, kStay},
    {"ZTest", kTokenZTest, 0, kGeneral, kToCompare},
    {"AlphaTest", kTokenAlphaTest, 0, kGeneral, kToCompare},
    {"Cull", kTokenCull, 0, kGeneral, kStay},
    {"Blend", kTokenBlend, 0, kGeneral, kToInitial},
    {"BlendOp", kTokenBlendOp, 0, kGeneral, kToInitial},
    {"ColorMask", kTokenColorMask, 0, kGeneral, kToColorMask},
    {"SeparateSpecular", kTokenSeparateSpecular, 0, kGeneral, kStay},
    {"combine", kTokenCombine, 0, kGeneral | kInTexture, kStay},
    {"One", kTokenOne, 0, kInTexture, kStay},
    {"lerp", kTokenLerp, 0, kGeneral | kInTexture, kStay},
    {"dot3", kTokenDot3, 0, kGeneral | kInTexture, kStay},
    {"dot3rgba", kTokenDot3RGBA, 0, kGeneral | kInTexture, kStay},
    {"SetTexture", kTokenSetTexture, 0, kInitialAndTexture, kToTexture},
    {"SubShader", kTokenSubShader, 0, kGeneral, kStay},
    {"TexGen", kTokenTexGen, 0, kGeneral | kInTexture, kToTexGen},
    {"LightmapMode", kTokenLightmapMode, 0, kGeneral | kInTexture, kStay},
    {"Color", kTokenColor, 0, kGeneral | kInFog, kStay},
    {"ConstantColor", kTokenConstantColor, 0, kInTexture, kStay},
    {"Lighting", kTokenLighting, 0, kGeneral, kStay},
    {"AlphaToMask", kTokenAlphaToMask, 0, kGeneral, kStay},
    {"Material", kTokenMaterial, 0, kGeneral, kStay},
    {"Ambient", kTokenAmbient, 0, kGeneral, kStay},
    {"Diffuse", kTokenDiffuse, 0, kGeneral, kStay},
    {"Specular", kTokenSpecular, 0, kGeneral, kStay},
    {"Emission", kTokenEmission, 0, kGeneral, kStay},
    {"Shininess", kTokenShininess, 0, kGeneral, kStay},
    {"Properties", kTokenProperties, 0, kGeneral, kStay},
    {"Float", kTokenFloat, 0, kInitialAndTexture, kStay},
    {"Int", kTokenFloat, 0, kInitialAndTexture, kStay},
    {"Range", kTokenRange, 0, kGeneral | kInFog, kStay},
    {"Vector", kTokenVector, 0, kInitialAndTexture, kStay},
    {"ColorMaterial", kTokenColorMaterial, 0, kGeneral, kToColorMaterial},
    {"ZWrite", kTokenZWrite, 0, kGeneral, kStay},
    {"Quad", kTokenQuad, 0, kGeneral | kInTexture, kStay},
    {"Double", kTokenDouble, 0, kGeneral | kInTexture, kStay},
    {"BindChannels", kTokenBindChannels, 0, kGeneral, kStay},
    {"Bind", kTokenBind, 0, kGeneral | kInTexture, kToChannelUnlessTexture},
    {"Tags", kTokenTags, 0, kGeneral, kStay},
    {"Fog", kTokenFog, 0, kGeneral, kToFog},
    {"Offset", kTokenOffset, 0, kGeneral, kStay},
    {"Name", kTokenName, 0, kGeneral, kStay},
    {"Keywords", kTokenKeywords, 0, kInitialAndTexture, kStay},
    {"Program", kTokenProgram, 0, kGeneral, kToInitial},
    {"Category", kTokenCategory, 0, kGeneral, kStay},
    {"Fallback", kTokenFallback, 0, kGeneral, kStay},
    {"Dependency", kTokenDependency, 0, kGeneral, kStay},
    {"LOD", kTokenLOD, 0, kGeneral, kStay},
    {"SubProgram", kTokenSubProgram, 0, kGeneral, kToInitial},
    {"CustomEditor", kTokenCustomEditor, 0, kGeneral, kStay},
    {"GpuProgramID", kTokenGpuProgramID, 0, kGeneral, kStay},
    {"ConstBuffer", kTokenConstBuffer, 0, kInitialAndTexture, kStay},
    {"BindCB", kTokenBindCB, 0, kInitialAndTexture, kStay},
    {"SetBuffer", kTokenSetBuffer, 0, kInitialAndTexture, kStay},
    {"VectorInt", kTokenVectorInt, 0, kInitialAndTexture, kStay},
    {"ScalarInt", kTokenScalarInt, 0, kInitialAndTexture, kStay},
    {"VectorBool", kTokenVectorBool, 0, kInitialAndTexture, kStay},
    {"ScalarBool", kTokenScalarBool, 0, kInitialAndTexture, kStay},
    {"VectorHalf", kTokenVectorHalf, 0, kInitialAndTexture, kStay},
    {"ScalarHalf", kTokenScalarHalf, 0, kInitialAndTexture, kStay},
    {"VectorShort", kTokenVectorShort, 0, kInitialAndTexture, kStay},
    {"ScalarShort", kTokenScalarShort, 0, kInitialAndTexture, kStay},
    {"Density", kTokenDensity, 0, kInFog, kStay},
    {"Mode", kTokenMode, 0, kInFog, kStay},
    {"On", kTokenTrue, 1, kGeneral, kStay},
    {"True", kTokenTrue, 1, kGeneral, kStay},
    {"Off", kTokenFogMode, 0, kInFog, kStay},
    {"Off", kTokenFalse, 0, kGeneral, kStay},
    {"False", kTokenFalse, 0, kGeneral, kStay},
    {"Stencil", kTokenStencil, 0, kGeneral, kToStencil},

    {"Ref", kTokenStencilRef, 0, kInStencil, kStay},
    {"ReadMask", kTokenStencilReadMask, 0, kInStencil, kStay},
    {"WriteMask", kTokenStencilWriteMask, 0, kInStencil, kStay},
    {"Comp", kTokenStencilComp, 0, kInStencil, kStay},
    {"Pass", kTokenStencilPass, 0, kInStencil, kStay},
    {"Fail", kTokenStencilFail, 0, kInStencil, kStay},
    {"ZFail", kTokenStencilZFail, 0, kInStencil, kStay},
    {"CompFront", kTokenStencilCompFront, 0, kInStencil, kStay},
    {"PassFront", kTokenStencilPassFront, 0, kInStencil, kStay},
    {"FailFront", kTokenStencilFailFront, 0, kInStencil, kStay},
    {"ZFailFront", kTokenStencilZFailFront, 0, kInStencil, kStay},
    {"CompBack", kTokenStencilCompBack, 0, kInStencil, kStay},
    {"PassBack", kTokenStencilPassBack, 0, kInStencil, kStay},
    {"FailBack", kTokenStencilFailBack, 0, kInStencil, kStay},
    {"ZFailBack", kTokenStencilZFailBack, 0, kInStencil, kStay},

    {"Front", kTokenCullMode, 1, kGeneral, kStay},
    {"Back", kTokenCullMode, 2, kGeneral, kStay},

    {"Zero", kTokenStencilOp, 1, kInStencil, kStay},
    {"Zero", kTokenBlendFactor, 0, kGeneral, kStay},
    {"One", kTokenBlendFactor, 1, kGeneral, kStay},
    {"DstColor", kTokenBlendFactor, 2, kGeneral, kStay},
    {"SrcColor", kTokenBlendFactor, 3, kGeneral, kStay},
    {"OneMinusDstColor", kTokenBlendFactor, 4, kGeneral, kStay},
    {"SrcAlpha", kTokenBlendFactor, 5, kGeneral, kStay},
    {"OneMinusSrcColor", kTokenBlendFactor, 6, kGeneral, kStay},
    {"DstAlpha", kTokenBlendFactor, 7, kGeneral, kStay},
    {"OneMinusDstAlpha", kTokenBlendFactor, 8, kGeneral, kStay},
    {"SrcAlphaSaturate", kTokenBlendFactor, 9, kGeneral, kStay},
    {"OneMinusSrcAlpha", kTokenBlendFactor, 10, kGeneral, kStay},
    {"ConstantColor", kTokenBlendFactor, 1, kGeneral, kStay},
    {"ConstantAlpha", kTokenBlendFactor, 1, kGeneral, kStay},
    {"OneMinusConstantColor", kTokenBlendFactor, 0, kGeneral, kStay},
    {"OneMinusConstantAlpha", kTokenBlendFactor, 0, kGeneral, kStay},

    {"Add", kTokenBlendOpValue, 0, kGeneral, kStay},
    {"Sub", kTokenBlendOpValue, 1, kGeneral, kStay},
    {"RevSub", kTokenBlendOpValue, 2, kGeneral, kStay},
    {"Min", kTokenBlendOpValue, 3, kGeneral, kStay},
    {"Max", kTokenBlendOpValue, 4, kGeneral, kStay},
    {"LogicalClear", kTokenBlendOpValue, 5, kGeneral, kStay},
    {"LogicalSet", kTokenBlendOpValue, 6, kGeneral, kStay},
    {"LogicalCopy", kTokenBlendOpValue, 7, kGeneral, kStay},
    {"LogicalCopyInverted", kTokenBlendOpValue, 8, kGeneral, kStay},
    {"LogicalNoop", kTokenBlendOpValue, 9, kGeneral, kStay},
    {"LogicalInvert", kTokenBlendOpValue, 10, kGeneral, kStay},
    {"LogicalAnd", kTokenBlendOpValue, 11, kGeneral, kStay},
    {"LogicalNand", kTokenBlendOpValue, 12, kGeneral, kStay},
    {"LogicalOr", kTokenBlendOpValue, 13, kGeneral, kStay},
    {"LogicalNor", kTokenBlendOpValue, 14, kGeneral, kStay},
    {"LogicalXor", kTokenBlendOpValue, 15, kGeneral, kStay},
    {"LogicalEquiv", kTokenBlendOpValue, 16, kGeneral, kStay},
    {"LogicalAndReverse", kTokenBlendOpValue, 17, kGeneral, kStay},
    {"LogicalAndInverted", kTokenBlendOpValue, 18, kGeneral, kStay},
    {"LogicalOrReverse", kTokenBlendOpValue, 19, kGeneral, kStay},
    {"LogicalOrInverted", kTokenBlendOpValue, 20, kGeneral, kStay},
    {"Multiply", kTokenBlendOpValue, 21, kGeneral, kStay},
    {"Screen", kTokenBlendOpValue, 22, kGeneral, kStay},
    {"Overlay", kTokenBlendOpValue, 23, kGeneral, kStay},
    {"Darken", kTokenBlendOpValue, 24, kGeneral, kStay},
    {"Lighten", kTokenBlendOpValue, 25, kGeneral, kStay},
    {"ColorDodge", kTokenBlendOpValue, 26, kGeneral, kStay},
    {"ColorBurn", kTokenBlendOpValue, 27, kGeneral, kStay},
    {"HardLight", kTokenBlendOpValue, 28, kGeneral, kStay},
    {"SoftLight", kTokenBlendOpValue, 29, kGeneral, kStay},
    {"Difference", kTokenBlendOpValue, 30, kGeneral, kStay},
    {"Exclusion", kTokenBlendOpValue, 31, kGeneral, kStay},
    {"HSLHue", kTokenBlendOpValue, 32, kGeneral, kStay},
    {"HSLSaturation", kTokenBlendOpValue, 33, kGeneral, kStay},
    {"HSLColor", kTokenBlendOpValue, 34, kGeneral, kStay},
    {"HSLLuminosity", kTokenBlendOpValue, 35, kGeneral, kStay},

    {"Never", kTokenCompareFunc, 1, kInCompare | kInStencil, kLeaveCompare},
    {"Less", kTokenCompareFunc, 2, kInCompare | kInStencil, kLeaveCompare},
    {"Equal", kTokenCompareFunc, 3, kInCompare | kInStencil, kLeaveCompare},
    {"LEqual", kTokenCompareFunc, 4, kInCompare | kInStencil, kLeaveCompare},
    {"Greater", kTokenCompareFunc, 5, kInCompare | kInStencil, kLeaveCompare},
    {"NotEqual", kTokenCompareFunc, 6, kInCompare | kInStencil, kLeaveCompare},
    {"GEqual", kTokenCompareFunc, 7, kInCompare | kInStencil, kLeaveCompare},
    {"Always", kTokenCompareFunc, 8, kInCompare | kInStencil, kLeaveCompare},

    {"SphereMap", kTokenTexGenMode, 0, kInTexGen, kToTexture},
    {"EyeLinear", kTokenTexGenMode, 0, kInTexGen, kToTexture},
    {"CubeReflect", kTokenTexGenMode, 0, kInTexGen, kToTexture},
    {"CubeNormal", kTokenTexGenMode, 0, kInTexGen, kToTexture},
    {"ObjectLinear", kTokenTexGenMode, 0, kInTexGen, kToTexture},

    {"Linear", kTokenFogMode, 1, kInFog, kStay},
    {"Exp", kTokenFogMode, 2, kInFog, kStay},
    {"Exp2", kTokenFogMode, 3, kInFog, kStay},
    {"Global", kTokenFogMode, 255, kInFog, kStay},

    {"Previous", kTokenCombinerSource, 0, kInTexture, kStay},
    {"Texture", kTokenCombinerSource, 1, kInTexture, kStay},
    {"Constant", kTokenCombinerSource, 2, kInTexture, kStay},
    {"Primary", kTokenCombinerSource, 3, kInTexture, kStay},

    {"2D", kTokenTexDim, 2, kInitialAndTexture, kToTexture},
    {"Rect", kTokenTexDim, 2, kInitialAndTexture, kToTexture},
    {"3D", kTokenTexDim, 3, kInitialAndTexture, kToTexture},
    {"Cube", kTokenTexDim, 4, kInitialAndTexture, kToTexture},
    {"Any", kTokenTexDim, 5, kInitialAndTexture, kToTexture},

    {"Keep", kTokenStencilOp, 0, kInStencil, kStay},
    {"Replace", kTokenStencilOp, 2, kInStencil, kStay},
    {"IncrSat", kTokenStencilOp, 3, kInStencil, kStay},
    {"DecrSat", kTokenStencilOp, 4, kInStencil, kStay},
    {"Invert", kTokenStencilOp, 5, kInStencil, kStay},
    {"IncrWrap", kTokenStencilOp, 6, kInStencil, kStay},
    {"DecrWrap", kTokenStencilOp, 7, kInStencil, kStay},
};

// Sizes the buffer in FindKeyword, and longer words are taken for identifiers without a lookup.
// The longest spelling in the table, OneMinusConstantColor, has 21 characters; a new one above 24
// would not be found until this is raised.
constexpr size_t kLongestKeyword = 24;
// ScanWord's answer after a directive: no token yet, scan on.
constexpr int32_t kScanAgain = -2;

// Lower-case spelling to the first table entry with it; entries of one spelling follow each other
// through next.
struct KeywordIndex
{
    // The keys are views into the strings of lowered, so those strings must not move or change
    // while the index lives.
    std::unordered_map<std::string_view, int32_t> first;
    // The next row with the same spelling, by table index; -1 ends the chain.
    std::vector<int32_t> next;
    std::vector<std::string> lowered;

    KeywordIndex()
    {
        const size_t count = sizeof(kKeywords) / sizeof(kKeywords[0]);
        // Sized once, before any view is taken. Growing the vector later could move the strings
        // and leave the map's keys dangling.
        lowered.resize(count);
        next.assign(count, -1);
        for (size_t i = 0; i < count; ++i)
        {
            for (const char* c = kKeywords[i].spelling; *c; ++c)
                lowered[i].push_back(char(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c));
        }
        // Insert back to front so that each chain runs in table order.
        for (size_t i = count; i-- > 0;)
        {
            // Zero has a stencil row followed by a blend factor row. The blend row is entered
            // first; then the stencil row becomes the head and its next leads to the blend row, so
            // a lookup meets the stencil meaning first.
            auto found = first.find(lowered[i]);
            if (found != first.end())
            {
                next[i] = found->second;
                // The key keeps viewing the later row's text, which is equal, so only the index
                // has to change.
                found->second = int32_t(i);
            }
            else
            {
                first.emplace(lowered[i], int32_t(i));
            }
        }
    }
};

const KeywordIndex& GetKeywordIndex()
{
    // Built at the first lookup and shared by all scans afterwards; it is not written to again.
    static const KeywordIndex index;
    return index;
}

// The keyword a word is in a context, null when it is an identifier there.
const Keyword* FindKeyword(const char* word, size_t length, ShaderScannerContext context)
{
    // Guards the fixed buffer below, which has no room for a terminating zero and needs none, as
    // the lookup passes the length.
    if (length > kLongestKeyword)
        return nullptr;
    char lowered[kLongestKeyword];
    // Folds ASCII letters only, just as the index was built, so the result does not depend on the
    // locale.
    for (size_t i = 0; i < length; ++i)
        lowered[i] = char(word[i] >= 'A' && word[i] <= 'Z' ? word[i] - 'A' + 'a' : word[i]);
    const KeywordIndex& index = GetKeywordIndex();
    auto found = index.first.find(std::string_view(lowered, length));
    if (found == index.first.end())
        return nullptr;
    // The context picks the row. For Pass, the chain holds the command first and the stencil word
    // second; in the stencil context the first row's mask fails and the second is answered.
    for (int32_t i = found->second; i >= 0; i = index.next[size_t(i)])
        if (kKeywords[i].contexts & (1u << context))
            return &kKeywords[i];
    return nullptr;
}

// ---- Character classes ------------------------------------------------------------------------

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsWordStart(char c)
{
    // The number sign counts as a word start so that directives such as #line reach ScanWord as
    // one word.
    return IsLetter(c) || c == '_' || c == '#';
}
bool IsWordChar(char c)
{
    return IsWordStart(c) || IsDigit(c);
}
bool IsBracketChar(char c)
{
    // Allows a name with arguments, as in Range(0, 1.5). Line breaks, quotes and minus signs are
    // not in the set and make ScanBracketName give up on the bracket.
    return IsWordChar(c) || c == ' ' || c == '(' || c == ')' || c == ',' || c == '.';
}
bool IsMaskChar(char c)
{
    // The digit 0 belongs to the set, though MaskBit gives it no bit, so that ColorMask 0 can be
    // written.
    return c == 'R' || c == 'G' || c == 'B' || c == 'A' || c == 'r' || c == 'g' || c == 'b' || c == 'a' || c == '0';
}
int32_t MaskBit(char c)
{
    switch (c)
    {
    // The bits are combined with OR, so order and repetition do not matter: RGBA gives 8 + 4 + 2 +
    // 1 = 15, and BG and GB both give 6.
    case 'R': case 'r': return 8;
    case 'G': case 'g': return 4;
    case 'B': case 'b': return 2;
    case 'A': case 'a': return 1;
    default: return 0;
    }
}
bool StartsWithIgnoreCase(const char* text, const char* end, const char* prefix)
{
    // The prefix must be given in lower case, since only the text is folded. Text that ends before
    // the prefix does not match.
    for (; *prefix; ++prefix, ++text)
    {
        if (text >= end)
            return false;
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *prefix)
            return false;
    }
    return true;
}
// The length of a number at start ("-"? digits ("." digits*)? or "-"? "." digits), 0 when none.
size_t NumberLength(const char* start, const char* end)
{
    // A final point belongs to the number, so "5." has length 2, and "-.5" has length 3. A lone
    // "-" or "." gives 0. There is no exponent: "1e3" is the number 1 followed by the word e3.
    const char* p = start;
    if (p < end && *p == '-')
        ++p;
    if (p < end && IsDigit(*p))
    {
        while (p < end && IsDigit(*p))
            ++p;
        if (p < end && *p == '.')
        {
            ++p;
            while (p < end && IsDigit(*p))
                ++p;
        }
        return size_t(p - start);
    }
    // The point needs a digit after it; otherwise it is left to become a single-character token.
    if (p + 1 < end && *p == '.' && IsDigit(p[1]))
    {
        ++p;
        while (p < end && IsDigit(*p))
            ++p;
        return size_t(p - start);
    }
    return 0;
}
} // namespace

// ---- ShaderScanner ----------------------------------------------------------------------------

bool ShaderScanner::BeginScan(const char* text, size_t length, TempStringAllocator& strings, ShaderErrors& errors)
{
    // Set before the allocation, so that a failure there can already be reported and EndScan has
    // an allocator to work with.
    m_Strings = &strings;
    m_Errors = &errors;
    m_Line = 1;
    m_Context = kScanInitial;
    m_Value = ShaderTokenValue();
    m_Ended = false;
    // Two zero bytes after the copy let every rule look one character ahead without a bounds test.
    m_Input = length <= SIZE_MAX - 2 ? strings.Allocate(length + 2) : nullptr;
    // m_Ended is set on failure, so a later NextToken answers the end token without touching the
    // null cursor.
    if (m_Input == nullptr)
    {
        ReportParseError("memory exhausted");
        m_Cursor = m_End = nullptr;
        m_Ended = true;
        return false;
    }
    // memcpy must not be given a null pointer even for zero bytes, so an empty text skips it.
    if (length != 0)
        std::memcpy(m_Input, text, length);
    m_Input[length] = 0;
    m_Input[length + 1] = 0;
    m_Cursor = m_Input;
    m_End = m_Input + length;
    return true;
}

void ShaderScanner::EndScan()
{
    // m_Strings also tells whether a scan is open: it is cleared below, so a second call frees
    // nothing twice.
    if (m_Strings != nullptr)
    {
        // Frees a token string still held in m_Value, then the input copy. Both need the
        // allocator, so the pointer to it is dropped afterwards.
        m_Strings->Deallocate(m_Value.string);
        m_Strings->Deallocate(m_Input);
    }
    m_Value = ShaderTokenValue();
    m_Input = nullptr;
    m_Cursor = m_End = nullptr;
    m_Strings = nullptr;
    m_Errors = nullptr;
}

void ShaderScanner::ReportParseError(const char* message)
{
    // The message carries the current m_Line, so rules that count line breaks have to do so before
    // reporting if the later line is meant.
    if (m_Errors != nullptr)
        AddShaderError(*m_Errors, FormatString("Parse error: %s", message).c_str(), m_Line, false);
}

int32_t ShaderScanner::EndOfInput()
{
    // Skips whatever text is left, so ending the scan early after a bad directive looks to the
    // parser like a normal end of the text.
    m_Cursor = m_End;
    m_Ended = true;
    return kTokenEnd;
}

int32_t ShaderScanner::OutOfMemory()
{
    ReportParseError("memory exhausted");
    // The special token is answered once; with m_Ended set, the calls after it get kTokenEnd.
    m_Cursor = m_End;
    m_Ended = true;
    return kTokenOutOfMemory;
}

void ShaderScanner::SkipLineBreak()
{
    // "\r\n", "\n\r", "\r" and "\n" are one line break each.
    char c = *m_Cursor++;
    // Only two different characters form a pair. In "\n\n" the second one is left for the next
    // call, so an empty line counts.
    if (m_Cursor < m_End && ((c == '\r' && *m_Cursor == '\n') || (c == '\n' && *m_Cursor == '\r')))
        ++m_Cursor;
    CountLine();
}

bool ShaderScanner::CopyString(const char* text, size_t length)
{
    // A string still in m_Value from an earlier token is freed here. A caller that wants to keep
    // one has to take the pointer out of m_Value before a later name or string token is scanned.
    m_Strings->Deallocate(m_Value.string);
    m_Value.string = m_Strings->Allocate(length + 1);
    if (m_Value.string == nullptr)
        return false;
    std::memcpy(m_Value.string, text, length);
    m_Value.string[length] = 0;
    // The length is kept beside the terminator, so a zero byte inside the text does not shorten
    // the string for a reader that uses the length.
    m_Value.stringLength = length;
    return true;
}

int32_t ShaderScanner::Keyword(int32_t token, int32_t value, int32_t contextSwitch)
{
    // Written for every keyword, also those with value 0, so no integer from an earlier token
    // lingers.
    m_Value.integer = value;
    if (contextSwitch == kToChannelUnlessTexture)
    {
        // Inside a SetTexture block the texture context must last until the closing brace, so Bind
        // leaves it alone there.
        if (m_Context != kScanTexture)
            m_Context = kScanChannel;
    }
    else if (contextSwitch == kLeaveCompare)
    {
        // Comparison words also occur in a stencil block. Going back to the initial context from
        // there would lose the remaining stencil words, such as Fail or Keep.
        if (m_Context == kScanCompare)
            m_Context = kScanInitial;
    }
    else if (contextSwitch != kStay)
    {
        m_Context = ShaderScannerContext(contextSwitch);
    }
    return token;
}

int32_t ShaderScanner::NextToken()
{
    if (m_Ended)
        return kTokenEnd;
    // After the ColorMaterial keyword the usual rules are off: just the mode word is looked for,
    // before blanks, comments or words are considered.
    if (m_Context == kScanColorMaterial)
        return ScanColorMaterial();
    while (m_Cursor < m_End)
    {
        const char* start = m_Cursor;
        char c = *start;
        switch (c)
        {
        case ' ':
        case '\t':
            ++m_Cursor;
            continue;
        case '\r':
        case '\n':
            SkipLineBreak();
            continue;
        case '/':
            // start[1] may lie just past the text; it then reads the first of the zero bytes after
            // the copy, which matches neither comment form.
            if (start[1] == '/')
            {
                while (m_Cursor < m_End && *m_Cursor != '\n' && *m_Cursor != '\r')
                    ++m_Cursor;
                continue;
            }
            if (start[1] == '*')
            {
                // The comment has been reported by then; ending the input lets the parser stop
                // instead of reading comment text as tokens.
                if (!SkipBlockComment())
                    return EndOfInput();
                continue;
            }
            ++m_Cursor;
            return '/';
        case '"':
            return ScanQuotedString(start);
        case '[':
            return ScanBracketName(start);
        default:
            break;
        }
        // Tested before words and numbers, so in this context RGB is not taken for an identifier
        // nor 0 for a number. ScanColorMask still gives way to a longer word or number.
        if (m_Context == kScanColorMask && IsMaskChar(c))
            return ScanColorMask(start);
        if (IsWordStart(c))
        {
            // Directives are handled in place; the loop goes on instead of recursing, so any number
            // of them in a row costs no stack.
            int32_t token = ScanWord(start);
            if (token == kScanAgain)
                continue;
            return token;
        }
        if (IsDigit(c) || c == '-' || c == '.')
        {
            // "2D" and "3D" are texture dimensions where those are keywords: two characters beat the
            // one-digit number.
            if ((c == '2' || c == '3') && (start[1] == 'D' || start[1] == 'd') &&
                (m_Context == kScanInitial || m_Context == kScanTexture))
            {
                m_Cursor += 2;
                // Gives 2 or 3 as the dimension and enters the texture context, which lasts until
                // a closing brace or a keyword that switches away.
                return Keyword(kTokenTexDim, c == '2' ? 2 : 3, kToTexture);
            }
            // A minus sign or point that starts no number has length 0 and falls through to the
            // single-character token below.
            if (size_t length = NumberLength(start, m_End))
                return ScanNumber(start, start + length);
        }
        ++m_Cursor;
        // A closing brace ends the SetTexture, Fog and Stencil blocks' contexts.
        if (c == '}' && (m_Context == kScanTexture || m_Context == kScanFog || m_Context == kScanStencil))
            m_Context = kScanInitial;
        // Characters without a rule of their own become tokens with their own code. The cast keeps
        // bytes above 127 from turning negative where char is signed.
        return int32_t((unsigned char)c);
    }
    return EndOfInput();
}

int32_t ShaderScanner::ScanColorMaterial()
{
    // Everything up to the mode word is skipped, line breaks too, without counting them.
    while (m_Cursor < m_End)
    {
        // Compared at each position in turn, so the mode is found wherever its letters first
        // appear, even in the middle of a longer word.
        if (StartsWithIgnoreCase(m_Cursor, m_End, "emission"))
        {
            m_Cursor += 8;
            // The context is good for one mode word; without this reset the next call would go on
            // skipping text in search of another.
            m_Context = kScanInitial;
            m_Value.integer = 1;
            return kTokenColorMaterialMode;
        }
        if (StartsWithIgnoreCase(m_Cursor, m_End, "ambientanddiffuse"))
        {
            m_Cursor += 17;
            m_Context = kScanInitial;
            m_Value.integer = 2;
            return kTokenColorMaterialMode;
        }
        ++m_Cursor;
    }
    // Without a mode word the rest of the text has been skipped, and the parser sees the end
    // token.
    return EndOfInput();
}

int32_t ShaderScanner::ScanWord(const char* start)
{
    const char* end = start + 1;
    while (end < m_End && IsWordChar(*end))
        ++end;
    size_t length = size_t(end - start);

    // Just #line, #warning and #error are directives. Any other word that starts with the sign
    // goes on to the keyword lookup and comes out as an identifier.
    if (*start == '#')
    {
        std::string_view word(start, length);
        if (EqualsIgnoreCase(word, "#line"))
        {
            // The readers start at m_Cursor, so it has to stand behind the directive's name before
            // they are called.
            m_Cursor = end;
            ReadLineDirective();
            return kScanAgain;
        }
        bool warning = EqualsIgnoreCase(word, "#warning");
        if (warning || EqualsIgnoreCase(word, "#error"))
        {
            m_Cursor = end;
            // Fails when there is no message on the line; that has been reported, and the scan
            // ends here.
            if (!ReadMessageDirective(warning))
                return EndOfInput();
            return kScanAgain;
        }
    }

    if (m_Context == kScanTexture)
    {
        // The alpha forms of the combiner sources are two words with exactly one blank between.
        const ::Keyword* source = FindKeyword(start, length, m_Context);
        // end[0] is readable even at the end of the text because of the zero bytes. Two blanks, a
        // tab or a line break before the second word keep the plain source, and the word alpha is
        // then scanned by itself.
        if (source != nullptr && source->token == kTokenCombinerSource && end[0] == ' ' &&
            StartsWithIgnoreCase(end + 1, m_End, "alpha"))
        {
            // Steps over the blank and the five letters of the second word.
            m_Cursor = end + 6;
            // The plain sources have the values 0 to 3 and their alpha forms 4 to 7: Texture alone
            // gives 1, Texture Alpha gives 1 + 4 = 5.
            return Keyword(kTokenCombinerSource, source->value + 4, kStay);
        }
    }

    m_Cursor = end;
    // Inside the class the name Keyword means the member function, so the table's row type has to
    // be written with the leading colons.
    if (const ::Keyword* keyword = FindKeyword(start, length, m_Context))
        return Keyword(keyword->token, keyword->value, keyword->contextSwitch);
    if (!CopyString(start, length))
        return OutOfMemory();
    return kTokenID;
}

int32_t ShaderScanner::ScanNumber(const char* start, const char* end)
{
    m_Cursor = end;
    // The copy ends in a zero byte, so the prefix reader stops at the end of the input at the latest;
    // it reads exactly the characters the number rule took.
    m_Value.number = ParseFloatPrefix(start, nullptr);
    return kTokenNumber;
}

int32_t ShaderScanner::ScanQuotedString(const char* start)
{
    // There are no escapes: the first quote after the opening one closes the string, even behind a
    // backslash, and the text may run over several lines.
    const char* close = static_cast<const char*>(std::memchr(start + 1, '"', size_t(m_End - (start + 1))));
    if (close == nullptr)
    {
        // Without a closing quote only the quote itself is consumed and answered as a token; the
        // text after it is scanned by the usual rules.
        ++m_Cursor;
        return '"';
    }
    // Breaks inside the string are counted before the token is answered, so m_Line is then the
    // line of the closing quote. A "\r\n" counts once, as only the "\n" is looked at.
    for (const char* p = start + 1; p < close; ++p)
        if (*p == '\n')
            CountLine();
    m_Cursor = close + 1;
    if (!CopyString(start + 1, size_t(close - start - 1)))
        return OutOfMemory();
    return kTokenString;
}

int32_t ShaderScanner::ScanBracketName(const char* start)
{
    const char* p = start + 1;
    if (p < m_End && IsWordStart(*p))
    {
        ++p;
        while (p < m_End && IsBracketChar(*p))
            ++p;
        // The bracket is one token only if allowed characters run right up to the closing one. The
        // string then holds the text between the brackets, inner blanks included.
        if (p < m_End && *p == ']')
        {
            m_Cursor = p + 1;
            if (!CopyString(start + 1, size_t(p - start - 1)))
                return OutOfMemory();
            return kTokenBracketName;
        }
    }
    // Not a name: m_Cursor has not moved yet, so just the bracket is consumed and what follows is
    // scanned again as separate tokens.
    ++m_Cursor;
    return '[';
}

int32_t ShaderScanner::ScanColorMask(const char* start)
{
    const char* end = start;
    int32_t mask = 0;
    // For "Red" this takes just the R, as e is not a mask letter; the word length of 3 then beats
    // the mask length of 1.
    while (end < m_End && IsMaskChar(*end))
        mask |= MaskBit(*end++);
    size_t maskLength = size_t(end - start);
    // The longest match wins: a longer word or number is not a mask (a mask wins ties, so "0" is the
    // empty mask and "RGB" a mask rather than an identifier).
    size_t otherLength = 0;
    if (IsWordStart(*start))
    {
        const char* word = start;
        while (word < m_End && IsWordChar(*word))
            ++word;
        otherLength = size_t(word - start);
    }
    else
    {
        otherLength = NumberLength(start, m_End);
    }
    // The digits "01" have length 2 against a mask of 1 and become a number. On this path the
    // context is not reset here; only a keyword found by ScanWord may switch it.
    if (otherLength > maskLength)
        return IsWordStart(*start) ? ScanWord(start) : ScanNumber(start, start + otherLength);
    m_Cursor = end;
    // One mask completes the command, so letters such as r or a are ordinary words again from the
    // next token on.
    m_Context = kScanInitial;
    m_Value.integer = mask;
    return kTokenColorMaskValue;
}

bool ShaderScanner::SkipBlockComment()
{
    // Comments nest. m_Cursor stands on the opening pair, so the first pass raises depth to 1, and
    // each inner opening needs a closing pair of its own.
    int depth = 0;
    const char* p = m_Cursor;
    while (p < m_End)
    {
        if (p[0] == '/' && p[1] == '*')
        {
            ++depth;
            p += 2;
        }
        else if (p[0] == '*' && p[1] == '/')
        {
            p += 2;
            if (--depth == 0)
            {
                m_Cursor = p;
                return true;
            }
        }
        else if (*p == '\r')
        {
            CountLine();
            ++p;
            // Takes the second half of "\r\n" without counting, since the "\r" has already counted
            // the line.
            if (p < m_End && *p == '\n')
                ++p;
        }
        else
        {
            if (*p == '\n')
                CountLine();
            ++p;
        }
    }
    // By now m_Line has counted the breaks in the comment, so the error names the last line of the
    // text rather than the line where the comment began.
    m_Cursor = m_End;
    ReportParseError("Block comment not closed (EOF in comment)");
    return false;
}

void ShaderScanner::ReadLineDirective()
{
    const char* p = m_Cursor;
    while (p < m_End && (*p == ' ' || *p == '\t'))
        ++p;
    int64_t number = 0;
    int digits = 0;
    while (p < m_End && digits < 255)
    {
        // Blanks are skipped between digits as well, so "1 2" is read as 12. They do not count
        // towards the limit of 255 digits.
        if (*p == ' ' || *p == '\t')
        {
            ++p;
            continue;
        }
        if (!IsDigit(*p))
            break;
        // Saturate: a line number past the counter's range is nonsense, but must not overflow.
        if (number < INT32_MAX)
            number = number * 10 + (*p - '0');
        // The arithmetic is done in 64 bits, where one more digit on a value below INT32_MAX
        // cannot overflow. The result is clamped at once, and later digits leave it unchanged.
        if (number > INT32_MAX)
            number = INT32_MAX;
        ++digits;
        ++p;
    }
    // The character that ends the directive is consumed; a line break there counts as one unit, so a
    // "\r\n" after the number does not count a line of its own.
    if (p < m_End)
    {
        char c = *p++;
        if (p < m_End && ((c == '\r' && *p == '\n') || (c == '\n' && *p == '\r')))
            ++p;
    }
    m_Cursor = p;
    m_Line = int32_t(number);
}

bool ShaderScanner::ReadMessageDirective(bool warning)
{
    const char* p = m_Cursor;
    while (p < m_End && (*p == ' ' || *p == '\t'))
        ++p;
    const char* text = p;
    while (p < m_End && *p != '\r' && *p != '\n')
        ++p;
    // Only blanks before the line break or the end of the text count as no message. The break
    // itself is left unread, so the error carries the directive's own line.
    if (p == text)
    {
        m_Cursor = p;
        ReportParseError(warning ? "#warning not terminated" : "#error not terminated");
        return false;
    }
    // The message goes to the error list without the parse error prefix and does not stop the
    // scan; the last argument sets a warning apart from an error.
    if (m_Errors != nullptr)
        AddShaderError(*m_Errors, EngineString(text, size_t(p - text)).c_str(), m_Line, warning);
    m_Cursor = p;
    // Done after the message is added, as this moves m_Line on to the next line. At the end of the
    // text there is no break to skip.
    if (m_Cursor < m_End)
        SkipLineBreak();
    return true;
}
