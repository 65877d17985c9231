// The stand-in's shading-language front-end: enough of a compiler to tell a program that cannot build
// from one that can, and to know the entry points a library offers. It removes comments, checks that
// brackets balance, honours "#error" (an error) and "#warning" (a warning, the library still builds),
// and collects every function declared with the vertex, fragment or kernel qualifier.
#include <cctype>
#include <string>
#include <vector>

#include "Platform/Metal/MetalDevice.h"

namespace mtl
{
namespace
{
// The messages of one compilation, each list a single string with one message per line. An empty
// list means no message of that kind, which is what NewLibrary tests to tell failure, warning and
// plain success apart.
struct Diagnostics
{
    std::string errors;
    std::string warnings;
    void Add(std::string& list, int line, const char* kind, const std::string& message)
    {
        if (!list.empty())
            list += "\n";
        list += "program_source:" + std::to_string(line) + ": " + kind + ": " + message;
    }
};

// Comments and string literals become spaces (newlines kept, so that line numbers stay right).
std::string StripComments(const std::string& source)
{
    std::string out = source;
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '/')
        {
            while (i < out.size() && out[i] != '\n')
                out[i++] = ' ';
        }
        else if (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '*')
        {
            // Without a closing pair j runs to the end and the rest of the text is blanked; the
            // bound on k then keeps the last step inside the string.
            size_t j = i;
            while (j < out.size() && !(out[j] == '*' && j + 1 < out.size() && out[j + 1] == '/'))
            {
                if (out[j] != '\n')
                    out[j] = ' ';
                ++j;
            }
            for (size_t k = j; k < j + 2 && k < out.size(); ++k)
                out[k] = ' ';
            // j stands on the closing star and j + 1 on its slash, so the loop's own increment
            // continues right after the comment.
            i = j + 1;
        }
        else if (out[i] == '"')
        {
            // The quotes stay and only what lies between them is blanked, so a bracket in a string
            // cannot upset CheckBrackets. Stopping at the newline keeps a missing quote from
            // swallowing the lines below.
            ++i;
            while (i < out.size() && out[i] != '"' && out[i] != '\n')
                out[i++] = ' ';
        }
    }
    return out;
}

// Expects text from StripComments, so a directive inside a comment is not seen. Blanks before the
// '#' are accepted.
void CheckDirectives(const std::string& text, Diagnostics& diagnostics)
{
    int line = 1;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t p = start;
        while (p < end && std::isspace(static_cast<unsigned char>(text[p])))
            ++p;
        const std::string content = text.substr(p, end - p);
        // The message starts after the keyword and one separator: "#error no half" reports "no
        // half", while a bare "#error" reports itself.
        if (content.rfind("#error", 0) == 0)
            diagnostics.Add(diagnostics.errors, line, "error",
                            content.substr(6).empty() ? "#error" : content.substr(7));
        else if (content.rfind("#warning", 0) == 0)
            diagnostics.Add(diagnostics.warnings, line, "warning",
                            content.size() > 9 ? content.substr(9) : std::string("#warning"));
        start = end + 1;
        ++line;
    }
}

// Matches brackets with a stack that remembers the line of each opening one. It gives up at the
// first mismatch, since the stack no longer tells what later closers belong to: "([)]" reports
// only the ')'.
void CheckBrackets(const std::string& text, Diagnostics& diagnostics)
{
    std::vector<std::pair<char, int>> open;
    int line = 1;
    for (char c : text)
    {
        if (c == '\n')
            ++line;
        else if (c == '(' || c == '{' || c == '[')
            open.push_back({c, line});
        else if (c == ')' || c == '}' || c == ']')
        {
            const char expected = c == ')' ? '(' : c == '}' ? '{' : '[';
            if (open.empty() || open.back().first != expected)
            {
                diagnostics.Add(diagnostics.errors, line, "error", std::string("unexpected '") + c + "'");
                return;
            }
            open.pop_back();
        }
    }
    // Of several brackets left open only the innermost, the last one opened, is reported, at the
    // line where it opened.
    if (!open.empty())
        diagnostics.Add(diagnostics.errors, open.back().second, "error",
                        std::string("unmatched '") + open.back().first + "'");
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Functions at file scope whose declaration starts with a stage qualifier: the name is the identifier
// right before the first '(' that follows.
std::vector<Library::Entry> CollectEntryPoints(const std::string& text)
{
    // Relies on CheckBrackets having passed, so that depth cannot fall below zero. A prototype
    // counts like a definition: a function with both gives two entries of the same name.
    std::vector<Library::Entry> entries;
    int depth = 0;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        // Words are taken from their first character and only outside braces, so nothing within a
        // struct or a function body can declare an entry point.
        if (depth != 0 || !IsIdentifierChar(c) || (i > 0 && IsIdentifierChar(text[i - 1])))
        {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && IsIdentifierChar(text[end]))
            ++end;
        const std::string word = text.substr(i, end - i);
        FunctionType type;
        if (word == "vertex")
            type = FunctionTypeVertex;
        else if (word == "fragment")
            type = FunctionTypeFragment;
        else if (word == "kernel")
            type = FunctionTypeKernel;
        else
        {
            i = end;
            continue;
        }
        // Whichever of the three comes first decides: a ';' or '{' before any '(' means that the
        // word did not introduce a function. In "vertex Out main0 (In in)" the '(' is found, the
        // blank before it skipped and "main0" read backwards.
        const size_t paren = text.find_first_of("(;{", end);
        if (paren != std::string::npos && text[paren] == '(')
        {
            size_t nameEnd = paren;
            while (nameEnd > end && std::isspace(static_cast<unsigned char>(text[nameEnd - 1])))
                --nameEnd;
            size_t nameStart = nameEnd;
            while (nameStart > end && IsIdentifierChar(text[nameStart - 1]))
                --nameStart;
            if (nameStart < nameEnd)
                entries.push_back({text.substr(nameStart, nameEnd - nameStart), type});
            i = paren;
        }
        else
            i = end;
    }
    return entries;
}
} // namespace

Ref<Library> Device::NewLibrary(const std::string& source, Ref<Error>& error)
{
    // Clears what an earlier call left, so that a null error afterwards means a build without
    // warnings.
    error.Reset();
    // Has to come first: the later steps expect blanked text, and as blanking keeps every newline,
    // their line numbers still match the source.
    const std::string text = StripComments(source);
    Diagnostics diagnostics;
    CheckDirectives(text, diagnostics);
    CheckBrackets(text, diagnostics);
    // Both checks have run by now, so directive and bracket errors are reported together, with any
    // warnings after them.
    if (!diagnostics.errors.empty())
    {
        std::string reason = diagnostics.errors;
        if (!diagnostics.warnings.empty())
            reason += "\n" + diagnostics.warnings;
        error = MakeRef<Error>("Compilation failed", reason);
        return {};
    }
    if (!diagnostics.warnings.empty())
        error = MakeRef<Error>("Compilation succeeded with warnings", diagnostics.warnings);
    return MakeRef<Library>(CollectEntryPoints(text));
}
} // namespace mtl
