#pragma once
// How the colour gradient goes through the transfers. The math library sits below serialization,
// so the routines live here as templates that the transfer kinds instantiate wherever a class
// holding a gradient is transferred; include this header beside the class's Transfer routine.
//
// Stored form "GradientNEW": key0 .. key7 ("ColorRGBA", layout version 2, one "unsigned int" rgba
// whose four bytes are r, g, b, a in file order whatever the file's byte order), ctime0 .. ctime7
// and atime0 .. atime7 ("UInt16"), m_NumColorKeys and m_NumAlphaKeys ("UInt8"), then padding to
// four bytes. Every read ends by bringing the key counts into 2..8, so a file cannot make the
// gradient's users index past its eight keys.
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TransferKinds.h"

template <>
struct SerializeTraits<PackedColorRGBA>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "ColorRGBA"; }

    template <class TransferFunction>
    static void Transfer(PackedColorRGBA& color, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        if constexpr (TransferFunction::kIsTypeTreeGeneration)
        {
            // The builder only records where the word lies in the object; it reads nothing.
            transfer.Transfer(*reinterpret_cast<uint32_t*>(&color), "rgba");
        }
        else
        {
            // The word holds the bytes in memory order, which is file order: a reader that reverses
            // the word for a file of the other byte order has to reverse it back.
            uint32_t word = color.GetUInt32();
            transfer.Transfer(word, "rgba");
            if constexpr (TransferFunction::kIsReading)
            {
                if (ReadsSwapped(transfer))
                    SwapEndianBytes(word);
                color = PackedColorRGBA::FromUInt32(word);
            }
        }
    }

private:
    template <class TransferFunction>
    static bool ReadsSwapped(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, SwappedReader>)
            return true;
        else if constexpr (std::is_same_v<TransferFunction, SafeReader>)
            // A word the stored data lacks still holds the current colour, which is not reversed.
            return (transfer.GetFlags() & kTransferByteSwapped) != 0 && transfer.DidReadLastField();
        else
            return false;
    }
};

template <>
struct SerializeTraits<GradientNEW>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "GradientNEW"; }

    template <class TransferFunction>
    static void Transfer(GradientNEW& gradient, TransferFunction& transfer)
    {
        static const char* const kKeyNames[] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimeNames[] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                      "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimeNames[] = {"atime0", "atime1", "atime2", "atime3",
                                                      "atime4", "atime5", "atime6", "atime7"};
        for (int i = 0; i < GradientNEW::kMaxKeys; ++i)
            transfer.Transfer(gradient.m_Key[i], kKeyNames[i]);
        for (int i = 0; i < GradientNEW::kMaxKeys; ++i)
            transfer.Transfer(gradient.m_ColorTime[i], kColorTimeNames[i]);
        for (int i = 0; i < GradientNEW::kMaxKeys; ++i)
            transfer.Transfer(gradient.m_AlphaTime[i], kAlphaTimeNames[i]);
        transfer.Transfer(gradient.m_NumColorKeys, "m_NumColorKeys");
        transfer.Transfer(gradient.m_NumAlphaKeys, "m_NumAlphaKeys");
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
            gradient.ValidateKeyCounts();
    }
};
