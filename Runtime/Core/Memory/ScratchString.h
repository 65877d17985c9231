#pragma once
// Text that lives for a moment (messages being formatted, paths being joined) on the calling thread's
// temporary stack: the standard string on the TempAlloc label. Short text (up to 15 characters with
// this standard library) stays inside the object. A ScratchString belongs to the thread that made it
// and must be destroyed there, because its block lives on that thread's stack.
#include <string>

#include "Runtime/Core/Memory/STLAllocator.h"

typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemTempAlloc>> ScratchString;

// printf-style formatting through a 10240-byte buffer: output beyond 10239 characters is cut off.
ScratchString FormatToScratchString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends the allocators' overview ("Memory overview" and one line per registered allocator).
void PrintMemoryOverview(ScratchString& text);
