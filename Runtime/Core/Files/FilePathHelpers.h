#pragma once
// Private to the file systems until the shared path utilities land: the few path operations the
// handlers need. Every path uses "/" as its separator.
#include "Runtime/Core/Memory/EngineString.h"

namespace FilePaths
{
// a and b with exactly one "/" between them; either alone when the other is empty.
EngineString JoinPath(const char* a, const char* b);
// The path without its last name and the "/" run before it: a/b/c and a/b/c/ give a/b, /a gives
// "/", a single name gives "".
EngineString GetParentDirectory(const char* path);
// path, "." and extension; the path alone when the extension is empty.
EngineString AddPathExtension(const char* path, const char* extension);
} // namespace FilePaths
