/*
 * Creates the single text module object, publishes it to the core and hooks the text-mesh cache
 * and the dynamic font textures into engine events. Clean-up undoes each hook, so every
 * registration added to the start-up function needs its counterpart there.
 */
#include "Runtime/Text/TextRenderingModule.h"

#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace
{
TextRenderingModule* s_Module;
} // namespace

void TextRenderingModule::Cleanup()
{
    TextMeshGenerator::FlushCache();
}

void InitializeTextRenderingModule()
{
    // A second call would otherwise replace the pointer and register the callbacks again.
    if (s_Module != nullptr)
        return;
    s_Module = new TextRenderingModule();
    SetTextRenderingModule(s_Module);
    GetPlayerLoopCallbacks().textCacheCleanup = &TextMeshGenerator::EvictUnused;
    GetGlobalCallbacks().afterSceneLoaded.Register(&TextMeshGenerator::FlushCache);
    GfxDeviceResourceCallbacks& device = GetGfxDeviceResourceCallbacks();
    device.releaseResources.Register(&TextMeshGenerator::FlushCache);
    device.recreateResources.Register(&RebuildAllDynamicFontTextures);
}

void CleanupTextRenderingModule()
{
    if (s_Module == nullptr)
        return;
    // The slot holds one function, so it is cleared only while it is still ours.
    if (GetPlayerLoopCallbacks().textCacheCleanup == &TextMeshGenerator::EvictUnused)
        GetPlayerLoopCallbacks().textCacheCleanup = nullptr;
    GetGlobalCallbacks().afterSceneLoaded.Unregister(&TextMeshGenerator::FlushCache);
    GfxDeviceResourceCallbacks& device = GetGfxDeviceResourceCallbacks();
    device.releaseResources.Unregister(&TextMeshGenerator::FlushCache);
    device.recreateResources.Unregister(&RebuildAllDynamicFontTextures);
    // The core must lose its pointer before the object is deleted.
    if (GetTextRenderingModule() == s_Module)
        SetTextRenderingModule(nullptr);
    delete s_Module;
    s_Module = nullptr;
    // With the eviction hook gone, nothing here would remove leftover meshes later.
    TextMeshGenerator::FlushCache();
}
