/*
 * Joins, shortens and extends paths purely as text, without asking the disk or resolving dots and
 * links.
 */
#include "Runtime/Core/Files/FilePathHelpers.h"

#include <cstring>

namespace FilePaths
{
EngineString JoinPath(const char* a, const char* b)
{
    if (a[0] == '\0')
        return EngineString(b);
    if (b[0] == '\0')
        return EngineString(a);
    EngineString joined(a);
    bool aSlash = joined.back() == '/';
    bool bSlash = b[0] == '/';
    // Two slashes lose one and none gains one, so "a/" with "/b" and "a" with "b" both give "a/b".
    if (aSlash && bSlash)
        ++b;
    else if (!aSlash && !bSlash)
        joined += '/';
    joined += b;
    return joined;
}

EngineString GetParentDirectory(const char* path)
{
    size_t end = std::strlen(path);
    while (end > 0 && path[end - 1] == '/')
        --end;
    // A path of slashes alone ends here with an empty result, unlike /a.
    if (end == 0)
        return EngineString();
    size_t slash = end;
    while (slash > 0 && path[slash - 1] != '/')
        --slash;
    if (slash == 0)
        return EngineString();
    // For a//b/ end is 4 and slash 3, then runStart moves from 2 to 1 and the result is a.
    size_t runStart = slash - 1;
    while (runStart > 0 && path[runStart - 1] == '/')
        --runStart;
    if (runStart == 0)
        return EngineString("/");
    return EngineString(path, runStart);
}

EngineString AddPathExtension(const char* path, const char* extension)
{
    EngineString result(path);
    if (extension[0] != '\0')
    {
        result += '.';
        result += extension;
    }
    return result;
}
} // namespace FilePaths
