#pragma once
// Rich-text markup: the tags found in a UTF-16 text ("b", "i", "color", "size", "material", "quad")
// and the format stack that layout and the dynamic font's glyph requests walk through them. A list
// whose tags do not nest is dropped whole, so the text is then drawn with its markup visible.
//
// Any thread; no state between calls.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"

enum TextTagFlags : int32_t
{
    kTextTagBold = 1,
    kTextTagItalic = 2,
    kTextTagColor = 4,
    kTextTagSize = 8,
    kTextTagMaterial = 16,
    kTextTagQuad = 32,
    kTextTagClosing = 0x8000
};

// The largest number of materials (sub-meshes) one text may use.
constexpr int kMaxTextMaterials = 8;

struct TextTag
{
    int32_t start = 0;  // index of the tag's '<'
    int32_t length = 0; // characters from '<' to '>' inclusive; 0 for the closing record after a quad
    int32_t reserved = 0;
    uint32_t color = 0xFFFFFFFFu; // PackedColorRGBA word; opaque white when absent or unreadable
    int32_t size = 0;
    int32_t material = 0;
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f; // a quad's texture rectangle
    int32_t flags = 0;

    bool IsClosing() const { return (flags & kTextTagClosing) != 0; }
};

struct TextFormat
{
    int32_t style = 0; // bit 0 bold, bit 1 italic
    PackedColorRGBA color = PackedColorRGBA(255, 255, 255, 255);
    int32_t size = 0; // 0: the layout's base size
    int32_t material = 0;
    float unused[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// Appends the tags of the text to out; leaves out empty when the tags do not nest.
void ParseRichTextTags(const uint16_t* text, int length, std::vector<TextTag>& out);

// Pushes a copy of the top changed by an opening tag, or pops for a closing one (never the last entry).
void ApplyTextTag(std::vector<TextFormat>& stack, const TextTag& tag);
