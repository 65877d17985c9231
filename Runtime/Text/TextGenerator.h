#pragma once
// The text generator's record: the vertices, character infos and line infos that laying out one
// string produced, with its extents and the font size best fit chose. The managed TextGenerator holds
// its address; its natives copy the arrays out to scripts (the UI reads them every time text
// changes). The layout itself is the text module's (TextGeneration), installed at start-up.
//
// Main thread.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Transform/Vector2.h"

class Object;

// One vertex of generated text, in the layout scripts see.
struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    PackedColorRGBA color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(UIVertex) == 60);

struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12);

struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
};
static_assert(sizeof(UILineInfo) == 8);

struct TextGeneratorRecord
{
    TextGeneratorRecord();

    dynamic_array<UIVertex> vertices;
    dynamic_array<UICharInfo> characters;
    dynamic_array<UILineInfo> lines;
    bool valid = false; // the last population produced output
    Vector2f extents = Vector2f(0, 0);
    int32_t vertexCount = 0;
    int32_t fontSizeUsedForBestFit = 0;
};

// What one population lays out.
struct TextGenerationSettings
{
    EngineString text;
    Object* font; // never null: a null font is handled before the layout is asked
    PackedColorRGBA color;
    int32_t fontSize;
    int32_t fontStyle;
    bool richText;
    bool resizeTextForBestFit;
    float lineSpacing;
    float scaleFactor;
    int32_t minSize;
    int32_t maxSize;
    int32_t verticalOverflow;
    int32_t horizontalOverflow;
    bool updateBounds;
    int32_t anchor;
    Vector2f extents;
    Vector2f pivot;
    bool generateOutOfBounds;
};

// The text module's layout: fills the record's arrays, valid flag, extents, vertex count and best-fit
// size from the settings.
class TextGeneration
{
public:
    virtual ~TextGeneration() = default;
    virtual void Populate(TextGeneratorRecord& record, const TextGenerationSettings& settings) = 0;
};

// The installed layout, or null (a player without text): populations then produce nothing.
TextGeneration* GetTextGeneration();
void SetTextGeneration(TextGeneration* generation);

// Lays the text out into the record; a null font or no layout only clears the valid flag.
void PopulateTextGenerator(TextGeneratorRecord& record, const TextGenerationSettings& settings);
