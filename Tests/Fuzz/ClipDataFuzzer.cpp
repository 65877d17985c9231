// Fuzz target: the readers of an animation clip's stored data over untrusted bytes — a clip muscle
// constant (offset-pointer records and arrays, fixed-capacity arrays) and the four curve lists, each
// streamed, byte-swapped and matched against its stored type tree in both byte orders. Records come
// from a chained allocator, reset after every input. The input's first four bytes give the length of
// the constant's part; the curve lists' part follows it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Animation/ChainedAllocator.h"
#include "Runtime/Animation/ClipCurves.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/ConversionFunctions.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Fuzz/FuzzInputCacher.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// The curve lists as a clip stores them.
struct CurveLists
{
    std::vector<QuaternionCurve> m_RotationCurves;
    std::vector<CompressedAnimationCurve> m_CompressedRotationCurves;
    std::vector<Vector3Curve> m_PositionCurves;
    std::vector<FloatCurve> m_FloatCurves;
    std::vector<PPtrCurve> m_PPtrCurves;

    static const char* GetTypeString() { return "CurveLists"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // One function serves the tree generation, the seed writer and the readers, so the order
        // of these calls is the byte layout that the streamed readers follow. Reordering them
        // changes what an already collected input means.
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaHidden);
        transfer.Transfer(m_CompressedRotationCurves, "m_CompressedRotationCurves", kMetaHidden);
        transfer.Transfer(m_PositionCurves, "m_PositionCurves", kMetaHidden);
        transfer.Transfer(m_FloatCurves, "m_FloatCurves", kMetaHidden);
        transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kMetaHidden);
    }

    // What a clip does with what it read: the compressed curves become rotation curves.
    void Decompress()
    {
        // Appends to the rotation curves that were read and leaves the compressed list as it is,
        // so a second call would add the same curves again.
        for (const CompressedAnimationCurve& compressed : m_CompressedRotationCurves)
            compressed.DecompressCurve(m_RotationCurves.emplace_back());
    }
};

// Both trees are filled once at start-up from the current code's own layout, and are then shared
// by every input.
TypeTree g_ConstantTree;
TypeTree g_CurvesTree;

// Byte order comes from the Reader type here, not from the flags, which stay at kNoTransferFlags
// even for SwappedReader.
template <class Reader, class T>
void ReadStreamed(const uint8_t* data, size_t size, T& value, kinemot::memory::Allocator& allocator)
{
    FuzzInputCacher cacher(data, size);
    Reader reader(kNoTransferFlags, kMemSerialization);
    // The allocator has to be in place before the transfer starts, because the constant's records
    // are allocated from it while they are being read.
    reader.SetUserData(&allocator);
    reader.GetCachedReader().InitRead(cacher, 0, size);
    reader.Transfer(value, "Base");
    reader.GetCachedReader().EndRead();
}

// Unlike the streamed read, byte order is chosen by flags, and the stored tree says what the bytes
// hold.
template <class T>
void ReadThroughTree(const TypeTree& tree, const uint8_t* data, size_t size, TransferFlags flags, T& value,
                     kinemot::memory::Allocator& allocator)
{
    FuzzInputCacher cacher(data, size);
    SafeReader reader;
    reader.Begin(tree.Root(), 0, size, flags, kMemSerialization).InitRead(cacher, 0, size);
    reader.SetUserData(&allocator);
    reader.Transfer(value, "Base");
    reader.GetCachedReader().EndRead();
}

// The value is taken by non-const reference because writing can change it: a new constant gains
// its Clip record this way.
template <class T>
std::vector<uint8_t> Write(T& value, kinemot::memory::Allocator& allocator)
{
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { w.Transfer(value, "Base"); }, kNoTransferFlags, &allocator);
    return bytes;
}

// Runs the same two parts through four passes: 0 streamed, 1 streamed swapped, 2 by tree, 3 by
// tree swapped. The constant and the lists are new in each pass, so one reader's result can't leak
// into the next.
void ReadEverything(const uint8_t* constantData, size_t constantSize, const uint8_t* curveData, size_t curveSize)
{
    kinemot::memory::ChainedAllocator allocator;
    for (int kind = 0; kind < 4; ++kind)
    {
        // The constant lives in the allocator's memory, so it is never deleted singly and is gone
        // after the Reset below.
        kinemot::ClipMuscleConstant* constant = kinemot::CreateClipMuscleConstant(allocator);
        CurveLists curves;
        if (kind == 0)
        {
            ReadStreamed<StreamedReader>(constantData, constantSize, *constant, allocator);
            ReadStreamed<StreamedReader>(curveData, curveSize, curves, allocator);
        }
        else if (kind == 1)
        {
            ReadStreamed<SwappedReader>(constantData, constantSize, *constant, allocator);
            ReadStreamed<SwappedReader>(curveData, curveSize, curves, allocator);
        }
        else
        {
            const TransferFlags flags = kind == 2 ? kNoTransferFlags : kTransferByteSwapped;
            ReadThroughTree(g_ConstantTree, constantData, constantSize, flags, *constant, allocator);
            ReadThroughTree(g_CurvesTree, curveData, curveSize, flags, curves, allocator);
        }
        // Done after either kind of read, so the decompression works on key data taken straight
        // from the input.
        curves.Decompress();
        allocator.Reset();
    }
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    // A constant with a clip and samples, then curve lists of every kind, as a clip writes them.
    static const std::vector<uint8_t> seed = [] {
        kinemot::memory::ChainedAllocator allocator;
        kinemot::ClipMuscleConstant* constant = kinemot::CreateClipMuscleConstant(allocator);
        Write(*constant, allocator); // writing gives the constant its Clip record
        // Eight bytes aligned to four hold the two floats set next.
        float* samples = static_cast<float*>(allocator.Allocate(8, 4));
        samples[0] = 1.0f, samples[1] = 2.0f;
        // Relies on the first Write, since m_Clip is reached through here.
        constant->m_Clip->m_DenseClip.m_SampleArray.Set(samples);
        // Must agree with the two floats allocated above.
        constant->m_Clip->m_DenseClip.m_SampleCount = 2;
        std::vector<uint8_t> bytes = Write(*constant, allocator);

        CurveLists curves;
        QuaternionCurve& rotation = curves.m_RotationCurves.emplace_back();
        rotation.path = "Hips";
        KeyframeQuaternion keys[2] = {KeyframeQuaternion(0, Quaternionf(0, 0, 0, 1)),
                                      KeyframeQuaternion(1, Quaternionf(0, 1, 0, 0))};
        rotation.curve.Assign(keys, keys + 2);
        // The reference to the first curve is still valid, as this grows a different list.
        curves.m_CompressedRotationCurves.emplace_back().CompressCurve(rotation);
        curves.m_PositionCurves.emplace_back().path = "Hips/Spine";
        FloatCurve& value = curves.m_FloatCurves.emplace_back();
        value.attribute = "m_Intensity";
        value.classID = 108;
        PPtrCurve& references = curves.m_PPtrCurves.emplace_back();
        references.curve.push_back({0.5f, PPtr<Object>(3)});
        std::vector<uint8_t> curveBytes = Write(curves, allocator);

        // The prefix is in host byte order, as the entry point below reads it.
        const uint32_t constantSize = uint32_t(bytes.size());
        std::vector<uint8_t> seedBytes(4);
        std::memcpy(seedBytes.data(), &constantSize, 4);
        seedBytes.insert(seedBytes.end(), bytes.begin(), bytes.end());
        seedBytes.insert(seedBytes.end(), curveBytes.begin(), curveBytes.end());
        return seedBytes;
    }();
    *data = seed.data();
    return seed.size();
}

// Runs once before the first input, so the trees are ready when ReadEverything needs them.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    RegisterStandardConversionFunctions();
    kinemot::ClipMuscleConstant constant;
    GenerateTypeTree(constant, g_ConstantTree);
    CurveLists curves;
    GenerateTypeTree(curves, g_CurvesTree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t constantSize;
    // Copied rather than cast, as the input need not be aligned. The length is read in host order
    // even for the swapped passes.
    std::memcpy(&constantSize, data, 4);
    const size_t rest = size - 4;
    // An oversized length is cut to what is there. With 20 input bytes rest is 16: a length of 10
    // leaves 6 bytes for the curves, while 100 becomes 16 and leaves them an empty part.
    const size_t split = constantSize <= rest ? constantSize : rest;
    ReadEverything(data + 4, split, data + 4 + split, rest - split);
    return 0;
}
