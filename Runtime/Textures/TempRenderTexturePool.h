#pragma once
// The global pool of temporary render textures, and the procedural-material system's per-frame hook.
// Until render textures exist the pool holds none: releasing and destroying have nothing to free.
// There is no procedural-material system, so GetSubstanceSystem answers null.
//
// Main thread.
class TempRenderTexturePool
{
public:
    // Destroys the pooled textures unused for more than the given number of frames.
    void ReleaseUnusedTextures(int frames);
    // Destroys every pooled texture.
    void DestroyAll();
};

void CreateTempRenderTexturePool();
void DestroyTempRenderTexturePool();
// Null outside CreateTempRenderTexturePool .. DestroyTempRenderTexturePool.
TempRenderTexturePool* GetTempRenderTexturePool();

class SubstanceSystem
{
public:
    void Update(bool shuttingDown);
};
SubstanceSystem* GetSubstanceSystem();
