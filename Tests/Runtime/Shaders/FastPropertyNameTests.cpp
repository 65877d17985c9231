/*
 * Checks how shader property names turn into integer ids and back, for ordinary names, the
 * built-in tables and requests made before the registry exists. The tests share one process-wide
 * registry, so ordinary ids depend on what was registered earlier. Two tests tear the registry
 * down with Cleanup, queue requests and fill them with Initialize; ids taken from the old table
 * mean nothing after that.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyID.h"

namespace
{
// Requested during static initialisation, before the registry exists.
FastPropertyName s_EarlyName;
// Within one source file globals are initialised in order of definition, so s_EarlyName is
// constructed before Init runs on it here.
const bool s_EarlyNameQueued = (s_EarlyName.Init("_EarlyRequestedName"), true);

int32_t ID(const char* name)
{
    return FastPropertyName::NameToID(name);
}

TEST(FastPropertyName, EarlyRequestsAreFilledAtStartUp)
{
    ASSERT_TRUE(s_EarlyNameQueued);
    ASSERT_TRUE(PropertyNameRegistry::Exists());
    ASSERT_NE(-1, s_EarlyName.index);
    EXPECT_STREQ("_EarlyRequestedName", s_EarlyName.GetName());
}

TEST(FastPropertyName, OrdinaryNamesGetOneIDEach)
{
    int32_t mainTex = ID("_MainTexForIDTest");
    EXPECT_EQ(0, mainTex & kFastPropertyKindMask);
    EXPECT_EQ(mainTex, ID("_MainTexForIDTest"));
    // A new name takes the next index, so no other name may be registered between these calls, and
    // no other test may use these two names.
    EXPECT_EQ(mainTex + 1, ID("_AnotherForIDTest"));
    EXPECT_NE(ID("_maintexforidtest"), mainTex) << "names keep their case";
    FastPropertyName name{mainTex};
    EXPECT_STREQ("_MainTexForIDTest", name.GetName());
}

TEST(FastPropertyName, BuiltinNamesAndAliasesEncodeTheirTables)
{
    // In these ids the top two bits choose the table and the rest index it: 0x40000046 is entry
    // 0x46, or 70, of table 1, and 0xC0000007 is entry 7 of table 3. An alias reads back as the
    // canonical name of its entry.
    struct
    {
        const char* name;
        uint32_t id;
        const char* canonical;
    } cases[] = {
        {"glstate_light2_position", 0x4000000Au, "zentu_LightPosition2"},
        {"zentu_LightColor0", 0x40000000u, "zentu_LightColor0"},
        {"_Time", 0x40000046u, "_Time"},
        {"zentu_SpecCube1_ProbePosition", 0x40000073u, "zentu_SpecCube1_ProbePosition"},
        {"zentu_World2Shadow0", 0x80000005u, "_World2Shadow"},
        {"_World2Shadow", 0x80000005u, "_World2Shadow"},
        {"zentu_CameraInvProjection", 0x80000010u, "zentu_CameraInvProjection"},
        {"white", 0xC0000000u, "white"},
        {"bump", 0xC0000007u, "bump"},
        {"_PlanarReflectionTex2", 0xC0000017u, "_PlanarReflectionTex2"},
    };
    for (const auto& c : cases)
    {
        FastPropertyName name{ID(c.name)};
        EXPECT_EQ(c.id, uint32_t(name.index)) << c.name;
        EXPECT_STREQ(c.canonical, name.GetName()) << c.name;
    }
    EXPECT_EQ(0, ID("glstate_matrix_mvp") & kFastPropertyKindMask);
}

TEST(FastPropertyName, UnknownIDsNameNoninit)
{
    // The table ids lie one past the last valid entry: 0x73 is a name above, 0x74 is not. The
    // ordinary count is likewise the first unused index.
    int32_t ids[] = {-1, PropertyNameRegistry::OrdinaryNameCount(), 0x3FFFFFFF, 0x40000074, int32_t(0x80000011u),
                     int32_t(0xC0000018u), int32_t(0xFFFFFFFEu)};
    for (int32_t id : ids)
        EXPECT_STREQ("<noninit>", FastPropertyName{id}.GetName()) << std::hex << id;
}

TEST(FastPropertyName, NameHashIsLow28BitsOfCrcAndTheLastNameWins)
{
    EXPECT_EQ(0u, PropertyNameHash(""));
    // 0xCBF43926 is the standard CRC-32 check value for this input; the mask leaves 0x0BF43926.
    EXPECT_EQ(0xCBF43926u & 0x0FFFFFFFu, PropertyNameHash("123456789"));
    int32_t color = ID("_HashColor");
    EXPECT_EQ(color, FastPropertyName::FindByNameHash(PropertyNameHash("_HashColor")));
    EXPECT_EQ(-1, FastPropertyName::FindByNameHash(PropertyNameHash("_NeverRegisteredName")));
}

TEST(FastPropertyName, CollidingHashesAnswerTheNameThatSortsLast)
{
    // 28 bits collide by the birthday bound well within 200000 candidates.
    std::unordered_map<uint32_t, std::string> byHash;
    std::string first, second;
    uint32_t state = 12345;
    for (int i = 0; i < 200000 && first.empty(); ++i)
    {
        // Random letters: CRC-32 is linear, so near-identical names would never collide.
        std::string candidate = "_C";
        for (int letter = 0; letter < 10; ++letter)
        {
            // The fixed seed repeats the same candidates on each run. The top byte picks the
            // letter because the low bits of such a generator repeat after short periods.
            state = state * 1664525u + 1013904223u;
            candidate += char('a' + (state >> 24) % 26);
        }
        // emplace keeps the old entry when the hash is taken, so inserted.first still leads to the
        // earlier name.
        auto inserted = byHash.emplace(PropertyNameHash(candidate.c_str()), candidate);
        if (!inserted.second)
            first = inserted.first->second, second = candidate;
    }
    if (first.empty())
        GTEST_SKIP() << "no colliding pair among the candidates";
    int32_t idFirst = ID(first.c_str()), idSecond = ID(second.c_str());
    // String order decides, not the order of registration.
    int32_t expected = first < second ? idSecond : idFirst;
    EXPECT_EQ(expected, FastPropertyName::FindByNameHash(PropertyNameHash(first.c_str())));
}

TEST(FastPropertyName, ManagedLookupGoesThroughTheRegistry)
{
    const uint16_t units[] = {'_', 'M', 'a', 'n', 'a', 'g', 'e', 'd'};
    // Another test may have replaced the table; start-up installs it again.
    PropertyNameRegistry::Cleanup();
    EXPECT_EQ(-1, ShaderPropertyNameToID(units, 8));
    // EarlyRequestsAreFilledAtStartUp reads this global and may run later, so it is requested
    // again before the new table is made.
    s_EarlyName.Init("_EarlyRequestedName");
    PropertyNameRegistry::Initialize();
    EXPECT_EQ(ID("_Managed"), ShaderPropertyNameToID(units, 8));
}

TEST(FastPropertyName, EarlyQueueHoldsMoreThanFiveHundredRequests)
{
    PropertyNameRegistry::Cleanup();
    // Initialize writes into these objects later, so they must keep their addresses until then.
    static FastPropertyName ids[1200];
    static std::string names[1200];
    for (int i = 0; i < 1200; ++i)
    {
        names[i] = "_Queued" + std::to_string(i);
        ids[i] = FastPropertyName();
        ids[i].Init(names[i].c_str());
        ASSERT_EQ(-1, ids[i].index);
    }
    // Queued after the 1200 names; queued before them it would take id 0 and shift the ids checked
    // below.
    s_EarlyName.Init("_EarlyRequestedName");
    PropertyNameRegistry::Initialize();
    for (int i = 0; i < 1200; ++i)
    {
        EXPECT_EQ(i, ids[i].index) << "filled in queue order";
        EXPECT_STREQ(names[i].c_str(), ids[i].GetName());
    }
}
} // namespace
