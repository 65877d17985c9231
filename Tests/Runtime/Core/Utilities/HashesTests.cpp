/*
 * Compares checksums, hashes and identifier texts with known reference values, and tests
 * properties where no single value will do. Those are distinct results for distinct lengths,
 * independence from alignment, and seeds that take effect. A changed result here means that hashes
 * computed earlier no longer match new ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/SpookyHash.h"

namespace
{
// The published verification value of a hash: keys {}, {0}, {0,1}, ... {0..254} hashed with seeds
// 256, 255, ... 2, the results laid end to end (little-endian) and hashed with seed 0; the first four
// bytes of that, read little-endian.
template <size_t HashBytes, class HashFunction> uint32_t VerificationValue(HashFunction hash)
{
    uint8_t key[256];
    uint8_t hashes[HashBytes * 256];
    for (int i = 0; i < 256; ++i)
    {
        // The byte stored here first counts in the next round, because round i hashes just the i
        // bytes before it. Round 0 hashes nothing with seed 256, round 255 hashes 255 bytes with
        // seed 1.
        key[i] = uint8_t(i);
        hash(key, size_t(i), uint32_t(256 - i), &hashes[i * HashBytes]);
    }
    uint8_t final[HashBytes];
    hash(hashes, sizeof(hashes), 0, final);
    // The bytes are joined by shifts, lowest first, so this step does not depend on the byte order
    // of the machine.
    return uint32_t(final[0]) | uint32_t(final[1]) << 8 | uint32_t(final[2]) << 16 | uint32_t(final[3]) << 24;
}
} // namespace

TEST(Crc32, StandardCheckValueInOneOrSeveralUpdates)
{
    const char* digits = "123456789";
    EXPECT_EQ(Crc32Finish(Crc32Update(Crc32Begin(), digits, 9)), 0xCBF43926u);
    // The running value can be carried from one update to the next, here 4 bytes and then 5.
    // Crc32Finish comes once, after the last update.
    uint32_t crc = Crc32Update(Crc32Begin(), digits, 4);
    crc = Crc32Update(crc, digits + 4, 5);
    EXPECT_EQ(Crc32Finish(crc), 0xCBF43926u);
    EXPECT_EQ(Crc32Finish(Crc32Update(Crc32Begin(), "", 0)), 0u);
}

TEST(FnvHash, SignExtendsBytesAbove127)
{
    EXPECT_EQ(FnvHashCString(""), 0x5902879Eu); // the mixed offset basis
    EXPECT_EQ(FnvHashCString("Horizontal"), 0xF9FFCCC3u);
    // The byte E9 is 233 unsigned but -23 as a signed char. Widening it with the sign sets the
    // upper bits as well, which leads to a different hash.
    EXPECT_EQ(FnvHashCString("\xE9"), 0xF0A9D8ECu);
    EXPECT_NE(FnvHashCString("\xE9"), 0xBE1402CFu); // the value with the byte taken unsigned
}

TEST(MurmurHash, PublishedVerificationValues)
{
    // The lambda adapts a function that returns its hash to one that writes bytes to out, and the
    // template argument gives the number of bytes.
    EXPECT_EQ(VerificationValue<4>(
                  [](const void* key, size_t length, uint32_t seed, void* out)
                  {
                      uint32_t h = MurmurHash2A(key, length, seed);
                      std::memcpy(out, &h, 4);
                  }),
              0x7FBD4396u);
    EXPECT_EQ(VerificationValue<8>(
                  [](const void* key, size_t length, uint32_t seed, void* out)
                  {
                      uint64_t h = MurmurHash64A(key, length, seed);
                      std::memcpy(out, &h, 8);
                  }),
              0x1F0D3804u);
}

TEST(MurmurHash, LengthIsMixedIn)
{
    EXPECT_EQ(MurmurHash2A("", 0, 0), 0u);
    const uint8_t zeros[8] = {};
    std::set<uint32_t> values;
    // Nine inputs, 0 to 8 zero bytes, differ in nothing but length. The set drops duplicates, so 9
    // entries mean that no two hashes were equal.
    for (size_t length = 0; length <= 8; ++length)
        values.insert(MurmurHash2A(zeros, length, 0x9747B28C));
    EXPECT_EQ(values.size(), 9u) << "trailing zero bytes must change the hash";
}

TEST(SpookyHash, ReferenceValuesOfTheShortPath)
{
    // The 32-bit results of the algorithm's own test: seed 0 in both words, message bytes i + 128.
    const uint32_t expected[] = {0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e,
                                 0x53fe88a1, 0xf9f1a233, 0xee193982, 0x54f86f29, 0xc8772d36, 0x9ed60886,
                                 0x5f23d1da, 0x1ed9f474, 0xf2ef0c89, 0x83ec01f9};
    uint8_t message[16];
    for (int i = 0; i < 16; ++i)
        message[i] = uint8_t(i + 128);
    // The message grows by one byte per round, from empty to 15 bytes, and the length picks the
    // expected value.
    for (size_t length = 0; length < 16; ++length)
    {
        // Both words go in as seeds and come out as the result, so they are set back to 0 for each
        // length. The check uses the low 32 bits of the first word.
        uint64_t h1 = 0, h2 = 0;
        SpookyHash128(message, length, &h1, &h2);
        EXPECT_EQ(uint32_t(h1), expected[length]) << "length " << length;
    }
}

TEST(SpookyHash, ShortAndLongPathsMeetAt192Bytes)
{
    // Every length around the switch hashes differently, and the result does not depend on the
    // alignment of the message.
    std::vector<uint8_t> storage(600);
    for (size_t i = 0; i < storage.size(); ++i)
        storage[i] = uint8_t(i * 7 + 1);
    std::set<std::pair<uint64_t, uint64_t>> seen;
    // 188 to 290 makes 103 lengths, with the switch at 192 among them.
    for (size_t length = 188; length <= 290; ++length)
    {
        uint64_t a1 = 1, a2 = 2, b1 = 1, b2 = 2;
        SpookyHash128(storage.data(), length, &a1, &a2);
        // The copy starts 3 bytes into its buffer, so its alignment differs from the original's.
        // The same seeds and bytes must give the same two words.
        std::vector<uint8_t> shifted(length + 3);
        std::memcpy(shifted.data() + 3, storage.data(), length);
        SpookyHash128(shifted.data() + 3, length, &b1, &b2);
        EXPECT_EQ(a1, b1);
        EXPECT_EQ(a2, b2);
        seen.insert({a1, a2});
    }
    EXPECT_EQ(seen.size(), 103u);
}

TEST(SpookyHash, ChainingUsesTheWordsAsSeeds)
{
    uint64_t h1 = 0, h2 = 0;
    SpookyHash128("a", 1, &h1, &h2);
    // The second hash starts from the result for "a", the third from zeros. Both hash "b", so a
    // difference can only come from the seeds.
    uint64_t c1 = h1, c2 = h2;
    SpookyHash128("b", 1, &c1, &c2);
    uint64_t d1 = 0, d2 = 0;
    SpookyHash128("b", 1, &d1, &d2);
    EXPECT_NE(c1, d1);
}

TEST(HashText, Hash128AndGUIDWriteTheSameBytesDifferently)
{
    // The two texts differ in the order of the digits within a byte. Hash128 writes the high half
    // first, so 0x23 becomes 23, while GUID writes the low half first and gives 32.
    const uint8_t bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                               0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    Hash128 hash;
    std::memcpy(hash.u64, bytes, 16);
    GUID guid;
    std::memcpy(guid.data, bytes, 16);
    EXPECT_EQ(Hash128ToHexString(hash), "0123456789abcdeffedcba9876543210");
    EXPECT_EQ(GUIDToString(guid), "1032547698badcfeefcdab8967452301");
    EXPECT_EQ(Hash128ToHexString(Hash128()), "00000000000000000000000000000000");
}

TEST(GUID, GeneratedIdentifiersAreRandomVersion4)
{
    std::set<std::string> texts;
    for (int i = 0; i < 64; ++i)
    {
        GUID guid = GenerateGUID();
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(guid.data);
        // Version 4 identifiers carry the version in the upper half of byte 6 and the variant,
        // binary 10, in the top two bits of byte 8.
        EXPECT_EQ(bytes[6] >> 4, 4);
        EXPECT_EQ(bytes[8] >> 6, 2);
        texts.insert(std::string(GUIDToString(guid)));
    }
    // The remaining bits are random, so a repeat among 64 identifiers would point to a broken
    // generator rather than chance.
    EXPECT_EQ(texts.size(), 64u);
}
