#include "Runtime/Text/FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include <cmath>
#include <set>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/Text/Font.h"

namespace
{
// Where a face lives. An empty path is a remembered miss; face index -1 is an installed file whose
// faces have not been enumerated yet.
struct FontFileRef
{
    EngineString path;
    int faceIndex = 0;
    bool operator==(const FontFileRef& other) const { return faceIndex == other.faceIndex && path == other.path; }
};

typedef std::map<FontFaceKey, FontFileRef, std::less<FontFaceKey>,
                 stl_allocator<std::pair<const FontFaceKey, FontFileRef>, kMemFont>>
    OSFontTable;
typedef std::set<EngineString, std::less<EngineString>, stl_allocator<EngineString, kMemFont>> ScannedFontFiles;
typedef std::vector<EngineString, stl_allocator<EngineString, kMemFont>> FallbackFontNames;

FT_Library s_FreeType = nullptr;
FT_Memory s_FreeTypeMemory = nullptr;
bool s_FreeTypeInitialized = false;
OSFontTable* s_OSFontTable = nullptr;
ScannedFontFiles* s_ScannedFontFiles = nullptr;
FallbackFontNames* s_FallbackNames = nullptr;
FT_Bitmap s_ConversionBitmap;
bool s_ConversionBitmapInitialized = false;
uint64_t s_FontFileOpenCount = 0;
InstalledFontSource s_InstalledFonts = {&host::ListInstalledFonts, &host::MatchInstalledFont};

constexpr int kFreeTypeOutOfMemory = 7;
constexpr FT_Fixed kFixedOne = 0x10000;
constexpr FT_Fixed kSyntheticBoldStretch = 0x14000;
constexpr FT_Fixed kSyntheticItalicShear = 0x4000;
constexpr const char* kUnreadableFontName = "Unreadeable font name.";

void* FreeTypeAllocate(FT_Memory, long size)
{
    return ZENTU_MALLOC_ALIGNED(kMemFont, size_t(size), 16);
}

void FreeTypeFree(FT_Memory, void* block)
{
    ZENTU_FREE(kMemFont, block);
}

void* FreeTypeReallocate(FT_Memory, long, long newSize, void* block)
{
    return ReallocateWithLabel(block, size_t(newSize), 16, kMemFont, kAllocateNone, __FILE__, __LINE__);
}

// FreeType's bold bit to bit 0, its italic bit to bit 1.
int FontStyleFromFaceFlags(FT_Long styleFlags)
{
    return int(((styleFlags & FT_STYLE_FLAG_BOLD) >> 1) | ((styleFlags & FT_STYLE_FLAG_ITALIC) << 1));
}

OSFontTable& GetOSFontTable()
{
    if (s_OSFontTable == nullptr)
    {
        s_OSFontTable = ZentuNew<OSFontTable>(kMemFont);
        s_ScannedFontFiles = ZentuNew<ScannedFontFiles>(kMemFont);
    }
    return *s_OSFontTable;
}

void AddOSFontEntry(const FontFaceKey& key, const FontFileRef& value)
{
    OSFontTable& table = GetOSFontTable();
    auto found = table.find(key);
    if (found != table.end() && (found->second == value || found->second.faceIndex != -1))
        return;
    table[key] = value;
}

FT_Face OpenFileFace(const EngineString& path, int faceIndex)
{
    if (s_FreeType == nullptr)
        return nullptr;
    ++s_FontFileOpenCount;
    FT_Face face = nullptr;
    if (FT_New_Face(s_FreeType, path.c_str(), faceIndex, &face) != 0)
        return nullptr;
    return face;
}

// Puts every scalable named face of the file into the table.
void RegisterFontFileFaces(const EngineString& path)
{
    long faceCount = 1;
    for (long index = 0; index < faceCount; ++index)
    {
        FT_Face face = OpenFileFace(path, int(index));
        if (face == nullptr)
            continue;
        faceCount = face->num_faces;
        if (face->family_name != nullptr && (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0)
        {
            FontFaceKey key{EngineString(face->family_name), FontStyleFromFaceFlags(face->style_flags)};
            AddOSFontEntry(key, FontFileRef{path, int(index)});
        }
        FT_Done_Face(face);
    }
}

void SetMiss(OSFontTable& table, const FontFaceKey& key)
{
    table[key] = FontFileRef{EngineString(), 0};
}

// The table's entry for the key, resolving installed files and aliases through the platform's match.
FontFileRef ResolveFontFile(const FontFaceKey& key)
{
    OSFontTable& table = GetOSFontTable();
    auto found = table.find(key);
    if (found != table.end() && found->second.faceIndex != -1)
        return found->second;

    const host::SystemFontInfo match =
        s_InstalledFonts.match(key.name.c_str(), (key.style & kFontStyleBold) != 0, (key.style & kFontStyleItalic) != 0);
    if (match.path.empty())
    {
        SetMiss(table, key);
        return table[key];
    }
    const EngineString matchPath(match.path.c_str());
    if (s_ScannedFontFiles->insert(matchPath).second)
        RegisterFontFileFaces(matchPath);
    else if (key.name == match.family.c_str())
    {
        // The file was enumerated before and did not give this key a face.
        SetMiss(table, key);
        return table[key];
    }

    if (key.name == match.family.c_str())
    {
        found = table.find(key);
        if (found == table.end() || found->second.faceIndex == -1)
            SetMiss(table, key);
        return table[key];
    }
    // An alias: the platform answered with another family; the request shares that family's face.
    // Aliases resolve also when an earlier lookup enumerated the file already, so a name resolves the
    // same way whatever was looked up before it.
    const FontFaceKey matchKey{EngineString(match.family.c_str()), int(match.bold) | int(match.italic) << 1};
    auto matched = table.find(matchKey);
    if (matched != table.end() && matched->second.faceIndex != -1)
    {
        const FontFileRef value = matched->second;
        table[key] = value;
        return value;
    }
    SetMiss(table, key);
    SetMiss(table, matchKey);
    return table[key];
}

FT_Face LoadFaceForKey(FontFaceCache& cache, const FontFaceKey& key)
{
    const FontFileRef file = ResolveFontFile(key);
    if (file.path.empty())
        return nullptr;
    FontFaceHandle& slot = cache[key];
    slot = OpenFileFace(file.path, file.faceIndex);
    return slot;
}

FT_Face GetFace(FontFaceCache& cache, const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbackFonts)
{
    auto own = cache.find(key);
    if (own != cache.end())
        return own->second;
    for (const PPtr<Font>& reference : fallbackFonts)
    {
        Font* fallback = reference.Dereference();
        if (fallback == nullptr)
            continue;
        auto entry = fallback->m_FaceCache.find(key);
        if (entry != fallback->m_FaceCache.end())
            return entry->second;
    }
    return LoadFaceForKey(cache, key);
}

FT_Face GetFaceWithCharacter(FontFaceCache& cache, const FontFaceKey& key,
                             const std::vector<PPtr<Font>>& fallbackFonts, uint32_t code)
{
    FT_Face face = GetFace(cache, key, fallbackFonts);
    if (face != nullptr && FT_Get_Char_Index(face, code) != 0)
        return face;
    if (key.style == 0)
        return nullptr;
    face = GetFace(cache, FontFaceKey{key.name, 0}, fallbackFonts);
    if (face != nullptr && FT_Get_Char_Index(face, code) != 0)
        return face;
    return nullptr;
}

// Removes the first occurrence of part from name; false when there is none.
bool RemoveNamePart(EngineString& name, const char* part)
{
    const size_t at = name.find(part);
    if (at == EngineString::npos)
        return false;
    name.erase(at, std::char_traits<char>::length(part));
    return true;
}

const FallbackFontNames& GetOSFallbackFontNames()
{
    if (s_FallbackNames == nullptr)
        s_FallbackNames = ZentuNew<FallbackFontNames>(kMemFont);
    if (s_FallbackNames->empty())
    {
        for (const char* name :
             {"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim", "MS Gothic"})
            s_FallbackNames->emplace_back(name);
        for (const char* const* name = host::GetPlatformFallbackFontNames(); *name != nullptr; ++name)
            s_FallbackNames->emplace_back(*name);
        s_FallbackNames->emplace_back("LastResort");
    }
    return *s_FallbackNames;
}

// Sets the face to the font's size and takes ascent and line spacing from it; false for a face
// without a design size.
bool ReadMetrics(FT_Face face, Font& font)
{
    if (face->units_per_EM == 0)
        return false;
    FT_Set_Pixel_Sizes(face, FT_UInt(font.m_FontSize > 0 ? font.m_FontSize : 0), 0);
    const float pixelsPerEm = float(face->size->metrics.y_ppem);
    const float unitsPerEm = float(face->units_per_EM);
    font.m_Ascent = float(face->ascender) * pixelsPerEm / unitsPerEm;
    font.m_LineSpacing = float(face->height) * pixelsPerEm / unitsPerEm;
    return true;
}

FT_Face OpenMemoryFace(const Font& font)
{
    if (s_FreeType == nullptr)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(s_FreeType, reinterpret_cast<const FT_Byte*>(font.m_FontData.data()),
                           FT_Long(font.m_FontData.size()), 0, &face) != 0)
        return nullptr;
    return face;
}

void OpenFontDataFaces(Font& font)
{
    FT_Face face = OpenMemoryFace(font);
    if (face == nullptr)
    {
        font.m_FontDataFailed = true;
        ErrorString("Failed to load font from memory", font.GetInstanceID());
        return;
    }
    const EngineString family(face->family_name != nullptr ? face->family_name : kUnreadableFontName);
    if (font.m_FontNames.empty() || font.m_FontNames.front() != family)
        font.m_FontNames.insert(font.m_FontNames.begin(), family);
    const int style = FontStyleFromFaceFlags(face->style_flags);
    FontFaceHandle& slot = font.m_FaceCache[FontFaceKey{family, style}];
    if (slot != nullptr)
        FT_Done_Face(slot);
    slot = face;
    if (style == 0)
        return;
    // Requests for the family's regular style find this face too.
    if (FT_Face regular = OpenMemoryFace(font))
    {
        FontFaceHandle& regularSlot = font.m_FaceCache[FontFaceKey{family, 0}];
        if (regularSlot != nullptr)
            FT_Done_Face(regularSlot);
        regularSlot = regular;
    }
}

// Converts a bitmap of another pixel mode into the 8-bit conversion bitmap; null on failure.
const FT_Bitmap* ConvertToCoverage(const FT_Bitmap& source)
{
    if (!s_ConversionBitmapInitialized)
    {
        FT_Bitmap_New(&s_ConversionBitmap);
        s_ConversionBitmapInitialized = true;
    }
    if (FT_Bitmap_Convert(s_FreeType, &source, &s_ConversionBitmap, 4) != 0)
        return nullptr;
    if (s_ConversionBitmap.num_grays != 256 && s_ConversionBitmap.num_grays > 1)
    {
        const int scale = 255 / (s_ConversionBitmap.num_grays - 1);
        const size_t bytes = size_t(s_ConversionBitmap.rows) * size_t(std::abs(s_ConversionBitmap.pitch));
        for (size_t i = 0; i < bytes; ++i)
            s_ConversionBitmap.buffer[i] = uint8_t(s_ConversionBitmap.buffer[i] * scale);
    }
    return &s_ConversionBitmap;
}

void ResetInstalledFontTables()
{
    ZentuDelete(s_OSFontTable, kMemFont);
    ZentuDelete(s_ScannedFontFiles, kMemFont);
    ZentuDelete(s_FallbackNames, kMemFont);
    s_OSFontTable = nullptr;
    s_ScannedFontFiles = nullptr;
    s_FallbackNames = nullptr;
}
} // namespace

int InitFreeTypeWithEngineMemory()
{
    s_FreeTypeMemory = static_cast<FT_Memory>(
        AllocateWithLabel(sizeof(FT_MemoryRec_), 16, kMemFont, kAllocateMayFail, __FILE__, __LINE__));
    if (s_FreeTypeMemory == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return kFreeTypeOutOfMemory;
    }
    s_FreeTypeMemory->user = nullptr;
    s_FreeTypeMemory->alloc = &FreeTypeAllocate;
    s_FreeTypeMemory->free = &FreeTypeFree;
    s_FreeTypeMemory->realloc = &FreeTypeReallocate;
    const FT_Error error = FT_New_Library(s_FreeTypeMemory, &s_FreeType);
    if (error != 0)
    {
        ZENTU_FREE(kMemFont, s_FreeTypeMemory);
        s_FreeTypeMemory = nullptr;
        s_FreeType = nullptr;
        return error;
    }
    FT_Add_Default_Modules(s_FreeType);
    return 0;
}

void InitializeFontEngine()
{
    if (s_FallbackNames == nullptr)
        s_FallbackNames = ZentuNew<FallbackFontNames>(kMemFont);
    if (InitFreeTypeWithEngineMemory() != 0)
        ErrorString("Could not initialize FreeType");
    s_FreeTypeInitialized = true;
}

void CleanupFontEngine()
{
    if (s_ConversionBitmapInitialized)
    {
        FT_Bitmap_Done(s_FreeType, &s_ConversionBitmap);
        s_ConversionBitmapInitialized = false;
    }
    if (s_FreeTypeInitialized && s_FreeType != nullptr)
    {
        FT_Done_Library(s_FreeType);
        s_FreeType = nullptr;
        ZENTU_FREE(kMemFont, s_FreeTypeMemory);
        s_FreeTypeMemory = nullptr;
    }
    s_FreeTypeInitialized = false;
    ResetInstalledFontTables();
}

void GetOSInstalledFontNames(std::vector<EngineString>& names)
{
    if (s_OSFontTable == nullptr)
    {
        GetOSFontTable();
        for (const host::SystemFontInfo& font : s_InstalledFonts.list())
        {
            if (font.family.empty())
                continue;
            AddOSFontEntry(FontFaceKey{EngineString(font.family.c_str()), int(font.bold) | int(font.italic) << 1},
                           FontFileRef{EngineString(font.path.c_str()), -1});
        }
    }
    static const char* const kStyleSuffixes[] = {"", " Bold", " Italic", " Bold Italic"};
    for (const auto& entry : *s_OSFontTable)
        names.push_back(entry.first.name + kStyleSuffixes[entry.first.style & 3]);
}

FontFaceHandle FindFaceForCharacter(FontFaceCache& cache, const std::vector<EngineString>& names,
                                    const std::vector<PPtr<Font>>& fallbackFonts, int style, uint32_t code)
{
    for (const EngineString& name : names)
    {
        if (FT_Face face = GetFaceWithCharacter(cache, FontFaceKey{name, style}, fallbackFonts, code))
            return face;
        FontFaceKey derived{name, style};
        bool changed = false;
        if (RemoveNamePart(derived.name, " Bold"))
        {
            derived.style |= kFontStyleBold;
            changed = true;
        }
        if (RemoveNamePart(derived.name, " Italic"))
        {
            derived.style |= kFontStyleItalic;
            changed = true;
        }
        if (!changed)
            continue;
        if (FT_Face face = GetFaceWithCharacter(cache, derived, fallbackFonts, code))
            return face;
    }
    for (const EngineString& name : GetOSFallbackFontNames())
        if (FT_Face face = GetFaceWithCharacter(cache, FontFaceKey{name, style}, fallbackFonts, code))
            return face;
    return nullptr;
}

void SetupFontFacesAndMetrics(Font& font)
{
    if (!font.m_FontData.empty() && font.m_FaceCache.empty() && !font.m_FontDataFailed)
        OpenFontDataFaces(font);
    if (font.m_Ascent != 0.0f)
        return;
    for (const EngineString& name : font.m_FontNames)
        if (FT_Face face = GetFace(font.m_FaceCache, FontFaceKey{name, 0}, font.m_FallbackFonts))
            if (ReadMetrics(face, font))
                return;
    for (const EngineString& name : GetOSFallbackFontNames())
        if (FT_Face face = GetFace(font.m_FaceCache, FontFaceKey{name, 0}, font.m_FallbackFonts))
            if (ReadMetrics(face, font))
                return;
}

int32_t GetFreeTypeLoadFlags(int renderingMode)
{
    switch (renderingMode)
    {
    case 0:
    case 3:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    default:
        ErrorString("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

const uint8_t* RenderCharacterBitmap(Font& font, uint32_t code, int size, int style, RenderedCharacter& out)
{
    if (size == 0)
        size = font.m_FontSize;
    if (size <= 0 || s_FreeType == nullptr)
        return nullptr;
    FT_Face face = FindFaceForCharacter(font.m_FaceCache, font.m_FontNames, font.m_FallbackFonts, style, code);
    if (face == nullptr)
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        Font* builtin = resources ? CastObjectTo<Font>(resources->GetResource(kClassFont, "Arial.ttf")) : nullptr;
        if (builtin == nullptr)
            return nullptr;
        face = FindFaceForCharacter(builtin->m_FaceCache, builtin->m_FontNames, builtin->m_FallbackFonts, style, code);
        if (face == nullptr)
            return nullptr;
    }

    FT_Matrix transform;
    transform.xx = (style & kFontStyleBold) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0 ? kSyntheticBoldStretch
                                                                                                  : kFixedOne;
    transform.xy =
        (style & kFontStyleItalic) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0 ? kSyntheticItalicShear : 0;
    transform.yx = 0;
    transform.yy = kFixedOne;
    FT_Set_Transform(face, &transform, nullptr);
    // A face usually renders at one size over and over; asking FreeType again recomputes its scales.
    const FT_Size_Metrics& current = face->size->metrics;
    if (current.x_ppem != size || current.y_ppem != size)
        FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 72, 72);

    const FT_UInt glyph = FT_Get_Char_Index(face, code);
    if (glyph == 0)
        return nullptr;
    const int32_t loadFlags = GetFreeTypeLoadFlags(font.m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyph, loadFlags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_Render_Mode((loadFlags >> 16) & 15)) != 0)
        return nullptr;

    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        bitmap = ConvertToCoverage(slot->bitmap);
        if (bitmap == nullptr)
            return nullptr;
    }
    out.width = int(bitmap->width);
    out.rows = int(bitmap->rows);
    out.pitch = bitmap->pitch;
    out.vert = Rectf{float(slot->bitmap_left), float(slot->bitmap_top) - font.m_Ascent, float(bitmap->width),
                     -float(bitmap->rows)};
    out.advance = int(std::floor(float(slot->advance.x) / 64.0f + 0.5f));
    return bitmap->rows * bitmap->width != 0 ? bitmap->buffer : nullptr;
}

void CloseFontFaces(FontFaceCache& cache)
{
    // Once FreeType is shut down its faces are gone with it: a font destroyed later only forgets them.
    if (s_FreeType != nullptr)
        for (auto& entry : cache)
            if (entry.second != nullptr)
                FT_Done_Face(entry.second);
    cache.clear();
}

void SetInstalledFontSource(const InstalledFontSource& source)
{
    s_InstalledFonts = source;
    ResetInstalledFontTables();
}

InstalledFontSource GetHostInstalledFontSource()
{
    return {&host::ListInstalledFonts, &host::MatchInstalledFont};
}

uint64_t GetFontFileOpenCount()
{
    return s_FontFileOpenCount;
}
