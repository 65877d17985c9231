/*
 * Registers the engine's modules one time and then runs the start-up callbacks they added. A flag
 * makes later calls return at once, so the player's start-up can ask for the modules without
 * checking first. The other service functions do nothing when called.
 */
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Camera/CameraNatives.h"
#include "Runtime/Lighting/LightInternalCalls.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Meshes/MeshesModule.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Network/Web/WebModule.h"
#include "Runtime/Objects/Renderer/RendererModule.h"
#include "Runtime/Physics/PhysicsInternalCalls.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Platform/PlatformModule.h"
#include "Runtime/SceneLoading/SceneLoadingNatives.h"
#include "Runtime/Shaders/ShadersNatives.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/TexturesNatives.h"
#include "Runtime/UI/UINatives.h"

namespace
{
bool s_ModulesInitialized;
} // namespace

namespace PlayerServices
{
void RunMainThreadTasks() {}

void InitializeModulesOnce()
{
    if (s_ModulesInitialized)
        return;
    // The bridge's module list, then the modules above the bridge, which it cannot name.
    RegisterAllModules();
    RegisterPhysics2DModule();
    RegisterWebModule();
    RegisterAudioModule();
    RegisterPhysicsNatives();
    RegisterAnimationModule();
    RegisterMeshesModule();
    RegisterRendererModule();
    RegisterIMGUIModule();
    RegisterGUIGraphicsNatives();
    RegisterTextModule();
    RegisterPlatformModule();
    RegisterTexturesNatives();
    RegisterShadersNatives();
    RegisterCameraNatives();
    RegisterLightingNatives();
    RegisterUINatives();
    RegisterSceneLoadingNatives();
    // Has to follow the registrations, because it runs the start-up table that they fill; a module
    // registered after it would miss its callback.
    RunInitCallbacksInOrder();
    // Set last, so the flag means that the callbacks have finished too. A call made from inside
    // one of them would still find it false.
    s_ModulesInitialized = true;
}
void RunModuleInitializeCallbacks() {}
void RunModuleCleanupCallbacks() {}
} // namespace PlayerServices
