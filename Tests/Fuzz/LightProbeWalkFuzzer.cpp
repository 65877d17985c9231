// Fuzz target: light-probe data sets made from untrusted bytes (probe positions, rays, tetrahedra
// with any probe and neighbour indices, cubic and quadratic outer cells, realtime coefficients) and
// interpolated at positions from the same bytes: every walk must end inside the arrays or stop at a
// broken neighbour, and blend without reading outside them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Lighting/LightProbes.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
class ByteSource
{
public:
    ByteSource(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    template <class T>
    T Next()
    {
        T value{};
        const size_t count = std::min(sizeof(T), m_Size - m_At);
        std::memcpy(&value, m_Data + m_At, count);
        m_At += count;
        return value;
    }
    bool Empty() const { return m_At >= m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

Vector3f NextVector(ByteSource& source)
{
    const float x = source.Next<float>();
    const float y = source.Next<float>();
    const float z = source.Next<float>();
    return Vector3f(x, y, z);
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    // Four probes of a unit tetrahedron and one inner cell whose neighbours point nowhere.
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        const uint8_t counts[3] = {4, 1, 4};
        seed.insert(seed.end(), counts, counts + 3);
        const float positions[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
        for (const auto& p : positions)
        {
            seed.insert(seed.end(), reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + 12);
            const float ray[3] = {0, 0, 1};
            seed.insert(seed.end(), reinterpret_cast<const uint8_t*>(ray), reinterpret_cast<const uint8_t*>(ray) + 12);
        }
        LightProbeTetrahedron cell{{0, 1, 2, 3}, {-1, 5, 0, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
        seed.insert(seed.end(), reinterpret_cast<const uint8_t*>(&cell),
                    reinterpret_cast<const uint8_t*>(&cell) + sizeof(cell));
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceEngineLog();
    ByteSource source(data, size);
    const int probes = source.Next<uint8_t>() % 32;
    const int tetrahedra = source.Next<uint8_t>() % 32;
    const int baked = source.Next<uint8_t>() % 40;
    LightProbeData set;
    for (int i = 0; i < probes; ++i)
    {
        set.positions.push_back(NextVector(source));
        set.hullRays.push_back(NextVector(source));
    }
    for (int i = 0; i < tetrahedra; ++i)
        set.tetrahedra.push_back(source.Next<LightProbeTetrahedron>());
    for (int i = 0; i < baked; ++i)
    {
        SphericalHarmonicsL2 sh;
        for (float& value : sh.sh)
            value = float(source.Next<int8_t>());
        set.bakedCoefficients.push_back(sh);
    }
    std::vector<SphericalHarmonicsL1> realtime(static_cast<size_t>(probes));
    if (probes > 0 && source.Next<uint8_t>() % 2 == 0)
        LightProbes::SetRealtimeCoefficients(set, realtime.data(), probes);
    int hint = source.Next<int32_t>();
    do
    {
        float weights[4];
        float t = 0.0f;
        SphericalHarmonicsL2 sh;
        LightProbes::InterpolateAtPosition(set, NextVector(source), hint, weights, t, sh, 0.5f);
        LightProbes::GetProbeCoefficients(set, source.Next<int32_t>(), sh, 1.0f);
    } while (!source.Empty());
    return 0;
}
