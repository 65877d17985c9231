/*
 * Keeps the messages of a parse and build in one ordered set, whose sorting lets a single look
 * answer whether any error exists.
 */
#include "Runtime/Shaders/Fragscape/ShaderErrors.h"

void AddShaderError(ShaderErrors& errors, const char* message, int32_t line, bool warning)
{
    errors.insert(ShaderError{EngineString(message), line, warning});
}

bool ShaderErrorsHaveErrors(const ShaderErrors& errors)
{
    // Errors sort first, so the first entry tells.
    return !errors.empty() && !errors.begin()->warning;
}

void ClearShaderErrors(ShaderErrors& errors)
{
    errors.clear();
}
