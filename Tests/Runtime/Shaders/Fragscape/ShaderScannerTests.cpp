/*
 * Feeds short shader texts to ShaderScanner and checks the token codes, values, line numbers and
 * messages that come out. Scan does a complete run: BeginScan copies the text into a
 * TempStringAllocator, NextToken is called until it returns no positive code, and EndScan gives
 * the copy back. Codes reduces such a run to its token codes. The scanner keeps a context that
 * decides what a word means, so many texts open with the words that lead into the context under
 * test. The tests of memory limits and of the allocator work without Scan, since they need an
 * allocator of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Shaders/Fragscape/ShaderScanner.h"

namespace
{
// A copy of one token that outlives the scan. integer and number are copied whatever the code is,
// so a test should read only the one its kind of token sets; text is filled for identifiers,
// strings and bracket names.
struct Token
{
    int32_t code;
    int32_t integer;
    float number;
    std::string text;
    int32_t line;
};

struct ScanResult
{
    std::vector<Token> tokens;
    ShaderErrors errors;
};

// Every token up to the end, with its value and the line the scanner was on after it.
ScanResult Scan(const std::string& text)
{
    ScanResult result;
    TempStringAllocator strings;
    ShaderScanner scanner;
    EXPECT_TRUE(scanner.BeginScan(text.data(), text.size(), strings, result.errors));
    // The end is not a positive code, while a character that forms its own token has its positive
    // byte value as code, so the loop stops only when the token stream does.
    for (int32_t code = scanner.NextToken(); code > 0; code = scanner.NextToken())
    {
        const ShaderTokenValue& value = scanner.GetValue();
        // The line is read after the token was scanned, so a string that spans lines reports its
        // last line.
        Token token{code, value.integer, value.number, "", scanner.GetLine()};
        if (code == kTokenID || code == kTokenString || code == kTokenBracketName)
        {
            // TakeString passes ownership to the caller. The text is copied into the token first,
            // then the string goes back to the allocator it came from.
            char* string = scanner.TakeString();
            token.text = string;
            strings.Deallocate(string);
        }
        result.tokens.push_back(token);
    }
    scanner.EndScan();
    // One block may remain, because the allocator can keep a block for reuse. Anything above that
    // means a string or the text's copy was not returned.
    EXPECT_LE(strings.GetBytesHeld(), TempStringAllocator::kBlockSize) << "every string and the text's copy went back";
    return result;
}

std::vector<int32_t> Codes(const std::string& text)
{
    std::vector<int32_t> codes;
    for (const Token& token : Scan(text).tokens)
        codes.push_back(token.code);
    return codes;
}

// The longest word wins: "Passes" begins with a keyword but becomes an identifier. A '#' inside a
// word belongs to it, so "_Sub#1" is a single token.
TEST(ShaderScanner, KeywordsMatchInAnyCaseAndOnlyAsWholeWords)
{
    EXPECT_EQ((std::vector<int32_t>{kTokenPass, kTokenPass, kTokenPass, kTokenID}), Codes("pass PASS Pass Passes"));
    ScanResult result = Scan("SubShader subshader _Sub#1");
    ASSERT_EQ(3u, result.tokens.size());
    EXPECT_EQ(kTokenSubShader, result.tokens[1].code);
    EXPECT_EQ("_Sub#1", result.tokens[2].text);
}

// Each text ends in the word under test, and the words before it only put the scanner in the right
// context. ColorMask letters add up bits: RGB is 14 and R0G is 12, so B is 2, while A is 1 and the
// 0 adds nothing. Different words may share a number, as "2D" and "rect" do.
TEST(ShaderScanner, ValuedKeywordsCarryTheirNumbers)
{
    struct Case
    {
        const char* text;
        int32_t code;
        int32_t value;
    } cases[] = {
        {"Cull Front", kTokenCullMode, 1},
        {"Cull back", kTokenCullMode, 2},
        {"Blend One", kTokenBlendFactor, 1},
        {"Blend OneMinusSrcAlpha", kTokenBlendFactor, 10},
        {"Blend ConstantAlpha", kTokenBlendFactor, 1},
        {"Blend OneMinusConstantColor", kTokenBlendFactor, 0},
        {"BlendOp RevSub", kTokenBlendOpValue, 2},
        {"BlendOp HSLLuminosity", kTokenBlendOpValue, 35},
        {"ZTest GEqual", kTokenCompareFunc, 7},
        {"AlphaTest always", kTokenCompareFunc, 8},
        {"ColorMask RGB", kTokenColorMaskValue, 14},
        {"ColorMask A", kTokenColorMaskValue, 1},
        {"ColorMask 0", kTokenColorMaskValue, 0},
        {"ColorMask rgba", kTokenColorMaskValue, 15},
        {"ColorMask R0G", kTokenColorMaskValue, 12},
        {"ColorMaterial AmbientAndDiffuse", kTokenColorMaterialMode, 2},
        {"ColorMaterial Emission", kTokenColorMaterialMode, 1},
        {"Fog { Mode Exp2", kTokenFogMode, 3},
        {"Fog { Mode Global", kTokenFogMode, 255},
        {"Fog { Mode Off", kTokenFogMode, 0},
        {"Stencil { Pass DecrWrap", kTokenStencilOp, 7},
        {"Stencil { Fail Zero", kTokenStencilOp, 1},
        {"Stencil { Comp NotEqual", kTokenCompareFunc, 6},
        {"BindChannels { Bind \"x\", TexCoord7", kTokenChannel, 11},
        {"BindChannels { Bind \"x\", ATTR15", kTokenChannel, 27},
        {"BindChannels { Bind \"x\", Color", kTokenChannel, 1},
        {"BindChannels { Bind \"x\", color0", kTokenChannel, 1},
        {"SetTexture [_T] { combine Primary", kTokenCombinerSource, 3},
        {"SetTexture [_T] { combine Previous Alpha", kTokenCombinerSource, 4},
        {"SetTexture [_T] { combine constant alpha", kTokenCombinerSource, 6},
        {"2D", kTokenTexDim, 2},
        {"rect", kTokenTexDim, 2},
        {"3d", kTokenTexDim, 3},
        {"Cube", kTokenTexDim, 4},
        {"Any", kTokenTexDim, 5},
        {"On", kTokenTrue, 1},
        {"False", kTokenFalse, 0},
    };
    for (const Case& c : cases)
    {
        ScanResult result = Scan(c.text);
        // Has to stop the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(result.tokens.empty()) << c.text;
        EXPECT_EQ(c.code, result.tokens.back().code) << c.text;
        EXPECT_EQ(c.value, result.tokens.back().integer) << c.text;
    }
}

// With one blank "Previous Alpha" is a single source with the value 4. The second blank splits it
// into Previous with the value 0 and an identifier, so six tokens come out where one blank would
// give five.
TEST(ShaderScanner, TwoWordCombinerSourcesNeedExactlyOneBlank)
{
    ScanResult result = Scan("SetTexture [_T] { combine Previous  Alpha");
    ASSERT_EQ(6u, result.tokens.size());
    EXPECT_EQ(kTokenCombinerSource, result.tokens[4].code);
    EXPECT_EQ(0, result.tokens[4].integer);
    EXPECT_EQ(kTokenID, result.tokens[5].code);
    EXPECT_EQ("Alpha", result.tokens[5].text);
}

// A minus followed by digits or by a point and digits belongs to the number; alone it is a
// character. "+1" splits into '+' and 1, and "1e5" into 1 and the identifier "e5". "7." is one
// number, so its point does not show up as a token. Together that makes nine.
TEST(ShaderScanner, NumbersTakeAMinusButNoPlusOrExponent)
{
    ScanResult result = Scan("-.25 +1 1e5 7. -3.5 - .");
    ASSERT_EQ(9u, result.tokens.size());
    EXPECT_EQ(kTokenNumber, result.tokens[0].code);
    EXPECT_FLOAT_EQ(-0.25f, result.tokens[0].number);
    EXPECT_EQ('+', result.tokens[1].code);
    EXPECT_FLOAT_EQ(1.0f, result.tokens[2].number);
    EXPECT_FLOAT_EQ(1.0f, result.tokens[3].number);
    EXPECT_EQ(kTokenID, result.tokens[4].code);
    EXPECT_EQ("e5", result.tokens[4].text);
    EXPECT_FLOAT_EQ(7.0f, result.tokens[5].number);
    EXPECT_FLOAT_EQ(-3.5f, result.tokens[6].number);
    EXPECT_EQ('-', result.tokens[7].code);
    EXPECT_EQ('.', result.tokens[8].code);
}

// After ColorMask the letters R, G, B, A and the digit 0 form mask words, but a longer match wins:
// "RGBx" is an identifier, "01" a number, and "AlphaTest" its own keyword although it begins with
// A.
TEST(ShaderScanner, ColorMaskWordsLoseToLongerWordsAndNumbers)
{
    EXPECT_EQ((std::vector<int32_t>{kTokenColorMask, kTokenID}), Codes("ColorMask RGBx"));
    EXPECT_EQ((std::vector<int32_t>{kTokenColorMask, kTokenNumber}), Codes("ColorMask 01"));
    EXPECT_EQ((std::vector<int32_t>{kTokenColorMask, kTokenFalse}), Codes("ColorMask Off"));
    EXPECT_EQ((std::vector<int32_t>{kTokenColorMask, kTokenAlphaTest}), Codes("ColorMask AlphaTest"));
    // A mask word ends the context: the next "RGB" is an identifier.
    EXPECT_EQ((std::vector<int32_t>{kTokenColorMask, kTokenColorMaskValue, kTokenID}), Codes("ColorMask RGB RGB"));
}

// The context is state that carries over from token to token, so the same word can give different
// codes within one text. In these texts a closing brace leads back to the initial context.
TEST(ShaderScanner, ContextsChangeWhatAWordMeans)
{
    // In a Stencil block "Pass" is the stencil word; after the block it is the pass keyword again.
    EXPECT_EQ((std::vector<int32_t>{kTokenStencil, '{', kTokenStencilPass, kTokenStencilOp, '}', kTokenPass}),
              Codes("Stencil { Pass Keep } Pass"));
    // "One" is a combiner word inside SetTexture, a blend factor elsewhere.
    EXPECT_EQ((std::vector<int32_t>{kTokenSetTexture, kTokenBracketName, '{', kTokenOne, '-', kTokenCombinerSource,
                                    '}', kTokenBlendFactor}),
              Codes("SetTexture [_T] { One - Texture } One"));
    // In the fog context "Off" is a fog mode; outside it is Off.
    EXPECT_EQ((std::vector<int32_t>{kTokenFog, '{', kTokenFogMode, '}', kTokenFalse}), Codes("Fog { Off } Off"));
    // Words of the other contexts are identifiers in the initial one.
    EXPECT_EQ((std::vector<int32_t>{kTokenID, kTokenID, kTokenID, kTokenID, kTokenID}),
              Codes("Keep Less Texture Density SphereMap"));
    // TexGen enters texgen; its mode goes back to the texture context, where Float is known.
    EXPECT_EQ((std::vector<int32_t>{kTokenSetTexture, kTokenBracketName, '{', kTokenTexGen, kTokenTexGenMode,
                                    kTokenFloat, '}'}),
              Codes("SetTexture [_T] { TexGen CubeReflect Float }"));
    // A texture dimension enters the texture context: Color is no keyword there until "}".
    EXPECT_EQ((std::vector<int32_t>{kTokenTexDim, kTokenID, '}', kTokenColor}), Codes("2D Color } Color"));
}

TEST(ShaderScanner, CompareContextLastsUntilAComparisonWordOrAPassLevelKeyword)
{
    // A bracketed name does not end the compare context, so SetTexture is still read there, where
    // it is no keyword, and comes out as an identifier.
    EXPECT_EQ((std::vector<int32_t>{kTokenZTest, kTokenBracketName, kTokenID}), Codes("ZTest [_ZTest] SetTexture"));
    EXPECT_EQ((std::vector<int32_t>{kTokenZTest, kTokenBracketName, kTokenCompareFunc, kTokenSetTexture}),
              Codes("ZTest [_ZTest] Less SetTexture"));
    // These keywords end the compare context just as a comparison word does. The proof is the
    // SetTexture after them, which is a keyword again.
    const char* enders[] = {"Blend", "BlendOp", "Pass", "GrabPass", "UsePass", "Program", "SubProgram"};
    for (const char* ender : enders)
    {
        std::vector<int32_t> codes = Codes(std::string("ZTest [_Z] ") + ender + " SetTexture");
        ASSERT_EQ(4u, codes.size()) << ender;
        EXPECT_EQ(kTokenSetTexture, codes[3]) << ender;
    }
}

TEST(ShaderScanner, LineBreaksOfEveryKindCountOnce)
{
    ScanResult result = Scan("A\r\nB\n\rC\rD\nE\n\n\r\nF");
    ASSERT_EQ(6u, result.tokens.size());
    // The run "\n \n\r \n" is three breaks: LF CR pairs up like CR LF.
    const int32_t lines[] = {1, 2, 3, 4, 5, 8};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(lines[i], result.tokens[i].line) << i;
}

TEST(ShaderScanner, CommentsAreSkippedAndNest)
{
    ScanResult result = Scan("A // Pass\nB /* a /* b */ c\n */ C");
    ASSERT_EQ(3u, result.tokens.size());
    EXPECT_EQ("C", result.tokens[2].text);
    EXPECT_EQ(3, result.tokens[2].line);
    EXPECT_TRUE(result.errors.empty());

    // Inside a block comment CR LF is one line break, LF CR two.
    result = Scan("/*\r\n\n\r*/X");
    ASSERT_EQ(1u, result.tokens.size());
    // The count starts at 1; CR LF adds one, and the LF and the CR that follow add one each.
    // Outside comments that last pair would count as a single break.
    EXPECT_EQ(4, result.tokens[0].line);
}

TEST(ShaderScanner, UnclosedBlockCommentIsReportedAndEndsTheInput)
{
    ScanResult result = Scan("A\n/* a /* b */\nB");
    ASSERT_EQ(1u, result.tokens.size());
    ASSERT_EQ(1u, result.errors.size());
    EXPECT_EQ("Parse error: Block comment not closed (EOF in comment)", result.errors.begin()->message);
    EXPECT_EQ(3, result.errors.begin()->line);
    EXPECT_FALSE(result.errors.begin()->warning);
}

TEST(ShaderScanner, LineDirectiveSetsTheNextLinesNumber)
{
    ScanResult result = Scan("A\n#LINE 40\nB\n#line 1 2\r\nC\n#Line\nD");
    ASSERT_EQ(4u, result.tokens.size());
    EXPECT_EQ(40, result.tokens[1].line);
    EXPECT_EQ(12, result.tokens[2].line) << "digits may have blanks between them; CR LF is one break";
    EXPECT_EQ(0, result.tokens[3].line) << "no digits read: line 0";
    // The count stops at the largest line number instead of overflowing.
    result = Scan("#line 99999999999\n\"a\nb\"\n/*\n*/X");
    // The number is far above INT32_MAX, so it is cut to that. The breaks inside the string and
    // the comment must then leave it unchanged, because one more step would overflow a signed
    // 32-bit integer.
    ASSERT_EQ(2u, result.tokens.size());
    EXPECT_EQ(INT32_MAX, result.tokens[1].line);
    // A word that only starts like the directive is an identifier.
    EXPECT_EQ((std::vector<int32_t>{kTokenID}), Codes("#LINE40"));
}

TEST(ShaderScanner, WarningAndErrorDirectivesAddMessages)
{
    // A directive may follow other tokens on its line, as "#error" does after B. Blanks before the
    // message are dropped, and the message carries the directive's own line.
    ScanResult result = Scan("A\n#warning  look here\nB #error broken\nC");
    ASSERT_EQ(3u, result.tokens.size());
    EXPECT_EQ(3, result.tokens[1].line);
    EXPECT_EQ(4, result.tokens[2].line);
    ASSERT_EQ(2u, result.errors.size());
    EXPECT_EQ("broken", result.errors.begin()->message);
    EXPECT_EQ(3, result.errors.begin()->line);
    EXPECT_FALSE(result.errors.begin()->warning);
    EXPECT_EQ("look here", std::next(result.errors.begin())->message);
    EXPECT_EQ(2, std::next(result.errors.begin())->line);
    EXPECT_TRUE(std::next(result.errors.begin())->warning);

    // Without any message text the directive ends the scan, whether a line break or the end of the
    // input follows. In the first text B is therefore never returned.
    for (const char* text : {"A #warning \nB", "A #error"})
    {
        result = Scan(text);
        EXPECT_EQ(1u, result.tokens.size()) << text << ": the token stream ends";
        ASSERT_EQ(1u, result.errors.size()) << text;
        // In both texts index 3 is the letter after '#', which tells the two directives apart.
        std::string expected = std::string("Parse error: ") + (text[3] == 'w' ? "#warning" : "#error") +
                               " not terminated";
        EXPECT_EQ(expected, result.errors.begin()->message.c_str());
    }
}

// A bracket name may hold blanks, points, commas and parentheses, but it must not start with a
// blank: "[ _X]" falls apart into '[', an identifier and ']'. An unclosed bracket likewise gives a
// lone '[', and scanning goes on right behind it.
TEST(ShaderScanner, BracketedNamesAndStrings)
{
    ScanResult result = Scan("[Toggle(_ON)] [_A b.c, (d)] [ _X] [_Open \"multi\nline\nstring\" X");
    ASSERT_EQ(9u, result.tokens.size());
    EXPECT_EQ(kTokenBracketName, result.tokens[0].code);
    EXPECT_EQ("Toggle(_ON)", result.tokens[0].text);
    EXPECT_EQ("_A b.c, (d)", result.tokens[1].text);
    EXPECT_EQ('[', result.tokens[2].code);
    EXPECT_EQ(kTokenID, result.tokens[3].code);
    EXPECT_EQ(']', result.tokens[4].code);
    EXPECT_EQ('[', result.tokens[5].code) << "a bracket that is not closed is a character";
    EXPECT_EQ("_Open", result.tokens[6].text);
    EXPECT_EQ(kTokenString, result.tokens[7].code);
    EXPECT_EQ("multi\nline\nstring", result.tokens[7].text);
    EXPECT_EQ(3, result.tokens[7].line);
    EXPECT_EQ(3, result.tokens[8].line);
    // An unterminated string is a quote character; the scan goes on after it.
    EXPECT_EQ((std::vector<int32_t>{'"', kTokenID}), Codes("\"abc"));
}

TEST(ShaderScanner, ColorMaterialSkipsEverythingUpToItsMode)
{
    ScanResult result = Scan("ColorMaterial\n{ } !! \n Emission\nPass");
    ASSERT_EQ(3u, result.tokens.size());
    EXPECT_EQ(kTokenColorMaterialMode, result.tokens[1].code);
    EXPECT_EQ(1, result.tokens[1].line) << "skipped line breaks are not counted";
    EXPECT_EQ(kTokenPass, result.tokens[2].code);
    EXPECT_EQ(2, result.tokens[2].line);
    // With no mode word in the rest of the text, everything is skipped, Pass included.
    EXPECT_EQ((std::vector<int32_t>{kTokenColorMaterial}), Codes("ColorMaterial Pass"));
}

// Bytes above 127 come out as unsigned values, 0xC3 as 195, one token per byte even where two
// bytes encode one character. As a negative code such a byte would look like the end of the input.
TEST(ShaderScanner, OtherCharactersAreTheirOwnTokens)
{
    EXPECT_EQ((std::vector<int32_t>{'!', '{', '}', '=', '*', 0xC3, 0xA9}), Codes("! { } = * \xC3\xA9"));
}

TEST(ShaderScanner, AStringThatCannotBeAllocatedStopsTheScan)
{
    // The text is 40012 bytes long and the allocator gets 4096 more than that. The copy fits, but
    // the string's 40000 bytes cannot fit in what is left.
    std::string text = "Pass \"" + std::string(40000, 'x') + "\" Pass";
    ShaderErrors errors;
    // Room for the text's copy, not for a second string of its size.
    TempStringAllocator strings(text.size() + 4096);
    ShaderScanner scanner;
    ASSERT_TRUE(scanner.BeginScan(text.data(), text.size(), strings, errors));
    EXPECT_EQ(kTokenPass, scanner.NextToken());
    // The failure is reported by this code once. After it the scanner only returns the end, so the
    // last Pass is never seen.
    EXPECT_EQ(kTokenOutOfMemory, scanner.NextToken());
    EXPECT_EQ(kTokenEnd, scanner.NextToken());
    scanner.EndScan();
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("Parse error: memory exhausted", errors.begin()->message);

    // 64 bytes cannot even hold the text's copy, so BeginScan itself fails. NextToken and EndScan
    // may still be called after that, and one message is recorded.
    TempStringAllocator tiny(64);
    ShaderScanner second;
    ShaderErrors moreErrors;
    EXPECT_FALSE(second.BeginScan(text.data(), text.size(), tiny, moreErrors));
    EXPECT_EQ(kTokenEnd, second.NextToken());
    second.EndScan();
    EXPECT_EQ(1u, moreErrors.size());
}

TEST(TempStringAllocator, ServesStringsLargerThanABlockAndFreesBlocksOnceEmpty)
{
    TempStringAllocator strings;
    char* small = strings.Allocate(100);
    ASSERT_NE(nullptr, small);
    // A request larger than a block must still be served, at its full size.
    char* large = strings.Allocate(3 * TempStringAllocator::kBlockSize);
    ASSERT_NE(nullptr, large);
    // Writes the whole length, so an allocation that is too short can show up.
    memset(large, 'x', 3 * TempStringAllocator::kBlockSize);
    EXPECT_GT(strings.GetBytesHeld(), 3 * TempStringAllocator::kBlockSize);
    strings.Deallocate(large);
    EXPECT_LE(strings.GetBytesHeld(), TempStringAllocator::kBlockSize) << "the large block went back";
    // Many strings given back one by one: the block that still holds the small string stays, the
    // current one is reused, nothing else piles up.
    for (int i = 0; i < 1000; ++i)
    {
        char* s = strings.Allocate(1000);
        ASSERT_NE(nullptr, s);
        strings.Deallocate(s);
    }
    // Allows for two blocks: the one the small string keeps alive and the current one that the
    // loop reuses.
    EXPECT_LE(strings.GetBytesHeld(), 2 * TempStringAllocator::kBlockSize);
    strings.Deallocate(small);
    // Giving back the last string in the older block frees that block, so at most one is left.
    EXPECT_LE(strings.GetBytesHeld(), TempStringAllocator::kBlockSize);
}
} // namespace
