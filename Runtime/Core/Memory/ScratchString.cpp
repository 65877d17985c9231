/*
 * Formats into a local buffer first, so only the finished text can take space on the temporary
 * stack.
 */
#include "Runtime/Core/Memory/ScratchString.h"

#include <cstdarg>
#include <cstdio>

ScratchString FormatToScratchString(const char* format, ...)
{
    char buffer[10240];
    va_list arguments;
    va_start(arguments, format);
    int written = vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    if (written < 0)
        return ScratchString();
    // vsnprintf returns the length before truncation: 12000 wanted characters give 10239 kept.
    return ScratchString(buffer, written < int(sizeof(buffer)) ? size_t(written) : sizeof(buffer) - 1);
}
