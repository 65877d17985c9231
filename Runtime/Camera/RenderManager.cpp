#include "Runtime/Camera/RenderManager.h"

void RenderManager::RenderOffscreenCameras() {}
void RenderManager::RenderCameras() {}

void RenderManager::DiscardFrameRenderers()
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr)
        return;
    scene->UpdateDirtyBounds();
    scene->ApplyPendingRemovals();
    RendererScene::ClearIntermediateRenderers();
}

void UpdateRenderersBeforeRendering()
{
    RunPendingRendererUpdate(true);
}
