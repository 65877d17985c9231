// The UI's event dispatch to the handlers of one game object (a transform, three handler scripts and
// one script that handles nothing), beside a hand-written loop doing the same work on a list it keeps
// (the components read into it, the same interface and enabled tests, the same delegate call). After
// warm-up the dispatch should allocate nothing: its lists come from pools. Both report the managed
// bytes per dispatch.
#include <benchmark/benchmark.h>

#include "Benchmarks/Mono/BenchmarkScriptingBridge.h"
#include "Managed/UI/UIEventDispatch.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"

// The image must be declared before the ZM_BEGIN_ blocks further down, since each of them names it
// as the home of its type.
ZM_DECLARE_IMAGE(DispatchBenchScriptsImage);
ZM_DEFINE_IMAGE(DispatchBenchScriptsImage, "DispatchBenchScripts");

struct IBenchClickHandler
{
    ZM_INTERFACE(IBenchClickHandler)
};

// Holds the shared counter and the click method but does not implement IBenchClickHandler. A
// component of exactly this class is therefore the one script in the scene that a dispatch has to
// pass over.
class BenchClickScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(BenchClickScript, ZentuEngine::MonoBehaviour)
public:
    static int64_t clicks;
    // Static with two object parameters: BenchScene looks it up by name and argument count and
    // binds it without a target. It ignores both arguments, so a call costs little more than the
    // increment.
    static void Click(System::Object*, System::Object*) { ++clicks; }
};
int64_t BenchClickScript::clicks;

// Adds nothing but the interface, registered below through ZM_IMPLEMENTS, so handlers and the
// non-handler differ only in the type test.
class BenchClickHandler : public BenchClickScript
{
    ZM_CLASS(BenchClickHandler, BenchClickScript)
};

ZM_BEGIN_INTERFACE(IBenchClickHandler, DispatchBenchScriptsImage, "", "IBenchClickHandler")
ZM_END_CLASS()
ZM_BEGIN_CLASS(BenchClickScript, DispatchBenchScriptsImage, "", "BenchClickScript")
ZM_METHOD(Click, zm::MethodAttr::Public)
ZM_END_CLASS()
ZM_BEGIN_CLASS(BenchClickHandler, DispatchBenchScriptsImage, "", "BenchClickHandler")
ZM_IMPLEMENTS(IBenchClickHandler)
ZM_END_CLASS()

namespace
{
using ZentuEngine::UI::HandlerCall;
using ZentuEngine::UI::UIEventDispatch;
// Must equal the number of BenchClickHandler entries in the class list of BenchScene, because
// Report multiplies it by the iterations to get the expected clicks.
constexpr int kHandlers = 3;

struct Scene
{
    ZentuEngine::GameObject* button;
    HandlerCall<IBenchClickHandler>* call;
};

// Builds the scene on the first call and returns the same one afterwards, so both benchmarks
// dispatch to the same object through the same delegate. The bridge starts first, because the
// class lookups and object creation that follow rely on it.
Scene& BenchScene()
{
    static Scene scene = [] {
        StartBenchmarkScriptingBridge({&RegisterObjectsModuleClasses, &RegisterMonoModuleClasses},
                                      {"DispatchBenchScripts.dll"});
        CreateMonoScriptForClass(BenchClickScript::StaticClass());
        CreateMonoScriptForClass(BenchClickHandler::StaticClass());
        GameObject& button = CreateGameObjectWithHideFlags("button", true, 0, "Transform", nullptr);
        // The plain script sits second, between handlers, so a dispatch has to skip it and carry
        // on. Four scripts are added and three of them match.
        zm::ClassRecord* classes[] = {BenchClickHandler::StaticClass(), BenchClickScript::StaticClass(),
                                      BenchClickHandler::StaticClass(), BenchClickHandler::StaticClass()};
        for (zm::ClassRecord* klass : classes)
        {
            EngineString error;
            AddComponent(button, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        }
        Scene made;
        made.button = static_cast<ZentuEngine::GameObject*>(GetOrCreateScriptingWrapper(&button));
        // The target is null because Click is static; the component reaches it as the first
        // argument instead.
        made.call = static_cast<HandlerCall<IBenchClickHandler>*>(
            zm::NewDelegate(HandlerCall<IBenchClickHandler>::StaticClass(), nullptr,
                            zm::FindMethod(BenchClickScript::StaticClass(), "Click", 2)));
        return made;
    }();
    return scene;
}

// Runs after the timing loop, when state.iterations() is final, and works on differences from the
// caller's starting values. The click check is exact: 1,000 iterations must add 3,000 clicks, so a
// handler called twice fails the run just as a missed one does.
void Report(benchmark::State& state, uint64_t bytesBefore, int64_t clicksBefore)
{
    state.counters["managed_bytes_per_dispatch"] =
        double(zm::TotalAllocatedBytes() - bytesBefore) / double(state.iterations());
    if (BenchClickScript::clicks - clicksBefore != kHandlers * state.iterations())
        state.SkipWithError("a handler was not called");
}

void BM_DispatchToHandlers(benchmark::State& state)
{
    Scene& scene = BenchScene();
    UIEventDispatch::DispatchToHandlers<IBenchClickHandler>(scene.button, nullptr, scene.call); // fills the pools
    // Both starting values are read after the warm-up call, which keeps its three clicks and its
    // allocations out of the report.
    int64_t clicksBefore = BenchClickScript::clicks;
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(UIEventDispatch::DispatchToHandlers<IBenchClickHandler>(scene.button, nullptr, scene.call));
    Report(state, bytesBefore, clicksBefore);
}
BENCHMARK(BM_DispatchToHandlers);

void BM_HandWrittenDispatchPeer(benchmark::State& state)
{
    Scene& scene = BenchScene();
    // Created before the byte count is read, so the list object itself is not charged to the
    // dispatches. Whatever it allocates while filling up in the loop is, averaged over the
    // iterations.
    auto* components = zm::New<System::Collections::Generic::List<ZentuEngine::Component*>>();
    components->ctor();
    zm::ClassRecord* handlerClass = IBenchClickHandler::StaticClass();
    int64_t clicksBefore = BenchClickScript::clicks;
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
    {
        // Clear keeps the list's storage, so later passes can refill it without growing it again.
        components->Clear();
        scene.button->GetComponents<ZentuEngine::Component>(components);
        for (int32_t i = 0; i < components->get_Count(); ++i)
        {
            ZentuEngine::Component* component = components->get_Item(i);
            // The interface test has to come first: the list also holds the transform, and the
            // cast to Behaviour is only valid for the scripts that pass the test.
            if (!zm::IsSubclassOf(component->GetClass(), handlerClass) ||
                !static_cast<ZentuEngine::Behaviour*>(component)->get_isActiveAndEnabled())
                continue;
            ZentuEngine::InvokeDelegateChain<void>(scene.call, static_cast<System::Object*>(component),
                                                   static_cast<System::Object*>(nullptr));
        }
    }
    Report(state, bytesBefore, clicksBefore);
}
BENCHMARK(BM_HandWrittenDispatchPeer);
} // namespace
