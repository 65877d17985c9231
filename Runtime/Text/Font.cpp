/*
 * Keeps a font's glyph records, loads and saves them, and answers lookups by character, size and
 * style. m_CharacterRects is the full list, and CacheRects copies it into two lookup tables: a
 * direct one for default-format characters and a sorted one for the rest. Stored fonts go through
 * Transfer and then Awake, which converts old grid records before caching them. Dynamic fonts
 * start with no records and gain them through AddCharacterInfoEntry as glyphs are rendered. Code
 * that changes m_CharacterRects directly must run CacheRects afterwards.
 */
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kFontLayoutVersion = 4;
constexpr int kCharacterInfoLayoutVersion = 2;
constexpr int kDirectCharacterCount = 256;

// Rectangles are stored as "Rectf" structures of four floats.
struct StoredFontRect
{
    // A reference, so values read by Transfer land directly in the caller's rectangle.
    Rectf& rect;
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rect.x, "x");
        transfer.Transfer(rect.y, "y");
        transfer.Transfer(rect.width, "width");
        transfer.Transfer(rect.height, "height");
    }
};

template <class TransferFunction>
void TransferFontRect(TransferFunction& transfer, Rectf& rect, const char* name)
{
    StoredFontRect stored{rect};
    transfer.Transfer(stored, name);
}

// The order of m_SortedCharacters: index (unsigned), size, style.
bool CharacterKeyLess(const CharacterInfo& a, const CharacterInfo& b)
{
    return std::tie(a.index, a.size, a.style) < std::tie(b.index, b.size, b.style);
}

// Size 0 stands for the font's own size, so this covers plain characters with an index below 256.
// Other records belong in the sorted table.
bool LivesInDirectTable(const CharacterInfo& info)
{
    return info.index < uint32_t(kDirectCharacterCount) && info.size == 0 && info.style == 0;
}

// A stored float size as the integer the font keeps; values no int can hold become 0.
int32_t TruncateFontSize(float size)
{
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0.
    // Converting such values to int32_t directly would be undefined.
    if (!(size > -2147483648.0f && size < 2147483648.0f))
        return 0;
    return int32_t(size);
}

// Objects made in code get no Transfer, so the defaults and the waking are done here. Returns null
// when production fails.
Object* ProduceFromCode(int classID)
{
    Object* object = ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object != nullptr)
    {
        object->Reset();
        object->Awake(kAwakeDefault);
    }
    return object;
}
} // namespace

template <>
struct SerializeTraits<FontKerningValues>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(FontKerningValues& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries);
    }
};

template <class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kCharacterInfoLayoutVersion);
    transfer.Transfer(index, "index");
    TransferFontRect(transfer, uv, "uv");
    TransferFontRect(transfer, vert, "vert");
    transfer.Transfer(width, "width");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeReader>)
    {
        // For records of another layout version the quad's width serves as the advance. This has
        // to follow the reading of vert.
        if (!transfer.FileVersionEquals(kCharacterInfoLayoutVersion))
            width = vert.width;
    }
}

Font::Font(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_AsciiStartOffset(0), m_Kerning(1.0f), m_LineSpacing(0.1f), m_CharacterSpacing(1),
      m_CharacterPadding(0), m_ConvertCase(0), m_PixelScale(0.1f), m_FontData(label), m_FontSize(0), m_Ascent(0.0f),
      m_DefaultStyle(0), m_FontRenderingMode(0), m_DirectCharacters(kDirectCharacterCount), m_TextureWidth(256), m_TextureHeight(256), m_CellSize(1),
      m_CellIndex(0), m_FontDataFailed(false)
{
    // Gives m_SearchPosition a valid corner to start from. The cell size of 1 is a placeholder
    // that a successful ResetCachedTexture raises.
    ResetPacking();
}

Font::~Font()
{
    CloseFaces();
}

void Font::CloseFaces()
{
    CloseFontFaces(m_FaceCache);
}

template <class TransferFunction>
void Font::TransferCharacterRects(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsReading)
    {
        if (IsDynamic())
        {
            // A dynamic font's records mirror a texture that is not stored: read and dropped.
            std::vector<CharacterInfo> ignored;
            transfer.Transfer(ignored, "m_CharacterRects");
            return;
        }
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    }
    else if (IsDynamic())
    {
        // An empty array is written so that the field keeps its place in the layout.
        std::vector<CharacterInfo> none;
        transfer.Transfer(none, "m_CharacterRects");
    }
    else
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
}

// Fonts of layout version 3 and older may be grid fonts: countX x countY equal cells of the texture,
// with per-character advances in cells. The records made here are in texture units; Awake scales them
// to pixels (m_PixelScale < 0 marks them).
template <class TransferFunction>
void Font::TransferLegacyGrid(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t countX = 0, countY = 0;
    transfer.Transfer(countX, "m_FontCountX");
    transfer.Transfer(countY, "m_FontCountY");
    std::vector<std::pair<int32_t, float>> advances;
    transfer.Transfer(advances, "m_PerCharacterKerning");
    // Stored counts are outside input: a grid that cannot be a texture's cells makes no records.
    if (countX <= 0 || countY <= 0 || int64_t(countX) * countY > 65536)
        return;
    // Stores the column count negated: 16 columns give -16. Awake needs the count and the sign,
    // since the texture's width is not looked up here.
    m_PixelScale = -float(countX);
    const int32_t cellCount = countX * countY;
    for (int32_t i = 0; i < cellCount; ++i)
    {
        const int16_t column = int16_t(i % countX);
        const int16_t row = int16_t(i / countX);
        CharacterInfo info;
        info.index = uint32_t(i);
        // Cells count from the top row while v runs upwards. In a 16 x 16 grid, cell 17 is column
        // 1, row 1, so x = 1/16 and y = 1 - 1/16 - 1/16 = 0.875.
        info.uv = Rectf{float(column) / float(countX), 1.0f - float(row) / float(countY) - 1.0f / float(countY),
                        1.0f / float(countX), 1.0f / float(countY)};
        info.vert = Rectf{0.0f, 0.0f, 1.0f, -1.0f};
        info.width = 1.0f;
        for (const auto& advance : advances)
            if (int64_t(advance.first) - m_AsciiStartOffset == i)
                info.width = advance.second;
        m_CharacterRects.push_back(info);
    }
}

template <class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kFontLayoutVersion);
    // Remapping is concerned with references to other objects, so the plain values are passed
    // over.
    if constexpr (TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        transfer.Transfer(m_Texture, "m_Texture", kMetaHidden);
        transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kMetaHidden);
        return;
    }
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    if constexpr (std::is_same_v<TransferFunction, SafeReader>)
    {
        if (transfer.FileVersionEquals(1))
            m_LineSpacing += 1.0f;
    }
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    // Must be read before the character records, because it decides whether the font is dynamic
    // and the records are dropped.
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    TransferCharacterRects(transfer);
    transfer.Transfer(m_Texture, "m_Texture", kMetaHidden);
    transfer.Transfer(m_KerningValues, "m_KerningValues", kMetaHidden);
    transfer.Transfer(m_PixelScale, "m_PixelScale", kMetaHidden);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeReader>)
    {
        // After m_PixelScale: a grid font's scale is its column count, whatever was stored.
        if (transfer.FileVersionAtMost(3))
            TransferLegacyGrid(transfer);
    }
    if constexpr (TransferFunction::kIsReading)
    {
        // Faces opened from memory read the old bytes in place.
        CloseFaces();
        m_FontDataFailed = false;
    }
    transfer.Transfer(m_FontData, "m_FontData", kMetaHidden);
    transfer.Align();
    // The file holds the size as a float while the font keeps an integer, so reading 12.7 gives
    // 12.
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize");
    if constexpr (TransferFunction::kIsReading)
        m_FontSize = TruncateFontSize(fontSize);
    transfer.Transfer(m_Ascent, "m_Ascent");
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle");
    transfer.Transfer(m_FontNames, "m_FontNames");
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts");
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Font)

void Font::Reset()
{
    Super::Reset();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

// Turns a character code into a record index. The two case-converting modes keep the low byte
// alone and treat it as signed; mode 2 with offset 32 maps 'A' (65) to 97 and then 65. Otherwise
// the full code is used. The subtraction is unsigned, so code 10 with offset 32 wraps to
// 4294967274, far beyond the direct table.
uint32_t Font::CharacterToIndex(uint32_t code) const
{
    int32_t byte = int8_t(uint8_t(code & 0xFF));
    if (m_ConvertCase == 2)
    {
        if (byte >= 'A' && byte <= 'Z')
            byte += 32;
        return uint32_t(int32_t(int8_t(byte))) - uint32_t(m_AsciiStartOffset);
    }
    if (m_ConvertCase == 1)
    {
        if (byte >= 'a' && byte <= 'z')
            byte -= 32;
        return uint32_t(int32_t(int8_t(byte))) - uint32_t(m_AsciiStartOffset);
    }
    return code - uint32_t(m_AsciiStartOffset);
}

// Brings a query into the form records are stored in, changing the caller's values. The font's own
// size becomes 0 before the clamp, so a font larger than the limit still matches its own records.
// A font that is not dynamic logs an error and falls back to its plain glyphs.
void Font::ApplyQueryRules(int& size, int& style) const
{
    if (size == m_FontSize)
        size = 0;
    if (size > kMaxFontSize)
        size = kMaxFontSize;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorString("Font size and style overrides are only supported for dynamic fonts.", GetInstanceID());
        size = 0;
        style = 0;
    }
}

// Looks in the direct table first, then searches the sorted one. With useEmptyDirectSlot a plain
// character gets its slot even if unfilled, which reads as zero rectangles and advance; without
// it, a slot of width 0 counts as absent. The pointer leads into the tables, so use it before
// records are added or CacheRects runs.
CharacterInfo* Font::FindCharacter(uint32_t code, int& size, int& style, bool useEmptyDirectSlot)
{
    ApplyQueryRules(size, style);
    const uint32_t index = CharacterToIndex(code);
    if (index < uint32_t(kDirectCharacterCount) && size == 0 && style == 0 &&
        (useEmptyDirectSlot || m_DirectCharacters[index].width != 0.0f))
        return &m_DirectCharacters[index];
    CharacterInfo key;
    key.index = index;
    key.size = size;
    key.style = style;
    auto found = std::lower_bound(m_SortedCharacters.begin(), m_SortedCharacters.end(), key, &CharacterKeyLess);
    // lower_bound gives the first record not below the key, which may be a different character, so
    // equality is checked separately.
    if (found == m_SortedCharacters.end() || CharacterKeyLess(key, *found))
        return nullptr;
    return &*found;
}

void Font::GetCharacterInfo(uint32_t code, int size, int style, Rectf& vert, Rectf& uv, bool& flipped)
{
    const CharacterInfo* info = FindCharacter(code, size, style, true);
    vert = info ? info->vert : Rectf();
    uv = info ? info->uv : Rectf();
    flipped = info ? info->flipped : false;
}

// Besides answering, this stamps the glyph as used in the current frame.
// CollectCharactersUsedThisFrame relies on that stamp; GetCharacterInfo and GetCharacterAdvance do
// not set it.
bool Font::HasCharacterForSizeStyle(uint32_t code, int size, int style)
{
    CharacterInfo* info = FindCharacter(code, size, style, false);
    if (info == nullptr)
        return false;
    info->lastUsedFrame = GetTextFrameCount();
    return true;
}

bool Font::HasCharacter(uint32_t code)
{
    if (IsDynamic())
        return code > 31;
    return HasCharacterForSizeStyle(code, 0, 0);
}

float Font::GetCharacterAdvance(uint32_t code, int size, int style)
{
    const CharacterInfo* info = FindCharacter(code, size, style, true);
    return info ? info->width * m_Kerning : 0.0f;
}

// Rebuilds both lookup tables from m_CharacterRects; with an empty list it simply clears them. The
// tables hold copies, so later changes to a record in the list do not show until this runs again.
void Font::CacheRects()
{
    m_DirectCharacters.assign(kDirectCharacterCount, CharacterInfo());
    m_SortedCharacters.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& info = m_CharacterRects[i];
        if (info.index == 0xFFFFFFFFu)
            info.index = uint32_t(i);
        if (LivesInDirectTable(info))
        {
            m_DirectCharacters[info.index] = info;
            continue;
        }
        // For equal keys the sorted table keeps the first record, whereas in the direct table the
        // last one overwrites the others.
        auto at = std::lower_bound(m_SortedCharacters.begin(), m_SortedCharacters.end(), info, &CharacterKeyLess);
        if (at == m_SortedCharacters.end() || CharacterKeyLess(info, *at))
            m_SortedCharacters.insert(at, info);
    }
}

float Font::GetSizeForLineHeight(float height) const
{
    // Scales in proportion: size 16 with line spacing 20 needs size 32 for a height of 40.
    return float(m_FontSize) * height / m_LineSpacing;
}

// Adds a rendered glyph to the list and to its lookup table in one step, avoiding a full
// CacheRects. The list must grow too, since its size is what a rebuild compares the live glyphs
// with.
void Font::AddCharacterInfoEntry(const Rectf& uv, const Rectf& vert, uint32_t code, bool flipped, int size,
                                 int style, float advance)
{
    CharacterInfo info;
    info.index = code - uint32_t(m_AsciiStartOffset);
    info.uv = uv;
    info.vert = vert;
    info.width = advance;
    // The same folding as in ApplyQueryRules; otherwise a glyph requested at the font's own size
    // would not be found again.
    info.size = size == m_FontSize ? 0 : size;
    info.style = style;
    info.lastUsedFrame = GetTextFrameCount();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    if (LivesInDirectTable(info))
    {
        m_DirectCharacters[info.index] = info;
        return;
    }
    auto at = std::lower_bound(m_SortedCharacters.begin(), m_SortedCharacters.end(), info, &CharacterKeyLess);
    if (at == m_SortedCharacters.end() || CharacterKeyLess(info, *at))
        m_SortedCharacters.insert(at, info);
}

void Font::SetFontNames(const std::vector<EngineString>& names)
{
    if (!IsDynamic())
    {
        ErrorString("Font.names can only be set for dynamic fonts.", GetInstanceID());
        return;
    }
    // Unchanged names return early, which spares a reset that would discard all rendered glyphs.
    if (names == m_FontNames)
        return;
    m_FontNames = names;
    ResetCachedTexture();
}

// Prefers the font's own texture, then the default material's main texture, and answers 0 when
// neither exists.
int Font::GetMainTextureID() const
{
    if (m_Texture.Dereference() != nullptr)
        return m_Texture.GetInstanceID();
    if (Material* material = m_DefaultMaterial.Dereference())
    {
        FastPropertyName mainTexture;
        mainTexture.Init("_MainTex");
        Texture* texture = material->GetTexture(mainTexture);
        return texture ? texture->GetInstanceID() : 0;
    }
    return 0;
}

// Tells the managed side that the texture was rebuilt. Without scripting, the method or a wrapper
// it quietly does nothing, and an exception from the managed handler does not reach the font code.
void Font::InvokeTextureRebuilt()
{
    ScriptingManager* scripting = GetScriptingManagerOrNull();
    if (scripting == nullptr)
        return;
    const ScriptingMethodRef method = scripting->GetCommonClasses().font_InvokeTextureRebuilt_Internal;
    if (!method)
        return;
    System::Object* wrapper = GetOrCreateScriptingWrapper(this);
    if (wrapper == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObjectArgument(wrapper);
    invocation.InvokeDiscardingException();
}

void Font::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    if (m_PixelScale < 0.0f)
    {
        Texture* texture = CastObjectTo<Texture>(DereferenceInstanceID(GetMainTextureID()));
        const int textureWidth = texture ? texture->GetDataWidth() : 0;
        // Turns cell units into pixels: 16 columns on a 256 pixel wide texture give 16 / 256 =
        // 0.0625, so the quad becomes 16 x -16 and an advance of 0.5 becomes 8. Without a usable
        // texture the scale is 1.
        const float scale = texture && textureWidth > 0 ? -m_PixelScale / float(textureWidth) : 1.0f;
        // The positive value also removes the grid mark, so waking the font again does not scale
        // the records twice.
        m_PixelScale = scale;
        for (CharacterInfo& info : m_CharacterRects)
        {
            info.vert = Rectf{0.0f, 0.0f, 1.0f / scale, -1.0f / scale};
            info.width = info.width / scale;
        }
        m_LineSpacing = m_LineSpacing / scale;
    }
    // Has to follow the grid conversion, because the tables copy the records.
    CacheRects();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!", GetInstanceID());
            m_FontNames.emplace_back("Arial");
        }
        SetupFontFacesAndMetrics(*this);
        ResetCachedTexture();
        if (mode == kAwakeDefault || (mode & 1) != 0)
            InvokeTextureRebuilt();
    }
    // A font changed in place (not freshly loaded) leaves text meshes built from its old glyphs.
    if ((mode & 1) == 0)
        TextMeshGenerator::FlushCache();
}

// Builds a font together with its texture and material. Without a font the result is null; a
// missing texture or material is tolerated, though glyphs cannot be stored without the texture.
Font* Font::CreateDynamicFontFromOSFont(const std::vector<EngineString>& names, int size)
{
    Font* font = static_cast<Font*>(ProduceFromCode(kClassFont));
    Texture2D* texture = static_cast<Texture2D*>(ProduceFromCode(kClassTexture2D));
    Material* material = static_cast<Material*>(ProduceFromCode(kClassMaterial));
    if (font == nullptr)
        return nullptr;
    if (!names.empty())
    {
        font->SetName(names.front().c_str());
        if (texture)
            texture->SetName(names.front().c_str());
        if (material)
            material->SetName(names.front().c_str());
    }
    // Must come first: SetFontNames refuses fonts that are not dynamic.
    font->m_ConvertCase = kDynamicFont;
    font->SetFontNames(names);
    font->m_Texture = PPtr<Texture>(texture);
    font->m_DefaultMaterial = PPtr<Material>(material);
    font->m_FontSize = std::min(size, kMaxFontSize);
    SetupFontFacesAndMetrics(*font);
    // A reset made by SetFontNames ran before the texture was assigned and stopped there. This one
    // has the texture and the final size, so it sets up the cells.
    font->ResetCachedTexture();
    if (material != nullptr)
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        if (Shader* shader = resources ? CastObjectTo<Shader>(resources->GetResource(kClassShader, "Font.shader")) : nullptr)
            material->SetShader(shader);
        FastPropertyName mainTexture;
        mainTexture.Init("_MainTex");
        material->SetTexture(mainTexture, texture);
    }
    return font;
}

int32_t GetTextFrameCount()
{
    TimeManager* time = static_cast<TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot));
    // Without a time manager the frame stays 0, so all stamped glyphs count as current and a
    // rebuild keeps them.
    return time != nullptr ? time->GetFrameCount() : 0;
}

void AttachFontClass()
{
    // The font engine's set-up and clean-up are handed over as hooks of the class, so there is no
    // separate call for them here.
    AttachClassImplementation(kClassFont, {&ProduceClassInstance<Font>, int(sizeof(Font)), &InitializeFontEngine,
                                           nullptr, &CleanupFontEngine});
}
