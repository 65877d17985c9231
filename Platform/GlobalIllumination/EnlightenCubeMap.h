#pragma once
// The kit's dynamic cube maps: the light arriving at a point of the scene, one RGBM texel (the
// irradiance output's encoding) per direction of six faces (+x, -x, +y, -y, +z, -z). The texture comes
// from the program's allocator; the kit solves into a buffer of its own on the update thread, and the
// program's thread copies the newest result into the texture's faces and commits it, because texture
// creation, upload and destruction belong to the program's thread.
#include <cstdint>
#include <mutex>
#include <vector>

#include "Platform/GlobalIllumination/EnlightenGpuTexture.h"
#include "Platform/GlobalIllumination/EnlightenSystem.h"

namespace Enlighten
{
class DynamicCubeMap : public Geo::IGeoReleasable
{
public:
    // texture is owned from here on; faceSize > 0.
    DynamicCubeMap(const Geo::GeoGuid& guid, const float position[3], int32_t faceSize, IGpuTexture* texture);
    // Both release the texture: the program's thread only.
    ~DynamicCubeMap() override;
    void Release() override;
    DynamicCubeMap(const DynamicCubeMap&) = delete;
    DynamicCubeMap& operator=(const DynamicCubeMap&) = delete;

    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    int32_t GetFaceSize() const { return m_FaceSize; }
    IGpuTexture* GetTexture() const { return m_Texture; }

    // Update thread: solves the light at the position and keeps it as the newest result.
    void Solve(const SceneLighting& lighting);
    // Program's thread: writes the newest result, if any arrived since the last call, into the
    // texture's top-level faces and commits it. False when there was nothing new.
    bool CommitSolved();

private:
    Geo::GeoGuid m_Guid;
    float m_Position[3];
    int32_t m_FaceSize;
    IGpuTexture* m_Texture;
    std::vector<uint8_t> m_Work; // update thread only
    std::mutex m_Mutex;          // guards the two below
    std::vector<uint8_t> m_Solved;
    bool m_HasSolved = false;
};

// Direction through the point (u, v) in [-1, 1] of a cube face, not normalised.
void CubeFaceDirection(int face, float u, float v, float direction[3]);
} // namespace Enlighten
