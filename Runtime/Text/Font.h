#pragma once
// Font (class ID 128): the font asset. A static font has a fixed table of character rectangles in a
// prepared texture; a dynamic font (m_ConvertCase == -2) draws its characters on demand from its own
// font data or from installed faces (FontEngine.h) into a texture it owns.
//
// The character list m_CharacterRects is mirrored in two lookup tables: m_DirectCharacters, 256
// records indexed by table index for the default size and style (a single indexed read for ASCII and
// Latin-1), and m_SortedCharacters, sorted by (index, size, style), for everything else.
//
// Serialized (layout version 4, CharacterInfo version 2). A dynamic font stores no character records
// and ignores stored ones; a stored font of version 1 gets 1 added to its line spacing; a font of
// version 3 or older may be a grid font, whose cells become records that Awake scales to pixels.
// Reading new font data closes the font's open faces first: faces opened from memory read the data in
// place.
//
// Main thread only; character queries write lastUsedFrame without locks.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/FontFaceCache.h"
#include "Runtime/Text/RichText.h"
#include "Runtime/Textures/Texture.h"

// FontStyle bits.
enum FontStyleBits : int
{
    kFontStyleNormal = 0,
    kFontStyleBold = 1,
    kFontStyleItalic = 2,
    kFontStyleBoldAndItalic = 3
};

// The largest size a glyph is looked up or rendered at.
constexpr int kMaxFontSize = 500;
// m_ConvertCase of a dynamic font.
constexpr int kDynamicFont = -2;

struct CharacterInfo
{
    uint32_t index = 0xFFFFFFFFu; // code minus m_AsciiStartOffset; all bits set in an empty slot
    Rectf uv;                     // in the texture, 0..1
    Rectf vert;                   // quad relative to the pen, pixels; y from the ascent line, height downwards
    float width = 0.0f;           // advance before m_Kerning
    int32_t size = 0;             // 0: the font's own size
    int32_t style = 0;
    int32_t lastUsedFrame = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A kerning offset for a pair of codes, in stored order.
typedef std::pair<std::pair<uint16_t, uint16_t>, float> FontKerningEntry;
// Stored as a map but kept in stored order, which text layout searches by binary search.
struct FontKerningValues
{
    std::vector<FontKerningEntry> entries;
};

class Font : public NamedObject
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Font, NamedObject)

public:
    Font(MemoryLabel label, ObjectCreationMode mode);
    ~Font() override;

    int GetClassIDVirtual() const override { return kClassFont; }
    // Awake with the mode of the object model (AwakeFromLoad).
    void Awake(AwakeMode mode) override;
    void Reset() override;

    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }

    // Code to table index with the start offset and the case conversion of m_ConvertCase.
    uint32_t CharacterToIndex(uint32_t code) const;
    // Zero rectangles and not flipped when the record is not found.
    void GetCharacterInfo(uint32_t code, int size, int style, Rectf& vert, Rectf& uv, bool& flipped);
    // Marks a found record as used in the current frame.
    bool HasCharacterForSizeStyle(uint32_t code, int size, int style);
    bool HasCharacter(uint32_t code);
    // The record's advance times m_Kerning; 0 when not found.
    float GetCharacterAdvance(uint32_t code, int size, int style);
    // Rebuilds both lookup tables from m_CharacterRects.
    void CacheRects();
    float GetSizeForLineHeight(float height) const;
    // Appends a record for a glyph just placed in the dynamic texture and files it in the tables.
    void AddCharacterInfoEntry(const Rectf& uv, const Rectf& vert, uint32_t code, bool flipped, int size, int style,
                               float advance);
    // Dynamic fonts only; an equal list changes nothing (the texture is kept).
    void SetFontNames(const std::vector<EngineString>& names);

    // ---- The dynamic texture (DynamicFontTexture.cpp), main thread ------------------------------------
    // Makes sure every character of the text is in the texture at its size and style (tags may change
    // both); when one does not fit, rebuilds the texture from the glyphs of this frame, growing it when
    // most of them are still in use. False when even the largest texture cannot hold them.
    bool RequestCharactersInTexture(const uint16_t* characters, int count, int size, int scale, int style,
                                    const std::vector<TextTag>* tags = nullptr);
    // Forgets every glyph and clears the texture at its current size (true for a static font). False
    // without a texture, or when the texture has outgrown the device (logged; its size becomes the
    // largest allowed).
    bool ResetCachedTexture();
    // Renders one glyph into the current cell; false when the texture has no cell left.
    bool AddCharacterToTexture(uint32_t code, int size, int scale, int style);
    // Doubles the shorter side (the height on a tie); the cell grows for the largest size requested.
    void GrowTexture(int largestSize);
    // The requested characters (size and style -1: the text's format decides), then every glyph used
    // this frame as (index, size, style); count becomes the total.
    void CollectCharactersUsedThisFrame(const uint16_t* characters, int& count, std::vector<uint32_t>& codes,
                                        std::vector<int>& sizes, std::vector<int>& styles);
    // The rectangle lies inside the current cell and overlaps no glyph of it.
    bool IsRectFree(const RectInt& rect) const;
    void ResetPacking();
    // The index of the first character whose advances sum past width; the length when all fit; -1 at a
    // character without an advance.
    int GetCharacterIndexAtWidth(const uint16_t* text, int length, int size, int style, float width);
    // m_Texture, else the main texture of m_DefaultMaterial, else 0.
    int GetMainTextureID() const;
    // Tells the managed side that the texture was rebuilt (the managed Font's static
    // "InvokeTextureRebuilt_Internal"); nothing without a scripting manager or wrapper.
    void InvokeTextureRebuilt();

    // A new dynamic font with its own texture and material, drawing from the installed faces named.
    static Font* CreateDynamicFontFromOSFont(const std::vector<EngineString>& names, int size);

    // Closes every face of m_FaceCache (those of fallback fonts belong to them).
    void CloseFaces();

    int32_t m_AsciiStartOffset;
    float m_Kerning;
    float m_LineSpacing;
    int32_t m_CharacterSpacing;
    int32_t m_CharacterPadding;
    int32_t m_ConvertCase;
    PPtr<Material> m_DefaultMaterial;
    std::vector<CharacterInfo> m_CharacterRects;
    PPtr<Texture> m_Texture;
    FontKerningValues m_KerningValues;
    float m_PixelScale;
    dynamic_array<char> m_FontData;
    int32_t m_FontSize;
    float m_Ascent;
    uint32_t m_DefaultStyle;
    std::vector<EngineString> m_FontNames;
    std::vector<PPtr<Font>> m_FallbackFonts;
    int32_t m_FontRenderingMode;

    std::vector<CharacterInfo> m_DirectCharacters;
    std::vector<CharacterInfo> m_SortedCharacters;
    FontFaceCache m_FaceCache;

    // Packing state of the dynamic texture, never stored. Corners are ordered by x + y, then x.
    struct PackingCorner
    {
        int32_t x, y;
    };
    struct PackingCornerLess
    {
        bool operator()(const PackingCorner& a, const PackingCorner& b) const
        {
            return a.x + a.y != b.x + b.y ? a.x + a.y < b.x + b.y : a.x < b.x;
        }
    };
    typedef std::set<PackingCorner, PackingCornerLess> PackingCorners;
    uint32_t m_TextureWidth;
    uint32_t m_TextureHeight;
    uint32_t m_CellSize;
    uint32_t m_CellIndex;
    std::vector<RectInt> m_UsedRects;
    PackingCorners m_FreeCorners;
    PackingCorners::iterator m_SearchPosition;
    // m_FontData did not open as a face: it is not tried (nor reported) again until new data is read.
    bool m_FontDataFailed;

private:
    // The record for a query after the size and style rules; null when the sorted table has none.
    CharacterInfo* FindCharacter(uint32_t code, int& size, int& style, bool useEmptyDirectSlot);
    void ApplyQueryRules(int& size, int& style) const;
    template <class TransferFunction>
    void TransferCharacterRects(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferLegacyGrid(TransferFunction& transfer);
};

ZENTU_OBJECT_CLASS_TRAITS(Font)

void AttachFontClass();
// The time manager's frame count (0 without one): the frame glyphs and text meshes were last used in.
int32_t GetTextFrameCount();
// Device reset: every loaded font clears its texture, then the cached text meshes go.
void RebuildAllDynamicFontTextures();
