#pragma once
// The parser of the shader description language and the parse entry. The parser pulls the
// scanner's tokens and builds one Fragscape::ParserShader: name, declared properties, subshaders
// with their passes (each with a full copy of the render state in force), SetTexture stages, GPU
// programs with the sub-programs kept for the target platform, fallback, dependencies and custom
// editor. It is written by hand as recursive descent over the language's LALR(1) grammar; actions
// run in the grammar's order and the first syntax error ends the parse (there is no recovery, so
// exactly one "Parse error: syntax error" is reported, at the line of the token that broke it).
//
// Main thread. A parse needs no process-wide state but the tag, keyword and property-name
// registries, so a build may parse another shader (a UsePass or fallback target) while it runs.
// Cost: linear in the text; one heap record per property, pass, program and parameter.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Runtime/Shaders/Fragscape/ParserRecords.h"
#include "Runtime/Shaders/Fragscape/ShaderErrors.h"
#include "Runtime/Shaders/Fragscape/ShaderTags.h"

// The renderer whose sub-programs a parse keeps, and the platform names its device publishes.
struct ShaderParseTarget
{
    int32_t renderer = kGfxRendererNone;
    ShaderPlatformNames platformNames;
};

enum ShaderParseResult : int32_t
{
    kShaderParseAccepted = 0,
    kShaderParseSyntaxError = 1,
    // The nesting went past what the parser allows, or the scanner ran out of memory.
    kShaderParseMemoryExhausted = 2,
};

class ShaderScanner;

// Runs the grammar over a scan that has begun; fills shader and adds messages to errors. The state
// stack must hold the bottom state (with its defaults); the parser pushes and pops above it and
// leaves it as it found it, also after a failure.
ShaderParseResult RunShaderParser(ShaderScanner& scanner, Fragscape::ParserShader& shader,
                                  Fragscape::ParserStateStack& states, const ShaderParseTarget& target,
                                  ShaderErrors& errors);

// The parse entry: skips a UTF-8 byte-order mark, empties errors, scans and parses the text, and
// answers the parsed shader, or null after a syntax error or when memory ran out (the message is in
// errors). Messages that do not stop the parse (a duplicate program, an invalid channel binding ...)
// are in errors beside a non-null result; the build decides what they mean. memoryBudget caps the
// bytes the scan's temporary strings may hold (the text's copy included); past it the parse fails
// with "Parse error: memory exhausted" as it does when the system has no memory left.
std::unique_ptr<Fragscape::ParserShader> ParseShaderText(const char* text, size_t length,
                                                         const ShaderParseTarget& target, ShaderErrors& errors,
                                                         size_t memoryBudget = SIZE_MAX);

// The name given by the Shader command of the last parse ("" until one was read). It keeps its text
// after the parse: the build's console messages and the shader asset use it.
const EngineString& GetCurrentShaderName();
// Puts back the name an outer parse had, after a nested parse (a fallback found by name) replaced it.
void SetCurrentShaderName(const EngineString& name);
