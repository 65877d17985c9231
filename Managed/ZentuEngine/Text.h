#pragma once
// Text as scripts lay it out: ZentuEngine.Font with its glyph record CharacterInfo, and
// TextGenerator with its settings record. The managed UI library populates a generator every time a
// text element's text or layout changes; the generator skips the engine when the string and the
// settings equal those of its last population, and copies its vertices, characters and lines out
// only when they are read, at most once per population, into lists it keeps.
//
// Main thread. The font and generator natives belong to the text module.
#include <cstdint>

#include "Managed/ZentuEngine/Object.h"
#include "Managed/ZentuEngine/UIValueTypes.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/List.h"

namespace ZentuEngine
{
class Font;
class Material;

enum class FontStyle : int32_t
{
    Normal = 0,
    Bold = 1,
    Italic = 2,
    BoldAndItalic = 3,
};
ZM_DECLARE_ENUM(FontStyle);

enum class TextAnchor : int32_t
{
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};
ZM_DECLARE_ENUM(TextAnchor);

// One glyph of a font. The geometry rectangle's height points downwards (negative for a glyph of
// positive height); the accessors below read and write it the way layouts think of glyphs.
struct CharacterInfo
{
    ZM_VALUE_TYPE(CharacterInfo, true)
    int32_t index;
    Rect uv;
    Rect vert;
    float width;
    int32_t size;
    FontStyle style;
    bool flipped;
    int32_t ascent;

    int32_t get_advance() const { return int32_t(width); }
    void set_advance(int32_t value) { width = float(value); }
    int32_t get_glyphWidth() const { return int32_t(vert.m_Width); }
    void set_glyphWidth(int32_t value) { vert.m_Width = float(value); }
    int32_t get_glyphHeight() const { return int32_t(-vert.m_Height); }
    void set_glyphHeight(int32_t value);
    int32_t get_bearing() const { return int32_t(vert.m_XMin); }
    void set_bearing(int32_t value) { vert.m_XMin = float(value); }
    int32_t get_minY() const { return ascent + int32_t(vert.m_YMin + vert.m_Height); }
    void set_minY(int32_t value) { vert.m_Height = float(value - ascent) - vert.m_YMin; }
    int32_t get_maxY() const { return ascent + int32_t(vert.m_YMin); }
    void set_maxY(int32_t value);
    int32_t get_minX() const { return int32_t(vert.m_XMin); }
    void set_minX(int32_t value);
    int32_t get_maxX() const { return int32_t(vert.m_XMin + vert.m_Width); }
    void set_maxX(int32_t value) { vert.m_Width = float(value) - vert.m_XMin; }

    Vector2 get_uvBottomLeftUnflipped() const { return {uv.m_XMin, uv.m_YMin}; }
    void set_uvBottomLeftUnflipped(Vector2 value);
    Vector2 get_uvBottomRightUnflipped() const { return {uv.m_XMin + uv.m_Width, uv.m_YMin}; }
    void set_uvBottomRightUnflipped(Vector2 value);
    Vector2 get_uvTopRightUnflipped() const { return {uv.m_XMin + uv.m_Width, uv.m_YMin + uv.m_Height}; }
    void set_uvTopRightUnflipped(Vector2 value);
    Vector2 get_uvTopLeftUnflipped() const { return {uv.m_XMin, uv.m_YMin + uv.m_Height}; }
    void set_uvTopLeftUnflipped(Vector2 value);
    // Flipped glyphs lie rotated in the texture: their bottom-right and top-left corners swap.
    Vector2 get_uvBottomLeft() const { return get_uvBottomLeftUnflipped(); }
    void set_uvBottomLeft(Vector2 value) { set_uvBottomLeftUnflipped(value); }
    Vector2 get_uvBottomRight() const;
    void set_uvBottomRight(Vector2 value);
    Vector2 get_uvTopRight() const { return get_uvTopRightUnflipped(); }
    void set_uvTopRight(Vector2 value) { set_uvTopRightUnflipped(value); }
    Vector2 get_uvTopLeft() const;
    void set_uvTopLeft(Vector2 value);
};

// No arguments, no result.
class TextureRebuildCallback : public System::MulticastDelegate
{
    ZM_CLASS(TextureRebuildCallback, System::MulticastDelegate)
};

// (font), no result.
class FontTextureRebuiltHandler : public System::MulticastDelegate
{
    ZM_CLASS(FontTextureRebuiltHandler, System::MulticastDelegate)
};

class Font : public Object
{
    ZM_CLASS(Font, Object)
public:
    TextureRebuildCallback* rebuildCallback;
    static FontTextureRebuiltHandler* textureRebuilt;

    void ctor();
    void ctor(System::String* name);
    static void add_textureRebuilt(FontTextureRebuiltHandler* value);
    static void remove_textureRebuilt(FontTextureRebuiltHandler* value);
    void add_rebuildCallback(TextureRebuildCallback* value);
    void remove_rebuildCallback(TextureRebuildCallback* value);
    static zm::Array<System::String*>* GetOSInstalledFontNames();
    static Font* CreateDynamicFontFromOSFont(System::String* fontName, int32_t size);
    static Font* CreateDynamicFontFromOSFont(zm::Array<System::String*>* fontNames, int32_t size);
    Material* get_material();
    void set_material(Material* value);
    bool HasCharacter(char16_t c);
    zm::Array<System::String*>* get_fontNames();
    void set_fontNames(zm::Array<System::String*>* value);
    zm::Array<CharacterInfo>* get_characterInfo();
    void set_characterInfo(zm::Array<CharacterInfo>* value);
    void RequestCharactersInTexture(System::String* characters, int32_t size, FontStyle style);
    void RequestCharactersInTexture(System::String* characters, int32_t size);
    void RequestCharactersInTexture(System::String* characters);
    // The text module's call after it rebuilt the font's texture: the static event, then (raising
    // NullReferenceException for a null font) the font's own callback.
    static void InvokeTextureRebuilt_Internal(Font* font);
    TextureRebuildCallback* get_textureRebuildCallback() { return rebuildCallback; }
    void set_textureRebuildCallback(TextureRebuildCallback* value) { rebuildCallback = value; }
    // Four vertices a character plus four; NullReferenceException for null.
    static int32_t GetMaxVertsForString(System::String* str);
    bool GetCharacterInfo(char16_t ch, CharacterInfo* info, int32_t size, FontStyle style);
    bool GetCharacterInfo(char16_t ch, CharacterInfo* info, int32_t size);
    bool GetCharacterInfo(char16_t ch, CharacterInfo* info);
    bool get_dynamic();
    int32_t get_ascent();
    int32_t get_lineHeight();
    int32_t get_fontSize();

private:
    void ctor(zm::Array<System::String*>* names, int32_t size);
};

// What a text is laid out with. Two settings are equal when colours, scale and line spacing agree
// within Mathf.Approximately, the other fields exactly and the fonts are the same engine object;
// outOfBoundsFlag takes no part.
struct TextGenerationSettings
{
    ZM_VALUE_TYPE(TextGenerationSettings, false)
    Font* font;
    Color color;
    int32_t fontSize;
    float lineSpacing;
    bool richText;
    float scaleFactor;
    FontStyle fontStyle;
    TextAnchor textAnchor;
    bool bestFit;
    int32_t bestFitMinSize;
    int32_t bestFitMaxSize;
    bool updateBounds;
    int32_t verticalOverflow;
    int32_t horizontalOverflow;
    Vector2 generationExtents;
    Vector2 pivot;
    bool outOfBoundsFlag;

    bool Equals(TextGenerationSettings other) const;
};

class TextGenerator : public System::Object
{
    ZM_CLASS(TextGenerator, System::Object)
public:
    void* m_Ptr;
    System::String* lastString;
    TextGenerationSettings lastSettings;
    bool hasGenerated;
    bool lastValid;
    System::Collections::Generic::List<UIVertex>* vertexList;
    System::Collections::Generic::List<UICharInfo>* characterList;
    System::Collections::Generic::List<UILineInfo>* lineList;
    bool verticesCached;
    bool charactersCached;
    bool linesCached;

    void ctor();
    void ctor(int32_t initialCapacity);
    void Dispose();
    void Finalize() override;

    Rect get_rectExtents();
    int32_t get_vertexCount();
    int32_t get_characterCount();
    int32_t get_lineCount();
    int32_t get_fontSizeUsedForBestFit();
    // Characters drawn with all four vertices, at most the last string's length.
    int32_t get_characterCountVisible();
    // ArgumentException "The results list cannot be null" for a null list.
    void GetVertices(System::Collections::Generic::List<UIVertex>* vertices);
    void GetCharacters(System::Collections::Generic::List<UICharInfo>* characters);
    void GetLines(System::Collections::Generic::List<UILineInfo>* lines);
    zm::Array<UIVertex>* GetVerticesArray();
    zm::Array<UICharInfo>* GetCharactersArray();
    zm::Array<UILineInfo>* GetLinesArray();
    void Invalidate() { hasGenerated = false; }
    // The last result without calling the engine when str and settings equal the last population's.
    bool Populate(System::String* str, TextGenerationSettings settings);
    float GetPreferredWidth(System::String* str, TextGenerationSettings settings);
    float GetPreferredHeight(System::String* str, TextGenerationSettings settings);
    System::Collections::Generic::List<UIVertex>* get_verts();
    System::Collections::Generic::List<UICharInfo>* get_characters();
    System::Collections::Generic::List<UILineInfo>* get_lines();

private:
    bool PopulateAlways(System::String* str, TextGenerationSettings settings);
    // Settings for a font that is not dynamic lose size, style and best fit, with a warning for each of the two corrections.
    TextGenerationSettings ValidatedSettings(TextGenerationSettings settings);
    bool Populate_Internal(System::String* str, Font* font, Color color, int32_t fontSize, float scaleFactor,
                           float lineSpacing, FontStyle style, bool richText, bool bestFit,
                           int32_t bestFitMinSize, int32_t bestFitMaxSize, int32_t verticalOverFlow,
                           int32_t horizontalOverflow, bool updateBounds, TextAnchor anchor, Vector2 extents,
                           Vector2 pivot, bool outOfBoundsFlag);
};

static_assert(offsetof(TextGenerator, m_Ptr) == 16);
} // namespace ZentuEngine
