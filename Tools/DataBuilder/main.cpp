// zentu-data-builder [SCENE OPTION] DATA_FOLDER: writes the sample bundle's Data folder (see SampleData.h).
// zentu-data-builder --cooked-meshes FOLDER: writes the cooked-mesh fuzz seeds (CookedMeshSeeds.h).
#include <cstdio>
#include <filesystem>
#include <string>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Tools/DataBuilder/CookedMeshSeeds.h"
#include "Tools/DataBuilder/SampleData.h"

namespace
{
// The object model as the player starts it, with the player's classes, without the player; and the
// managed runtime, whose script instances hold the fields the scenes store.
bool StartBuilder()
{
    CaptureMainThreadID();
    MemoryThreadInitialize();
    RunInitCallbacksInOrder();
    // The GUI's natives make the game skin's styles, and its style routines store them; the module
    // itself (registered after the start-up callbacks ran) never starts here.
    RegisterIMGUIModule();
    StartObjectModel({&RegisterEngineClasses});
    const char* const arguments[] = {""};
    return InitializeScriptingRuntime("", "", 1, arguments) != 0;
}

void StopBuilder()
{
    ShutdownScriptingRuntime();
    StopObjectModel();
    RunCleanupCallbacksInReverse();
    MemoryThreadCleanup();
}

// The scene variants: the option that picks each one's scene 0 instead of the dive scene.
struct SceneOption
{
    const char* option;
    SampleDataScene scene;
};
const SceneOption kSceneOptions[] = {
    {"--lit-cubes", kSampleSceneLitCubes},
    {"--text", kSampleSceneText},
    {"--shadowed-sun", kSampleSceneShadowedSun},
    {"--shadowed-spot", kSampleSceneShadowedSpot},
    {"--shadowed-point", kSampleSceneShadowedPoint},
    {"--physics", kSampleScenePhysics},
    {"--tint-blur", kSampleSceneTintBlur},
    {"--controller", kSampleSceneController},
    {"--gui", kSampleSceneGUI},
    {"--frame-counter", kSampleSceneFrameCounter},
    {"--gui-layout", kSampleSceneGUILayout},
    {"--gui-windows", kSampleSceneGUIWindows},
    {"--cloth", kSampleSceneCloth},
    {"--lines", kSampleSceneLines},
    {"--legacy-animation", kSampleSceneLegacyAnimation},
    {"--deferred-cubes", kSampleSceneDeferredCubes},
    {"--prepass-cubes", kSampleScenePrePassCubes},
    {"--eight-lights-forward", kSampleSceneEightLightsForward},
    {"--eight-lights-deferred", kSampleSceneEightLightsDeferred},
    {"--render-texture", kSampleSceneRenderTexture},
    {"--lit-sky", kSampleSceneLitSky},
    {"--textured-quads", kSampleSceneTexturedQuads},
    {"--audio-check", kSampleSceneAudioCheck},
    {"--skinned", kSampleSceneSkinned},
    {"--physics-pile", kSampleScenePhysicsPile},
};
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--cooked-meshes")
    {
        std::string error = "the engine cannot start";
        const bool written = StartBuilder() && WriteCookedMeshSeeds(argv[2], error);
        StopBuilder();
        if (!written)
            std::fprintf(stderr, "zentu-data-builder: %s\n", error.c_str());
        return written ? 0 : 1;
    }
    SampleDataScene scene = kSampleSceneDive;
    bool known = argc == 2;
    for (const SceneOption& option : kSceneOptions)
        if (argc == 3 && std::string(argv[1]) == option.option)
        {
            scene = option.scene;
            known = true;
        }
    if (!known)
    {
        std::fprintf(stderr, "usage: zentu-data-builder [SCENE OPTION] DATA_FOLDER\n  scene options:");
        for (const SceneOption& option : kSceneOptions)
            std::fprintf(stderr, " %s", option.option);
        std::fprintf(stderr, "\n       zentu-data-builder --cooked-meshes FOLDER\n");
        return 2;
    }
    const char* folder = argv[argc - 1];
    std::error_code created;
    std::filesystem::create_directories(folder, created);
    if (created)
    {
        std::fprintf(stderr, "zentu-data-builder: cannot create %s: %s\n", folder, created.message().c_str());
        return 1;
    }
    std::string error = "the managed runtime cannot start";
    const bool built = StartBuilder() && BuildSampleData(folder, error, scene);
    StopBuilder();
    if (!built)
    {
        std::fprintf(stderr, "zentu-data-builder: %s\n", error.c_str());
        return 1;
    }
    std::printf("Sample data written to %s\n", folder);
    return 0;
}
