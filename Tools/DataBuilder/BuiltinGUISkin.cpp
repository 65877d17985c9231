/*
 * Builds the game's GUI skin together with its script asset and hands both to the asset file
 * writer under fixed path IDs. The looks come from a constant table: each row becomes a managed
 * style whose native part receives texture instance IDs, colours, offsets and layout values. The
 * styles fill the slots of the managed instance behind a script behaviour, which must pass a write
 * and read-back check before anything reaches the writer. Font and textures are searched among the
 * existing objects, so they have to be made first; a missing one ends the work with a message in
 * error.
 */
#include "Tools/DataBuilder/BuiltinGUISkin.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "Managed/ZentuEngine/GUISkin.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/Text.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/StreamRoundTrip.h"

namespace
{
// The writer refuses a path ID that is already taken, so no other object placed in the same file
// may use these two.
constexpr int64_t kGameSkinPathID = 11000;
constexpr int64_t kGUISkinScriptPathID = 12001;

// The name must match exactly, including case and spaces. Among several objects of the same name
// the first one collected wins; null means there is none.
Object* FindBuiltinObject(int classID, const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    CollectObjectsOfClass(classID, objects, false);
    for (Object* object : objects)
        if (std::strcmp(object->GetName(), name) == 0)
            return object;
    return nullptr;
}

// How one style slot looks: its state backgrounds (skin texture names without "GameSkin/" and ".png",
// null for none), one text colour for every state, the offsets as left, right, top, bottom, and the
// layout settings. The textures are nine-sliced, so each border matches its texture's rim.
struct StyleLook
{
    const char* states[GUIStyle::kStateCount]; // normal, hover, active, focused, on normal, on hover, on active, on focused
    float textColor[4];
    // FillStyle copies these by index, so the four groups must stay in the order of the native
    // style's m_Offsets.
    int32_t offsets[GUIStyle::kRectOffsetCount][4]; // border, margin, padding, overflow
    int32_t alignment;                               // TextAnchor
    bool wordWrap;
    int32_t textClipping; // 0 overflow, 1 clip
    int32_t imagePosition;
    // The slider and scrollbar rows show how these work with the stretch flags: horizontal bars
    // and thumbs fix the height at 12 and stretch in width, vertical ones fix the width at 12 and
    // stretch in height.
    float fixedWidth;
    float fixedHeight;
    bool stretchWidth;
    bool stretchHeight;
};

// Just the anchors that the table needs; FillStyle stores them as plain integers in m_Alignment.
constexpr int32_t kUpperLeft = 0, kUpperCenter = 1, kMiddleCenter = 4;

// The text colour shared by most rows; the box, the window and the two text fields spell out their
// own. It is a macro so that it can stand as a braced initializer inside a row, and it is
// undefined again after the table.
#define ZENTU_SKIN_TEXT {0.9f, 0.9f, 0.9f, 1.0f}
// In the skin's slot order (ZENTU_GUISKIN_SLOTS).
const StyleLook kStyleLooks[] = {
    // box
    {{"box", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, {0.8f, 0.8f, 0.8f, 1.0f},
     {{6, 6, 6, 6}, {4, 4, 4, 4}, {4, 4, 4, 4}, {0, 0, 0, 0}}, kUpperCenter, false, 0, kImageLeft, 0, 0, true, false},
    // button
    {{"button", "button hover", "button active", nullptr, "button on", "button on hover", "button active", nullptr},
     ZENTU_SKIN_TEXT, {{6, 6, 6, 4}, {4, 4, 4, 4}, {6, 6, 3, 3}, {0, 0, 0, 0}}, kMiddleCenter, false, 1, kImageLeft, 0,
     0, true, false},
    // toggle: the box is 14 x 14 texels at the top left, the text starts after it; the borders take one
    // clear texel more, so that the stretched middle, filtered, never smears the box's rim beside or below it
    {{"toggle", "toggle hover", "toggle active", nullptr, "toggle on", "toggle on hover", "toggle on active", nullptr},
     ZENTU_SKIN_TEXT, {{15, 0, 15, 0}, {4, 4, 4, 4}, {18, 0, 3, 0}, {-1, 0, -4, 0}}, kUpperLeft, false, 1, kImageLeft,
     0, 0, true, false},
    // label
    {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ZENTU_SKIN_TEXT,
     {{0, 0, 0, 0}, {4, 4, 4, 4}, {3, 3, 3, 3}, {0, 0, 0, 0}}, kUpperLeft, true, 1, kImageLeft, 0, 0, true, false},
    // window: the title band is the top 6 texels of the texture, the title sits in the padding above the content
    {{"window", nullptr, nullptr, nullptr, "window on", nullptr, nullptr, nullptr}, {1.0f, 1.0f, 1.0f, 1.0f},
     {{8, 8, 8, 8}, {0, 0, 0, 0}, {8, 8, 20, 8}, {0, 0, 0, 0}}, kUpperCenter, false, 1, kImageLeft, 0, 0, true, false},
    // textfield
    {{"textfield", "textfield hover", nullptr, "textfield on", nullptr, nullptr, nullptr, nullptr},
     {0.8f, 0.8f, 0.8f, 1.0f}, {{3, 3, 3, 3}, {4, 4, 4, 4}, {3, 3, 3, 3}, {0, 0, 0, 0}}, kUpperLeft, false, 1,
     kImageLeft, 0, 0, true, false},
    // textarea
    {{"textfield", "textfield hover", nullptr, "textfield on", nullptr, nullptr, nullptr, nullptr},
     {0.8f, 0.8f, 0.8f, 1.0f}, {{3, 3, 3, 3}, {4, 4, 4, 4}, {3, 3, 3, 3}, {0, 0, 0, 0}}, kUpperLeft, true, 1,
     kImageLeft, 0, 0, true, false},
    // horizontalslider
    {{"horizontalslider", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ZENTU_SKIN_TEXT,
     {{3, 3, 0, 0}, {4, 4, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}}, kUpperLeft, false, 0, kImageOnly, 0, 12, true, false},
    // horizontalsliderthumb
    {{"slider thumb", "slidert humb hover", "slider thumb active", nullptr, nullptr, nullptr, nullptr, nullptr},
     ZENTU_SKIN_TEXT, {{4, 4, 4, 4}, {0, 0, 0, 0}, {7, 7, 0, 0}, {0, 0, 0, 0}}, kUpperLeft, false, 0, kImageOnly, 0,
     12, true, false},
    // verticalslider
    {{"verticalslider", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ZENTU_SKIN_TEXT,
     {{0, 0, 3, 3}, {4, 4, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}}, kUpperLeft, false, 0, kImageOnly, 12, 0, false, true},
    // verticalsliderthumb
    {{"slider thumb", "slidert humb hover", "slider thumb active", nullptr, nullptr, nullptr, nullptr, nullptr},
     ZENTU_SKIN_TEXT, {{4, 4, 4, 4}, {0, 0, 0, 0}, {0, 0, 7, 7}, {0, 0, 0, 0}}, kUpperLeft, false, 0, kImageOnly, 12,
     0, false, true},
    // horizontalscrollbar
    {{"horizontal scrollbar", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ZENTU_SKIN_TEXT,
     {{4, 4, 4, 4}, {4, 4, 1, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}}, kUpperLeft, false, 0, kImageOnly, 0, 12, true, false},
    // horizontalscrollbar-thumb
    {{"horizontal scrollbar thumb", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ZENTU_SKIN_TEXT,
     {{4, 4, 4, 4}, {0, 0, 0, 0}, {6, 6, 0, 0}, {0, 0, 0, 0}}, kUpperLeft, false, 0, kImageOnly, 0, 12, true, false},
    // horizontalscrollbar-left and -right: no buttons, the bar takes the whole length
    {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ZENTU_SKIN_TEXT,
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, kUpperLeft, false, 0, kImageLeft, 0, 0, false, false},
    {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ZENTU_SKIN_TEXT,
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, kUpperLeft, false, 0, kImageLeft, 0, 0, false, false},
    // verticalscrollbar
    {{"vertical scrollbar", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ZENTU_SKIN_TEXT,
     {{4, 4, 4, 4}, {1, 4, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}}, kUpperLeft, false, 0, kImageOnly, 12, 0, false, true},
    // verticalscrollbar-thumb
    {{"vertical scrollbar thumb", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ZENTU_SKIN_TEXT,
     {{4, 4, 4, 4}, {0, 0, 0, 0}, {0, 0, 6, 6}, {0, 0, 0, 0}}, kUpperLeft, false, 0, kImageOnly, 12, 0, false, true},
    // verticalscrollbar-up and -down
    {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ZENTU_SKIN_TEXT,
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, kUpperLeft, false, 0, kImageLeft, 0, 0, false, false},
    {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ZENTU_SKIN_TEXT,
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, kUpperLeft, false, 0, kImageLeft, 0, 0, false, false},
    // scrollview
    {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ZENTU_SKIN_TEXT,
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}}, kUpperLeft, false, 1, kImageLeft, 0, 0, true, true},
};
#undef ZENTU_SKIN_TEXT

// The skin texture's instance ID, or 0 (with the reason in error) when the textures were not made before.
bool FindSkinTexture(const char* name, int32_t& instanceID, std::string& error)
{
    // Cleared first, so that a state without a texture and a failed search both leave 0.
    instanceID = 0;
    if (name == nullptr)
        return true;
    // The table's "button hover" is searched as "GameSkin/button hover.png", so a texture object's
    // name has to carry both the folder and the extension.
    const std::string fullName = std::string("GameSkin/") + name + ".png";
    Object* texture = FindBuiltinObject(kClassTexture2D, fullName.c_str());
    if (texture == nullptr)
    {
        error = "the game skin needs its texture " + fullName;
        return false;
    }
    instanceID = texture->GetInstanceID();
    return true;
}

// Copies one table row into a native style. Only the texture search can fail, and it leaves the
// style partly filled, so a caller must drop the style on false, as MakeStyle does.
bool FillStyle(const StyleLook& look, ::GUIStyle& style, std::string& error)
{
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        // The row's states and m_States share one index order. A null name counts as found, with
        // background 0, so a state without a texture does not end the loop.
        if (!FindSkinTexture(look.states[i], style.m_States[i].background, error))
            return false;
        // The colour goes into the states without a background as well.
        style.m_States[i].textColor =
            ColorRGBA(look.textColor[0], look.textColor[1], look.textColor[2], look.textColor[3]);
    }
    // The numbers go in as left, right, top, bottom: the button's border of 6, 6, 6, 4 is 4 only
    // at the bottom.
    for (int i = 0; i < GUIStyle::kRectOffsetCount; ++i)
        style.m_Offsets[i] = RectOffset{look.offsets[i][0], look.offsets[i][1], look.offsets[i][2], look.offsets[i][3]};
    style.m_Alignment = look.alignment;
    style.m_WordWrap = look.wordWrap;
    style.m_TextClipping = look.textClipping;
    style.m_ImagePosition = look.imagePosition;
    style.m_FixedWidth = look.fixedWidth;
    style.m_FixedHeight = look.fixedHeight;
    style.m_StretchWidth = look.stretchWidth;
    style.m_StretchHeight = look.stretchHeight;
    return true;
}

// Gives null when a texture is missing; the reason is then already in error from FindSkinTexture.
// The ZentuEngine type is the managed object, and what FillStyle fills is the native style it
// holds.
ZentuEngine::GUIStyle* MakeStyle(const StyleLook& look, const char* name, std::string& error)
{
    auto* style = zm::New<ZentuEngine::GUIStyle>();
    // The constructor is a separate call after the allocation and has to come before the native
    // style is fetched.
    style->ctor();
    style->GetNativeStyle()->m_Name = name;
    return FillStyle(look, *style->GetNativeStyle(), error) ? style : nullptr;
}

// Position alone ties a look to its slot: the first slot takes the first row, the second slot the
// next one, and the slot names beside the rows are only comments. Two swapped rows would swap
// their looks without an error, so a change to the slot list needs the same change in the table. A
// row left over at the end makes the result false.
bool FillStyles(ZentuEngine::GUISkin& skin, std::string& error)
{
    const StyleLook* look = kStyleLooks;
// Expanded once for each slot: Name is pasted onto m_ to pick the skin's field, cacheName becomes
// the style's name, and look moves on by one row. The first style that cannot be made leaves
// FillStyles at once.
#define ZENTU_GAMESKIN_STYLE(Name, cacheName)                                                                \
    if ((skin.m_##Name = MakeStyle(*look++, cacheName, error)) == nullptr)                                   \
        return false;
    ZENTU_GUISKIN_SLOTS(ZENTU_GAMESKIN_STYLE)
#undef ZENTU_GAMESKIN_STYLE
    return look == std::end(kStyleLooks);
}

// The parameter is a reference to an array of exactly four floats, so a colour with another number
// of components does not compile.
ZentuEngine::Color ManagedColor(const float (&rgba)[4])
{
    return ZentuEngine::Color{rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Writes into a settings object that must already exist; AddBuiltinGUISkin tests m_Settings for
// null before it calls this.
void FillSettings(ZentuEngine::GUISettings& settings)
{
    settings.m_DoubleClickSelectsWord = kGameSkinSettings.doubleClickSelectsWord;
    settings.m_TripleClickSelectsLine = kGameSkinSettings.tripleClickSelectsLine;
    settings.m_CursorColor = ManagedColor(kGameSkinSettings.cursorColor);
    settings.m_CursorFlashSpeed = kGameSkinSettings.cursorFlashSpeed;
    settings.m_SelectionColor = ManagedColor(kGameSkinSettings.selectionColor);
}

// Makes the script asset that ties the skin's behaviour to its managed class. The class and
// assembly names are set first, because Resolve has to find the class from them.
MonoScript* ProduceGUISkinScript(const ProduceBuiltinObject& produce, std::string& error)
{
    auto* script = static_cast<MonoScript*>(produce(kClassMonoScript));
    if (script == nullptr)
    {
        error = "the script asset class cannot be produced";
        return nullptr;
    }
    script->Init(EngineString(), "GUISkin", "ZentuEngine", "ZentuEngine.dll", false);
    script->SetName("GUISkin");
    script->Resolve();
    // Finding some class is not enough: AddBuiltinGUISkin casts the behaviour's instance to
    // GUISkin with a static_cast, which is valid only if the script resolved to exactly this
    // class.
    if (script->GetClass() != ZentuEngine::GUISkin::StaticClass())
    {
        error = "the script ZentuEngine.GUISkin cannot be found in ZentuEngine.dll";
        return nullptr;
    }
    return script;
}
} // namespace

// The order matters: the script comes first because the skin refers to it by instance ID, the
// managed instance is filled next, and the writer is touched last, so that every earlier failure
// leaves it as it was.
bool AddBuiltinGUISkin(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    // A missing font is not reported here but together with the behaviours below.
    Object* font = FindBuiltinObject(kClassFont, "Arial");
    MonoScript* script = ProduceGUISkinScript(produce, error);
    if (script == nullptr)
        return false;
    auto* skin = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    // A second behaviour that serves only as the target of the read-back check; it is not added to
    // the writer.
    auto* scratch = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    if (font == nullptr || skin == nullptr || scratch == nullptr)
    {
        error = "the game skin needs the built-in font and the script behaviour class";
        return false;
    }
    skin->SetName("GameSkin");
    // Set before GetInstance, since the script decides which managed class the instance has.
    skin->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    auto* managed = static_cast<ZentuEngine::GUISkin*>(skin->GetInstance());
    if (managed == nullptr || managed->m_Settings == nullptr)
    {
        error = "the game skin's script behaviour cannot be instantiated";
        return false;
    }
    // The managed field holds a managed object, so the native font goes in through its scripting
    // wrapper.
    managed->m_Font = static_cast<ZentuEngine::Font*>(GetOrCreateScriptingWrapper(font));
    FillSettings(*managed->m_Settings);
    if (!FillStyles(*managed, error))
        return false;
    // The serialized bytes matter only to the check; the writer serializes the skin anew when its
    // Write runs.
    std::vector<uint8_t> bytes;
    if (!StreamRoundTrips(*skin, *scratch, bytes))
    {
        error = "the game skin does not read back as written";
        return false;
    }
    // Adding the script also records its reference as (0, 12001), which is how the skin's script
    // field will be written. The order of the two calls does not affect the file, as Write sorts
    // by path ID and puts 11000 first. The font and textures are not added here: unless the caller
    // adds or maps them in the same writer, the skin's references to them are written as null.
    if (!writer.AddObjectWithPathID(*script, kGUISkinScriptPathID) ||
        !writer.AddObjectWithPathID(*skin, kGameSkinPathID))
    {
        error = "the game skin cannot be placed";
        return false;
    }
    return true;
}
