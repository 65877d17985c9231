// ASCII 33-126 at 16 px through RenderCharacterBitmap (face search, synthetic-style transform, size,
// load and render on the engine's allocator) beside FreeType alone loading and rendering the same
// glyphs of the same file unhinted; and a character that no face has, searched again and again: the
// tables remember the misses, so no font file is opened after the first search.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
constexpr const char* kBenchFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint32_t kFirstCode = 33;
constexpr uint32_t kLastCode = 126;
constexpr int kBenchSize = 16;

std::vector<host::SystemFontInfo> NoListedFonts()
{
    return {};
}

// Every family is the benchmark's file, as fontconfig answers unknown families with its default.
host::SystemFontInfo MatchBenchFont(const char*, bool, bool)
{
    host::SystemFontInfo info;
    info.family = "DejaVu Sans";
    info.path = kBenchFontFile;
    return info;
}

Font& GetBenchFont()
{
    static Font* font = nullptr;
    if (font != nullptr)
        return *font;
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                      &RegisterTextModuleClasses});
    SetInstalledFontSource({&NoListedFonts, &MatchBenchFont});
    font = static_cast<Font*>(ProduceObject(kClassFont, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->m_ConvertCase = kDynamicFont;
    font->m_FontSize = kBenchSize;
    font->m_FontNames = {"DejaVu Sans"};
    SetupFontFacesAndMetrics(*font);
    return *font;
}

void BM_EngineRenderAscii(benchmark::State& state)
{
    Font& font = GetBenchFont();
    int64_t glyphs = 0;
    for (auto _ : state)
        for (uint32_t code = kFirstCode; code <= kLastCode; ++code)
        {
            RenderedCharacter glyph;
            const uint8_t* pixels = RenderCharacterBitmap(font, code, kBenchSize, kFontStyleNormal, glyph);
            benchmark::DoNotOptimize(pixels);
            benchmark::DoNotOptimize(glyph);
            glyphs += pixels != nullptr;
        }
    state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_EngineRenderAscii);

void BM_FreeTypeRenderAscii(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kBenchFontFile, 0, &face) != 0)
    {
        state.SkipWithError("FreeType cannot open the font");
        return;
    }
    FT_Set_Char_Size(face, 0, kBenchSize * 64, 72, 72);
    int64_t glyphs = 0;
    for (auto _ : state)
        for (uint32_t code = kFirstCode; code <= kLastCode; ++code)
        {
            const FT_UInt index = FT_Get_Char_Index(face, code);
            if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) != 0 ||
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                continue;
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
            benchmark::ClobberMemory();
            ++glyphs;
        }
    state.SetItemsProcessed(glyphs);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRenderAscii);

void BM_EngineCharacterNoFaceHas(benchmark::State& state)
{
    Font& font = GetBenchFont();
    RenderedCharacter glyph;
    // The first search enumerates and opens what it must; the measured ones open nothing.
    RenderCharacterBitmap(font, 0x10FFFD, kBenchSize, kFontStyleBold, glyph);
    const uint64_t opened = GetFontFileOpenCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderCharacterBitmap(font, 0x10FFFD, kBenchSize, kFontStyleBold, glyph));
    state.counters["files_opened"] = double(GetFontFileOpenCount() - opened);
}
BENCHMARK(BM_EngineCharacterNoFaceHas);
} // namespace
