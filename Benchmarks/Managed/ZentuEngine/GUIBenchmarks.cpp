// A GUI frame of scripts drawing with the managed GUI: 5 receivers each calling GUI.Button and
// GUI.Label with strings 25 times, through the layout and mouse-down passes and the layout and
// repaint passes, every drawing converting its content and reaching a recording stand-in for the
// device; beside Dear ImGui submitting the same 250 widgets to one window per frame without a
// renderer. The managed benchmark also reports the managed bytes a frame allocates (none is the aim
// once the first frame has made the shared contents).

#include <benchmark/benchmark.h>

#include "Benchmarks/Support/DearImGuiPeer.h"

#include "Managed/ZentuEngine/GUI.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUILayout.h"
#include "Managed/ZentuEngine/GUILayoutGroup.h"
#include "Managed/ZentuEngine/GUILayoutUtility.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/GUISkin.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIOperations.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Mono/InternalCalls/SettingsInternalCalls.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextModuleClasses.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Runtime/Player/GUIReceiver.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
constexpr int kReceivers = 5;
constexpr int kControlsPerReceiver = 50;

// The texts of the buttons and labels: a managed array behind a static, where the collector sees it.
zm::Array<System::String*>* g_Texts;

// The GUI's own events and ids; drawings convert their content as the device path does and are
// counted instead of drawn.
class RecordingOperations : public GUIOperations
{
public:
    void Draw(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content,
              const GUIStyleDrawFlags&) override
    {
        // The device path takes the text's mesh, in its text colour, from the cache before drawing it.
        const GUIContent& temp = ConvertManagedGUIContentToTemp(content);
        if (!temp.text.empty())
            if (TextMeshGenerator* mesh = style.GetTextMeshGenerator(state, rect, temp, ColorRGBA(1, 1, 1, 1)))
                drawn += int64_t(mesh->GetTextBounds().width);
        Record(rect, content);
    }
    void DrawWithControlID(GUIStyle&, GUIState&, const Rectf& rect, System::Object* content, int32_t, bool) override
    {
        Record(rect, content);
    }

    int64_t drawn = 0;

private:
    void Record(const Rectf& rect, System::Object* content)
    {
        drawn += int64_t(ConvertManagedGUIContentToTemp(content).text.size()) + int64_t(rect.width);
    }
};

class ScriptColumn : public GUIReceiver
{
public:
    System::Exception* CallGUIMethod() override
    {
        for (int i = 0; i < kControlsPerReceiver; i += 2)
        {
            const ZentuEngine::Rect rect{10.0f, 10.0f + 20.0f * float(i), 100.0f, 18.0f};
            clicks += ZentuEngine::GUI::ButtonText(rect, g_Texts->Data()[i]);
            ZentuEngine::GUI::LabelText({120.0f, rect.m_YMin, 100.0f, 18.0f}, g_Texts->Data()[i + 1]);
        }
        return nullptr;
    }
    int32_t GetGUIOwnerInstanceID() const override { return 0; }

    int clicks = 0;
};

void PrepareManagedGUI()
{
    if (!zm::IsRuntimeInitialized())
        zm::InitializeRuntime();
    if (zm::ResolveInternalCall("ZentuEngine.GUI::get_enabled") == nullptr)
        RegisterIMGUIModule();
    // The layout run sizes the top level to the screen.
    if (zm::ResolveInternalCall("ZentuEngine.Screen::get_width") == nullptr)
    {
        zm::AddInternalCallWithoutParameters("ZentuEngine.Screen::get_width",
                                             reinterpret_cast<const void*>(&Screen_get_width));
        zm::AddInternalCallWithoutParameters("ZentuEngine.Screen::get_height",
                                             reinterpret_cast<const void*>(&Screen_get_height));
    }
    g_Texts = zm::Array<System::String*>::New(kControlsPerReceiver);
    for (int i = 0; i < kControlsPerReceiver; ++i)
        g_Texts->Data()[i] = zm::NewString(i % 2 == 0 ? "Dive" : "Depth 40 m");
    ZentuEngine::Event::Internal_MakeMasterEventCurrent();
    // A skin without an engine object: installed directly, as no pass replaces it here.
    zm::EnsureClassConstructed(ZentuEngine::GUI::StaticClass());
    auto* skin = zm::New<ZentuEngine::GUISkin>();
    auto* settings = zm::New<ZentuEngine::GUISettings>();
    settings->ctor();
    skin->m_Settings = settings;
    skin->m_CustomStyles = zm::Array<ZentuEngine::GUIStyle*>::New(1);
    skin->Apply();
    ZentuEngine::GUI::s_Skin = skin;
}

void RunFrame(GUIManager& manager)
{
    NativeInputEvent input;
    input.mousePositionX = input.mousePositionY = 5000; // over no control: reaches every receiver
    input.type = kMouseDownEvent;
    manager.DoGUIEvent(input, true);
    NativeInputEvent repaint;
    repaint.mousePositionX = repaint.mousePositionY = 5000;
    repaint.type = kRepaintEvent;
    manager.DoGUIEvent(repaint, false);
}

void BM_ManagedGUIFrame250Controls(benchmark::State& state)
{
    PrepareManagedGUI();
    InitializeIMGUIModule();
    RecordingOperations operations;
    IMGUIOperations* installed = GetIMGUIOperations();
    SetIMGUIOperations(&operations);
    ScriptColumn columns[kReceivers];
    GUIManager& manager = *GetGUIManagerPtr();
    for (ScriptColumn& column : columns)
        manager.AddGUIReceiver(column);

    RunFrame(manager);
    const uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
    {
        RunFrame(manager);
        benchmark::DoNotOptimize(operations.drawn);
        benchmark::DoNotOptimize(columns[0].clicks);
    }
    state.counters["managedBytes/frame"] =
        double(zm::TotalAllocatedBytes() - bytesBefore) / double(state.iterations());
    state.counters["drawn"] = double(operations.drawn > 0);
    state.SetItemsProcessed(state.iterations() * kReceivers * kControlsPerReceiver);
    for (ScriptColumn& column : columns)
        column.m_GUIReceiverNode.Unlink();
    SetIMGUIOperations(installed);
    CleanupIMGUIModule();
}
BENCHMARK(BM_ManagedGUIFrame250Controls);

void BM_DearImGuiFrame250Widgets(benchmark::State& state)
{
    DearImGuiPeer peer(1280, 720);
    for (auto _ : state)
        peer.Frame(kReceivers * kControlsPerReceiver / 2, "Dive", "Depth 40 m");
    state.SetItemsProcessed(state.iterations() * kReceivers * kControlsPerReceiver);
}
BENCHMARK(BM_DearImGuiFrame250Widgets);

// A game-like menu: one script laying out 25 buttons and 25 labels in one area, through the layout
// and mouse-down passes and the layout and repaint passes; beside Dear ImGui laying out the same menu
// in one fixed window. The texts are measured and drawn with a dynamic font made as the built-in one
// is ("Arial" found among the installed faces, its own glyph texture), so every pass lays out real
// text through the text-mesh cache; the benchmark reports the cache's misses after warm-up (0: every
// frame hits) and the managed bytes a frame allocates (0: the layout caches make their entries and
// groups again from the last layout event's).
constexpr int kMenuEntries = 50;

// The object model with the text classes and a device that takes uploads and draws nothing; once per
// run, as the model cannot start twice.
class SilentDevice : public GfxDevice
{
};

Font& MenuFont()
{
    static Font* font = [] {
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses,
                          &RegisterShadersModuleClasses, &RegisterCameraModuleClasses, &RegisterMeshesModuleClasses,
                          &RegisterTextModuleClasses});
        SetGfxDevice(ZentuNew<SilentDevice>(kMemGfxDevice));
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().updateFontTexturesOnCPU = true;
        auto* made = static_cast<Font*>(ProduceObject(kClassFont, 0, kMemBaseObject, kCreateObjectDefault));
        made->Reset();
        made->m_ConvertCase = kDynamicFont;
        made->m_FontSize = 16;
        made->m_FontNames = {"Arial"};
        auto* texture =
            static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->Awake(kAwakeDefault);
        made->m_Texture = PPtr<Texture>(texture);
        made->m_TextureWidth = made->m_TextureHeight = 256;
        SetupFontFacesAndMetrics(*made);
        made->ResetCachedTexture();
        return made;
    }();
    return *font;
}

class LayoutMenu : public GUIReceiver
{
public:
    System::Exception* CallGUIMethod() override
    {
        try
        {
            // What the GUI pass's begin and end do for a laid-out script without a scripting manager:
            // the owner's cache starts afresh on the layout event and is laid out after it.
            ZentuEngine::GUILayoutUtility::SelectLayoutCache(0, false);
            ZentuEngine::GUILayoutUtility::Begin(0);
            ZentuEngine::GUILayout::BeginArea({20.0f, 20.0f, 300.0f, 1000.0f});
            for (int i = 0; i < kMenuEntries; i += 2)
            {
                clicks += ZentuEngine::GUILayout::ButtonText(g_Texts->Data()[i], nullptr);
                ZentuEngine::GUILayout::LabelText(g_Texts->Data()[i + 1], nullptr);
            }
            ZentuEngine::GUILayout::EndArea();
            if (ZentuEngine::Event::GetCurrent()->get_type() == ZentuEngine::EventType::Layout)
                ZentuEngine::GUILayoutUtility::Layout();
        }
        catch (const zm::ManagedException& raised)
        {
            return raised.Exception();
        }
        return nullptr;
    }
    int32_t GetGUIOwnerInstanceID() const override { return 0; }

    int clicks = 0;
};

void BM_ManagedGUILayoutMenu50(benchmark::State& state)
{
    GUIStyle::SetDefaultFont(&MenuFont());
    PrepareManagedGUI();
    InitializeIMGUIModule();
    const bool ownScreen = GetScreenManagerPtr() == nullptr;
    if (ownScreen)
        CreateScreenManager();
    RecordingOperations operations;
    IMGUIOperations* installed = GetIMGUIOperations();
    SetIMGUIOperations(&operations);
    LayoutMenu menu;
    GUIManager& manager = *GetGUIManagerPtr();
    manager.AddGUIReceiver(menu);

    RunFrame(manager);
    const size_t textMeshesBefore = TextMeshGenerator::GetCacheSize();
    const uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
    {
        RunFrame(manager);
        benchmark::DoNotOptimize(operations.drawn);
        benchmark::DoNotOptimize(menu.clicks);
    }
    state.counters["managedBytes/frame"] =
        double(zm::TotalAllocatedBytes() - bytesBefore) / double(state.iterations());
    state.counters["drawn"] = double(operations.drawn > 0);
    // The two texts, measured and drawn: a new mesh after warm-up would be a miss.
    state.counters["textMeshes"] = double(textMeshesBefore);
    state.counters["textMeshMisses"] = double(TextMeshGenerator::GetCacheSize() - textMeshesBefore);
    state.SetItemsProcessed(state.iterations() * kMenuEntries);
    menu.m_GUIReceiverNode.Unlink();
    SetIMGUIOperations(installed);
    CleanupIMGUIModule();
    if (ownScreen)
        DestroyScreenManager();
}
BENCHMARK(BM_ManagedGUILayoutMenu50);

void BM_DearImGuiMenu50(benchmark::State& state)
{
    DearImGuiPeer peer(1024, 768);
    const float placement[4] = {20, 20, 300, 1000};
    for (auto _ : state)
        peer.Frame(kMenuEntries / 2, "Dive", "Depth 40 m", placement);
    state.SetItemsProcessed(state.iterations() * kMenuEntries);
}
BENCHMARK(BM_DearImGuiMenu50);

// The layout run alone over a 3-level nest of 50 entries: 5 vertical groups of 2 horizontal rows of 5.
ZentuEngine::GUILayoutGroup* NestedGroup(bool vertical)
{
    auto* group = zm::New<ZentuEngine::GUILayoutGroup>();
    group->Construct();
    group->isVertical = vertical;
    return group;
}

void BM_GUILayoutNest3Levels50Entries(benchmark::State& state)
{
    PrepareManagedGUI();
    ZentuEngine::GUIStyle* style = ZentuEngine::GUIStyle::GetNone();
    // Kept in a managed static-reachable place: the top group holds everything.
    static ZentuEngine::GUILayoutGroup* top;
    top = NestedGroup(true);
    for (int g = 0; g < 5; ++g)
    {
        ZentuEngine::GUILayoutGroup* column = NestedGroup(true);
        for (int r = 0; r < 2; ++r)
        {
            ZentuEngine::GUILayoutGroup* row = NestedGroup(false);
            for (int e = 0; e < 5; ++e)
            {
                auto* entry = zm::New<ZentuEngine::GUILayoutEntry>();
                entry->ConstructWithStyle(20.0f + float(e), 80.0f, 18.0f, 18.0f, style);
                row->Add(entry);
            }
            column->Add(row);
        }
        top->Add(column);
    }
    for (auto _ : state)
    {
        top->CalcWidth();
        top->SetHorizontal(0.0f, 512.0f);
        top->CalcHeight();
        top->SetVertical(0.0f, 384.0f);
        benchmark::DoNotOptimize(top->rect);
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_GUILayoutNest3Levels50Entries);
} // namespace
