#pragma once
// A byte range inside another file: the file's path, an offset and a size. Assets whose bulk data lies
// outside their serialized object refer to it this way (an audio clip's samples are its "m_Resource"),
// and the sound manager looks sounds up by it. Serialized as "StreamedResource": "m_Source" (a string),
// then "m_Offset" and "m_Size" (UInt64), all three marked hidden (meta flag 1).
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"

struct StreamedResource
{
    EngineString m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }

    // One routine for every transfer kind; the kinds live in the serialization library, which
    // instantiates it where it is used.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const uint32_t hidden = 1;
        transfer.Transfer(m_Source, "m_Source", hidden);
        transfer.Transfer(m_Offset, "m_Offset", hidden);
        transfer.Transfer(m_Size, "m_Size", hidden);
    }

    // Same file, offset and size.
    bool operator==(const StreamedResource& other) const
    {
        return m_Offset == other.m_Offset && m_Size == other.m_Size && m_Source == other.m_Source;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }
};
