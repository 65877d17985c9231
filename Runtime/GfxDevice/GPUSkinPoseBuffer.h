#pragma once
// GPUSkinPoseBuffer: the bone matrices of one skinned renderer as a device keeps them for GPU
// skinning. Made by GfxDevice::CreateGPUSkinPoseBuffer (null when the device cannot skin on the GPU),
// filled by GfxDevice::UpdateSkinPoseBuffer, read by GfxDevice::SkinOnGPU, freed by
// GfxDevice::DeleteGPUSkinPoseBuffer. Each device derives its own record; the renderer only asks
// for the bone count.
//
// The device's thread only (the render thread behind a recording client).
#include <cstdint>

class GPUSkinPoseBuffer
{
public:
    // The bone count of the last upload as the device stores it (a device may round it up).
    virtual uint32_t GetBoneCount() const { return m_BoneCount; }
    virtual ~GPUSkinPoseBuffer() = default;

protected:
    uint32_t m_BoneCount = 0;
};
