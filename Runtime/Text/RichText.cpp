#include "Runtime/Text/RichText.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Core/Math/HtmlColor.h"

namespace
{
struct TagName
{
    const char* name;
    int32_t kind; // 0: a quad attribute, read as a closing tag of no kind
};
const TagName kTagNames[] = {{"b", kTextTagBold},        {"i", kTextTagItalic},   {"color", kTextTagColor},
                             {"size", kTextTagSize},     {"material", kTextTagMaterial}, {"quad", kTextTagQuad},
                             {"x", 0},                   {"y", 0},                {"width", 0},
                             {"height", 0}};
constexpr int kTagNameCount = int(sizeof(kTagNames) / sizeof(kTagNames[0]));

uint16_t LowerAscii(uint16_t c)
{
    return c >= 'A' && c <= 'Z' ? uint16_t(c + 32) : c;
}

// The length of the name when the text at `at` spells it (ASCII capitals folded), else 0.
int MatchName(const uint16_t* text, int length, int at, const char* name)
{
    int n = 0;
    for (; name[n] != 0; ++n)
        if (at + n >= length || LowerAscii(text[at + n]) != uint16_t(name[n]))
            return 0;
    return n;
}

// The first table entry spelled at `at` and followed by a character that ends it; -1 when none.
int MatchTagName(const uint16_t* text, int length, int at, bool closing, int& nameLength)
{
    for (int k = 0; k < kTagNameCount; ++k)
    {
        nameLength = MatchName(text, length, at, kTagNames[k].name);
        if (nameLength == 0 || at + nameLength >= length)
            continue;
        const uint16_t next = text[at + nameLength];
        if (next == '>' || (!closing && next == '=') || (!closing && k == 5 && next == ' '))
            return k;
    }
    return -1;
}

// The value from `from` up to (not including) the first of the stop characters or the end; quotes
// around a value longer than two characters are taken off.
std::string ReadValue(const uint16_t* text, int length, int from, bool stopAtSpace, int& end)
{
    end = from;
    while (end < length && text[end] != '>' && !(stopAtSpace && text[end] == ' '))
        ++end;
    std::string value;
    for (int k = from; k < end; ++k)
        value.push_back(text[k] < 0x80 ? char(text[k]) : '?');
    if (value.size() > 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

void SetTagValue(TextTag& tag, int kind, const std::string& value)
{
    if (kind == kTextTagColor)
    {
        PackedColorRGBA color;
        tag.color = ParseHtmlColor(value, &color) ? color.GetUInt32() : 0xFFFFFFFFu;
    }
    else if (kind == kTextTagSize)
        tag.size = std::atoi(value.c_str());
    else if (kind == kTextTagMaterial)
        tag.material = std::atoi(value.c_str());
    if (kind != 0)
        tag.flags |= kind;
}

void ReadQuadAttributes(const uint16_t* text, int length, int at, TextTag& tag, int& end)
{
    while (at < length && text[at] != '>')
    {
        int nameLength = 0;
        int k = 0;
        for (; k < kTagNameCount; ++k)
        {
            nameLength = MatchName(text, length, at, kTagNames[k].name);
            if (nameLength != 0 && at + nameLength < length && text[at + nameLength] == '=')
                break;
        }
        if (k == kTagNameCount || k < 2 || k == 5)
        {
            ++at;
            continue;
        }
        const std::string value = ReadValue(text, length, at + nameLength + 1, true, at);
        if (k >= 6)
        {
            float* fields[] = {&tag.x, &tag.y, &tag.width, &tag.height};
            std::sscanf(value.c_str(), "%f", fields[k - 6]);
        }
        else
            SetTagValue(tag, kTagNames[k].kind, value);
    }
    end = at;
}

// Reads the tag whose '<' is at `at`; false when none starts there. end is the index of its '>' (or
// the text length when the text ends first).
bool ReadTag(const uint16_t* text, int length, int at, std::vector<TextTag>& out, int& end)
{
    if (text[at] != '<' || at + 1 >= length)
        return false;
    int cursor = at + 1;
    const bool closing = text[cursor] == '/';
    if (closing)
        ++cursor;
    int nameLength = 0;
    const int k = MatchTagName(text, length, cursor, closing, nameLength);
    if (k < 0)
        return false;
    TextTag tag;
    tag.start = at;
    tag.flags = kTagNames[k].kind;
    cursor += nameLength;
    if (closing || kTagNames[k].kind == 0)
        tag.flags |= kTextTagClosing;
    if (kTagNames[k].kind == kTextTagQuad && !closing)
        ReadQuadAttributes(text, length, cursor, tag, end);
    else if (!closing && text[cursor] == '=')
        SetTagValue(tag, kTagNames[k].kind, ReadValue(text, length, cursor + 1, false, end));
    else
        ReadValue(text, length, cursor, false, end);
    // A tag cut off by the end of the text covers one more than what is left: layout skips to the end.
    tag.length = end < length ? end - at + 1 : length - at + 1;
    out.push_back(tag);
    if (kTagNames[k].kind == kTextTagQuad && !closing)
    {
        TextTag closer = tag;
        closer.length = 0;
        closer.flags |= kTextTagClosing;
        out.push_back(closer);
    }
    return true;
}

bool TagsNest(const std::vector<TextTag>& tags)
{
    std::vector<int32_t> open;
    for (const TextTag& tag : tags)
    {
        const int32_t kind = tag.flags & ~kTextTagClosing;
        if (!tag.IsClosing())
            open.push_back(kind);
        else if (open.empty() || open.back() != kind)
            return false;
        else
            open.pop_back();
    }
    return open.empty();
}
} // namespace

void ParseRichTextTags(const uint16_t* text, int length, std::vector<TextTag>& out)
{
    const size_t first = out.size();
    for (int i = 0; i < length; ++i)
    {
        int end = i;
        if (ReadTag(text, length, i, out, end))
            i = end;
    }
    std::vector<TextTag> found(out.begin() + ptrdiff_t(first), out.end());
    if (!TagsNest(found))
        out.resize(first);
}

void ApplyTextTag(std::vector<TextFormat>& stack, const TextTag& tag)
{
    if (tag.IsClosing())
    {
        if (stack.size() > 1)
            stack.pop_back();
        return;
    }
    TextFormat format = stack.back();
    if (tag.flags & kTextTagBold)
        format.style |= 1;
    if (tag.flags & kTextTagItalic)
        format.style |= 2;
    if (tag.flags & kTextTagColor)
        format.color = PackedColorRGBA::FromUInt32(tag.color);
    if (tag.flags & kTextTagSize)
        format.size = tag.size;
    if (tag.flags & kTextTagMaterial)
        format.material = tag.material;
    stack.push_back(format);
}
