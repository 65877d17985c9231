// The dynamic font texture and text layout, each beside FreeType doing the same work alone on the same
// file: 94 new ASCII glyphs requested into an empty 1024 x 1024 atlas through the CPU pixels (render,
// pack, write) beside FreeType loading and rendering them; the request's cost per glyph when the cell
// it packs into is nearly full; a cache hit among N cached text meshes; and a 100-character, three-line
// text laid out into a new mesh beside a plain character-index and advance loop over the same text.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextModuleClasses.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
constexpr const char* kBenchFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint16_t kFirstCode = 33;
constexpr uint16_t kLastCode = 126;

// A device that takes every upload and draws nothing.
class QuietDevice : public GfxDevice
{
};

std::vector<host::SystemFontInfo> NoListedFonts()
{
    return {};
}

host::SystemFontInfo MatchBenchFont(const char*, bool, bool)
{
    host::SystemFontInfo info;
    info.family = "DejaVu Sans";
    info.path = kBenchFontFile;
    return info;
}

void StartBench()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                      &RegisterCameraModuleClasses, &RegisterMeshesModuleClasses, &RegisterTextModuleClasses});
    SetInstalledFontSource({&NoListedFonts, &MatchBenchFont});
    SetGfxDevice(ZentuNew<QuietDevice>(kMemGfxDevice));
    GetGraphicsCaps().maxTextureSize = 4096;
    GetGraphicsCaps().updateFontTexturesOnCPU = true;
}

// A dynamic font of the size with its own texture, grown to 1024 x 1024.
Font& NewBenchFont(int size)
{
    StartBench();
    Font* font = static_cast<Font*>(ProduceObject(kClassFont, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->m_ConvertCase = kDynamicFont;
    font->m_FontSize = size;
    font->m_FontNames = {"DejaVu Sans"};
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->Awake(kAwakeDefault);
    font->m_Texture = PPtr<Texture>(texture);
    font->m_TextureWidth = font->m_TextureHeight = 1024;
    SetupFontFacesAndMetrics(*font);
    font->ResetCachedTexture();
    return *font;
}

std::vector<uint16_t> Ascii()
{
    std::vector<uint16_t> text;
    for (uint16_t c = kFirstCode; c <= kLastCode; ++c)
        text.push_back(c);
    return text;
}

void BM_RequestNewAsciiGlyphs(benchmark::State& state)
{
    const int size = int(state.range(0));
    Font& font = NewBenchFont(size);
    const std::vector<uint16_t> text = Ascii();
    for (auto _ : state)
    {
        state.PauseTiming();
        font.ResetCachedTexture();
        state.ResumeTiming();
        benchmark::DoNotOptimize(font.RequestCharactersInTexture(text.data(), int(text.size()), size, 1, 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(font.m_CharacterRects.size()));
    state.counters["atlas"] = double(font.m_TextureWidth);
}
BENCHMARK(BM_RequestNewAsciiGlyphs)->Arg(16)->Arg(32);

void BM_FreeTypeRenderAsciiAlone(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kBenchFontFile, 0, &face) != 0)
    {
        state.SkipWithError("FreeType cannot open the font");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(state.range(0)));
    int64_t glyphs = 0;
    for (auto _ : state)
        for (uint16_t code = kFirstCode; code <= kLastCode; ++code)
        {
            if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
                continue;
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
            benchmark::ClobberMemory();
            ++glyphs;
        }
    state.SetItemsProcessed(glyphs);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRenderAsciiAlone)->Arg(16)->Arg(32);

// 16 px glyphs into 128 x 128 cells: the texture is filled with Latin-1 and Greek until the current
// cell holds most of what it can, then 8 Cyrillic letters are requested; per glyph, compare with the
// empty-atlas request above.
void BM_RequestIntoANearlyFullCell(benchmark::State& state)
{
    Font& font = NewBenchFont(16);
    std::vector<uint16_t> filler;
    for (uint16_t c = 0xA1; c <= 0xFF; ++c)
        filler.push_back(c);
    std::vector<uint16_t> fresh;
    for (uint16_t c = 0x410; c < 0x418; ++c)
        fresh.push_back(c);
    size_t usedRects = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        font.ResetCachedTexture();
        font.RequestCharactersInTexture(filler.data(), int(filler.size()), 16, 1, 0);
        usedRects = font.m_UsedRects.size();
        state.ResumeTiming();
        benchmark::DoNotOptimize(font.RequestCharactersInTexture(fresh.data(), int(fresh.size()), 16, 1, 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fresh.size()));
    state.counters["glyphs_in_cell"] = double(usedRects);
}
BENCHMARK(BM_RequestIntoANearlyFullCell);

std::u16string Label(int n)
{
    std::u16string text = u"Score " + std::u16string(34, u'x');
    for (int k = 0; k < 4; ++k)
        text[size_t(6 + k)] = char16_t(u'0' + (n >> (3 * k)) % 8);
    text[10] = char16_t(u'a' + n % 26);
    text[11] = char16_t(u'a' + (n / 26) % 26);
    return text; // 40 characters, one per n
}

TextMeshGenerator* GetLabel(Font& font, const std::u16string& text)
{
    return TextMeshGenerator::Get(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), &font, 0, 0, true,
                                  true, PackedColorRGBA(255, 255, 255, 255), 0, 0, 0.0f, 4.0f, 1.0f, 1.0f);
}

void BM_TextMeshCacheHit(benchmark::State& state)
{
    static Font& font = NewBenchFont(16);
    TextMeshGenerator::FlushCache();
    const int count = int(state.range(0));
    for (int n = 0; n < count; ++n)
        GetLabel(font, Label(n));
    const std::u16string wanted = Label(count - 1); // the last one scanned
    for (auto _ : state)
        benchmark::DoNotOptimize(GetLabel(font, wanted));
    state.counters["cached"] = double(TextMeshGenerator::GetCacheSize());
    TextMeshGenerator::FlushCache();
}
BENCHMARK(BM_TextMeshCacheHit)->Arg(50)->Arg(200)->Arg(1000);

const std::u16string kThreeLines = u"The quick brown fox jumps over the lazy dog.\n"
                                   u"Pack my box with five dozen liquor jugs!\n"
                                   u"Sphinx of black quartz.";

void BM_LayoutThreeLinesIntoAMesh(benchmark::State& state)
{
    static Font& font = NewBenchFont(16);
    GetLabel(font, kThreeLines); // glyphs in the texture
    for (auto _ : state)
    {
        state.PauseTiming();
        TextMeshGenerator::FlushCache();
        state.ResumeTiming();
        benchmark::DoNotOptimize(GetLabel(font, kThreeLines));
    }
    state.counters["characters"] = double(kThreeLines.size());
    TextMeshGenerator::FlushCache();
}
BENCHMARK(BM_LayoutThreeLinesIntoAMesh);

void BM_FreeTypeAdvancesOfThreeLines(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kBenchFontFile, 0, &face) != 0)
    {
        state.SkipWithError("FreeType cannot open the font");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 16);
    for (auto _ : state)
    {
        FT_Fixed pen = 0;
        for (char16_t c : kThreeLines)
        {
            FT_Fixed advance = 0;
            FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT, &advance);
            pen += advance;
        }
        benchmark::DoNotOptimize(pen);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeAdvancesOfThreeLines);
} // namespace
