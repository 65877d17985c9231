/*
 * Reads shader text into ParserShader records by recursive descent, with one token of lookahead.
 * ParseShaderText prepares the scanner, the temporary strings and a stack of render states, and
 * Parser::Run walks the grammar. Blocks push a copy of the current state, change it and pop it,
 * which is how commands reach inner blocks but not later siblings. Parse methods return false on
 * failure and the first failure is the one kept; callers just return, and Run unwinds the states
 * left behind. Some messages are errors that do not stop the parse, so callers must also check the
 * error set.
 */
#include "Runtime/Shaders/Fragscape/ShaderParser.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Shaders/Fragscape/ShaderScanner.h"

// Index
//   Parser ............... token access, values, errors
//   Shader level ......... shader, properties, body with its categories, fallback, subshader
//   Passes ............... pass list, Pass, GrabPass, UsePass, tags
//   State commands ....... render state, Material, Fog, Stencil, BindChannels, Program
//   Programs ............. sub-program lists and bodies
//   Fixed function ....... SetTexture stages and combiners
//   Parse entry

using namespace Fragscape;

namespace
{
// Name of the shader being parsed. It is cleared when a parse starts, set as soon as the name is
// read, and keeps its value after the parse ends.
EngineString s_CurrentShaderName;

// The bison-style parser this replaces kept at most 10000 symbols on its stack; only nested Category
// blocks make the stack grow (five symbols a level), so that is the nesting the language allows.
constexpr int kMaxCategoryNesting = (10000 - 8) / 5;

// A temporary string from the scanner, given back to the allocator when it goes out of scope.
class TempString
{
public:
    // An empty TempString owns nothing and reads as "", so it can serve as an output that
    // ExpectString fills later.
    TempString() = default;
    TempString(TempStringAllocator* allocator, char* text, size_t length)
        : m_Allocator(allocator), m_Text(text), m_Length(length)
    {
    }
    // A copy would free the same text twice. No move constructor exists either, so results of
    // TakeString can be returned and used as initializers only because they are built in place.
    TempString(const TempString&) = delete;
    TempString& operator=(const TempString&) = delete;
    // Frees the text held so far, then takes over the other's. Clearing other.m_Text is what keeps
    // its destructor from freeing the text again.
    TempString& operator=(TempString&& other) noexcept
    {
        Release();
        m_Allocator = other.m_Allocator;
        m_Text = other.m_Text;
        m_Length = other.m_Length;
        other.m_Text = nullptr;
        return *this;
    }
    ~TempString() { Release(); }

    const char* c_str() const { return m_Text ? m_Text : ""; }
    // Uses the scanner's length instead of searching for a terminator, and counts a missing text
    // as length 0.
    EngineString str() const { return EngineString(c_str(), m_Text ? m_Length : 0); }

private:
    void Release()
    {
        if (m_Allocator != nullptr && m_Text != nullptr)
            m_Allocator->Deallocate(m_Text);
        m_Text = nullptr;
    }
    TempStringAllocator* m_Allocator = nullptr;
    char* m_Text = nullptr;
    size_t m_Length = 0;
};

// Numbers used as indices, counts and ids are truncated toward zero; values outside the 32-bit range
// saturate and NaN gives 0, so no text can make the conversion undefined.
int32_t TruncateNumber(float value)
{
    // Has to come first: a NaN fails both comparisons below and would reach the cast.
    if (std::isnan(value))
        return 0;
    // As a float this constant is 2147483648, so the test catches exactly the values too large for
    // the cast. The next smaller float, 2147483520, still fits.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // Drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    return int32_t(value);
}

// Changes only the letters a to z, whatever the locale; all other bytes, including those of UTF-8
// sequences, stay as they are.
EngineString UpperCase(const char* text)
{
    EngineString upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}

// Maps a program type to its slot, counting from 1: "vp" gives 1 and "dp" gives 5. Slot 0 is never
// returned. The comparison is case sensitive, and an unknown type gives -1.
int ProgramSlot(const char* type)
{
    static const char* const kTypes[] = {"vp", "fp", "gp", "hp", "dp"};
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(type, kTypes[i]) == 0)
            return i + 1;
    return -1;
}

// Tells ParseStateCommands whether to go on. The list must match the cases of ParseStateCommand: a
// token missing here would never get there, and one missing there would end in a syntax error.
bool IsStateCommand(int32_t token)
{
    switch (token)
    {
    case kTokenLOD:
    case kTokenName:
    case kTokenTags:
    case kTokenBindChannels:
    case kTokenMaterial:
    case kTokenFog:
    case kTokenStencil:
    case kTokenColor:
    case kTokenLighting:
    case kTokenSeparateSpecular:
    case kTokenAlphaToMask:
    case kTokenZWrite:
    case kTokenZTest:
    case kTokenColorMaterial:
    case kTokenColorMask:
    case kTokenAlphaTest:
    case kTokenCull:
    case kTokenBlend:
    case kTokenBlendOp:
    case kTokenOffset:
    case kTokenGpuProgramID:
    case kTokenProgram:
        return true;
    default:
        return false;
    }
}

// ---- Parser -----------------------------------------------------------------------------------

class Parser
{
public:
    // Keeps references only, so everything passed in has to outlive the parser.
    Parser(ShaderScanner& scanner, ParserShader& shader, ParserStateStack& states, const ShaderParseTarget& target,
           ShaderErrors& errors)
        : m_Scanner(scanner), m_Shader(shader), m_States(states), m_Target(target), m_Errors(errors)
    {
    }

    ShaderParseResult Run()
    {
        // Rules that fail return without popping the states they pushed. Unwinding to the size
        // found at entry leaves the stack as the caller gave it, whatever the nesting was at the
        // failure.
        size_t bottom = m_States.Size();
        bool accepted = ParseShaderDefinition();
        while (m_States.Size() > bottom)
            m_States.PopAndFree();
        if (accepted)
            return kShaderParseAccepted;
        // A refusal that recorded no reason of its own still counts as a syntax error, so the
        // result is never "accepted" after a failure.
        return m_Result == kShaderParseAccepted ? kShaderParseSyntaxError : m_Result;
    }

private:
    // Tokens are read only when a rule needs to look at one, as an LALR parser reads its lookahead:
    // a message added when a rule completes carries the line of its last token unless the rule had
    // to look further.
    int32_t Peek()
    {
        // Reads from the scanner only when no token is pending; repeated calls return the same
        // token, and its value stays readable through the scanner until the next one is read.
        if (!m_HasToken)
        {
            m_Token = m_Scanner.NextToken();
            m_HasToken = true;
        }
        return m_Token;
    }
    // Marks the token as used without reading the next, so the scanner's line does not move ahead
    // of the rule.
    void Consume() { m_HasToken = false; }
    // For optional tokens: a different token is left pending and nothing is reported.
    bool Accept(int32_t token)
    {
        if (Peek() != token)
            return false;
        Consume();
        return true;
    }
    // For required tokens: a different one is reported. Like all the Expect methods it returns
    // false then, so calls can be chained with || and the first failure skips the rest.
    bool Expect(int32_t token)
    {
        if (Peek() != token)
            return SyntaxError();
        Consume();
        return true;
    }
    bool SyntaxError()
    {
        // Only the first failure is reported. Callers that run into SyntaxError again while
        // backing out change neither the messages nor the result.
        if (m_Result != kShaderParseAccepted)
            return false;
        if (m_HasToken && m_Token == kTokenOutOfMemory)
        {
            // The scanner has reported it already.
            m_Result = kShaderParseMemoryExhausted;
            return false;
        }
        m_Scanner.ReportParseError("syntax error");
        m_Result = kShaderParseSyntaxError;
        return false;
    }
    // Reports nesting beyond the limit. Like SyntaxError it returns false, so a rule can return
    // its result directly, and it does not override an earlier failure.
    bool MemoryExhausted()
    {
        if (m_Result == kShaderParseAccepted)
        {
            m_Scanner.ReportParseError("memory exhausted");
            m_Result = kShaderParseMemoryExhausted;
        }
        return false;
    }
    // Uses the scanner's current line, which is that of the last token read, including one that
    // was only looked at.
    void Message(const char* text, bool warning) { AddShaderError(m_Errors, text, m_Scanner.GetLine(), warning); }

    // Takes a token's string; the token must be the one peeked.
    TempString TakeString()
    {
        // Length and text both belong to the pending token, so they are fetched before a further
        // Peek can replace it. The result then owns the text and gives it back to the scanner's
        // allocator.
        size_t length = m_Scanner.GetValue().stringLength;
        char* text = m_Scanner.TakeString();
        Consume();
        return TempString(m_Scanner.GetStrings(), text, length);
    }
    bool ExpectString(int32_t token, TempString& out)
    {
        if (Peek() != token)
            return SyntaxError();
        out = TakeString();
        return true;
    }
    bool ExpectInteger(int32_t token, int32_t& out)
    {
        if (Peek() != token)
            return SyntaxError();
        out = m_Scanner.GetValue().integer;
        Consume();
        return true;
    }
    bool ExpectNumber(float& out)
    {
        if (Peek() != kTokenNumber)
            return SyntaxError();
        out = m_Scanner.GetValue().number;
        Consume();
        return true;
    }
    // Numbers in the text are floats; this is the form for indices, sizes and ids. On failure out
    // keeps its old value.
    bool ExpectTruncated(int32_t& out)
    {
        float number = 0;
        if (!ExpectNumber(number))
            return false;
        out = TruncateNumber(number);
        return true;
    }
    FastPropertyName PropertyName(const TempString& text)
    {
        FastPropertyName name;
        name.Init(text.c_str());
        return name;
    }

    // A keyword's value as a literal, or a bracketed property name.
    bool ParseValue(int32_t token, FloatOrProperty& out)
    {
        // The token argument names the keyword class that is allowed, such as compare functions or
        // blend factors. The keyword's integer is stored as a float literal, so that a field has
        // one type whether it holds a constant or a property.
        if (Peek() == token)
        {
            out = FloatOrProperty::Literal(float(m_Scanner.GetValue().integer));
            Consume();
            return true;
        }
        if (Peek() == kTokenBracketName)
        {
            out = FloatOrProperty::Property(PropertyName(TakeString()));
            return true;
        }
        return SyntaxError();
    }
    bool ParseNumberValue(FloatOrProperty& out)
    {
        if (Peek() == kTokenNumber)
        {
            out = FloatOrProperty::Literal(m_Scanner.GetValue().number);
            Consume();
            return true;
        }
        if (Peek() == kTokenBracketName)
        {
            out = FloatOrProperty::Property(PropertyName(TakeString()));
            return true;
        }
        return SyntaxError();
    }
    // On and Off (also a bracketed property for the switch form).
    bool ParseSwitchValue(FloatOrProperty& out)
    {
        if (Peek() == kTokenTrue || Peek() == kTokenFalse)
        {
            out = FloatOrProperty::Literal(Peek() == kTokenTrue ? 1.0f : 0.0f);
            Consume();
            return true;
        }
        if (Peek() == kTokenBracketName)
        {
            out = FloatOrProperty::Property(PropertyName(TakeString()));
            return true;
        }
        return SyntaxError();
    }
    // Takes no bracketed property, unlike ParseSwitchValue, because its target is a plain bool
    // that could not hold a reference.
    bool ParseBooleanValue(bool& out)
    {
        if (Peek() != kTokenTrue && Peek() != kTokenFalse)
            return SyntaxError();
        out = Peek() == kTokenTrue;
        Consume();
        return true;
    }
    bool ParseColorValue(ParserColor& out)
    {
        if (Peek() == kTokenBracketName)
        {
            // Starts from a fresh colour, so components inherited from an outer block do not
            // remain beside the property.
            out = ParserColor();
            out.wholeColor = PropertyName(TakeString());
            return true;
        }
        // Collected in a local, so a colour that breaks off halfway leaves out as it was.
        ParserColor color;
        if (!Expect('(') || !ParseNumberValue(color.components[0]) || !Expect(',') ||
            !ParseNumberValue(color.components[1]) || !Expect(',') || !ParseNumberValue(color.components[2]))
            return false;
        if (Accept(','))
        {
            if (!ParseNumberValue(color.components[3]))
                return false;
        }
        else
        {
            color.components[3] = FloatOrProperty::Literal(1.0f);
        }
        if (!Expect(')'))
            return false;
        out = color;
        return true;
    }
    bool ParseVectorLiteral(float out[4])
    {
        if (!Expect('(') || !ExpectNumber(out[0]) || !Expect(',') || !ExpectNumber(out[1]) || !Expect(',') ||
            !ExpectNumber(out[2]))
            return false;
        // The fourth component is optional: (1,2,3) is read as 1, 2, 3, 1. After a third comma,
        // though, a number has to follow.
        out[3] = 1.0f;
        if (Accept(',') && !ExpectNumber(out[3]))
            return false;
        return Expect(')');
    }

    // Refers to the record that is on top now. After a push or pop it has to be fetched again to
    // mean the new top.
    ParserShaderState& Top() { return *m_States.Top(); }

    bool ParseShaderDefinition();
    bool ParsePropertyList(ParserPropertyList& list);
    bool ParseProperty(ParserPropertyList& list);
    bool ParseTextureOptions();
    bool ParseShaderBody();
    bool ParseFallback();
    bool ParseSubShader();
    bool ParsePassList(ParserSubShader& subShader);
    bool ParsePassEntry(ParserSubShader& subShader);
    bool ParsePass(ParserSubShader& subShader);
    bool ParseGrabPass(ParserSubShader& subShader);
    bool ParseTagList(ShaderTagMap& tags);
    bool ParseStateCommands();
    bool ParseStateCommand();
    bool ParseMaterialBlock();
    bool ParseFogBlock();
    bool ParseStencilBlock();
    bool ParseBindChannels();
    bool ParseBlend();
    bool ParseProgram();
    bool ParseSubProgramList(ParserProgram& program);
    bool ParseSubProgramBody(ParserSubProgram* subProgram);
    bool ParseParameter(ParserSubProgram* subProgram);
    bool ParseSetTextureList(ParserList<ParserTextureStage>& stages);
    bool ParseSetTextureCommands(ParserTextureStage& stage);
    bool ParseCombineExpression(CombinerValue& out);
    bool ParseCombinerSource(uint32_t& out);

    ShaderScanner& m_Scanner;
    ParserShader& m_Shader;
    ParserStateStack& m_States;
    const ShaderParseTarget& m_Target;
    ShaderErrors& m_Errors;
    // The program slots of the pass being parsed (1 vertex ... 5 domain).
    std::unique_ptr<ParserProgram> m_Programs[kParserProgramSlots];
    // Only meaningful while m_HasToken is true.
    int32_t m_Token = 0;
    bool m_HasToken = false;
    // Holds the first failure; "accepted" here means just that nothing has failed so far.
    ShaderParseResult m_Result = kShaderParseAccepted;
};

// ---- Shader level -----------------------------------------------------------------------------

bool Parser::ParseShaderDefinition()
{
    // The order is fixed: the keyword Shader, a quoted name, then a brace block that may open with
    // Properties and goes on with the body.
    TempString name;
    if (!Expect(kTokenShader) || !ExpectString(kTokenString, name))
        return false;
    m_Shader.name = name.str();
    // Set before the body is read, so GetCurrentShaderName already gives it during the rest of the
    // parse.
    s_CurrentShaderName = m_Shader.name;
    if (!Expect('{'))
        return false;
    if (Accept(kTokenProperties))
    {
        // Moved into the shader only after the closing brace, so a broken block leaves no partial
        // list there.
        ParserPropertyList properties;
        if (!Expect('{') || !ParsePropertyList(properties) || !Expect('}'))
            return false;
        m_Shader.properties = std::move(properties);
    }
    // Requiring the end token makes any text after the shader's last brace a syntax error.
    return ParseShaderBody() && Expect('}') && Expect(kTokenEnd);
}

bool Parser::ParsePropertyList(ParserPropertyList& list)
{
    // A property starts with a bracketed attribute or with its name. Any other token ends the
    // list, and the caller's check for the closing brace decides whether it was legal.
    while (Peek() == kTokenBracketName || Peek() == kTokenID)
        if (!ParseProperty(list))
            return false;
    return true;
}

bool Parser::ParseProperty(ParserPropertyList& list)
{
    // Any number of bracketed attributes may stand before the name. Then follow the quoted
    // description and the type in parentheses, and after the equals sign a default whose form
    // depends on the type.
    ParserStringList attributes;
    while (Peek() == kTokenBracketName)
        attributes.push_back(TakeString().str());
    TempString name, description;
    if (!ExpectString(kTokenID, name) || !Expect('(') || !ExpectString(kTokenString, description) || !Expect(','))
        return false;
    float values[4] = {0, 0, 0, 0};
    switch (Peek())
    {
    case kTokenColor:
    case kTokenVector:
    {
        // Read before Consume, since Peek would give the next token afterwards.
        int32_t kind = Peek() == kTokenColor ? kParserPropertyColor : kParserPropertyVector;
        Consume();
        if (!Expect(')') || !Expect('=') || !ParseVectorLiteral(values))
            return false;
        AppendParserProperty(list, name.str(), description.str(), attributes, kind, values);
        return true;
    }
    case kTokenFloat:
    {
        Consume();
        if (!Expect(')') || !Expect('='))
            return false;
        // A Float with a vector default is a vector property.
        if (Peek() == '(')
        {
            if (!ParseVectorLiteral(values))
                return false;
            AppendParserProperty(list, name.str(), description.str(), attributes, kParserPropertyVector, values);
            return true;
        }
        if (!ExpectNumber(values[0]))
            return false;
        AppendParserProperty(list, name.str(), description.str(), attributes, kParserPropertyFloat, values);
        return true;
    }
    case kTokenRange:
    {
        Consume();
        float minimum = 0, maximum = 0, value = 0;
        // The first closing parenthesis ends the range and the second ends the property's header.
        if (!Expect('(') || !ExpectNumber(minimum) || !Expect(',') || !ExpectNumber(maximum) || !Expect(')') ||
            !Expect(')') || !Expect('=') || !ExpectNumber(value))
            return false;
        // Stored as default, minimum, maximum. A range from 0 to 10 with default 3 gives 3, 0, 10,
        // 0; CreateDefaultSheet relies on the default being first.
        values[0] = value;
        values[1] = minimum;
        values[2] = maximum;
        AppendParserProperty(list, name.str(), description.str(), attributes, kParserPropertyRange, values);
        return true;
    }
    case kTokenTexDim:
    {
        ParserTextureDefault texture;
        // The dimension is part of the token's value, so it must be taken before the token is
        // consumed.
        texture.dimension = m_Scanner.GetValue().integer;
        Consume();
        TempString defaultName;
        if (!Expect(')') || !Expect('=') || !ExpectString(kTokenString, defaultName))
            return false;
        texture.name = defaultName.str();
        // The options block is read for compatibility; nothing in it changes the property.
        if (Accept('{') && (!ParseTextureOptions() || !Expect('}')))
            return false;
        AppendParserProperty(list, name.str(), description.str(), attributes, texture);
        return true;
    }
    default:
        return SyntaxError();
    }
}

bool Parser::ParseTextureOptions()
{
    // Runs until a token that is no option; that token stays pending for the caller, which expects
    // the closing brace.
    for (;;)
    {
        switch (Peek())
        {
        case kTokenTexDim:
        case kTokenLightmapMode:
            Consume();
            break;
        // The mode is still required after the keyword, so a malformed option fails, while a
        // well-formed one gives only a warning.
        case kTokenTexGen:
            Consume();
            if (!Expect(kTokenTexGenMode))
                return false;
            Message("Fixed function TexGen used; it doesn't do anything now", true);
            break;
        case kTokenMatrix:
        {
            Consume();
            TempString matrix;
            if (!ExpectString(kTokenBracketName, matrix))
                return false;
            Message(FormatString("Fixed function texture matrix '%s' used; they don't do anything now", matrix.c_str())
                        .c_str(),
                    true);
            break;
        }
        default:
            return true;
        }
    }
}

bool Parser::ParseShaderBody()
{
    // Categories nest; each level is a pushed state and a count, not a recursive call, so the depth
    // of nesting costs no stack.
    int nesting = 0;
    for (;;)
    {
        // Carries the result of the rule just run to the single check below the switch.
        bool ok = true;
        switch (Peek())
        {
        case kTokenCategory:
            Consume();
            if (!Expect('{'))
                return false;
            // Tested before the push. The limit works out to 1998, so 1998 open categories are
            // accepted and one more is reported as exhausted memory.
            if (nesting >= kMaxCategoryNesting)
                return MemoryExhausted();
            ++nesting;
            // The commands of a category apply to everything inside it and nothing after it.
            m_States.PushCopy();
            // State commands are read only here, right after the opening brace. One that follows a
            // subshader or an inner category is refused by the default case.
            ok = ParseStateCommands();
            break;
        case '}':
            // With no category open this brace closes the shader itself. It is left pending,
            // because ParseShaderDefinition expects it.
            if (nesting == 0)
                return true;
            Consume();
            m_States.PopAndFree();
            --nesting;
            break;
        case kTokenFallback:
            ok = ParseFallback();
            break;
        case kTokenDependency:
        {
            Consume();
            TempString dependency, shader;
            // The entry is added only when both strings and the equals sign were read.
            ok = ExpectString(kTokenString, dependency) && Expect('=') && ExpectString(kTokenString, shader);
            if (ok)
                m_Shader.dependencies.push_back(ParserDependency{dependency.str(), shader.str()});
            break;
        }
        case kTokenCustomEditor:
        {
            Consume();
            TempString editor;
            ok = ExpectString(kTokenString, editor);
            if (ok)
                m_Shader.customEditorName = editor.str();
            break;
        }
        case kTokenSubShader:
            ok = ParseSubShader();
            break;
        default:
            // Anything else ends the body; the caller's closing brace then fails on it.
            return nesting == 0 || SyntaxError();
        }
        if (!ok)
            return false;
    }
}

bool Parser::ParseFallback()
{
    Consume();
    // Off is scanned as the "false" token. It only sets the flag, which later silences the warning
    // about an unsupported shader.
    if (Accept(kTokenFalse))
    {
        m_Shader.fallbackOff = true;
        return true;
    }
    TempString name;
    if (!ExpectString(kTokenString, name))
        return false;
    m_Shader.fallbackName = name.str();
    // An old form gave a number after the name; it is read and ignored.
    if (Accept(','))
    {
        float ignored = 0;
        return ExpectNumber(ignored);
    }
    return true;
}

bool Parser::ParseSubShader()
{
    Consume();
    if (!Expect('{'))
        return false;
    // The subshader works on its own copy, so its commands do not reach the next subshader. On
    // failure the copy stays on the stack and Run removes it.
    m_States.PushCopy();
    auto subShader = std::make_unique<ParserSubShader>();
    if (!ParsePassList(*subShader) || !Expect('}'))
        return false;
    // Taken after all passes are read, so it includes what enclosing categories set and the
    // commands between passes. Tags given inside a pass went to that pass's own copy, which is
    // gone by now.
    subShader->tags = Top().tags;
    subShader->lod = Top().lod;
    m_States.PopAndFree();
    m_Shader.subShaders.push_back(std::move(subShader));
    return true;
}

// ---- Passes -----------------------------------------------------------------------------------

bool Parser::ParsePassList(ParserSubShader& subShader)
{
    // One or more passes, each after state commands that later passes inherit; commands after the
    // last pass are a syntax error.
    do
    {
        // The loop body runs at least once and needs a pass entry, so an empty SubShader block is
        // a syntax error.
        if (!ParseStateCommands() || !ParsePassEntry(subShader))
            return false;
    } while (Peek() != '}');
    return true;
}

bool Parser::ParsePassEntry(ParserSubShader& subShader)
{
    switch (Peek())
    {
    case kTokenPass:
        return ParsePass(subShader);
    case kTokenGrabPass:
        return ParseGrabPass(subShader);
    case kTokenUsePass:
    {
        Consume();
        TempString name;
        if (!ExpectString(kTokenString, name))
            return false;
        // Only the text is kept here. The shader and pass it names are looked up during the build,
        // when this parse has ended.
        subShader.passes.push_back(std::make_unique<ParserUsePass>(name.str()));
        return true;
    }
    default:
        return SyntaxError();
    }
}

bool Parser::ParsePass(ParserSubShader& subShader)
{
    Consume();
    if (!Expect('{'))
        return false;
    m_States.PushCopy();
    // Program is a state command and may also appear outside a pass, where it fills these same
    // slots. Clearing them keeps such a program out of this pass.
    for (auto& program : m_Programs)
        program.reset();
    ParserList<ParserTextureStage> stages;
    // All state commands come before the SetTexture stages; one placed after a stage is met by the
    // check for the closing brace and fails.
    if (!ParseStateCommands() || !ParseSetTextureList(stages) || !Expect('}'))
        return false;
    // Built from the top record before it is popped, so the pass gets its own commands together
    // with everything it inherited.
    auto pass = std::make_unique<ParserPass>(Top());
    for (int slot = 0; slot < kParserProgramSlots; ++slot)
        pass->programs[slot] = std::move(m_Programs[slot]);
    pass->textureStages = std::move(stages);
    m_States.PopAndFree();
    subShader.passes.push_back(std::move(pass));
    return true;
}

bool Parser::ParseGrabPass(ParserSubShader& subShader)
{
    Consume();
    if (!Expect('{'))
        return false;
    // Fields may come in any order and more than once. The record is owned here until the closing
    // brace, so early returns free it.
    auto grab = std::make_unique<ParserGrabPass>();
    for (;;)
    {
        switch (Peek())
        {
        case kTokenTags:
        {
            Consume();
            ShaderTagMap tags;
            if (!Expect('{') || !ParseTagList(tags) || !Expect('}'))
                return false;
            // Across several Tags blocks the first value of a tag stays, although within one block
            // the last one wins.
            grab->tags.insert(tags.begin(), tags.end());
            break;
        }
        case kTokenName:
        {
            Consume();
            TempString name;
            if (!ExpectString(kTokenString, name))
                return false;
            // Stored in upper case, as names of ordinary passes are, so lookups by name treat both
            // kinds alike.
            grab->passName = UpperCase(name.c_str());
            break;
        }
        case kTokenString:
            grab->textureName = TakeString().str();
            break;
        case '}':
            Consume();
            subShader.passes.push_back(std::move(grab));
            return true;
        default:
            return SyntaxError();
        }
    }
}

bool Parser::ParseTagList(ShaderTagMap& tags)
{
    // Names and values are both identifiers or both quoted strings; a later duplicate in the same
    // block overwrites.
    for (;;)
    {
        // The name's token kind fixes the kind of the value: an identifier needs an identifier, a
        // string needs a string. Any other token ends the list and is left for the caller.
        int32_t kind = Peek();
        if (kind != kTokenID && kind != kTokenString)
            return true;
        TempString name, value;
        name = TakeString();
        if (!Expect('=') || !ExpectString(kind, value))
            return false;
        tags[ShaderTagNameToID(name.c_str())] = ShaderTagNameToID(value.c_str());
    }
}

// ---- State commands ---------------------------------------------------------------------------

bool Parser::ParseStateCommands()
{
    while (IsStateCommand(Peek()))
        if (!ParseStateCommand())
            return false;
    return true;
}

bool Parser::ParseStateCommand()
{
    // Both references stay good for the simple commands, which do not push. The block commands
    // push records of their own, and nothing here is used after they return.
    ParserShaderState& top = Top();
    ParserRenderState& state = top.state;
    int32_t command = Peek();
    Consume();
    switch (command)
    {
    case kTokenLOD:
        return ExpectTruncated(top.lod);
    case kTokenName:
    {
        TempString name;
        if (!ExpectString(kTokenString, name))
            return false;
        // Upper case makes pass names independent of how the text spells them; FindPassesByName
        // compares them exactly.
        top.name = UpperCase(name.c_str());
        return true;
    }
    case kTokenTags:
    {
        ShaderTagMap tags;
        if (!Expect('{') || !ParseTagList(tags) || !Expect('}'))
            return false;
        // A tag inherited from an enclosing block keeps its value.
        top.tags.insert(tags.begin(), tags.end());
        return true;
    }
    case kTokenBindChannels:
        return ParseBindChannels();
    case kTokenMaterial:
        return ParseMaterialBlock();
    case kTokenFog:
        return ParseFogBlock();
    case kTokenStencil:
        return ParseStencilBlock();
    case kTokenColor:
        return ParseColorValue(state.color);
    case kTokenLighting:
        return ParseBooleanValue(state.lighting);
    case kTokenSeparateSpecular:
        return ParseBooleanValue(state.separateSpecular);
    case kTokenAlphaToMask:
        return ParseSwitchValue(state.alphaToMask);
    case kTokenZWrite:
        return ParseSwitchValue(state.depthWrite);
    case kTokenZTest:
        // On and Off are no compare functions to the scanner, so they are handled first and stored
        // as the fixed numbers 4 and 0 in the field that otherwise takes a compare function.
        if (Accept(kTokenTrue))
        {
            state.depthTest = FloatOrProperty::Literal(4);
            return true;
        }
        if (Accept(kTokenFalse))
        {
            state.depthTest = FloatOrProperty::Literal(0);
            return true;
        }
        return ParseValue(kTokenCompareFunc, state.depthTest);
    case kTokenColorMaterial:
        return ExpectInteger(kTokenColorMaterialMode, state.colorMaterial);
    case kTokenColorMask:
        if (Accept(kTokenFalse))
        {
            state.colorMask = FloatOrProperty::Literal(0);
            return true;
        }
        return ParseValue(kTokenColorMaskValue, state.colorMask);
    case kTokenAlphaTest:
        // Off takes no reference value and leaves the stored one as it was, whereas every other
        // form must give one.
        if (Accept(kTokenFalse))
        {
            state.alphaTestFunction = 0;
            return true;
        }
        // On is short for function 4 and still needs the reference value.
        if (Accept(kTokenTrue))
        {
            state.alphaTestFunction = 4;
            return ParseNumberValue(state.alphaTestReference);
        }
        {
            FloatOrProperty function;
            if (!ParseValue(kTokenCompareFunc, function) || !ParseNumberValue(state.alphaTestReference))
                return false;
            // A property cannot choose the fixed-function test: it reads as off.
            state.alphaTestFunction = function.property.IsValid() ? 0 : int32_t(function.value);
            return true;
        }
    case kTokenCull:
        if (Accept(kTokenFalse))
        {
            state.cull = FloatOrProperty::Literal(0);
            return true;
        }
        return ParseValue(kTokenCullMode, state.cull);
    case kTokenBlend:
        return ParseBlend();
    case kTokenBlendOp:
        if (!ParseValue(kTokenBlendOpValue, state.blendOpColor))
            return false;
        // Copied before looking for a comma, so a single operation sets colour and alpha alike and
        // no inherited alpha operation remains. A second value then replaces the alpha one.
        state.blendOpAlpha = state.blendOpColor;
        if (Accept(','))
            return ParseValue(kTokenBlendOpValue, state.blendOpAlpha);
        return true;
    case kTokenOffset:
        return ParseNumberValue(state.offsetFactor) && Expect(',') && ParseNumberValue(state.offsetUnits);
    case kTokenGpuProgramID:
        return ExpectTruncated(state.gpuProgramID);
    case kTokenProgram:
        return ParseProgram();
    default:
        return SyntaxError();
    }
}

bool Parser::ParseBlend()
{
    ParserRenderState& state = Top().state;
    // Off is stored as source 1 and destination 0 for colour and alpha; there is no separate flag.
    if (Accept(kTokenFalse))
    {
        state.blendSrcColor = state.blendSrcAlpha = FloatOrProperty::Literal(1);
        state.blendDstColor = state.blendDstAlpha = FloatOrProperty::Literal(0);
        return true;
    }
    if (!ParseValue(kTokenBlendFactor, state.blendSrcColor) || !ParseValue(kTokenBlendFactor, state.blendDstColor))
        return false;
    // Two factors apply to alpha as well. "Blend A B" gives A B for both, while "Blend A B, C D"
    // keeps A B for colour and uses C D for alpha.
    state.blendSrcAlpha = state.blendSrcColor;
    state.blendDstAlpha = state.blendDstColor;
    if (Accept(','))
        return ParseValue(kTokenBlendFactor, state.blendSrcAlpha) && ParseValue(kTokenBlendFactor, state.blendDstAlpha);
    return true;
}

// Material, Fog and Stencil work on a pushed copy of the state; when the block closes only their own
// fields are copied down, so nothing else a block could touch leaks out of it.
bool Parser::ParseMaterialBlock()
{
    if (!Expect('{'))
        return false;
    // Pushed before the reference is taken, so state means the block's copy and not the enclosing
    // record.
    m_States.PushCopy();
    ParserRenderState& state = Top().state;
    for (bool more = true; more;)
    {
        switch (Peek())
        {
        case kTokenAmbient:
            Consume();
            more = ParseColorValue(state.ambient);
            break;
        case kTokenDiffuse:
            Consume();
            more = ParseColorValue(state.diffuse);
            break;
        case kTokenSpecular:
            Consume();
            more = ParseColorValue(state.specular);
            break;
        case kTokenEmission:
            Consume();
            more = ParseColorValue(state.emission);
            break;
        case kTokenShininess:
            Consume();
            more = ParseNumberValue(state.shininess);
            break;
        default:
            // Whatever is not a field of the block must be its closing brace. An empty block is
            // therefore allowed and copies the inherited values back unchanged.
            if (!Expect('}'))
                return false;
            {
                // TakeTop removes the record without freeing it, so the enclosing record is on top
                // again while the block's values can still be read; this function must delete it.
                // A field added to the switch above must be copied here too, or its value is lost.
                ParserShaderState* block = m_States.TakeTop();
                ParserRenderState& outer = Top().state;
                outer.ambient = block->state.ambient;
                outer.diffuse = block->state.diffuse;
                outer.specular = block->state.specular;
                outer.emission = block->state.emission;
                outer.shininess = block->state.shininess;
                delete block;
            }
            return true;
        }
        if (!more)
            return false;
    }
    // Not reached, since the loop is left only through its return statements.
    return false;
}

bool Parser::ParseFogBlock()
{
    if (!Expect('{'))
        return false;
    // Same scheme as the Material block: Color here sets the fog colour on the copy, and the
    // enclosing record's own colour field is never touched.
    m_States.PushCopy();
    ParserRenderState& state = Top().state;
    for (bool more = true; more;)
    {
        switch (Peek())
        {
        case kTokenColor:
            Consume();
            more = ParseColorValue(state.fogColor);
            break;
        case kTokenMode:
            Consume();
            more = ExpectInteger(kTokenFogMode, state.fogMode);
            break;
        case kTokenDensity:
            Consume();
            more = ParseNumberValue(state.fogDensity);
            break;
        case kTokenRange:
            Consume();
            // Both ends of the range are required, start first.
            more = ParseNumberValue(state.fogStart) && Expect(',') && ParseNumberValue(state.fogEnd);
            break;
        default:
            if (!Expect('}'))
                return false;
            {
                // Must list every fog field the switch can set. The block record is owned here
                // once taken, hence the delete below.
                ParserShaderState* block = m_States.TakeTop();
                ParserRenderState& outer = Top().state;
                outer.fogColor = block->state.fogColor;
                outer.fogMode = block->state.fogMode;
                outer.fogDensity = block->state.fogDensity;
                outer.fogStart = block->state.fogStart;
                outer.fogEnd = block->state.fogEnd;
                delete block;
            }
            return true;
        }
        if (!more)
            return false;
    }
    return false;
}

bool Parser::ParseStencilBlock()
{
    if (!Expect('{'))
        return false;
    m_States.PushCopy();
    ParserRenderState& state = Top().state;
    for (bool more = true; more;)
    {
        int32_t command = Peek();
        switch (command)
        {
        case kTokenStencilRef:
        case kTokenStencilReadMask:
        case kTokenStencilWriteMask:
            Consume();
            // The three numeric commands share this code; command was saved before Consume, so it
            // still tells which field to fill.
            more = ParseNumberValue(command == kTokenStencilRef         ? state.stencilRef
                                    : command == kTokenStencilReadMask ? state.stencilReadMask
                                                                       : state.stencilWriteMask);
            break;
        case kTokenStencilComp:
        case kTokenStencilCompFront:
        case kTokenStencilCompBack:
        {
            // A Comp word without a suffix fills the general group only; front and back are
            // separate groups and keep their values.
            Consume();
            ParserStencilOps& group = command == kTokenStencilComp        ? state.stencilGeneral
                                      : command == kTokenStencilCompFront ? state.stencilFront
                                                                          : state.stencilBack;
            more = ParseValue(kTokenCompareFunc, group.compare);
            break;
        }
        case kTokenStencilPass:
        case kTokenStencilFail:
        case kTokenStencilZFail:
        case kTokenStencilPassFront:
        case kTokenStencilFailFront:
        case kTokenStencilZFailFront:
        case kTokenStencilPassBack:
        case kTokenStencilFailBack:
        case kTokenStencilZFailBack:
        {
            Consume();
            // The nine words run general, front, back, each as pass, fail, depth-fail, skipping the
            // Comp words between the groups.
            ParserStencilOps& group = command <= kTokenStencilZFail        ? state.stencilGeneral
                                      : command <= kTokenStencilZFailFront ? state.stencilFront
                                                                           : state.stencilBack;
            // The first word of the command's group, from which the position within the group is
            // counted.
            int32_t first = command <= kTokenStencilZFail        ? kTokenStencilPass
                            : command <= kTokenStencilZFailFront ? kTokenStencilPassFront
                                                                 : kTokenStencilPassBack;
            // Works only while the three words of a group have consecutive token values in the
            // order pass, fail, depth-fail. For kTokenStencilFailFront the group is the front one,
            // first is kTokenStencilPassFront, and first + 1 selects fail.
            FloatOrProperty& op = command == first ? group.pass : command == first + 1 ? group.fail : group.depthFail;
            more = ParseValue(kTokenStencilOp, op);
            break;
        }
        default:
            if (!Expect('}'))
                return false;
            {
                // Reference value, masks and the three groups go down to the enclosing record;
                // then the taken record is freed.
                ParserShaderState* block = m_States.TakeTop();
                ParserRenderState& outer = Top().state;
                outer.stencilRef = block->state.stencilRef;
                outer.stencilReadMask = block->state.stencilReadMask;
                outer.stencilWriteMask = block->state.stencilWriteMask;
                outer.stencilGeneral = block->state.stencilGeneral;
                outer.stencilFront = block->state.stencilFront;
                outer.stencilBack = block->state.stencilBack;
                delete block;
            }
            return true;
        }
        if (!more)
            return false;
    }
    return false;
}

bool Parser::ParseBindChannels()
{
    if (!Expect('{'))
        return false;
    ParserChannelBindings bindings;
    // At least one Bind is required, so an empty block is a syntax error.
    do
    {
        TempString source;
        int32_t target = 0;
        if (!Expect(kTokenBind) || !ExpectString(kTokenString, source) || !Expect(',') ||
            !ExpectInteger(kTokenChannel, target))
            return false;
        bindings.Bind(VertexChannelFromName(source.c_str()), target, true, &m_Errors);
    } while (Peek() == kTokenBind);
    if (!Expect('}'))
        return false;
    // Replaces the inherited bindings as a whole instead of merging with them, and only once the
    // block has closed properly.
    Top().state.channelBindings = bindings;
    return true;
}

bool Parser::ParseProgram()
{
    TempString type;
    if (!ExpectString(kTokenString, type) || !Expect('{'))
        return false;
    auto program = std::make_unique<ParserProgram>();
    // The whole block is read before its type is looked at, so a wrong type does not bring the
    // parser out of step with the text.
    if (!ParseSubProgramList(*program) || !Expect('}'))
        return false;
    int slot = ProgramSlot(type.c_str());
    if (slot < 0)
    {
        // Adds an error but returns true, so the rest of the text is still checked. The entry in
        // the error set is what later keeps the shader from being built.
        Message("Shader program had errors", false);
        return true;
    }
    // A second program of one type is an error in the set, yet parsing goes on and the later
    // program takes the slot.
    if (m_Programs[slot] != nullptr)
        Message(FormatString("Shader program of type '%s' already exists", type.c_str()).c_str(), false);
    m_Programs[slot] = std::move(program);
    return true;
}

// ---- Programs ---------------------------------------------------------------------------------

bool Parser::ParseSubProgramList(ParserProgram& program)
{
    while (Accept(kTokenSubProgram))
    {
        // A sub-program named for another platform is read and dropped.
        bool skip = false;
        // The platform name is optional; a sub-program without one is kept for every target.
        if (Peek() == kTokenString)
        {
            TempString platform = TakeString();
            skip = IsSubProgramForOtherPlatform(m_Target.renderer, m_Target.platformNames, platform.c_str());
        }
        if (!Expect('{'))
            return false;
        // Stays null for a skipped sub-program. The body is then read with the same grammar checks
        // but stored nowhere.
        std::unique_ptr<ParserSubProgram> subProgram;
        if (!skip)
            subProgram = std::make_unique<ParserSubProgram>();
        if (!ParseSubProgramBody(subProgram.get()) || !Expect('}'))
            return false;
        if (subProgram != nullptr)
            program.subPrograms.push_back(std::move(subProgram));
    }
    return true;
}

// Accepts the program text, bindings, keywords and parameters in any order until a token that is
// none of them, which the caller checks. A null subProgram means read and drop, so each use of it
// needs a test.
bool Parser::ParseSubProgramBody(ParserSubProgram* subProgram)
{
    for (;;)
    {
        switch (Peek())
        {
        case kTokenString:
        {
            // Taken even when the sub-program is dropped, so the token is consumed and its text
            // goes back to the allocator. A later text replaces an earlier one.
            TempString text = TakeString();
            if (subProgram != nullptr)
                subProgram->text = text.str();
            break;
        }
        case kTokenBind:
        {
            Consume();
            TempString source;
            int32_t target = 0;
            // Unlike the entries of a BindChannels block, there is no comma between source and
            // channel here.
            if (!ExpectString(kTokenString, source) || !ExpectInteger(kTokenChannel, target))
                return false;
            if (subProgram != nullptr)
                subProgram->channelBindings.Bind(VertexChannelFromName(source.c_str()), target, false, nullptr);
            break;
        }
        case kTokenKeywords:
        {
            Consume();
            if (!Expect('{'))
                return false;
            ParserStringList keywords;
            while (Peek() == kTokenString)
                keywords.push_back(TakeString().str());
            if (!Expect('}'))
                return false;
            if (subProgram != nullptr)
                subProgram->SetKeywords(keywords);
            break;
        }
        case kTokenFloat:
        case kTokenVector:
        case kTokenScalarInt:
        case kTokenVectorInt:
        case kTokenScalarBool:
        case kTokenVectorBool:
        case kTokenScalarHalf:
        case kTokenVectorHalf:
        case kTokenScalarShort:
        case kTokenVectorShort:
        case kTokenMatrix:
        case kTokenMatrixHalf:
        case kTokenSetTexture:
        case kTokenConstBuffer:
        case kTokenBindCB:
        case kTokenSetBuffer:
            // The token is left pending, because ParseParameter reads it again to learn which
            // command it has.
            if (!ParseParameter(subProgram))
                return false;
            break;
        default:
            return true;
        }
    }
}

bool Parser::ParseParameter(ParserSubProgram* subProgram)
{
    // Three forms share this method: constant buffers give the name first, textures have optional
    // numbers around the name, and the others give an index and then a bracketed name.
    int32_t command = Peek();
    Consume();
    TempString name;
    int32_t index = 0;
    switch (command)
    {
    case kTokenConstBuffer:
    case kTokenBindCB:
    {
        // The number is the buffer's size for ConstBuffer and its slot for BindCB.
        if (!ExpectString(kTokenString, name) || !ExpectTruncated(index))
            return false;
        if (subProgram != nullptr && command == kTokenConstBuffer)
            subProgram->AddConstantBuffer(name.str(), index);
        else if (subProgram != nullptr)
            subProgram->AddConstantBufferBinding(name.str(), index);
        return true;
    }
    case kTokenSetTexture:
    {
        // Without a number the unit is the count of textures added so far, so the third texture of
        // a sub-program gets unit 2. A dropped sub-program has no list to count and uses 0.
        int32_t unit = subProgram != nullptr ? int32_t(subProgram->textureParams.size()) : 0;
        int32_t dimension = 0;
        bool numbered = Peek() == kTokenNumber;
        if (numbered && !ExpectTruncated(unit))
            return false;
        if (!ExpectString(kTokenBracketName, name) || !ExpectInteger(kTokenTexDim, dimension))
            return false;
        // The sampler equals the unit unless a second number follows, which is looked for only in
        // the numbered form. Unit 3 with a trailing 1 gives texture unit 3 and sampler 1.
        int32_t sampler = unit;
        if (numbered && Peek() == kTokenNumber && !ExpectTruncated(sampler))
            return false;
        if (subProgram != nullptr)
            subProgram->AddTextureParam(unit, name.str(), dimension, sampler);
        return true;
    }
    default:
        break;
    }

    if (!ExpectTruncated(index) || !ExpectString(kTokenBracketName, name))
        return false;
    if (command == kTokenSetBuffer)
    {
        if (subProgram != nullptr)
            subProgram->AddBufferParam(index, name.str());
        return true;
    }
    if (command == kTokenMatrix || command == kTokenMatrixHalf)
    {
        // Rows default to 4 when no count follows the name. The type passed on is 0 or 3, the same
        // numbers the vector parameters below use for their plain and half forms.
        int32_t rows = 4;
        if (Peek() == kTokenNumber && !ExpectTruncated(rows))
            return false;
        if (subProgram != nullptr)
            subProgram->AddMatrixParam(command == kTokenMatrix ? 0 : 3, index, name.str(), rows);
        return true;
    }
    // Vector parameters: Float is one float, Vector four unless a count follows; the typed scalar
    // forms are one component, the typed vector forms take their count last.
    int32_t type = 0;
    // One component suits all scalar forms. For the typed vectors it is only a placeholder,
    // because they must read a count.
    int32_t components = 1;
    bool countRequired = false;
    switch (command)
    {
    case kTokenVector: components = 4; break;
    case kTokenScalarInt: type = 1; break;
    case kTokenVectorInt: type = 1; countRequired = true; break;
    case kTokenScalarBool: type = 2; break;
    case kTokenVectorBool: type = 2; countRequired = true; break;
    case kTokenScalarHalf: type = 3; break;
    case kTokenVectorHalf: type = 3; countRequired = true; break;
    case kTokenScalarShort: type = 4; break;
    case kTokenVectorShort: type = 4; countRequired = true; break;
    default: break;
    }
    // The count follows the name. Vector without one has 4 components and with a trailing 3 has 3,
    // while a typed vector that lacks its count is a syntax error.
    if (countRequired || (command == kTokenVector && Peek() == kTokenNumber))
        if (!ExpectTruncated(components))
            return false;
    if (subProgram != nullptr)
        subProgram->AddVectorParam(type, index, components, name.str());
    return true;
}

// ---- Fixed function ---------------------------------------------------------------------------

bool Parser::ParseSetTextureList(ParserList<ParserTextureStage>& stages)
{
    while (Accept(kTokenSetTexture))
    {
        TempString texture;
        if (!ExpectString(kTokenBracketName, texture))
            return false;
        // A fresh stage for each texture, so nothing carries over from the one before. The braces
        // may be left out, and the stage then keeps its defaults.
        ParserTextureStage stage;
        if (Accept('{') && (!ParseSetTextureCommands(stage) || !Expect('}')))
            return false;
        stage.texture = PropertyName(texture);
        stages.push_back(stage);
    }
    return true;
}

bool Parser::ParseSetTextureCommands(ParserTextureStage& stage)
{
    // Commands may come in any order, and a repeated one replaces the earlier value. Any other
    // token ends the list for the caller to check.
    for (;;)
    {
        switch (Peek())
        {
        case kTokenConstantColor:
            Consume();
            if (!ParseColorValue(stage.constantColor))
                return false;
            // Records that the text gave a colour, which the colour's value alone could not show.
            stage.constantColorGiven = true;
            break;
        case kTokenCombine:
        {
            Consume();
            CombinerValue color = 0;
            if (!ParseCombineExpression(color))
                return false;
            // Without a comma, alpha uses the very same expression as colour, and the extra bits
            // below are not added.
            CombinerValue alpha = color;
            // For an alpha expression of source 1 times source 2, the packed value 0x01010102
            // becomes 0x01050106: bit 2 is set in the byte of the first source and in the low
            // byte.
            if (Accept(','))
            {
                if (!ParseCombineExpression(alpha))
                    return false;
                // The alpha combiner reads the alpha of its first and its low source.
                alpha |= 0x40004;
            }
            stage.colorCombiner = color;
            stage.alphaCombiner = alpha;
            break;
        }
        case kTokenMatrix:
        {
            Consume();
            TempString matrix;
            if (!ExpectString(kTokenBracketName, matrix))
                return false;
            // One matrix name has a meaning here and sets a flag; the others only give a warning,
            // and the parse goes on.
            if (std::strcmp(matrix.c_str(), "zentu_LightmapMatrix") == 0)
                stage.lightmapMatrix = true;
            else
                Message(FormatString("Fixed function texture matrix '%s' used; they don't do anything now",
                                     matrix.c_str())
                            .c_str(),
                        true);
            break;
        }
        default:
            return true;
        }
    }
}

// Reads one operand, either a plain source or "one - source", and returns it as a number with the
// inversion folded in.
bool Parser::ParseCombinerSource(uint32_t& out)
{
    if (Accept(kTokenOne))
    {
        int32_t source = 0;
        if (!Expect('-') || !ExpectInteger(kTokenCombinerSource, source))
            return false;
        // Adding 8 marks the inverted form, so source 2 gives 10 where the plain form gives 2.
        out = uint32_t(source) + 8;
        return true;
    }
    int32_t source = 0;
    if (!ExpectInteger(kTokenCombinerSource, source))
        return false;
    out = uint32_t(source);
    return true;
}

// Packs one expression into 32 bits, from the top byte down: scale, first source, operation,
// second source. Operators that are no longer supported are still parsed, give a warning and are
// replaced by a simpler operation.
bool Parser::ParseCombineExpression(CombinerValue& out)
{
    // A source with no operator keeps operation 0 and second source 0.
    uint32_t first = 0, second = 0, operation = 0;
    if (!ParseCombinerSource(first))
        return false;
    const char* removed = nullptr;
    switch (Peek())
    {
    case '+':
        Consume();
        // The minus is accepted with a warning and then ignored, so "a +- b" is packed like "a +
        // b".
        if (Accept('-'))
            Message("Support for SetTexture combiner +- has been removed", true);
        operation = 2;
        if (!ParseCombinerSource(second))
            return false;
        break;
    case '-':
        Consume();
        operation = 4;
        if (!ParseCombinerSource(second))
            return false;
        break;
    case kTokenDot3:
    case kTokenDot3RGBA:
        // Has to come before Consume, since the pending token decides which text is used. Both
        // dot3 forms are then packed as operation 2, the same as a plus.
        Message(Peek() == kTokenDot3 ? "Support for SetTexture combiner dot3 has been removed"
                                     : "Support for SetTexture combiner dot3rgba has been removed",
                true);
        Consume();
        operation = 2;
        if (!ParseCombinerSource(second))
            return false;
        break;
    case kTokenLerp:
    {
        Consume();
        int32_t by = 0;
        if (!Expect('(') || !ExpectInteger(kTokenCombinerSource, by) || !Expect(')'))
            return false;
        // The interpolating source sits in the low bits of the operation byte: source 3 gives
        // 0x83. It is read as a plain source, so "one - source" is not possible in this place.
        operation = 0x80 + uint32_t(by);
        if (!ParseCombinerSource(second))
            return false;
        break;
    }
    case '*':
    {
        Consume();
        // Held aside until the next token shows whether a third source follows, because its place
        // in the packed value depends on that.
        uint32_t middle = 0;
        if (!ParseCombinerSource(middle))
            return false;
        if (Accept('+'))
        {
            bool minus = Accept('-');
            if (!ParseCombinerSource(second))
                return false;
            // For "a * b +- c" the middle source is dropped and the rest is packed as operation 4,
            // as for "a - c". The warning waits until the whole expression is read.
            if (minus)
            {
                removed = "Support for SetTexture combiner *+- has been removed";
                operation = 4;
            }
            else
            {
                operation = 0xA0 + middle; // multiply-add: the third source goes in the low byte
            }
        }
        else if (Accept('-'))
        {
            // Handled like the form above: "a * b - c" loses b and becomes operation 4 on a and c.
            if (!ParseCombinerSource(second))
                return false;
            removed = "Support for SetTexture combiner *- has been removed";
            operation = 4;
        }
        else
        {
            // A plain product: what was read as the middle source is the second one after all.
            operation = 1;
            second = middle;
        }
        break;
    }
    default:
        break;
    }
    // An optional trailing word doubles or quadruples the result; otherwise the scale byte is 1.
    uint32_t scale = 1;
    if (Accept(kTokenDouble))
        scale = 2;
    else if (Accept(kTokenQuad))
        scale = 4;
    if (removed != nullptr)
        Message(removed, true);
    // Source 1 times source 2 with the doubling word packs to 0x02010102. A multiply-add of
    // sources 1, 2 and 3 has the operation 0xA2 and packs to 0x0101A203.
    out = (scale << 24) | ((first & 0xFF) << 16) | ((operation & 0xFF) << 8) | (second & 0xFF);
    return true;
}
} // namespace

// ---- Parse entry ------------------------------------------------------------------------------

ShaderParseResult RunShaderParser(ShaderScanner& scanner, ParserShader& shader, ParserStateStack& states,
                                  const ShaderParseTarget& target, ShaderErrors& errors)
{
    // A parser serves one run, since its pending token and result are not reset afterwards.
    Parser parser(scanner, shader, states, target, errors);
    return parser.Run();
}

std::unique_ptr<ParserShader> ParseShaderText(const char* text, size_t length, const ShaderParseTarget& target,
                                              ShaderErrors& errors, size_t memoryBudget)
{
    // Skips a UTF-8 byte order mark, which the grammar does not know. The length test comes first,
    // so three bytes are there before any is read.
    if (length > 2 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
        (unsigned char)text[2] == 0xBF)
    {
        text += 3;
        length -= 3;
    }
    ClearShaderErrors(errors);
    // Otherwise a text that fails before its name is read would leave the previous shader's name
    // in place.
    s_CurrentShaderName.clear();

    // The outermost state lives in this function's frame and holds the defaults that every block
    // inherits through the copies.
    ParserShaderState bottom;
    ParserShaderState::SetDefaults(bottom);
    ParserStateStack states;
    states.PushRecord(&bottom);

    auto shader = std::make_unique<ParserShader>();
    // Declared before the scanner, so it is destroyed after it and outlives the strings the parser
    // takes from it.
    TempStringAllocator strings(memoryBudget);
    ShaderScanner scanner;
    // This value stands if the scan cannot begin, in which case the parser never runs.
    ShaderParseResult result = kShaderParseMemoryExhausted;
    if (scanner.BeginScan(text, length, strings, errors))
        result = RunShaderParser(scanner, *shader, states, target, errors);
    scanner.EndScan();
    // Takes the frame's own record off before Reset, which must not free it as it did not come
    // from the heap. This relies on Run having popped everything above that record.
    states.TakeTop();
    states.Reset();
    // The partly filled shader is freed here; only the messages in errors tell what went wrong.
    if (result != kShaderParseAccepted)
        return nullptr;
    return shader;
}

// Returns the variable itself, so the referenced text changes with the next parse or with
// SetCurrentShaderName. A caller that needs the name for longer has to copy it.
const EngineString& GetCurrentShaderName()
{
    return s_CurrentShaderName;
}

// Sets the name outside a parse; the next call of ParseShaderText clears it again.
void SetCurrentShaderName(const EngineString& name)
{
    s_CurrentShaderName = name;
}
