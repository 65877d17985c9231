#pragma once
// How a Hash128 goes through the transfers: "Hash128" of sixteen "UInt8" fields "bytes[0]" to
// "bytes[15]", in the hash's memory order, so stored hashes read the same on every byte order.
#include <cstring>

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Serialization/SerializeTraits.h"

template <>
struct SerializeTraits<Hash128>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Hash128"; }
    template <class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]",
                                               "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                               "bytes[8]",  "bytes[9]",  "bytes[10]", "bytes[11]",
                                               "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        uint8_t bytes[16];
        std::memcpy(bytes, data.u64, sizeof(bytes));
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
        if constexpr (TransferFunction::kIsReading)
            std::memcpy(data.u64, bytes, sizeof(bytes));
    }
};
