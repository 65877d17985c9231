#include "Runtime/Meshes/SkinnedMeshRenderer.h"

void SkinnedMeshRenderer::UpdateAllSkinning(int, JobFence*) {}
