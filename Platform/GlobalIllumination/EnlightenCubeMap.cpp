/*
 * Solves the light at one point into cube-map texels and later copies them to a texture, on two
 * threads. Solve gathers the lighting once, evaluates it per texel direction into m_Work and swaps
 * that with m_Solved under the mutex. CommitSolved copies m_Solved into the texture faces under
 * the same mutex, then uploads. m_HasSolved links the two, and a second solve before a commit
 * replaces the first.
 */
#include "Platform/GlobalIllumination/EnlightenCubeMap.h"

#include <cmath>
#include <cstring>

namespace Enlighten
{
void CubeFaceDirection(int face, float u, float v, float d[3])
{
    switch (face)
    {
    case 0: d[0] = 1, d[1] = -v, d[2] = -u; break;
    case 1: d[0] = -1, d[1] = -v, d[2] = u; break;
    case 2: d[0] = u, d[1] = 1, d[2] = v; break;
    case 3: d[0] = u, d[1] = -1, d[2] = -v; break;
    case 4: d[0] = u, d[1] = -v, d[2] = 1; break;
    default: d[0] = -u, d[1] = -v, d[2] = -1; break;
    }
}

DynamicCubeMap::DynamicCubeMap(const Geo::GeoGuid& guid, const float position[3], int32_t faceSize,
                               IGpuTexture* texture)
    : m_Guid(guid), m_Position{position[0], position[1], position[2]}, m_FaceSize(faceSize), m_Texture(texture)
{
}

DynamicCubeMap::~DynamicCubeMap()
{
    if (m_Texture != nullptr)
        m_Texture->Release();
}

void DynamicCubeMap::Release()
{
    Geo::GeoDelete(this, "DynamicCubeMap");
}

void DynamicCubeMap::Solve(const SceneLighting& lighting)
{
    const ProbeSH sh = GatherLightingAt(lighting, m_Position);
    const int32_t size = m_FaceSize;
    m_Work.resize(size_t(size) * size * 6 * 4);
    uint8_t* out = m_Work.data();
    for (int face = 0; face < 6; ++face)
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x, out += 4)
            {
                float d[3];
                // Samples texel centres: with size 2, x = 0 and 1 give u = -0.5 and 0.5.
                CubeFaceDirection(face, 2.0f * (float(x) + 0.5f) / float(size) - 1.0f,
                                  2.0f * (float(y) + 0.5f) / float(size) - 1.0f, d);
                float rgb[3];
                EvaluateRadiance(sh, d, rgb);
                EncodeRgbm(rgb, out);
            }
    // Locked for the swap only, so a commit does not wait for the lighting loop above.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Solved.swap(m_Work);
    m_HasSolved = true;
}

bool DynamicCubeMap::CommitSolved()
{
    IGpuTextureUpdater* updater = m_Texture != nullptr ? m_Texture->GetTextureUpdater() : nullptr;
    if (updater == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_HasSolved)
            return false;
        // Cleared before the row test, so a result that does not fit is not tried again; a missing
        // updater returned earlier and leaves it pending.
        m_HasSolved = false;
        const size_t rowBytes = size_t(m_FaceSize) * 4;
        // A texture with narrower rows than the solve cannot take it; the kit leaves it as it is.
        if (updater->GetRowBytes() < int32_t(rowBytes))
            return false;
        const uint8_t* source = m_Solved.data();
        for (int face = 0; face < 6; ++face)
        {
            uint8_t* target = static_cast<uint8_t*>(updater->GetFaceData(face));
            // Goes row by row because the texture's rows may be wider than the solve's. A null
            // face is skipped, yet source still advances past it.
            for (int32_t y = 0; target != nullptr && y < m_FaceSize; ++y)
                std::memcpy(target + size_t(y) * size_t(updater->GetRowBytes()), source + size_t(y) * rowBytes,
                            rowBytes);
            source += rowBytes * size_t(m_FaceSize);
        }
    }
    updater->CommitTexture();
    return true;
}
} // namespace Enlighten
