// Fuzz target: the stored forms of the render settings, the projector and the skybox over untrusted
// bytes. The first byte chooses the class, the second the reader: the plain streamed read, the
// byte-swapped read, or the type-tree-driven read against the tree the code generates stored under
// an older layout version (render settings 6, 5, 4, 2, 1; projector 2, 1; skybox its only one), so
// every upgrade step runs. Each object read then goes through its own checks and is used as the
// render loops use it: fog and ambient for the render settings, the matrices for the projector.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
constexpr int kSceneLookClassCount = 3;
const int kSceneLookClasses[kSceneLookClassCount] = {kClassRenderSettings, kClassProjector, kClassSkybox};
const std::vector<int> kSceneLookVersions[kSceneLookClassCount] = {{6, 5, 4, 2, 1}, {2, 1}, {1}};

std::vector<TypeTree> g_SceneLookTrees[kSceneLookClassCount];

Object* NewSceneLookObject(int kind)
{
    Object* object = ProduceObject(kSceneLookClasses[kind], 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    return object;
}

void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterPersistenceModuleClasses,
                      &RegisterCameraModuleClasses, &RegisterMonoModuleClasses, &RegisterTexturesModuleClasses,
                      &RegisterShadersModuleClasses, &RegisterLightingModuleClasses});
    for (int kind = 0; kind < kSceneLookClassCount; ++kind)
    {
        Object* object = NewSceneLookObject(kind);
        for (int version : kSceneLookVersions[kind])
        {
            TypeTree& tree = g_SceneLookTrees[kind].emplace_back();
            GenerateObjectTypeTree(*object, tree, kNoTransferFlags);
            tree.GetNode(tree.Root()).m_Version = version;
        }
        DeleteObject(object);
    }
}

void UseSceneLookObject(int kind, Object& object)
{
    object.CheckConsistency();
    if (kind == 0)
    {
        auto* settings = static_cast<RenderSettings*>(&object);
        settings->UpdateFinalAmbientProbe();
        settings->ApplyFog();
        volatile float amount = settings->GetFogAmount(100.0f) + settings->GetAmbientProbe().sh[0];
        (void)amount;
        settings->SetUseFog(false);
    }
    else if (kind == 1)
    {
        auto* projector = static_cast<Projector*>(&object);
        const ProjectorMatrices matrices = projector->ComputeMatrices(Matrix4x4f::identity);
        volatile float sum = matrices.projector.Get(0, 0) + matrices.clip.Get(0, 2) + matrices.planes[0].distance;
        volatile int queue = Projector::QueueForMaterial(projector->GetMaterial());
        (void)sum;
        (void)queue;
    }
    else
    {
        volatile bool hasMaterial = static_cast<Skybox*>(&object)->GetMaterial() != nullptr;
        (void)hasMaterial;
    }
}

void ReadSceneLookObject(int kind, int reader, const uint8_t* data, size_t size)
{
    Object* object = NewSceneLookObject(kind);
    if (reader == 0)
        ReadStreamedFromFuzzInput<StreamedReader>(*object, data, size, kNoTransferFlags);
    else if (reader == 1)
        ReadStreamedFromFuzzInput<SwappedReader>(*object, data, size, kTransferByteSwapped);
    else
    {
        const std::vector<TypeTree>& trees = g_SceneLookTrees[kind];
        ReadThroughTreeFromFuzzInput(*object, data, size, trees[size_t(reader - 2) % trees.size()]);
    }
    UseSceneLookObject(kind, *object);
    DeleteObject(object);
}
} // namespace

// Render settings with fog on, as the streamed writer writes them, behind the selector bytes 0 and 2
// (the current layout's tree read).
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        Start();
        seed = {0, 2};
        auto* settings = static_cast<RenderSettings*>(NewSceneLookObject(0));
        settings->SetFogMode(kFogLinear);
        settings->SetUseFog(true);
        settings->SetUseFog(false);
        std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { settings->TransferStreamedWrite(w); });
        DeleteObject(settings);
        seed.insert(seed.end(), bytes.begin(), bytes.end());
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size < 2)
        return 0;
    const int kind = data[0] % kSceneLookClassCount;
    const int reader = data[1] % 7;
    ReadSceneLookObject(kind, reader, data + 2, size - 2);
    return 0;
}
