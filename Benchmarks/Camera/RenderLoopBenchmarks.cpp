// Building one camera's render-object lists for 10,000 visible renderers of two material slots each
// (16 materials of one shader shared among them), per renderer, beside the floor: a plain loop that fills the same
// entries from materials resolved up front, without the instance-ID lookups, the queue choice and the
// shadows-only test. The lists keep their storage between frames: the "reallocations" counter says
// how often a frame after the first grew them (the goal is 0).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
// Times RenderLoop's list building against a hand-written loop over the same culling results.
// World() makes the camera, materials, renderers and visible nodes on first use, and both
// benchmarks then only read them. Nothing is drawn: the work measured ends with the filled opaque
// and transparent lists. Both report time per renderer, so their figures can be set side by side.
constexpr int kRenderers = 10000;
constexpr int kMaterials = 16;

// A renderer reduced to what list building asks of it: two material IDs and a fixed layer. Render
// is empty because the lists are never drawn.
class TwoSlotRenderer : public BaseRenderer
{
public:
    TwoSlotRenderer(int first, int second) : BaseRenderer(kRendererTypeMesh), m_Slots{first, second} {}
    void Render(int, const VertexChannelBindings&) override {}
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 2; }
    // Returns an instance ID, not a pointer, so whoever builds an entry has to look the material
    // up. The slot must be 0 or 1; it is not checked.
    int GetMaterial(int slot) const override { return m_Slots[slot]; }
    void UpdateTransformInfo() override {}

private:
    int m_Slots[2];
};

// The visible nodes in results point at the objects in renderers, so the two belong together and
// live until the process ends.
struct ListWorld
{
    Camera* camera = nullptr;
    std::vector<Material*> materials;
    std::vector<TwoSlotRenderer*> renderers;
    CullResults results;
};

ListWorld& World()
{
    // Built by whichever benchmark runs first, before its timed loop, so either can be run alone
    // and neither pays for it in its result.
    static ListWorld* world = []
    {
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                          &RegisterPersistenceModuleClasses, &RegisterCameraModuleClasses, &RegisterMonoModuleClasses,
                          &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses});
        ListWorld* made = new ListWorld;
        GameObject& gameObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        made->camera = static_cast<Camera*>(gameObject.FindComponentByClassID(kClassCamera));
        // One parsed shader for every material, also standing in as the error shader.
        const std::string text = "Shader \"Bench/Plain\" { SubShader { Pass {\nProgram \"vp\" { SubProgram "
                                 "\"gles3 \" { \"!!GLES3 vertex\" } }\nProgram \"fp\" { SubProgram \"gles3 \" "
                                 "{ \"!!GLES3 fragment\" } }\n} } }";
        auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetTextAndProcess(EngineString(text.c_str(), text.size()));
        Shader::SetErrorShader(*shader);
        for (int i = 0; i < kMaterials; ++i)
        {
            Material* material = Material::CreateWithShader(shader, 0);
            // Materials 0, 4, 8 and 12 get 3000 and the other twelve 2000. Over all renderers this
            // gives 5,000 entries at 3000 and 15,000 at 2000.
            material->SetCustomRenderQueue(i % 4 == 0 ? 3000 : 2000);
            made->materials.push_back(material);
        }
        made->results.visibleNodes.resize_uninitialized(kRenderers);
        for (int i = 0; i < kRenderers; ++i)
        {
            // Renderer 5 gets materials 5 and 38 % 16 = 6. The two slots never share a material,
            // since 6i + 3 is odd and so not a multiple of 16, and at most one of them has queue
            // 3000.
            auto* renderer = new TwoSlotRenderer(made->materials[size_t(i % kMaterials)]->GetInstanceID(),
                                                 made->materials[size_t((i * 7 + 3) % kMaterials)]->GetInstanceID());
            made->renderers.push_back(renderer);
            VisibleNode& node = made->results.visibleNodes[size_t(i)];
            // resize_uninitialized left raw memory here, so the node is given its default values
            // before single fields are set.
            node = VisibleNode{};
            node.renderer = renderer;
            // The renderers stand in a 100 x 100 grid at z = 20: number 1234 is at (34, 12, 20).
            // The bounds below use the same centre.
            node.transformInfo.worldMatrix.SetTranslate(Vector3f(float(i % 100), float(i / 100), 20.0f));
            node.transformInfo.worldAABB = AABB(Vector3f(float(i % 100), float(i / 100), 20.0f), Vector3f(1, 1, 1));
        }
        made->results.replacementShader = nullptr;
        made->results.replacementTag = -1;
        return made;
    }();
    return *world;
}

void BM_BuildRenderObjectLists(benchmark::State& state)
{
    ListWorld& world = World();
    // One loop object serves all iterations, so its lists can keep their storage; a new one per
    // iteration would measure their growth instead.
    RenderLoop loop(*world.camera);
    loop.Begin(false);
    loop.BuildRenderObjectLists(world.results); // warm-up: the lists grow once
    int reallocations = 0;
    for (auto _ : state)
    {
        // The addresses are taken before Begin, so storage that moves in either Begin or the build
        // shows up. The first timed iteration is compared with the warm-up.
        const RenderObjectEntry* opaque = loop.GetOpaqueObjects().data();
        const RenderObjectEntry* transparent = loop.GetTransparentObjects().data();
        loop.Begin(false);
        loop.BuildRenderObjectLists(world.results);
        // Each list whose address changed adds one, so an iteration adds 0, 1 or 2.
        reallocations +=
            int(opaque != loop.GetOpaqueObjects().data()) + int(transparent != loop.GetTransparentObjects().data());
        benchmark::DoNotOptimize(loop.GetOpaqueObjects().data());
        benchmark::ClobberMemory();
    }
    state.counters["entries"] = double(loop.GetOpaqueObjects().size() + loop.GetTransparentObjects().size());
    state.counters["reallocations"] = double(reallocations);
    // The inverted rate is seconds per renderer: 500 us for an iteration over 10,000 renderers
    // gives 50 ns. That covers both material slots.
    state.counters["s_per_renderer"] = benchmark::Counter(double(state.iterations()) * kRenderers,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildRenderObjectLists)->Unit(benchmark::kMicrosecond);

// The floor: the same entries from materials resolved before the loop.
void BM_BuildRenderObjectListsFloor(benchmark::State& state)
{
    ListWorld& world = World();
    std::vector<Material*> slots;
    // Slot s of renderer r lands at index 2r + s. The timed loop walks the nodes with one running
    // index, which works only because renderers and visibleNodes were filled in the same order.
    for (const TwoSlotRenderer* renderer : world.renderers)
        for (int i = 0; i < 2; ++i)
            slots.push_back(PPtr<Material>(renderer->GetMaterial(i)).Dereference());
    // Declared outside the timed loop so that later iterations can reuse the storage.
    RenderObjectList opaque(kMemRenderer), transparent(kMemRenderer);
    const Vector3f cameraPosition = world.camera->GetPosition();
    for (auto _ : state)
    {
        opaque.clear();
        transparent.clear();
        size_t slot = 0;
        for (const VisibleNode& node : world.results.visibleNodes)
        {
            const Vector3f centre = node.transformInfo.worldAABB.m_Center;
            // The negated square needs no root and keeps the order: a centre 20 units away gives
            // -400, one 30 away -900, so nearer is larger. It is worked out once and shared by the
            // renderer's two entries.
            const float sortDistance = -SqrMagnitude(centre - cameraPosition);
            for (int i = 0; i < 2; ++i, ++slot)
            {
                Material* material = slots[slot];
                RenderObjectEntry entry{};
                entry.material = material;
                entry.queue = int16_t(material->GetCustomRenderQueue());
                entry.materialIndex = uint16_t(i);
                entry.subsetIndex = uint16_t(i);
                entry.sortDistance = sortDistance;
                entry.viewDepth = centre.z;
                // The entry borrows the node's address, which holds because visibleNodes is not
                // resized after World() has filled it.
                entry.visibleNode = &node;
                (entry.queue <= kRenderQueueOpaqueLast ? opaque : transparent).push_back(entry);
            }
        }
        benchmark::DoNotOptimize(opaque.data());
        benchmark::DoNotOptimize(transparent.data());
        benchmark::ClobberMemory();
    }
    // The lists are cleared at the start of each iteration, so this is the count of the last one:
    // 10,000 renderers with two slots make 20,000.
    state.counters["entries"] = double(opaque.size() + transparent.size());
    state.counters["s_per_renderer"] = benchmark::Counter(double(state.iterations()) * kRenderers,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildRenderObjectListsFloor)->Unit(benchmark::kMicrosecond);
} // namespace
