// Fuzz target: the font asset's stored form over untrusted bytes. The first byte chooses the reader:
// the plain streamed read, the byte-swapped read, or the type-tree-driven read against the tree the
// code generates, stored as layout version 4 or 3 (a possible grid font) or 1. Each read font is then
// awakened as a loaded font is (character tables, and for a dynamic font its stored font data opened
// as a face) and asked for characters the way text layout asks. No fonts count as installed, so a run
// depends on the input alone.
#include <cstdint>
#include <vector>

#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
TypeTree g_FontTrees[3];

std::vector<host::SystemFontInfo> NoInstalledFonts()
{
    return {};
}

host::SystemFontInfo NoFontMatches(const char*, bool, bool)
{
    return host::SystemFontInfo();
}

Font* NewFont()
{
    Font* font = static_cast<Font*>(ProduceObject(kClassFont, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    return font;
}

void StartFontReader()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                      &RegisterTextModuleClasses});
    SetInstalledFontSource({&NoInstalledFonts, &NoFontMatches});
    Font* font = NewFont();
    const int versions[3] = {4, 3, 1};
    for (int i = 0; i < 3; ++i)
    {
        GenerateObjectTypeTree(*font, g_FontTrees[i], kNoTransferFlags);
        g_FontTrees[i].GetNode(g_FontTrees[i].Root()).m_Version = versions[i];
    }
    DeleteObject(font);
}

void UseFont(Font& font)
{
    font.Awake(kAwakeFromLoad);
    volatile float sum = 0.0f;
    Rectf vert, uv;
    bool flipped = false;
    for (uint32_t code : {0u, 32u, 65u, 97u, 255u, 256u, 0x4E2Du, 0xFFFFFFFFu})
        for (int size : {0, 16, 600})
        {
            sum = sum + font.GetCharacterAdvance(code, size, 0) + float(font.HasCharacterForSizeStyle(code, size, 1));
            font.GetCharacterInfo(code, size, 0, vert, uv, flipped);
            sum = sum + vert.width + uv.height + float(font.HasCharacter(code));
        }
    if (font.IsDynamic())
    {
        RenderedCharacter glyph;
        const uint8_t* pixels = RenderCharacterBitmap(font, 'A', 12, kFontStyleBold, glyph);
        if (pixels != nullptr && glyph.rows > 0 && glyph.width > 0)
            sum = sum + pixels[(glyph.rows - 1) * glyph.pitch + glyph.width - 1];
    }
}

template <class Reader>
void ReadFontStreamed(const uint8_t* data, size_t size, TransferFlags flags)
{
    Font* font = NewFont();
    ReadStreamedFromFuzzInput<Reader>(*font, data, size, flags);
    UseFont(*font);
    DeleteObject(font);
}

void ReadFontThroughTree(const uint8_t* data, size_t size, const TypeTree& tree)
{
    Font* font = NewFont();
    ReadThroughTreeFromFuzzInput(*font, data, size, tree);
    UseFont(*font);
    DeleteObject(font);
}
} // namespace

// A static font with a few records and kerning pairs, behind the selector byte 2 (the tree read).
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        StartFontReader();
        Font* font = NewFont();
        font->m_AsciiStartOffset = 32;
        font->m_FontSize = 16;
        for (uint32_t index : {33u, 34u, 300u})
        {
            CharacterInfo info;
            info.index = index;
            info.width = 7.0f;
            font->m_CharacterRects.push_back(info);
        }
        font->m_KerningValues.entries = {{{'A', 'V'}, -1.0f}};
        font->m_FontNames = {"Reef"};
        seed = StreamedSeed(2, *font);
        DeleteObject(font);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFontReader();
    if (size < 1)
        return 0;
    const uint8_t selector = data[0] % 5;
    data += 1;
    size -= 1;
    if (selector == 0)
        ReadFontStreamed<StreamedReader>(data, size, kNoTransferFlags);
    else if (selector == 1)
        ReadFontStreamed<SwappedReader>(data, size, kTransferByteSwapped);
    else
        ReadFontThroughTree(data, size, g_FontTrees[selector - 2]);
    return 0;
}
