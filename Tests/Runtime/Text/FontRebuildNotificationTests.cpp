// The managed side hears of a dynamic font texture rebuild once per request that rebuilt it, however
// many rebuilds (keeping the size, then growing) the request needed; the request comes from a script.
#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Text.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontInternalCalls.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

// Checks how often the rebuild event fires by subscribing a small managed class to it.
// RebuildJournal's static method counts its calls and keeps the font it was given; the test finds
// that method by name, wraps it in a delegate and adds it to the event. One request for six large
// capitals then makes the texture grow. The counters, the event and the graphics limits are shared
// state, so the test zeroes the count before the request and puts the other two back at the end.
ZM_DEFINE_IMAGE(FontRebuildTestImage, "FontRebuildTests");

namespace
{
// A script's handler of Font.textureRebuilt.
class RebuildJournal : public System::Object
{
    ZM_CLASS(RebuildJournal, System::Object)
public:
    static inline int heard = 0;
    static inline ZentuEngine::Font* font = nullptr;
    static void Heard(ZentuEngine::Font* rebuilt)
    {
        ++heard;
        font = rebuilt;
    }
};

TEST(FontRebuildNotification, OneRequestThatRebuildsTwiceNotifiesOnce)
{
    const int savedMaxSize = GetGraphicsCaps().maxTextureSize;
    // A fixed limit leaves the texture room to grow whatever the graphics caps held before.
    GetGraphicsCaps().maxTextureSize = 4096;
    System::Object* wrapper = CreateScriptingObjectForClassID(kClassFont);
    System::Array* names = CreateScriptingArray(GetScriptingManager().GetCommonClasses().systemString, 1);
    *ScriptingArrayReferenceElementAddress(names, 0) =
        reinterpret_cast<System::Object*>(CreateScriptingString("DejaVu Sans"));
    Font_Internal_CreateDynamicFont(wrapper, names, 64);
    Font* font = ScriptingArgumentToNative<Font>(wrapper);
    ASSERT_NE(nullptr, font);
    // The growth check below compares the height with 256, so the starting cell size is pinned
    // down first.
    ASSERT_EQ(256u, font->m_CellSize);

    // The lookup goes by name and number of arguments, and relies on Heard being listed in the
    // class table at the end of the file.
    const zm::MethodRecord* record = zm::FindMethod(RebuildJournal::StaticClass(), "Heard", 1);
    ASSERT_NE(nullptr, record);
    auto* handler = static_cast<ZentuEngine::FontTextureRebuiltHandler*>(
        zm::NewDelegate(ZentuEngine::FontTextureRebuiltHandler::StaticClass(), nullptr, record));
    ZentuEngine::Font::add_textureRebuilt(handler);
    // Zeroed after the font is made, so that only the request below is counted.
    RebuildJournal::heard = 0;
    Font_RequestCharactersInTexture(wrapper, CreateScriptingString("WMQOGD"), 160, 0);
    EXPECT_EQ(6u, font->m_CharacterRects.size());
    EXPECT_GT(font->m_TextureHeight, 256u); // it had to grow, so it rebuilt at least twice
    EXPECT_EQ(1, RebuildJournal::heard);
    // The handler receives the very wrapper the request was made on, not another object for the
    // same font.
    EXPECT_EQ(static_cast<ZentuEngine::Font*>(wrapper), RebuildJournal::font);
    // The event is static and would otherwise keep calling the handler for rebuilds in later
    // tests.
    ZentuEngine::Font::remove_textureRebuilt(handler);

    // Both IDs are read through the font, so this has to happen before the font is deleted.
    const int texture = font->m_Texture.GetInstanceID(), material = font->m_DefaultMaterial.GetInstanceID();
    DeleteObjectByInstanceID(font->GetInstanceID());
    DeleteObjectByInstanceID(texture);
    DeleteObjectByInstanceID(material);
    GetGraphicsCaps().maxTextureSize = savedMaxSize;
}
} // namespace

ZM_BEGIN_CLASS(RebuildJournal, FontRebuildTestImage, "", "RebuildJournal")
ZM_METHOD(Heard, zm::MethodAttr::Public)
ZM_END_CLASS()
