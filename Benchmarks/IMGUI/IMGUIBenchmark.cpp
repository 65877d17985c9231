// A GUI frame's passes without drawing: 5 receivers of 25 buttons and 25 labels each, through the
// layout pass and the mouse-down input pass and through the layout pass and the repaint pass, beside
// Dear ImGui submitting 250 buttons and labels to one window per frame without a renderer. A clip
// push and pop also report their allocations (none once the stack has grown).

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Support/AllocationCounter.h"
#include "Benchmarks/Support/DearImGuiPeer.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIOperations.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Player/GUIReceiver.h"

namespace
{
constexpr int kReceivers = 5;
constexpr int kControlsPerReceiver = 50;

// A column of buttons and labels, as a script's GUI method would lay them out.
class ColumnReceiver : public GUIReceiver
{
public:
    System::Exception* CallGUIMethod() override
    {
        GUIState& state = GetGUIState();
        GUIOperations& gui = static_cast<GUIOperations&>(*GetIMGUIOperations());
        for (int i = 0; i < kControlsPerReceiver; i += 2)
        {
            const Rectf rect{10, 10 + 20.0f * float(i), 100, 18};
            clicks += gui.DoButton(state, rect, nullptr, nullptr);
            gui.DoLabel(state, Rectf{120, rect.y, 100, 18}, nullptr, nullptr);
        }
        return nullptr;
    }
    int32_t GetGUIOwnerInstanceID() const override { return 0; }

    int clicks = 0;
};

struct Receivers
{
    Receivers()
    {
        InitializeIMGUIModule();
        for (ColumnReceiver& receiver : column)
            GetGUIManagerPtr()->AddGUIReceiver(receiver);
    }
    ~Receivers() { CleanupIMGUIModule(); }
    ColumnReceiver column[kReceivers];
};

void BM_GUIPasses250Controls(benchmark::State& state)
{
    Receivers receivers;
    GUIManager& manager = *GetGUIManagerPtr();
    NativeInputEvent mouseDown;
    mouseDown.mousePositionX = mouseDown.mousePositionY = 5000; // over no control: reaches every receiver
    for (auto _ : state)
    {
        NativeInputEvent input = mouseDown;
        input.type = kMouseDownEvent;
        manager.DoGUIEvent(input, true);
        NativeInputEvent repaint = mouseDown;
        repaint.type = kRepaintEvent;
        manager.DoGUIEvent(repaint, false);
        benchmark::DoNotOptimize(receivers.column[0].clicks);
    }
    state.SetItemsProcessed(state.iterations() * kReceivers * kControlsPerReceiver);
}
BENCHMARK(BM_GUIPasses250Controls);

void BM_DearImGuiFrame250Controls(benchmark::State& state)
{
    DearImGuiPeer peer(1280, 720);
    for (auto _ : state)
        peer.Frame(kReceivers * kControlsPerReceiver / 2, "button", "label");
    state.SetItemsProcessed(state.iterations() * kReceivers * kControlsPerReceiver);
}
BENCHMARK(BM_DearImGuiFrame250Controls);

void BM_GUIClipPushPop(benchmark::State& state)
{
    GUIState& gui = GetGUIState();
    NativeInputEvent& event = *gui.m_CurrentEvent;
    event.type = kMouseDragEvent;
    gui.m_Clip.Begin(event);
    // The first nesting grows the stack once; from then on a push and pop reuse its storage.
    gui.m_Clip.Push(Rectf{10, 10, 100, 100}, Vector2f(0, 0), Vector2f(0, 0), false);
    gui.m_Clip.Pop();
    AllocationCounter allocations(state);
    for (auto _ : state)
    {
        gui.m_Clip.Push(Rectf{10, 10, 100, 100}, Vector2f(0, 5), Vector2f(0, 0), false);
        benchmark::DoNotOptimize(event.mousePositionX);
        gui.m_Clip.Pop();
    }
    gui.m_Clip.Reset(event);
}
BENCHMARK(BM_GUIClipPushPop);
} // namespace
