// Fuzz target: the GUIText element's stored form over untrusted bytes, read by the plain streamed
// reader, the byte-swapped reader or through the type tree the code generates (the first byte chooses),
// then laid out the way the GUI layer draws it: its text of any length and bytes, with its stored
// anchor, alignment, sizes, spacing and markup, through the cached text mesh generator into a dynamic
// DejaVu Sans font's texture. Ill-formed UTF-8 lays out as nothing; text past the layout's limit is cut.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextModuleClasses.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
TypeTree g_GUITextTree;
Font* g_Font = nullptr;

class QuietDevice : public GfxDevice
{
};

std::vector<host::SystemFontInfo> NoListedFonts()
{
    return {};
}

host::SystemFontInfo DejaVuSans(const char*, bool, bool)
{
    host::SystemFontInfo info;
    info.family = "DejaVu Sans";
    info.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    return info;
}

GUIText* NewGUIText()
{
    GUIText* text = static_cast<GUIText*>(ProduceObject(kClassGUIText, 0, kMemBaseObject, kCreateObjectDefault));
    text->Reset();
    return text;
}

void StartGUITextReader()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                      &RegisterCameraModuleClasses, &RegisterMeshesModuleClasses, &RegisterTextModuleClasses});
    SetInstalledFontSource({&NoListedFonts, &DejaVuSans});
    SetGfxDevice(ZentuNew<QuietDevice>(kMemGfxDevice));
    GetGraphicsCaps().maxTextureSize = 2048;
    g_Font = static_cast<Font*>(ProduceObject(kClassFont, 0, kMemBaseObject, kCreateObjectDefault));
    g_Font->Reset();
    g_Font->m_ConvertCase = kDynamicFont;
    g_Font->m_FontSize = 16;
    g_Font->m_FontNames = {"DejaVu Sans"};
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    g_Font->m_Texture = PPtr<Texture>(texture);
    SetupFontFacesAndMetrics(*g_Font);
    g_Font->ResetCachedTexture();
    GUIText* text = NewGUIText();
    GenerateObjectTypeTree(*text, g_GUITextTree, kNoTransferFlags);
    DeleteObject(text);
}

void LayOut(GUIText& text)
{
    // Sizes beyond a few hundred pixels only make the texture grow; the rest is laid out as stored.
    text.m_FontSize = text.m_FontSize % 200;
    text.m_Font = PPtr<Font>(g_Font);
    if (TextMeshGenerator* generator = text.GetTextMesh(g_Font))
    {
        volatile float sink = generator->GetTextBounds().width;
        const Rectf rect{0, 0, 300, 200};
        sink = sink + generator->GetCursorPosition(rect, 3).x;
        sink = sink + float(generator->GetCursorIndexAtPosition(rect, Vector2f(40, 10)));
    }
    TextMeshGenerator::FlushCache();
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        StartGUITextReader();
        GUIText* text = NewGUIText();
        text->m_Text = "Score <b>10</b>\t<color=#ff0000>fox</color>\n<size=30>jumps</size><quad width=2 height=1>";
        text->m_Anchor = 4;
        text->m_Alignment = 3;
        seed = StreamedSeed(0, *text);
        DeleteObject(text);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartGUITextReader();
    if (size < 1)
        return 0;
    const uint8_t selector = data[0] % 3;
    GUIText* text = NewGUIText();
    if (selector == 0)
        ReadStreamedFromFuzzInput<StreamedReader>(*text, data + 1, size - 1, kNoTransferFlags);
    else if (selector == 1)
        ReadStreamedFromFuzzInput<SwappedReader>(*text, data + 1, size - 1, kTransferByteSwapped);
    else
        ReadThroughTreeFromFuzzInput(*text, data + 1, size - 1, g_GUITextTree);
    LayOut(*text);
    DeleteObject(text);
    return 0;
}
