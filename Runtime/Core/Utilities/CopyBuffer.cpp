/*
 * Holds one string for the process, replaced whole by each set.
 */
#include "Runtime/Core/Utilities/CopyBuffer.h"

namespace
{
EngineString s_CopyBuffer;
} // namespace

EngineString GetCopyBuffer()
{
    return s_CopyBuffer;
}

void SetCopyBuffer(const EngineString& text)
{
    s_CopyBuffer = text;
}
