// Arrays a file keeps in its resource image: the stream holds a count and an image offset; key arrays
// of vectors and quaternions are used in the image in place, others keep what they held.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/ClipCurves.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Serialization/AnimationCurveTransfer.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
std::vector<uint8_t> CountAndOffset(uint32_t count, uint32_t offset)
{
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, &offset, 4);
    return bytes;
}

// An image of 64 bytes of padding, then three vector keys.
struct Image
{
    Image()
    {
        bytes = static_cast<uint8_t*>(AllocateWithLabel(kSize, 16, kMemTempAlloc));
        std::memset(bytes, 0, kSize);
        for (int i = 0; i < 3; ++i)
        {
            KeyframeVector3 key(float(i), Vector3f(float(i), 2, 3));
            std::memcpy(bytes + 64 + i * sizeof(KeyframeVector3), &key, sizeof(key));
        }
    }
    ~Image() { FreeWithLabel(bytes, kMemTempAlloc); }
    static constexpr uint64_t kSize = 64 + 3 * sizeof(KeyframeVector3);
    uint8_t* bytes;
};

template <class Reader, class Container>
void ReadAnnounced(const std::vector<uint8_t>& stream, const Image& image, Container& data)
{
    ByteVectorCacher cacher(stream);
    Reader reader(kNoTransferFlags, kMemSerialization);
    reader.SetResourceImage(image.bytes, Image::kSize);
    reader.GetCachedReader().InitRead(cacher, 0, stream.size());
    reader.AnnounceResourceImageArray();
    reader.TransferSTLStyleArray(data);
    EXPECT_EQ(reader.GetCachedReader().EndRead(), 8u); // the count and the offset, nothing more
}
} // namespace

TEST(ResourceImageArray, KeysInsideTheImageAreUsedInPlace)
{
    Image image;
    dynamic_array<KeyframeVector3> keys(kMemAnimation);
    keys.push_back(KeyframeVector3(9, Vector3f(9, 9, 9))); // owned storage, freed by the borrow
    ReadAnnounced<StreamedReader>(CountAndOffset(3, 64), image, keys);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_FALSE(keys.owns_data());
    EXPECT_EQ(static_cast<const void*>(keys.data()), image.bytes + 64);
    EXPECT_EQ(keys[2].value.x, 2.0f);
    // Growing copies the keys out of the image first.
    keys.push_back(KeyframeVector3(3, Vector3f(0, 0, 0)));
    EXPECT_TRUE(keys.owns_data());
    EXPECT_EQ(keys[1].time, 1.0f);
}

TEST(ResourceImageArray, RangesTheImageCannotProvideLeaveTheArrayEmpty)
{
    Image image;
    const std::pair<uint32_t, uint32_t> cases[] = {
        {4, 64},                  // one key past the end
        {1, uint32_t(Image::kSize)}, // starts at the end
        {0x10000000u, 64},        // count times size beyond the image (and 32 bits)
        {1, 66},                  // off the keys' alignment
    };
    for (const auto& [count, offset] : cases)
    {
        dynamic_array<KeyframeVector3> keys(kMemAnimation);
        keys.push_back(KeyframeVector3(9, Vector3f(9, 9, 9)));
        ReadAnnounced<StreamedReader>(CountAndOffset(count, offset), image, keys);
        EXPECT_TRUE(keys.empty()) << count << " at " << offset;
    }
    // The other byte order's image holds reversed values: no keys rather than wrong ones.
    dynamic_array<KeyframeVector3> swapped(kMemAnimation);
    std::vector<uint8_t> stream = CountAndOffset(__builtin_bswap32(3u), __builtin_bswap32(64u));
    ReadAnnounced<SwappedReader>(stream, image, swapped);
    EXPECT_TRUE(swapped.empty());
}

TEST(ResourceImageArray, OtherArraysStepOverTheAnnouncement)
{
    Image image;
    std::vector<Vector3Curve> curves(2);
    curves[1].path = "kept";
    dynamic_array<PPtrKeyframe> references(kMemAnimation);
    references.push_back(PPtrKeyframe{0.5f, PPtr<Object>(7)});
    ReadAnnounced<StreamedReader>(CountAndOffset(3, 64), image, curves);
    ReadAnnounced<StreamedReader>(CountAndOffset(3, 64), image, references);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[1].path, "kept");
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0].value.GetInstanceID(), 7);

    // The announcement covers one array: the next reads its elements from the stream.
    std::vector<uint8_t> stream = CountAndOffset(3, 64);
    const uint32_t one = 1;
    const float value = 4.5f;
    stream.insert(stream.end(), reinterpret_cast<const uint8_t*>(&one), reinterpret_cast<const uint8_t*>(&one) + 4);
    stream.insert(stream.end(), reinterpret_cast<const uint8_t*>(&value),
                  reinterpret_cast<const uint8_t*>(&value) + 4);
    ByteVectorCacher cacher(stream);
    StreamedReader reader(kNoTransferFlags, kMemSerialization);
    reader.SetResourceImage(image.bytes, Image::kSize);
    reader.GetCachedReader().InitRead(cacher, 0, stream.size());
    reader.AnnounceResourceImageArray();
    dynamic_array<KeyframeVector3> keys(kMemAnimation);
    dynamic_array<float> floats(kMemAnimation);
    reader.TransferSTLStyleArray(keys);
    reader.TransferSTLStyleArray(floats);
    EXPECT_EQ(reader.GetCachedReader().EndRead(), stream.size());
    EXPECT_EQ(keys.size(), 3u);
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_EQ(floats[0], 4.5f);
}
