#pragma once
// The engine's side of the kit's texture interfaces: the allocator supplies cube maps only (engine
// Cubemap objects named "Zentu GI cubemap"), the texture handle owns its updater, and the updater
// lets the kit write straight into the cube map's pixel storage and upload all six faces. Main
// thread; the face pointers are fixed at creation, so the cube map's storage must not be shared or
// re-created while the updater lives.
#include "Platform/GlobalIllumination/EnlightenGpuTexture.h"
#include "Runtime/Objects/PPtr.h"

class Cubemap;

class ZentuGPUCubeMapTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    ZentuGPUCubeMapTextureUpdater(Cubemap* cube, int32_t identifier);
    // Deletes the engine cube map.
    ~ZentuGPUCubeMapTextureUpdater() override;

    void Release() override;
    void* GetFaceData(int face) override { return m_FaceData[face]; }
    int32_t GetRowBytes() const override { return m_RowBytes; }
    int32_t GetMipPitch() const override { return -1; }
    int32_t GetMipCount() const override { return m_MipCount; }
    void CommitTexture() override;
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void Invalidate() override {}
    bool HasIdentifier(int32_t identifier) const override { return identifier == m_Identifier; }

    int GetCubemapInstanceID() const { return m_Cubemap.GetInstanceID(); }

private:
    PPtr<Cubemap> m_Cubemap;
    void* m_FaceData[6] = {};
    int32_t m_RowBytes = 0;
    int32_t m_MipCount = 0;
    int32_t m_Identifier = 0;
};

class ZentuGPUTexture : public Enlighten::IGpuTexture
{
public:
    explicit ZentuGPUTexture(ZentuGPUCubeMapTextureUpdater* updater) : m_Updater(updater) {}
    ~ZentuGPUTexture() override;

    void Release() override;
    Enlighten::IGpuTextureUpdater* GetTextureUpdater() override { return m_Updater; }

private:
    ZentuGPUCubeMapTextureUpdater* m_Updater;
};

class ZentuGPUTextureAllocator : public Enlighten::IGpuTextureAllocator
{
public:
    Enlighten::IGpuTexture* CreateTexture2D(int32_t, int32_t, int32_t) override { return nullptr; }
    Enlighten::IGpuTexture* CreateTexture3D(int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
    // Logs "Error allocating texture for dynamic cubemap." and answers null when the cube map cannot
    // be created.
    Enlighten::IGpuTexture* CreateCubeMapTexture(int32_t faceSize, int32_t identifier) override;
    Enlighten::IGpuTexture* CreateTextureArray(int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
};
