/*
 * Packs billboard instances as eight floats each and expands them into indexed copies of their
 * slot's mesh. The slot number travels as raw bits inside the fourth float, so the appending and
 * the reading side must agree on its place in the top byte. The writer walks the instances twice,
 * indices first and vertices second, and both walks must skip the same instances or the indices
 * would point at the wrong vertices.
 */
#include "Runtime/GfxDevice/BillboardQuads.h"

#include <cstring>

namespace
{
uint32_t BillboardSlotOfInstance(const float* instance)
{
    uint32_t word;
    std::memcpy(&word, instance + 3, sizeof(word));
    return word >> 24;
}
} // namespace

void AppendBillboardInstance(dynamic_array<float>& instances, float x, float y, float z, uint32_t slot, float p0,
                             float p1, float p2, float p3)
{
    // Moved as bits, not converted to a float value: slot 2 becomes the word 0x02000000, and the
    // shift by 24 on reading gives 2 again.
    const uint32_t word = slot << 24;
    float slotWord;
    std::memcpy(&slotWord, &word, sizeof(slotWord));
    for (float value : {x, y, z, slotWord, p0, p1, p2, p3})
        instances.push_back(value);
}

BillboardWriteCounts WriteBillboardQuads(uint8_t* vertexOut, uint16_t* indexOut, uint32_t baseVertex,
                                         const BillboardData* slots, int slotCount, const float* instances,
                                         size_t floatCount)
{
    const size_t instanceCount = floatCount / kBillboardInstanceFloats;
    BillboardWriteCounts counts = {0, 0};
    for (size_t i = 0; i < instanceCount; ++i)
    {
        const uint32_t slot = BillboardSlotOfInstance(instances + i * kBillboardInstanceFloats);
        if (slot >= uint32_t(slotCount))
            continue;
        const BillboardData& data = slots[slot];
        for (uint64_t k = 0; k < data.indexCount; ++k)
            *indexOut++ = uint16_t(data.indices[k] + baseVertex);
        // Grows only for instances that are written: two meshes of four vertices from base 0 get
        // bases 0 and 4.
        baseVertex += uint32_t(data.vertexCount);
        counts.indices += uint32_t(data.indexCount);
    }
    for (size_t i = 0; i < instanceCount; ++i)
    {
        const float* instance = instances + i * kBillboardInstanceFloats;
        const uint32_t slot = BillboardSlotOfInstance(instance);
        if (slot >= uint32_t(slotCount))
            continue;
        const BillboardData& data = slots[slot];
        for (uint64_t v = 0; v < data.vertexCount; ++v)
        {
            // The slot word doubles as the colour: bytes 0, 0, 0, slot.
            std::memcpy(vertexOut, instance, 16);
            std::memcpy(vertexOut + 16, data.vertices + v * 2, 8);
            std::memcpy(vertexOut + 24, instance + 4, 16);
            vertexOut += kBillboardVertexStride;
        }
        counts.vertices += uint32_t(data.vertexCount);
    }
    return counts;
}
