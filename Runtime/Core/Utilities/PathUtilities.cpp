/*
 * Works on path text alone, mostly through string views that are copied into an EngineString when
 * the result is built. The extension functions share ExtensionDot, which relies on
 * LastComponentStart to ignore dots in directory names. NormalizeArchivePath is the one longer
 * chain: it unifies separators, drops the platform prefix and drive, splits the rest into names,
 * resolves the dot names and joins what is left.
 */
#include "Runtime/Core/Utilities/PathUtilities.h"

namespace
{
// Built from pointer and length, because a view need not end in a zero.
EngineString MakeString(std::string_view text)
{
    return EngineString(text.data(), text.size());
}

// Position just past the last "/", or 0 when there is none: the start of the last component.
size_t LastComponentStart(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The "." that starts the extension of the last component, or npos.
size_t ExtensionDot(std::string_view path)
{
    // The search covers the whole path, so a dot in a directory must be rejected: in "a.b/c" the
    // dot is at 1 but the last component starts at 4. A leading dot does count, so ".txt" has the
    // extension "txt" and an empty stem.
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < LastComponentStart(path))
        return std::string_view::npos;
    return dot;
}

// Drops nameCount names that follow position start (each ended by "/") and returns the rest from the
// "/" that ends the last of them; empty when the path runs out first.
std::string_view DropNames(std::string_view path, size_t start, int nameCount)
{
    // For "//host/share/x" with start 2 and two names, the first "/" is found at 6 and the second
    // at 12, which leaves "/x".
    size_t position = start;
    for (int i = 0; i < nameCount; ++i)
    {
        size_t slash = path.find('/', position);
        if (slash == std::string_view::npos)
            return std::string_view();
        if (i == nameCount - 1)
            return path.substr(slash);
        position = slash + 1;
    }
    return path.substr(position);
}

// Network and device prefixes of the systems archives were built on: "//?/UNC/server/share",
// "//?/C:", "//?/a/b", "//./device" and "//host/share". The "/" that starts the rest stays.
std::string_view DropPlatformPrefix(std::string_view path)
{
    // The "//?/" and "//./" forms must be tested before the plain "//", which would otherwise take
    // "?" or "." for a host name.
    if (path.starts_with("//?/"))
    {
        if (path.substr(4).starts_with("UNC/"))
            return DropNames(path, 8, 2);
        // A colon after the prefix means a drive, which is one name: "//?/C:/a" leaves "/a".
        // Without a colon two names go, so "//?/a/b/c" leaves "/c".
        if (path.find(':', 4) != std::string_view::npos)
            return DropNames(path, 4, 1);
        return DropNames(path, 4, 2);
    }
    if (path.starts_with("//./"))
        return DropNames(path, 4, 1);
    if (path.starts_with("//"))
        return DropNames(path, 2, 2);
    return path;
}
} // namespace

EngineString JoinPath(std::string_view a, std::string_view b)
{
    if (a.empty())
        return MakeString(b);
    if (b.empty())
        return MakeString(a);
    bool aEndsWithSlash = a.back() == '/';
    bool bStartsWithSlash = b.front() == '/';
    // With a "/" on both sides b gives up one; with none on either side one is added below;
    // otherwise the one present serves as the separator.
    if (aEndsWithSlash && bStartsWithSlash)
        b.remove_prefix(1);
    EngineString result;
    result.reserve(a.size() + b.size() + 1);
    result.append(a);
    if (!aEndsWithSlash && !bStartsWithSlash)
        result.push_back('/');
    result.append(b);
    return result;
}

EngineString AddPathExtension(std::string_view path, std::string_view extension)
{
    EngineString result = MakeString(path);
    if (extension.empty())
        return result;
    result.push_back('.');
    result.append(extension);
    return result;
}

EngineString GetPathExtension(std::string_view path)
{
    size_t dot = ExtensionDot(path);
    // The npos test has to come first: npos + 1 wraps to 0 and would return the whole path as the
    // extension.
    return dot == std::string_view::npos ? EngineString() : MakeString(path.substr(dot + 1));
}

EngineString StripPathExtension(std::string_view path)
{
    size_t dot = ExtensionDot(path);
    return MakeString(dot == std::string_view::npos ? path : path.substr(0, dot));
}

EngineString GetParentDirectory(std::string_view path)
{
    // Three backward searches: past trailing slashes, to the "/" before the last name, then past
    // the whole run of slashes there. For "a/b/c/" they stop at 4, 3 and 2, which gives "a/b".
    size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos)
        return EngineString();
    size_t slash = path.rfind('/', end);
    if (slash == std::string_view::npos)
        return EngineString();
    size_t runStart = path.find_last_not_of('/', slash);
    // Nothing but slashes stands before the last name, so the parent is the root.
    if (runStart == std::string_view::npos)
        return EngineString("/");
    return MakeString(path.substr(0, runStart + 1));
}

EngineString GetFileNamePart(std::string_view path)
{
    return MakeString(path.substr(LastComponentStart(path)));
}

EngineStringList SplitPathComponents(const char* text, size_t length, char separator)
{
    EngineStringList components;
    size_t start = 0;
    // The loop runs one step past the text so that the last run is closed too. The i == length
    // test must stay first, as it keeps text[length] from being read.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            if (i > start)
                components.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return components;
}

EngineString StripLeadingSlash(std::string_view path)
{
    if (!path.empty() && path[0] == '/' && (path.size() == 1 || path[1] != '/'))
        return MakeString(path.substr(1));
    return MakeString(path);
}

void ConvertSeparatorsToSlashes(char* text)
{
    for (; *text; ++text)
    {
        if (*text == '\\')
            *text = '/';
    }
}

void ConvertSeparatorsToSlashes(EngineString& text)
{
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored)
{
    std::string_view text(path);
    std::string_view wanted(prefix, prefixLength);
    size_t found = anchored ? (text.starts_with(wanted) ? 0 : std::string_view::npos) : text.find(wanted);
    if (found == std::string_view::npos)
        return path;
    const char* position = path + found + prefixLength;
    // The terminating zero ends this loop. An empty prefix matches at the start, so only the
    // leading slashes are skipped then.
    while (*position == '/')
        ++position;
    return position;
}

EngineString NormalizeArchivePath(std::string_view input)
{
    EngineString unified = MakeString(input);
    ConvertSeparatorsToSlashes(unified);

    // This view points into unified, which must stay alive and unchanged until the names have been
    // split off.
    std::string_view path = DropPlatformPrefix(unified);
    // Everything up to and including the first colon goes, so "C:/a" becomes "/a".
    size_t colon = path.find(':');
    if (colon != std::string_view::npos)
        path.remove_prefix(colon + 1);
    if (path.empty())
        return EngineString();
    // Noted before the split, because the names no longer show whether a "/" followed the last
    // one.
    bool endsWithSlash = path.back() == '/';

    // Splitting on "/" drops the empty names that "//" would make, which collapses every run.
    EngineStringList names = SplitPathComponents(path.data(), path.size(), '/');
    // Used as a stack: "a/b/../../c" pushes a and b, pops both and ends with c alone.
    EngineStringList kept;
    for (EngineString& name : names)
    {
        if (name == ".")
            continue;
        if (name == "..")
        {
            // Never above the archive's root: a leading ".." is dropped.
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(std::move(name));
    }

    EngineString result;
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i)
            result.push_back('/');
        result.append(kept[i]);
    }
    // An empty result gets no "/", since that would turn it into an absolute path: "a/../" gives
    // "".
    if (endsWithSlash && !result.empty())
        result.push_back('/');
    return result;
}
