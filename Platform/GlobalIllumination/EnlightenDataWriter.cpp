/*
 * Serialises the data objects into byte vectors in the layout the readers expect. Framed kinds
 * begin with StartFile, then append their head fields and finally their blocks through
 * AppendDataBlock; visibility data has only a length and its bytes. The append order is the file
 * format, so a change here needs the same change in the matching reader.
 */
#include "Platform/GlobalIllumination/EnlightenDataWriter.h"

#include <cstring>

namespace Enlighten
{
namespace
{
void AppendBytes(std::vector<uint8_t>& out, const void* bytes, size_t size)
{
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    if (size > 0)
        out.insert(out.end(), begin, begin + size);
}

// Copies the value's memory as it is, so the argument's type sets the width in the file: the
// uint16_t(0) in AppendDataBlock adds two bytes, where a plain 0 would add four.
template <class T> void AppendValue(std::vector<uint8_t>& out, const T& value)
{
    AppendBytes(out, &value, sizeof(T));
}

std::vector<uint8_t> StartFile(uint32_t version)
{
    std::vector<uint8_t> out;
    AppendValue(out, kDataMagic);
    AppendValue(out, version);
    return out;
}

void AppendDataBlock(std::vector<uint8_t>& out, uint16_t tag, const DataBlock& block)
{
    // Null data forces the length to 0, so the written length matches the bytes that follow.
    const int32_t length = block.data != nullptr ? block.length : 0;
    AppendValue(out, tag);
    AppendValue(out, uint16_t(0));
    AppendValue(out, length);
    AppendBytes(out, block.data, size_t(length));
}
} // namespace

std::vector<uint8_t> WriteData(const InputWorkspace& data)
{
    std::vector<uint8_t> out = StartFile(kInputWorkspaceVersion);
    AppendValue(out, data.pointCount);
    AppendBytes(out, data.head, sizeof(data.head));
    AppendDataBlock(out, 0, data.main);
    for (uint16_t i = 0; i < 5; ++i)
        AppendDataBlock(out, uint16_t(i + 1), data.optional[i]);
    return out;
}

std::vector<uint8_t> WriteData(const VisibilityData& data)
{
    std::vector<uint8_t> out;
    const int32_t length = data.block.data != nullptr ? data.block.length : 0;
    AppendValue(out, length);
    AppendBytes(out, data.block.data, size_t(length));
    return out;
}

std::vector<uint8_t> WriteData(const AlbedoWorkspace& data)
{
    std::vector<uint8_t> out = StartFile(kAlbedoWorkspaceVersion);
    const int32_t head[4] = {data.albedoWidth, data.albedoHeight, data.materialCount, data.reserved};
    AppendBytes(out, head, sizeof(head));
    AppendDataBlock(out, 0, data.main);
    AppendDataBlock(out, 1, data.optional);
    return out;
}

// linkCount is left out because the reader derives it from the main block's length.
std::vector<uint8_t> WriteData(const RadSystemCore& data)
{
    std::vector<uint8_t> out = StartFile(kRadSystemCoreVersion);
    AppendValue(out, data.guid);
    const int32_t head[5] = {data.outputWidth, data.outputHeight, data.albedoWidth, data.albedoHeight,
                             data.inputPointCount};
    AppendBytes(out, head, sizeof(head));
    AppendBytes(out, data.reserved, sizeof(data.reserved));
    AppendDataBlock(out, 0, data.main);
    for (uint16_t i = 0; i < 2; ++i)
        AppendDataBlock(out, uint16_t(i + 1), data.optional[i]);
    return out;
}

std::vector<uint8_t> WriteData(const RadProbeSetCore& data)
{
    std::vector<uint8_t> out = StartFile(kRadProbeSetCoreVersion);
    AppendValue(out, data.guid);
    AppendValue(out, data.probeCount);
    AppendBytes(out, data.reserved, sizeof(data.reserved));
    // The array is already in file order, so the selection-bit mapping of the reader plays no
    // part. With no main block, tags start at 0.
    for (uint16_t i = 0; i < 5; ++i)
        AppendDataBlock(out, i, data.blocks[i]);
    return out;
}
} // namespace Enlighten
