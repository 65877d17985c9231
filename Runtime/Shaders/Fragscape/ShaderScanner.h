#pragma once
// The scanner of the shader description language: turns a shader text into tokens for the parser,
// counts lines for every parse message, and handles comments and the "#LINE", "#warning" and
// "#error" directives.
//
// Which words are keywords depends on a context that certain keywords switch, so that one word can
// mean different things inside a Fog, Stencil, SetTexture or BindChannels block (in a Stencil block
// "Pass" is a stencil word, in a SetTexture block "One" is a combiner source). Keywords match in any
// letter case; at each position the longest match wins and, at equal length, a keyword beats an
// identifier ("Pass" is a keyword, "Passes" an identifier).
//
// One scan at a time per scanner; the parse entry runs begin, the parser's pulls and end in one
// call on the main thread. Cost: one copy of the text, then linear in its length; identifiers and
// strings are copied into the parse's temporary string allocator, and the parser gives them back.
#include <cstddef>
#include <cstdint>

#include "Runtime/Shaders/Fragscape/ShaderErrors.h"
#include "Runtime/Shaders/Fragscape/ShaderTokens.h"
#include "Runtime/Shaders/Fragscape/TempStringAllocator.h"

enum ShaderScannerContext : int32_t
{
    kScanInitial = 0,
    kScanTexture,
    kScanFog,
    kScanColorMaterial,
    kScanStencil,
    kScanTexGen,
    kScanChannel,
    kScanCompare,
    kScanColorMask,
    kScanContextCount
};

// The value of the last token: integer for the valued keywords, number for NUMBER, string (from the
// temporary string allocator, zero-terminated, owned by the taker) for ID, STRING and BRACKETNAME.
struct ShaderTokenValue
{
    int32_t integer = 0;
    float number = 0.0f;
    char* string = nullptr;
    size_t stringLength = 0;
};

class ShaderScanner
{
public:
    // Copies the text (a byte-order mark is the caller's to skip), sets line 1 and the initial
    // context. Strings come from strings, messages go to errors; both must outlive the scan. False,
    // with the parse error reported, when the copy cannot be allocated; NextToken then ends at once.
    bool BeginScan(const char* text, size_t length, TempStringAllocator& strings, ShaderErrors& errors);
    // The next token code (0 at the end of the input, kTokenOutOfMemory when a string could not be
    // allocated) with its value in GetValue.
    int32_t NextToken();
    // Frees the copy and forgets the scan.
    void EndScan();

    const ShaderTokenValue& GetValue() const { return m_Value; }
    // Hands the string of the last token to the caller, who gives it back to the allocator.
    char* TakeString()
    {
        char* string = m_Value.string;
        m_Value.string = nullptr;
        return string;
    }
    int32_t GetLine() const { return m_Line; }
    TempStringAllocator* GetStrings() const { return m_Strings; }

    // Adds "Parse error: <message>" as an error at the current line.
    void ReportParseError(const char* message);

private:
    int32_t EndOfInput();
    int32_t OutOfMemory();
    int32_t ScanColorMaterial();
    int32_t ScanWord(const char* start);
    int32_t ScanNumber(const char* start, const char* end);
    int32_t ScanQuotedString(const char* start);
    int32_t ScanBracketName(const char* start);
    int32_t ScanColorMask(const char* start);
    bool SkipBlockComment();
    void ReadLineDirective();
    bool ReadMessageDirective(bool warning);
    void SkipLineBreak();
    // A "#LINE" directive can set any number; the count stops at the largest rather than overflow.
    void CountLine()
    {
        if (m_Line < INT32_MAX)
            ++m_Line;
    }
    bool CopyString(const char* text, size_t length);
    int32_t Keyword(int32_t token, int32_t value, int32_t contextSwitch);

    char* m_Input = nullptr;
    const char* m_Cursor = nullptr;
    const char* m_End = nullptr;
    int32_t m_Line = 1;
    ShaderScannerContext m_Context = kScanInitial;
    ShaderTokenValue m_Value;
    TempStringAllocator* m_Strings = nullptr;
    ShaderErrors* m_Errors = nullptr;
    bool m_Ended = false;
};
