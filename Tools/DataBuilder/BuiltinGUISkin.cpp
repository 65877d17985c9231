#include "Tools/DataBuilder/BuiltinGUISkin.h"

#include <cstring>
#include <vector>

#include "Managed/ZentuEngine/GUISkin.h"
#include "Managed/ZentuEngine/Text.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/StreamRoundTrip.h"

namespace
{
constexpr int64_t kGameSkinPathID = 11000;
constexpr int64_t kGUISkinScriptPathID = 12001;

Object* FindBuiltinFont()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    CollectObjectsOfClass(kClassFont, fonts, false);
    for (Object* font : fonts)
        if (std::strcmp(font->GetName(), "Arial") == 0)
            return font;
    return nullptr;
}

ZentuEngine::Color ManagedColor(const float (&rgba)[4])
{
    return ZentuEngine::Color{rgba[0], rgba[1], rgba[2], rgba[3]};
}

void FillSettings(ZentuEngine::GUISettings& settings)
{
    settings.m_DoubleClickSelectsWord = kGameSkinSettings.doubleClickSelectsWord;
    settings.m_TripleClickSelectsLine = kGameSkinSettings.tripleClickSelectsLine;
    settings.m_CursorColor = ManagedColor(kGameSkinSettings.cursorColor);
    settings.m_CursorFlashSpeed = kGameSkinSettings.cursorFlashSpeed;
    settings.m_SelectionColor = ManagedColor(kGameSkinSettings.selectionColor);
}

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
    if (script->GetClass() != ZentuEngine::GUISkin::StaticClass())
    {
        error = "the script ZentuEngine.GUISkin cannot be found in ZentuEngine.dll";
        return nullptr;
    }
    return script;
}
} // namespace

bool AddBuiltinGUISkin(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    Object* font = FindBuiltinFont();
    MonoScript* script = ProduceGUISkinScript(produce, error);
    if (script == nullptr)
        return false;
    auto* skin = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    auto* scratch = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    if (font == nullptr || skin == nullptr || scratch == nullptr)
    {
        error = "the game skin needs the built-in font and the script behaviour class";
        return false;
    }
    skin->SetName("GameSkin");
    skin->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    auto* managed = static_cast<ZentuEngine::GUISkin*>(skin->GetInstance());
    if (managed == nullptr || managed->m_Settings == nullptr)
    {
        error = "the game skin's script behaviour cannot be instantiated";
        return false;
    }
    managed->m_Font = static_cast<ZentuEngine::Font*>(GetOrCreateScriptingWrapper(font));
    FillSettings(*managed->m_Settings);
    std::vector<uint8_t> bytes;
    if (!StreamRoundTrips(*skin, *scratch, bytes))
    {
        error = "the game skin does not read back as written";
        return false;
    }
    if (!writer.AddObjectWithPathID(*script, kGUISkinScriptPathID) ||
        !writer.AddObjectWithPathID(*skin, kGameSkinPathID))
    {
        error = "the game skin cannot be placed";
        return false;
    }
    return true;
}
