#include "Runtime/Camera/RenderManager.h"

void RenderManager::RenderOffscreenCameras() {}
void RenderManager::RenderCameras() {}
void RendererScene::ProcessPendingNodes() {}
void RendererScene::ClearIntermediateRenderers() {}
void UpdateRenderersBeforeRendering() {}
