/*
 * Checks a QualitySettings manager: its built-in levels, the repair of bad values, the choice of
 * the current level and what it pushes to other modules, and the reading of older stored layouts.
 * The fixture resets a manager, puts it into its manager slot and clears the quality preference.
 * Tests edit the level list directly, call the manager, and compare its levels, its current index
 * or the pushes that recording targets collect in s_Pushed. Preference and targets live outside
 * the manager, so they are cleared again after a test. Older layouts come from structs that
 * generate their own type tree and bytes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/Preferences.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// One list for all targets, so a test can compare the order and the number of pushes as well as
// their values.
std::vector<std::string> s_Pushed;

const QualitySettingsTargets kRecordingTargets = {
    [](int mode) { s_Pushed.push_back("aniso " + std::to_string(mode)); },
    [](int limit, bool reapply) { s_Pushed.push_back("mip " + std::to_string(limit) + (reapply ? " all" : "")); },
    [](float bias) { s_Pushed.push_back("bias " + std::to_string(bias)); },
    [](int level) { s_Pushed.push_back("maxlod " + std::to_string(level)); },
};

// No preference: a text under the key reads as absent for an integer query.
void ClearQualityPreference()
{
    SetStringPreference(kGraphicsQualityPreference, "");
}

class QualitySettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The preference decides which level Awake selects, so a value left from elsewhere would
        // override the stored level.
        ClearQualityPreference();
        s_Pushed.clear();
        m_Quality =
            static_cast<QualitySettings*>(ProduceObject(kClassQualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Quality);
        m_Quality->Reset();
        // The script accessors take no manager argument, so the tests that call them rely on this
        // one being in the slot.
        SetManagerInSlot(kQualitySettingsSlot, m_Quality);
    }
    void TearDown() override
    {
        SetQualitySettingsTargets(nullptr);
        DeleteObject(m_Quality);
        ClearQualityPreference();
    }
    // Shortening drops levels from the end and leaves the current index alone. After Reset that
    // index is 5, so tests set it or let a repair clamp it before they use the current level.
    void KeepLevels(size_t count) { m_Quality->GetQualitySettingsForEditing().resize(count); }
    // The reference points into the list and becomes invalid when the list is reallocated.
    QualitySetting& Level(size_t index) { return m_Quality->GetQualitySettingsForEditing()[index]; }

    QualitySettings* m_Quality = nullptr;
};

TEST_F(QualitySettingsTest, ResetGivesTheSixBuiltinLevelsWithTheLastCurrent)
{
    const auto& levels = m_Quality->GetQualitySettings();
    ASSERT_EQ(6u, levels.size());
    EXPECT_EQ(5, m_Quality->GetCurrentIndex());
    // The vegetation column stands for three flags that agree in all six levels: soft vegetation,
    // reflection probes and billboards. Values that do not vary between levels are checked
    // directly in the loop.
    struct Expected
    {
        const char* name;
        int lights, shadows, resolution, cascades;
        float distance;
        int weights, textures, aniso, aa, vsync;
        bool soft, vegetation;
        float bias;
        int budget;
    } expected[] = {
        {"Fastest", 0, 0, 0, 1, 15, 1, 1, 0, 0, 0, false, false, 0.3f, 4},
        {"Fast", 0, 0, 0, 1, 20, 2, 0, 0, 0, 0, false, false, 0.4f, 16},
        {"Simple", 1, 1, 0, 1, 20, 2, 0, 1, 0, 0, false, false, 0.7f, 64},
        {"Good", 2, 2, 1, 2, 40, 2, 0, 1, 0, 1, false, true, 1.0f, 256},
        {"Beautiful", 3, 2, 2, 2, 70, 4, 0, 2, 2, 1, true, true, 1.5f, 1024},
        {"Fantastic", 4, 2, 2, 4, 150, 4, 0, 2, 2, 1, true, true, 2.0f, 4096},
    };
    for (size_t i = 0; i < 6; ++i)
    {
        const QualitySetting& level = levels[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.name, level.name);
        EXPECT_EQ(e.lights, level.pixelLightCount);
        EXPECT_EQ(e.shadows, level.shadows);
        EXPECT_EQ(e.resolution, level.shadowResolution);
        EXPECT_EQ(1, level.shadowProjection);
        EXPECT_EQ(e.cascades, level.shadowCascades);
        EXPECT_EQ(e.distance, level.shadowDistance);
        EXPECT_EQ(2.0f, level.shadowNearPlaneOffset);
        // The splits are compared by bits to fix the exact rounding. The patterns are 1/3 for two
        // cascades and 1/15, 1/5 and 7/15 for four, as single-precision numbers.
        EXPECT_EQ(0x3EAAAAABu, std::bit_cast<uint32_t>(level.shadowCascade2Split));
        EXPECT_EQ(0x3D888889u, std::bit_cast<uint32_t>(level.shadowCascade4Split.x));
        EXPECT_EQ(0x3E4CCCCDu, std::bit_cast<uint32_t>(level.shadowCascade4Split.y));
        EXPECT_EQ(0x3EEEEEEFu, std::bit_cast<uint32_t>(level.shadowCascade4Split.z));
        EXPECT_EQ(e.weights, level.blendWeights);
        EXPECT_EQ(e.textures, level.textureQuality);
        EXPECT_EQ(e.aniso, level.anisotropicTextures);
        EXPECT_EQ(e.aa, level.antiAliasing);
        EXPECT_EQ(e.vsync, level.vSyncCount);
        EXPECT_EQ(e.soft, level.softParticles);
        EXPECT_EQ(e.vegetation, level.softVegetation);
        EXPECT_EQ(e.vegetation, level.realtimeReflectionProbes);
        EXPECT_EQ(e.vegetation, level.billboardsFaceCameraPosition);
        EXPECT_EQ(e.bias, level.lodBias);
        EXPECT_EQ(0, level.maximumLODLevel);
        EXPECT_EQ(e.budget, level.particleRaycastBudget);
    }
}

// Fields with gaps between their allowed values drop to the next lower allowed one, or rise to the
// smallest: antialiasing 3 becomes 2 and 16 becomes 8, cascades 0 become 1, blend weights 3 become
// 2. The other repaired fields are clamped to the end of their range.
TEST_F(QualitySettingsTest, CheckConsistencyRepairsEachFieldIntoItsRange)
{
    KeepLevels(4);
    int32_t aa[] = {1, 3, 5, 16}, aaRepaired[] = {0, 2, 4, 8};
    int32_t cascades[] = {0, 3, 9, 4}, cascadesRepaired[] = {1, 2, 4, 4};
    int32_t weights[] = {3, -1, 7, 2}, weightsRepaired[] = {2, 1, 4, 2};
    for (size_t i = 0; i < 4; ++i)
    {
        Level(i).antiAliasing = aa[i];
        Level(i).shadowCascades = cascades[i];
        Level(i).blendWeights = weights[i];
    }
    // The reference stays usable after the repair because CheckConsistency adds a level to an
    // empty list, and this one has four.
    QualitySetting& odd = Level(0);
    odd.pixelLightCount = -3;
    odd.shadows = 5;
    odd.shadowResolution = -1;
    odd.shadowProjection = 2;
    odd.shadowDistance = -1.0f;
    odd.shadowNearPlaneOffset = std::numeric_limits<float>::quiet_NaN();
    odd.shadowCascade2Split = -7.0f;
    odd.textureQuality = 11;
    odd.anisotropicTextures = -2;
    odd.vSyncCount = 3;
    odd.lodBias = std::numeric_limits<float>::quiet_NaN();
    odd.maximumLODLevel = 8;
    odd.particleRaycastBudget = -9;
    Level(1).lodBias = -0.5f;
    // With four levels the last valid index is 3, which the repair has to bring this down to.
    m_Quality->SetCurrentIndexUnchecked(7);

    m_Quality->CheckConsistency();
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(aaRepaired[i], Level(i).antiAliasing) << aa[i];
        EXPECT_EQ(cascadesRepaired[i], Level(i).shadowCascades) << cascades[i];
        EXPECT_EQ(weightsRepaired[i], Level(i).blendWeights) << weights[i];
    }
    EXPECT_EQ(0, odd.pixelLightCount);
    EXPECT_EQ(2, odd.shadows);
    EXPECT_EQ(0, odd.shadowResolution);
    EXPECT_EQ(1, odd.shadowProjection);
    EXPECT_EQ(0.0f, odd.shadowDistance);
    EXPECT_TRUE(std::isnan(odd.shadowNearPlaneOffset)) << "a NaN passes the negative test";
    EXPECT_EQ(-7.0f, odd.shadowCascade2Split) << "splits are not repaired";
    EXPECT_EQ(10, odd.textureQuality);
    EXPECT_EQ(0, odd.anisotropicTextures);
    EXPECT_EQ(2, odd.vSyncCount);
    // This NaN is replaced, unlike the one in shadowNearPlaneOffset. Comparisons with NaN are
    // false, so the two checks treat it differently, and rewriting either comparison the other way
    // round would change the result.
    EXPECT_EQ(0.0f, odd.lodBias);
    EXPECT_EQ(0.0f, Level(1).lodBias);
    EXPECT_EQ(7, odd.maximumLODLevel);
    // The raycast budget is left as it is, even when negative.
    EXPECT_EQ(-9, odd.particleRaycastBudget);
    EXPECT_EQ(3, m_Quality->GetCurrentIndex());
}

// A current level has to exist after the repair, so an empty list receives one level with the
// built-in values of "Good", and the index moves from -2 to 0.
TEST_F(QualitySettingsTest, CheckConsistencyOnAnEmptyListAddsGood)
{
    KeepLevels(0);
    m_Quality->SetCurrentIndexUnchecked(-2);
    m_Quality->CheckConsistency();
    ASSERT_EQ(1u, m_Quality->GetQualitySettings().size());
    EXPECT_EQ("Good", Level(0).name);
    EXPECT_EQ(2, Level(0).pixelLightCount);
    EXPECT_EQ(1.0f, Level(0).lodBias);
    EXPECT_EQ(0, m_Quality->GetCurrentIndex());
}

// An integer preference wins over the stored index, and the winner is clamped to the list. With
// six levels, stored 1 and preference 7 give 5; preference -1 gives 0; a text is ignored, so
// stored 3 stays. The case with no levels gains one and ends at 0.
TEST_F(QualitySettingsTest, AwakeChoosesThePreferenceOrTheStoredLevelClamped)
{
    struct Case
    {
        size_t levels;
        int stored;
        const char* preference; // null: none; digits: an integer; else a text
        int expected;
    } cases[] = {
        {3, 9, nullptr, 2}, {3, -4, nullptr, 0}, {6, 1, "7", 5}, {6, 4, "-1", 0},
        {6, 3, "text", 3},  {6, 3, "2", 2},      {0, 3, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.levels << " levels, stored " << c.stored);
        // Earlier cases shorten the list, so the built-in six are restored before it is cut to the
        // size this case needs.
        m_Quality->Reset();
        KeepLevels(c.levels);
        m_Quality->SetCurrentIndexUnchecked(c.stored);
        ClearQualityPreference();
        // The inner comparison yields 1 for a leading minus sign and 0 otherwise, so the digit
        // test looks past the sign: for "-1" it examines the '1'.
        if (c.preference != nullptr && std::isdigit(c.preference[c.preference[0] == '-']))
            SetIntPreference(kGraphicsQualityPreference, std::stoi(c.preference));
        else if (c.preference != nullptr)
            SetStringPreference(kGraphicsQualityPreference, c.preference);
        m_Quality->Awake(kAwakeFromLoad);
        EXPECT_EQ(c.expected, m_Quality->GetCurrentIndex());
        EXPECT_FALSE(m_Quality->GetQualitySettings().empty());
    }
}

// Level 0 differs from the level 5 that Reset selects, so the pushed values prove that Awake chose
// the level first and applied it afterwards. They are the values of "Fastest", with texture
// quality 1 sent as the mip limit.
TEST_F(QualitySettingsTest, AwakeAppliesTheChosenLevel)
{
    SetQualitySettingsTargets(&kRecordingTargets);
    SetIntPreference(kGraphicsQualityPreference, 0);
    m_Quality->Awake(kAwakeFromLoad);
    EXPECT_EQ((std::vector<std::string>{"aniso 0", "mip 1 all", "bias 0.300000", "maxlod 0"}), s_Pushed);
}

// The larger of the level's own value and the stripped bound is pushed. With a bound of 3, level
// value 2 gives 3 and level value 4 stays 4.
TEST_F(QualitySettingsTest, MaximumLODLevelIsRaisedToTheStrippedBound)
{
    SetQualitySettingsTargets(&kRecordingTargets);
    m_Quality->SetStrippedMaximumLODLevel(3);
    for (int level : {2, 4})
    {
        s_Pushed.clear();
        // Reset made level 5 current, so this is the level that ApplySettings reads.
        Level(5).maximumLODLevel = level;
        m_Quality->ApplySettings();
        ASSERT_EQ(4u, s_Pushed.size());
        EXPECT_EQ("maxlod " + std::to_string(std::max(level, 3)), s_Pushed[3]);
    }
    SetQualitySettingsTargets(nullptr);
    m_Quality->ApplySettings(); // no texture or level-of-detail module: nothing to push to
}

// Setters repair less than CheckConsistency does. A negative shadow distance becomes 0, but a NaN
// passes, and a pixel light count of -1 is stored although CheckConsistency would raise it to 0.
TEST_F(QualitySettingsTest, ScriptSettersOnTheCurrentLevel)
{
    QualitySettings_Set_ShadowDistance(-5.0f);
    EXPECT_EQ(0.0f, Level(5).shadowDistance);
    QualitySettings_Set_ShadowDistance(33.0f);
    EXPECT_EQ(33.0f, QualitySettings_Get_ShadowDistance());
    m_Quality->SetShadowDistance(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(m_Quality->GetCurrentShadowDistance()));
    QualitySettings_Set_PixelLightCount(-1);
    EXPECT_EQ(-1, QualitySettings_Get_PixelLightCount());
    EXPECT_EQ(3, Level(4).pixelLightCount) << "other levels keep their values";
    // The table is checked by position, so inserting an entry before this one breaks the test.
    EXPECT_STREQ("ZentuEngine.QualitySettings::set_shadowDistance", kQualitySettingsInternalCalls[3].name);
}

TEST_F(QualitySettingsTest, StreamedFormRoundTripsWithTheDocumentedLayout)
{
    // The level that remains is the built-in "Fastest", renamed below. A four-letter name needs no
    // padding, so it takes exactly 8 bytes with its length.
    KeepLevels(1);
    Level(0).name = "Good";
    Level(0).vSyncCount = 2;
    Level(0).softVegetation = true;
    // Reset left the index at 5, which is outside a list of one level, and the copy's GetCurrent
    // depends on a valid index.
    m_Quality->SetCurrentIndexUnchecked(0);
    m_Quality->SetStrippedMaximumLODLevel(6);
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Quality);
    // current, count, level (name 4 + 4, fifteen values, four flags, four values), stripped bound
    EXPECT_EQ(4u + 4u + (8u + 60u + 4u + 16u) + 4u, bytes.size());
    // The flags start at offset 76, after 8 bytes of index and count, 8 of name and 60 of values.
    // The other three flags are off in this level, so a swapped order would put a 0 here.
    EXPECT_EQ(1, bytes[8 + 8 + 60 + 1]) << "softVegetation is the second flag byte";

    QualitySettings* copy =
        static_cast<QualitySettings*>(ProduceObject(kClassQualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    ASSERT_EQ(1u, copy->GetQualitySettings().size());
    EXPECT_EQ("Good", copy->GetCurrent().name);
    EXPECT_EQ(2, copy->GetCurrent().vSyncCount);
    EXPECT_TRUE(copy->GetCurrent().softVegetation);
    DeleteObject(copy);
}

// The 22 children are the name, 13 fields for the fifteen values, since the four-cascade split
// holds three of them, then four flags and four values. The last flag is therefore at position 17
// and vSyncCount at 18.
TEST_F(QualitySettingsTest, TypeTreeCarriesTheStoredOrderAndFlags)
{
    TypeTree tree;
    GenerateObjectTypeTree(*m_Quality, tree, 0);
    TypeTreeIterator level = tree.Root().FindDescendant("m_QualitySettings.Array.data");
    ASSERT_FALSE(level.IsEnd());
    EXPECT_STREQ("QualitySetting", level.TypeName());
    EXPECT_EQ(2, level.Node().m_Version);
    EXPECT_EQ(5, tree.Root().Node().m_Version);
    std::vector<std::string> names;
    for (TypeTreeIterator child = level.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.Name());
    ASSERT_EQ(22u, names.size());
    EXPECT_EQ("billboardsFaceCameraPosition", names[17]);
    EXPECT_EQ("vSyncCount", names[18]);
    // The mask keeps the low twelve bits, so flags above them do not affect these checks.
    EXPECT_EQ(0x801u, level.FindDescendant("softVegetation").Node().m_MetaFlag & 0xFFFu);
    EXPECT_EQ(0x800u, level.FindDescendant("lodBias").Node().m_MetaFlag & 0xFFFu);
    EXPECT_EQ(0u, tree.Root().FindDescendant("m_StrippedMaximumLODLevel").Node().m_MetaFlag & 0xFFFu);
}

// ----- older stored layouts -----

struct StoredLevelVersion1
{
    EngineString name = "Old";
    int32_t pixelLightCount = 6;
    bool syncToVBL = true;
    static const char* GetTypeString() { return "QualitySetting"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "name");
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        transfer.Transfer(syncToVBL, "syncToVBL");
    }
};

// The level type is a parameter, so the same outer layout can carry current levels or those of
// version 1.
template <class Level>
struct StoredQualityVersion4
{
    int32_t currentQuality = 0;
    std::vector<Level> levels;
    bool withMobileQuality = false;
    int32_t defaultMobileQuality = 0;
    int32_t strippedMaximumLODLevel = 1;
    static const char* GetTypeString() { return "QualitySettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(currentQuality, "m_CurrentQuality");
        transfer.Transfer(levels, "m_QualitySettings");
        // A field that is skipped here is absent from the tree as well as from the bytes, which is
        // how data without a mobile level is imitated.
        if (withMobileQuality)
            transfer.Transfer(defaultMobileQuality, "m_DefaultMobileQuality");
        transfer.Transfer(strippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
    }
};

// In this layout a level is a field of the manager named after the level, not an element of a
// list. Just "Good" is stored, so the test can see what happens to the others.
struct StoredQualityOneFieldPerLevel
{
    int version = 3;
    QualitySetting good;
    int32_t strippedMaximumLODLevel = 2;
    static const char* GetTypeString() { return "QualitySettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(good, "Good");
        transfer.Transfer(strippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
    }
};

template <class Stored>
bool ReadStored(QualitySettings& quality, Stored& stored)
{
    TypeTree tree;
    // The tree is generated from this very object, not from its type alone, because the version
    // and the optional field vary between instances.
    GenerateTypeTree(stored, tree);
    return ReadObjectSafe(quality, tree, WriteStreamed(stored));
}

// For version 4 the stored current index, 5 here, is not used: the mobile level becomes current,
// or index 2 when none is stored. The built-in names are assigned when there are exactly six
// levels.
TEST_F(QualitySettingsTest, VersionFourTakesTheBuiltinNamesAndTheMobileLevel)
{
    for (bool withMobile : {true, false})
    {
        StoredQualityVersion4<QualitySetting> stored;
        // New levels carry the default name "Fastest" and no pixel lights, so both a renamed level
        // and a replaced one can be recognised.
        stored.levels.resize(6);
        stored.currentQuality = 5;
        stored.withMobileQuality = withMobile;
        stored.defaultMobileQuality = 1;
        ASSERT_TRUE(ReadStored(*m_Quality, stored));
        EXPECT_EQ(withMobile ? 1 : 2, m_Quality->GetCurrentIndex());
        EXPECT_EQ("Simple", Level(2).name);
        EXPECT_EQ("Fantastic", Level(5).name);
        EXPECT_EQ(0, Level(5).pixelLightCount) << "only the names change";
    }

    // Five levels miss the required count of six, so even the last one keeps its default name.
    StoredQualityVersion4<QualitySetting> five;
    five.levels.resize(5);
    ASSERT_TRUE(ReadStored(*m_Quality, five));
    EXPECT_EQ("Fastest", Level(4).name) << "other counts keep their names";
}

// The old switch becomes a count, on giving 1 and off giving 0, and the other stored fields are
// taken over unchanged. Both settings are tried because a single one could match a value that was
// already there.
TEST_F(QualitySettingsTest, VersionOneLevelsTurnTheSyncSwitchIntoACount)
{
    for (bool sync : {true, false})
    {
        StoredQualityVersion4<StoredLevelVersion1> stored;
        stored.levels.resize(1);
        stored.levels[0].syncToVBL = sync;
        ASSERT_TRUE(ReadStored(*m_Quality, stored));
        ASSERT_EQ(1u, m_Quality->GetQualitySettings().size());
        EXPECT_EQ(sync ? 1 : 0, Level(0).vSyncCount);
        EXPECT_EQ(6, Level(0).pixelLightCount);
        EXPECT_EQ("Old", Level(0).name);
    }
}

// The result is the built-in six with the stored levels laid over them, whatever the list held
// before. "Good" lands at index 3, and level 5 keeps the distance 150 of "Fantastic".
TEST_F(QualitySettingsTest, OneFieldPerLevelLayoutsReplaceTheList)
{
    for (int version : {3, 2})
    {
        SCOPED_TRACE(version);
        m_Quality->Reset();
        // Starting from two levels shows that the read rebuilds the list instead of filling in the
        // existing one.
        KeepLevels(2);
        StoredQualityOneFieldPerLevel stored;
        stored.version = version;
        stored.good.name = "Tuned";
        stored.good.pixelLightCount = 9;
        ASSERT_TRUE(ReadStored(*m_Quality, stored));
        ASSERT_EQ(6u, m_Quality->GetQualitySettings().size());
        EXPECT_EQ("Tuned", Level(3).name);
        EXPECT_EQ(9, Level(3).pixelLightCount);
        EXPECT_EQ(150.0f, Level(5).shadowDistance) << "levels not stored stay built-in";
        // Version 2 data turns shadowProjection to 0 even in a level that was not stored, while
        // version 3 leaves the built-in 1.
        EXPECT_EQ(version == 2 ? 0 : 1, Level(0).shadowProjection);
        EXPECT_EQ(2, m_Quality->GetCurrentIndex()) << "no mobile level stored";
    }
}
} // namespace
