#include "Runtime/Core/Utilities/ParticleCollisionCache.h"

#include <cmath>

#include "Runtime/Core/Utilities/Hashes.h"

namespace
{
constexpr uint64_t kSeed = 0xdeadbeef186726feull;

uint64_t HashCell(const int32_t cell[3])
{
    return MurmurHash64A(cell, 3 * sizeof(int32_t), kSeed);
}

uint64_t EmptyKey()
{
    const int32_t cell[3] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    return HashCell(cell);
}

// floor(value) as an int32, saturating: positions far outside the world (or not numbers) must not
// make the conversion undefined. NaN lands in cell 0.
int32_t CellCoordinate(float value)
{
    double cell = std::floor(double(value));
    if (!(cell == cell))
        return 0;
    if (cell >= 2147483647.0)
        return 0x7FFFFFFF;
    if (cell <= -2147483648.0)
        return int32_t(-2147483647 - 1);
    return int32_t(cell);
}

uint64_t DirectionCode(const float* d)
{
    float x = std::fabs(d[0]), y = std::fabs(d[1]), z = std::fabs(d[2]);
    if (x >= y && x >= z)
        return d[0] > 0 ? 0 : 1;
    if (y >= z)
        return d[1] > 0 ? 2 : 3;
    return d[2] > 0 ? 4 : 5;
}
} // namespace

ParticleCollisionCache::ParticleCollisionCache() : m_Table(MakeEmptyTable()) {}

ParticleCollisionCache::Table ParticleCollisionCache::MakeEmptyTable()
{
    Table table(0); // 0 asks for the container's default of 32 buckets
    table.set_empty_key(EmptyKey());
    return table;
}

uint64_t ParticleCollisionCache::ComputeKey(const float* p, const float* direction, float cellSize)
{
    // Cells are four times as tall as they are wide.
    const int32_t cell[3] = {CellCoordinate(p[0] / cellSize), CellCoordinate(p[1] / (4.0f * cellSize)),
                             CellCoordinate(p[2] / cellSize)};
    return HashCell(cell) ^ DirectionCode(direction);
}

bool ParticleCollisionCache::Store(const float* position, const float* direction,
                                   const ParticleCollisionCacheData& data, int32_t first, int32_t second,
                                   float cellSize)
{
    uint64_t key = ComputeKey(position, direction, cellSize);
    if (key == m_Table.empty_key())
        return false;
    m_Table[key] = Entry{data, first, second};
    return true;
}

bool ParticleCollisionCache::Find(const float* position, const float* direction, float cellSize,
                                  ParticleCollisionCacheData& data, int32_t& first, int32_t& second) const
{
    uint64_t key = ComputeKey(position, direction, cellSize);
    if (key == m_Table.empty_key())
        return false;
    Table::const_iterator found = m_Table.find(key);
    if (found == m_Table.end())
        return false;
    data = found->second.data;
    first = found->second.first;
    second = found->second.second;
    return true;
}

void ParticleCollisionCache::Clear()
{
    // The container's own clear keeps a smaller minimum; a fresh table starts at 32 buckets again.
    Table fresh = MakeEmptyTable();
    m_Table.swap(fresh);
}
