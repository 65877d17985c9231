#pragma once
// The messages of one shader parse and build: errors and warnings with the line they were found on.
// The shader asset owns the set and hands it to the parse; the scanner, the parser and the build add
// to it, and whether it holds an error decides whether a runtime shader is built at all.
//
// The set is ordered (errors first, then by line, then by text byte-wise) and holds no two equal
// messages, so a message that a text triggers many times, or that two passes of the build both
// report, is shown once. Main thread, like the parse.
#include <cstdint>
#include <set>

#include "Runtime/Core/Memory/EngineString.h"

struct ShaderError
{
    EngineString message;
    int32_t line;  // scanner line for parse messages; 0 or -1 for build messages
    bool warning;  // false for an error
};

struct ShaderErrorOrder
{
    bool operator()(const ShaderError& a, const ShaderError& b) const
    {
        if (a.warning != b.warning)
            return !a.warning;
        if (a.line != b.line)
            return a.line < b.line;
        return a.message < b.message;
    }
};

typedef std::set<ShaderError, ShaderErrorOrder, stl_allocator<ShaderError, kMemShader>> ShaderErrors;

// Inserts one message; an entry equal in text, line and kind is kept only once.
void AddShaderError(ShaderErrors& errors, const char* message, int32_t line, bool warning);
// True when at least one entry is an error (warnings alone do not stop a build).
bool ShaderErrorsHaveErrors(const ShaderErrors& errors);
void ClearShaderErrors(ShaderErrors& errors);
