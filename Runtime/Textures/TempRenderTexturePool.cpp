#include "Runtime/Textures/TempRenderTexturePool.h"

#include "Runtime/Core/Memory/Memory.h"

namespace
{
TempRenderTexturePool* s_Pool;
} // namespace

void TempRenderTexturePool::ReleaseUnusedTextures(int) {}
void TempRenderTexturePool::DestroyAll() {}

void CreateTempRenderTexturePool()
{
    if (s_Pool == nullptr)
        s_Pool = ZentuNew<TempRenderTexturePool>(kMemTexture);
}

void DestroyTempRenderTexturePool()
{
    if (s_Pool)
        s_Pool->DestroyAll();
    ZentuDelete(s_Pool, kMemTexture);
    s_Pool = nullptr;
}

TempRenderTexturePool* GetTempRenderTexturePool()
{
    return s_Pool;
}

void SubstanceSystem::Update(bool) {}

SubstanceSystem* GetSubstanceSystem()
{
    return nullptr;
}
