#pragma once
// TextMeshGenerator: a cached, unchanging layout of one text with one font and one set of settings,
// held in a Mesh. Text drawn every frame is laid out once: Get finds the generator whose settings all
// match (cheap comparisons first, the text last) or generates a new one; generators not asked for
// during more than 5 frames are deleted by EvictUnused (the text module's per-frame hook, so text
// that changes every frame does not pile up), and a font texture rebuild flushes them all.
//
// Main thread only; the cache is a global without a lock.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/Transform/Vector2.h"

class Font;
class GfxDevice;
class Material;
class Mesh;

class TextMeshGenerator
{
public:
    // The generator for these settings. A null font means the built-in "Arial.ttf"; null when there
    // is no font at all.
    static TextMeshGenerator* Get(const uint16_t* text, int length, Font* font, int anchor, int alignment,
                                  bool richText, bool pixelCorrect, PackedColorRGBA color, int size, int style,
                                  float wrapWidth, float tabSize, float lineSpacing, float scale);
    static void FlushCache();
    // Deletes the generators last used more than 5 frames ago (the text module's per-frame callback).
    static void EvictUnused();
    static size_t GetCacheSize();

    // Where the text block goes inside rect for the anchor.
    Vector2f GetTextOffset(const Rectf& rect) const;
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    int GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;

    // Null once the object model has deleted it (at shutdown).
    Mesh* GetMesh() const;
    const Rectf& GetTextBounds() const { return m_Bounds; }
    int GetFontInstanceID() const { return m_FontID; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_Cursor; }
    int GetAnchor() const { return m_Anchor; }

    ~TextMeshGenerator();

private:
    TextMeshGenerator() = default;
    bool Matches(const TextMeshGenerator& key, const uint16_t* text, size_t length) const;
    void Generate(Font& font);

    int m_MeshID = 0;
    int m_FontID = 0;
    Rectf m_Bounds{0, 0, 0, 0};
    int m_Anchor = 0;
    bool m_PixelCorrect = true;
    float m_WrapWidth = 0.0f;
    int m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = true;
    int m_Size = 0;
    float m_Scale = 1.0f;
    int m_Style = 0;
    PackedColorRGBA m_Color = PackedColorRGBA(255, 255, 255, 255);
    std::vector<uint16_t> m_Text;
    uint32_t m_TextHash = 0;
    std::vector<Vector2f> m_Cursor;
    int m_LastUsedFrame = 0;
};

// The built-in "Arial.ttf", loaded once; null when the resources do not have it.
Font* GetBuiltinTextFont();

// Draws a text mesh with every pass of its material at the device's current matrices (GUIText and the
// GUI's labels).
void DrawTextMesh(GfxDevice& device, Material& material, Mesh& mesh);
