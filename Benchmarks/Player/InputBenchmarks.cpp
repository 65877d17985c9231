// The input manager's per-frame work and its queries, each beside a plain peer:
//   - 10,000 frames of recorded key, joystick and mouse input, ProcessInput and InputEndFrame over the
//     18 default axes, beside the same frames over a plain array of 18 smoothed floats; the input
//     frames must not allocate ("allocs/10000 frames" counts the router's allocations around them);
//   - GetAxis by name (a hash of the name and a walk of the axes), 1,000,000 calls per run, beside
//     std::unordered_map<std::string, float>::find with the same names.
#include <string>
#include <unordered_map>

#include <benchmark/benchmark.h>

#include "Benchmarks/Support/AllocationCounter.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerModuleClasses.h"

namespace
{
constexpr int kFrames = 10000;
constexpr int kQueryCalls = 1000000;
constexpr float kFrame = 1.0f / 60.0f;

InputManager& EnsureInputManager()
{
    static InputManager* s_Input = nullptr;
    if (s_Input != nullptr)
        return *s_Input;
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses});
    s_Input = static_cast<InputManager*>(ProduceObject(kClassInputManager, 0, kMemBaseObject, kCreateObjectDefault));
    s_Input->Reset();
    return *s_Input;
}

// What the platform layer delivers in frame i: a key pressed and released every few frames, a moving
// stick and mouse.
void RecordFrameInput(InputManager& input, int frame)
{
    static const KeyCode s_Right = StringToKeyCode("d");
    input.SetKeyState(s_Right, (frame & 8) != 0);
    input.SetKeyState(kKeySpace, (frame & 3) == 0);
    input.SetJoystickAxis(1, 0, float(frame % 100) * 0.01f);
    input.m_MouseDelta = {float(frame & 7), -1.0f};
}

void BM_InputFrames(benchmark::State& state)
{
    InputManager& input = EnsureInputManager();
    // Counted around the frames alone: the benchmark loop itself may allocate once per run.
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        uint64_t before = GetTotalAllocationCount();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            RecordFrameInput(input, frame);
            input.ProcessInput(kFrame);
            input.InputEndFrame();
        }
        allocations += GetTotalAllocationCount() - before;
        benchmark::DoNotOptimize(input.GetAxis("Horizontal"));
    }
    state.counters["allocs/10000 frames"] = double(allocations) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_InputFrames)->Unit(benchmark::kMicrosecond);

// The peer: 18 values smoothed toward key targets, the essential arithmetic without names or buttons.
void BM_PlainAxisArrayFramesPeer(benchmark::State& state)
{
    AllocationCounter allocations(state);
    float values[18] = {};
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            float target = (frame & 8) != 0 ? 1.0f : 0.0f;
            for (float& value : values)
                value += (target - value) * 3.0f * kFrame;
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PlainAxisArrayFramesPeer)->Unit(benchmark::kMicrosecond);

const char* const kQueriedNames[] = {"Horizontal", "Jump", "Cancel", "Not an axis"};

void BM_GetAxisByName(benchmark::State& state)
{
    InputManager& input = EnsureInputManager();
    const char* name = kQueriedNames[state.range(0)];
    AllocationCounter allocations(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(input.GetAxis(name));
    state.SetLabel(name);
}
BENCHMARK(BM_GetAxisByName)->DenseRange(0, 3)->Iterations(kQueryCalls);

void BM_UnorderedMapByNamePeer(benchmark::State& state)
{
    std::unordered_map<std::string, float> axes;
    for (const InputAxis& axis : EnsureInputManager().GetAxes())
        axes[axis.GetName().c_str()] = axis.GetValue();
    const char* name = kQueriedNames[state.range(0)];
    AllocationCounter allocations(state);
    for (auto _ : state)
    {
        auto found = axes.find(name);
        benchmark::DoNotOptimize(found == axes.end() ? 0.0f : found->second);
    }
    state.SetLabel(name);
}
BENCHMARK(BM_UnorderedMapByNamePeer)->DenseRange(0, 3)->Iterations(kQueryCalls);
} // namespace
