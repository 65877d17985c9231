#pragma once
// One run of text layout: a UTF-16 text, a font and layout settings become four vertices per character
// (glyph quads, degenerate quads for spaces, line ends and markup), per-material 16-bit triangle lists,
// a cursor position and advance per character, and one record per line. Pen y grows downwards.
//
// A TextLayout lives for one Prepare and Run; main thread (it asks the font for glyphs).
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Text/RichText.h"
#include "Runtime/Text/TextGenerator.h"

class Font;

// Longer texts are cut so that every vertex index fits 16 bits.
constexpr int kMaxTextLayoutCharacters = 16382;

struct TextLayoutSettings
{
    PackedColorRGBA color = PackedColorRGBA(255, 255, 255, 255);
    int size = 0; // pixels; 0: the font's own size
    float tagSizeScale = 1.0f;
    int alignment = 0; // 0 left, 1 centre, 2 right
    float wrapWidth = 0.0f; // 0: no wrapping
    float maxHeight = 3.402823466e38f;
    bool richText = true;
    bool pixelCorrect = true;
    int style = 0;
    int tabSize = 4; // in space advances
    float lineSpacing = 1.0f;
    float scale = 1.0f;
    bool keepGoingAfterOverflow = false;
};

class TextLayout
{
public:
    // vertices must hold vertexCapacity entries; the text is copied.
    TextLayout(const uint16_t* text, int length, Font& font, const TextLayoutSettings& settings, UIVertex* vertices,
               int vertexCapacity);

    // Parses markup, requests the glyphs and sets the line metrics; false when not even one line fits.
    bool Prepare();
    // Lays the characters out; false when the text does not fit the maximum height.
    bool Run();

    int GetCharacterCount() const { return m_Count; }
    int GetVertexCount() const { return m_VertexCount; }
    int GetMaterialCount() const { return m_MaterialCount; }
    const std::vector<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    // count + 1 entries: the last is the end of the text.
    const std::vector<Vector2f>& GetCursorPositions() const { return m_Cursor; }
    const std::vector<float>& GetAdvances() const { return m_Advances; }
    const std::vector<int>& GetLineStarts() const { return m_LineStarts; }
    const std::vector<float>& GetLineHeights() const { return m_LineHeights; }
    float GetLineHeight() const { return m_LineHeight; }
    Rectf GetTextBounds() const;

private:
    float Round(float v) const;
    float LineHeightForSize(int size) const;
    int FormatSize() const;
    void EmitDegenerateQuad(int i);
    void AddTriangles(int material, int firstVertex);
    void ProcessTags(int& i);
    void EmitQuadImage(int i, const TextTag& tag);
    bool LayoutGlyph(int i, uint16_t c);
    void LayoutSpace(int i);
    bool LayoutTab(int i);
    // Returns whether the line overflowed the maximum height.
    bool EndLine(int i, bool wrappingTab);
    bool WrapLine(int i);
    void AlignLine(int begin, int end, float width);
    void MoveCharacters(int begin, int end, float dx, float dy, bool moveCursors);
    float BaselineShift(float height) const;
    float LargestNeeded(int begin, int end) const;
    void StartLine(int i);

    std::vector<uint16_t> m_Text;
    Font& m_Font;
    TextLayoutSettings m_Settings;
    int m_BaseSize;
    float m_TabWidth = 0.0f;
    UIVertex* m_Vertices;
    int m_VertexCapacity;

    std::vector<TextTag> m_Tags;
    std::vector<uint16_t> m_Indices[kMaxTextMaterials];
    std::vector<Vector2f> m_Cursor;
    std::vector<float> m_Advances;
    std::vector<int> m_LineStarts;
    std::vector<float> m_LineHeights;
    std::vector<float> m_Needed;
    std::vector<TextFormat> m_Formats;

    size_t m_NextTag = 0;
    int m_Count = 0;
    int m_VertexCount = 0;
    int m_MaterialCount = 1;
    int m_Previous = -1;
    int m_WordStart = 0;
    int m_LineStart = 0;
    float m_LineHeight = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_SpaceStartX = 0.0f;
    float m_AfterSpaceX = 0.0f;
    int m_SpaceCount = 0;
    float m_SpaceWidth = 0.0f;
    float m_Widest = 0.0f;
    float m_PenX = 0.0f, m_PenY = 0.0f, m_PenZ = 0.0f;
    float m_BaseLineHeight = 0.0f;
    bool m_Fits = true;
};
