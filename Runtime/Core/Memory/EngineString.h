#pragma once
// The byte string kept inside engine objects (names, paths, serialized text): the standard string on
// the String label with 16-byte aligned blocks.
#include <string>

#include "Runtime/Core/Memory/STLAllocator.h"

typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemString>> EngineString;
