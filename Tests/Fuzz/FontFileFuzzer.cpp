// Fuzz target: a font file from outside (a dynamic font's font data) opened as the font's face and
// rasterised. The first byte chooses the rendering mode, the style and the size; the rest is the
// file. Every run opens the faces and metrics (SetupFontFacesAndMetrics) and renders a few
// characters. The built-in seed is DejaVu Sans Mono from fonts-dejavu-core. No fonts count as
// installed, so only the input's faces are searched.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
std::vector<host::SystemFontInfo> NoInstalledFontFiles()
{
    return {};
}

host::SystemFontInfo NoFontFileMatches(const char*, bool, bool)
{
    return host::SystemFontInfo();
}

void StartFontFile()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                      &RegisterTextModuleClasses});
    SetInstalledFontSource({&NoInstalledFontFiles, &NoFontFileMatches});
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
        seed.push_back(0);
        seed.insert(seed.end(), std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFontFile();
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    Font* font = static_cast<Font*>(ProduceObject(kClassFont, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->m_ConvertCase = kDynamicFont;
    font->m_FontNames = {"Fuzz"};
    font->m_FontRenderingMode = selector & 3;
    font->m_FontSize = 16;
    font->m_FontData.resize_uninitialized(size - 1);
    if (size > 1)
        std::memcpy(font->m_FontData.data(), data + 1, size - 1);
    SetupFontFacesAndMetrics(*font);

    const int sizes[4] = {0, 7, 32, 200};
    const int style = (selector >> 2) & 3;
    const int renderSize = sizes[(selector >> 4) & 3];
    volatile uint32_t sum = 0;
    for (uint32_t code : {uint32_t('A'), uint32_t('g'), uint32_t(' '), 0x4E2Du, 0x1F600u})
    {
        RenderedCharacter glyph;
        const uint8_t* pixels = RenderCharacterBitmap(*font, code, renderSize, style, glyph);
        if (pixels == nullptr)
            continue;
        // Every coverage byte the caller would copy into the texture.
        for (int row = 0; row < glyph.rows; ++row)
            for (int column = 0; column < glyph.width; ++column)
                sum = sum + pixels[row * glyph.pitch + column];
    }
    DeleteObject(font);
    return 0;
}
