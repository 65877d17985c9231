#pragma once
// Path text services: joining, extensions, parent directory, file name, archive entry names. Every
// path in the engine uses "/" as its separator; these functions never touch the disk (moving a file
// into place is the file layer's). Pure functions of their arguments, callable from any thread. Each
// returns a new EngineString (label String) unless it says otherwise.
#include <string_view>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

// a and b with exactly one "/" between them; when either is empty, the other one.
EngineString JoinPath(std::string_view a, std::string_view b);
// path + "." + extension; the path unchanged when the extension is empty.
EngineString AddPathExtension(std::string_view path, std::string_view extension);
// The characters after the last "." of the last path component; empty when it has none.
EngineString GetPathExtension(std::string_view path);
// The path without the extension of its last component.
EngineString StripPathExtension(std::string_view path);
// "a/b/c" and "a/b/c/" give "a/b", "a//b" gives "a", "/a" gives "/"; a single name or "/" give "".
EngineString GetParentDirectory(std::string_view path);
// The characters after the last "/"; the whole path when it has none.
EngineString GetFileNamePart(std::string_view path);
// The non-empty runs between separator characters, in order.
EngineStringList SplitPathComponents(const char* text, size_t length, char separator);
// Drops one leading "/" unless it starts "//" (a network path keeps its form).
EngineString StripLeadingSlash(std::string_view path);
// Turns backslashes into "/" in place.
void ConvertSeparatorsToSlashes(char* text);
void ConvertSeparatorsToSlashes(EngineString& text);
// A position inside path: anchored, just past prefix when path starts with it; not anchored, just
// past its first occurrence anywhere; the start of path when not found. Then past every "/" that
// follows. Returns a pointer into path, which must be zero-terminated.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored);
// Entry names of web archives: backslashes become "/", platform prefixes ("//?/", "//./", "//host/
// share") and drive names go, "." and ".." are resolved without climbing above the root, and the
// result is relative. "./a/../b//c/" gives "b/c/", "../x" gives "x", "/abs/name" gives "abs/name".
EngineString NormalizeArchivePath(std::string_view path);
