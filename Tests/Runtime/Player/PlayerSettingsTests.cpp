/*
 * Checks a PlayerSettings manager: its defaults, the repair of bad values, its use of graphics
 * hooks, and its serialization in the current and in older layouts. The fixture produces one
 * manager per test and resets it; the tests then change public fields and observe getters,
 * streamed bytes, type trees or console text. Older data is imitated by small structs whose
 * Transfer function yields both the type tree and the bytes, so the reader can match fields by
 * name. Graphics hooks and the manager slot live outside the manager, so what a test installs
 * there is taken out again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Serialization/FieldRenameTable.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Field changes need no undoing, because the manager is deleted after the test. Hooks are not part
// of it and have to be removed separately.
class PlayerSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The cast is unchecked, so the class ID passed here must be the one that produces a
        // PlayerSettings.
        m_Settings =
            static_cast<PlayerSettings*>(ProduceObject(kClassPlayerSettings, 0, kMemBaseObject, kCreateObjectDefault));
        // A fatal failure leaves SetUp here, before Reset goes through a null pointer, and the
        // framework then skips the test body.
        ASSERT_NE(nullptr, m_Settings);
        m_Settings->Reset();
    }
    void TearDown() override
    {
        // LinearColorSpaceNeedsSRGBSupport begins by expecting that no hooks are installed, so
        // hooks left over from another test would change its first answer.
        SetPlayerSettingsGraphicsHooks(nullptr);
        DeleteObject(m_Settings);
    }

    // Reads stored data through its own type tree, as a file with an older layout is read.
    template <class Stored>
    bool ReadStoredLayout(Stored& stored)
    {
        // The tree comes from the same object as the bytes, so the two agree on names, order and
        // padding. Fields the struct lacks are missing from both, and the manager keeps what it
        // held for them.
        TypeTree tree;
        GenerateTypeTree(stored, tree);
        return ReadObjectSafe(*m_Settings, tree, WriteStreamed(stored));
    }

    PlayerSettings* m_Settings = nullptr;
};

// Reset does not touch every field: the company name, the cloud project and the aspect ratios
// survive it. The test changes fields of both kinds first, so that a skipped default and a wrongly
// restored value would both show.
TEST_F(PlayerSettingsTest, ResetGivesTheDefaultsAndKeepsTheNames)
{
    m_Settings->companyName = "Studio";
    m_Settings->cloudProjectId = "cloud";
    m_Settings->m_SupportedAspectRatios.supported[AspectRatios::k16by9] = false;
    m_Settings->bundleIdentifier = "com.studio.game";
    m_Settings->accelerometerFrequency = 100;
    m_Settings->allowedAutorotateToLandscapeLeft = false;
    m_Settings->cursorHotspot = {3.0f, 4.0f};
    m_Settings->Reset();
    EXPECT_EQ(4, m_Settings->defaultScreenOrientation);
    EXPECT_EQ(60, m_Settings->accelerometerFrequency);
    EXPECT_EQ("com.Company.ProductName", m_Settings->bundleIdentifier);
    EXPECT_EQ("1.0", m_Settings->bundleVersion);
    EXPECT_EQ(0.0f, m_Settings->cursorHotspot.x);
    // Valid orientations run from 0 to 3. Landscape left was switched off above, so the loop also
    // proves that Reset switches it on again.
    for (int orientation = 0; orientation < 4; ++orientation)
        EXPECT_TRUE(m_Settings->GetAutorotationAllowed(orientation)) << orientation;
    EXPECT_EQ(-1, m_Settings->iosShowActivityIndicatorOnLoading);
    EXPECT_EQ(2, m_Settings->macFullscreenMode);
    EXPECT_TRUE(m_Settings->submitAnalytics);
    EXPECT_EQ("Studio", m_Settings->companyName);
    EXPECT_EQ("cloud", m_Settings->cloudProjectId);
    EXPECT_FALSE(m_Settings->m_SupportedAspectRatios.supported[AspectRatios::k16by9]);
}

// Both fields are clamped to the nearest end of their range, the rendering path to 0..3 and the
// color space to 0..1. The pair 7, 5 becomes 3, 1, the pair -2, -1 becomes 0, 0, and 2, 1 is in
// range and stays.
TEST_F(PlayerSettingsTest, ConsistencyCheckClampsRenderingPathAndColorSpace)
{
    struct Case
    {
        int32_t path, space, clampedPath, clampedSpace;
    } cases[] = {{7, 5, 3, 1}, {-2, -1, 0, 0}, {2, 1, 2, 1}};
    for (const Case& c : cases)
    {
        m_Settings->m_RenderingPath = c.path;
        m_Settings->m_ActiveColorSpace = c.space;
        m_Settings->CheckConsistency();
        EXPECT_EQ(c.clampedPath, m_Settings->m_RenderingPath);
        EXPECT_EQ(c.clampedSpace, m_Settings->m_ActiveColorSpace);
    }
}

// The hook lambdas capture nothing, so they take their answers from these variables and leave what
// they receive in them. The values carry over between tests; a test sets those it depends on.
bool s_SRGB = false;
bool s_DeviceExists = false;
int s_CursorTexture = 0;
StoredVector2f s_CursorHotspot;
const PlayerSettingsGraphicsHooks kHooks = {
    [] { return s_DeviceExists; },
    [] { return s_SRGB; },
    [](Object& texture, StoredVector2f hotspot) {
        s_CursorTexture = texture.GetInstanceID();
        s_CursorHotspot = hotspot;
    },
};

// Linear space, value 1, is granted when hooks are installed and report sRGB support; otherwise
// the answer falls back to 0. The stored setting stays 1 throughout, so the last call succeeds
// without setting it again.
TEST_F(PlayerSettingsTest, LinearColorSpaceNeedsSRGBSupport)
{
    m_Settings->m_ActiveColorSpace = 1;
    EXPECT_EQ(0, m_Settings->GetValidatedColorSpace()) << "no device hooks";
    SetPlayerSettingsGraphicsHooks(&kHooks);
    s_SRGB = false;
    EXPECT_EQ(0, m_Settings->GetValidatedColorSpace());
    s_SRGB = true;
    EXPECT_EQ(1, m_Settings->GetValidatedColorSpace());
}

// A false answer has two causes that the console tells apart: orientation 2 is valid but switched
// off and logs nothing, while 4 and -1 lie just outside 0..3 and log an error.
TEST_F(PlayerSettingsTest, AutorotationOutOfRangeLogsAndAnswersFalse)
{
    ConsoleCapture console;
    m_Settings->allowedAutorotateToLandscapeRight = false;
    EXPECT_FALSE(m_Settings->GetAutorotationAllowed(2));
    EXPECT_EQ("", console.Text());
    for (int32_t orientation : {4, -1})
    {
        // Without clearing, the message logged for 4 would satisfy the check for -1 as well.
        console.Clear();
        EXPECT_FALSE(m_Settings->GetAutorotationAllowed(orientation));
        EXPECT_NE(std::string::npos, console.Text().find("orientation out of range")) << orientation;
    }
}

// Installing the cursor takes three things at once: awake mode 1 or 2, an existing graphics
// device, and a reference that resolves to a texture. The steps break one condition at a time and
// then meet them all.
TEST_F(PlayerSettingsTest, DefaultCursorIsInstalledOnlyWhenItResolvesToATexture)
{
    SetPlayerSettingsGraphicsHooks(&kHooks);
    s_DeviceExists = true;
    // Zero means that the cursor hook has not run. The refused cases leave it at zero, so it needs
    // no reset between the steps.
    s_CursorTexture = 0;
    TestObject* texture = NewTestObject(kClassTexture2D);
    TestObject* other = NewTestObject(kClassMaterial);
    // The cursor reference holds an instance ID, so both objects need one before it can point at
    // them.
    TakeNextRuntimeInstanceID(*texture);
    TakeNextRuntimeInstanceID(*other);

    m_Settings->defaultCursor.instanceID = other->GetInstanceID();
    m_Settings->Awake(AwakeMode(1));
    EXPECT_EQ(0, s_CursorTexture) << "not a texture";

    m_Settings->defaultCursor.instanceID = texture->GetInstanceID();
    m_Settings->cursorHotspot = {2.0f, 5.0f};
    m_Settings->Awake(kAwakeFromLoad);
    EXPECT_EQ(0, s_CursorTexture) << "only awake modes 1 and 2 install it";
    s_DeviceExists = false;
    m_Settings->Awake(AwakeMode(2));
    EXPECT_EQ(0, s_CursorTexture) << "no graphics device";
    s_DeviceExists = true;
    // Just the device flag differs from the refused call before, so the installation can be put
    // down to it.
    m_Settings->Awake(AwakeMode(2));
    EXPECT_EQ(texture->GetInstanceID(), s_CursorTexture);
    EXPECT_EQ(5.0f, s_CursorHotspot.y);

    DeleteObject(texture);
    DeleteObject(other);
}

// The part of the stored layout around targetResolution, and fields stored under their former names.
struct StoredResolution
{
    int32_t targetResolution = 0;
    // The struct answers with the manager's type name, so its tree looks like stored
    // PlayerSettings data with a single field.
    static const char* GetTypeString() { return "PlayerSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetResolution, "targetResolution");
    }
};

// The conversion turns 1 into 6 and 2 into 0 and leaves 0, 3 and 6 alone. Its results map to
// themselves, so converting a value that is already converted changes nothing.
TEST_F(PlayerSettingsTest, TargetResolutionIsConvertedAfterEveryRead)
{
    struct Case
    {
        int32_t stored, held;
    } cases[] = {{1, 6}, {2, 0}, {3, 3}, {0, 0}, {6, 6}};
    for (const Case& c : cases)
    {
        StoredResolution stored{c.stored};
        ASSERT_TRUE(ReadStoredLayout(stored));
        EXPECT_EQ(c.held, m_Settings->targetResolution) << c.stored;

        // The streamed reader converts as well.
        m_Settings->targetResolution = c.stored;
        // Writing changes the manager: with 1 in the field, the field holds 6 after the call. Code
        // that compares the field before and after a write has to allow for this.
        std::vector<uint8_t> bytes = WriteObjectBytes(*m_Settings);
        EXPECT_EQ(c.held, m_Settings->targetResolution) << "a write converts what it has just stored";
        // The value -5 is not among the expected results, so a read that left the field alone
        // would be noticed.
        m_Settings->targetResolution = -5;
        ASSERT_TRUE(ReadObjectBytes(*m_Settings, bytes));
        EXPECT_EQ(c.held, m_Settings->targetResolution) << c.stored;
    }
}

// Records the IDs in the order of the visits and adds 1000 to each, so a remapped reference can be
// told from an untouched one: 1 becomes 1001.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        visited.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> visited;
};

// Remapping runs through the same fields as reading and writing, so it converts targetResolution
// too, although no data is read. The exact list also rules out visits to further references, such
// as empty ones.
TEST_F(PlayerSettingsTest, RemappingVisitsTheReferencesInOrderAndConvertsTheResolution)
{
    m_Settings->defaultCursor.instanceID = 1;
    m_Settings->ps3SplashScreen.instanceID = 2;
    m_Settings->preloadedAssets.push_back(PPtr<Object>(3));
    m_Settings->preloadedAssets.push_back(PPtr<Object>(4));
    m_Settings->targetResolution = 1;
    RecordingFunctor functor;
    PPtrRemapper remapper(kNoTransferFlags, true);
    remapper.SetGenerateIDFunctor(&functor);
    m_Settings->TransferRemapPPtrs(remapper);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), functor.visited);
    EXPECT_EQ(1001, m_Settings->defaultCursor.instanceID);
    EXPECT_EQ(1004, m_Settings->preloadedAssets[1].GetInstanceID());
    EXPECT_EQ(6, m_Settings->targetResolution);
}

// The defaults differ from those that Reset gives, for example version 0.9 against 1.0, so a name
// that is not matched shows up as an unchanged field.
struct StoredFormerNames
{
    bool enableHWStatistics = false;
    std::string iPhoneBundleIdentifier = "com.old.name";
    std::string iPhoneBundleVersion = "0.9";
    int32_t defaultWebScreenWidth = 640;
    int32_t defaultWebScreenHeight = 480;
    static const char* GetTypeString() { return "PlayerSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        transfer.Transfer(defaultWebScreenHeight, "defaultWebScreenHeight");
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        // The flag takes one byte after two four-byte numbers, so it ends at offset 9; the
        // alignment moves the next string to offset 12.
        transfer.Align();
        transfer.Transfer(iPhoneBundleIdentifier, "iPhoneBundleIdentifier");
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
    }
};

TEST_F(PlayerSettingsTest, FormerFieldNamesAreReadIntoTheCurrentFields)
{
    StoredFormerNames stored;
    ASSERT_TRUE(ReadStoredLayout(stored));
    EXPECT_FALSE(m_Settings->GetSubmitAnalytics()) << "no statistics report for old data that turned it off";
    EXPECT_EQ("com.old.name", m_Settings->bundleIdentifier);
    EXPECT_EQ("0.9", m_Settings->bundleVersion);
    EXPECT_EQ(640, m_Settings->defaultScreenWidthWeb);
    EXPECT_EQ(480, m_Settings->defaultScreenHeightWeb);
    EXPECT_EQ(60, m_Settings->accelerometerFrequency) << "absent fields keep their values";
}

// The class's start-up registers every former name, also of fields this layout no longer has: a file
// of an older layout that carries one must still find it.
TEST(PlayerSettingsRenames, EveryFormerNameIsRegisteredAtStartUp)
{
    // The table is asked by type and current name and answers with the former names, which is the
    // direction a reader needs. Five of the pairs are also read back by
    // FormerFieldNamesAreReadIntoTheCurrentFields; the last one is covered here alone.
    const struct
    {
        const char* formerName;
        const char* currentName;
    } kRenames[] = {
        {"defaultWebScreenWidth", "defaultScreenWidthWeb"},
        {"defaultWebScreenHeight", "defaultScreenHeightWeb"},
        {"iPhoneBundleIdentifier", "bundleIdentifier"},
        {"iPhoneBundleVersion", "bundleVersion"},
        {"enableHWStatistics", "submitAnalytics"},
        {"firstStreamedLevelWithResources", "firstStreamedSceneWithResources"},
    };
    for (const auto& rename : kRenames)
    {
        EXPECT_TRUE(GetFieldRenameTable().Find("PlayerSettings", rename.currentName).Contains(rename.formerName))
            << rename.formerName << " -> " << rename.currentName;
    }
}

// Guards the binary layout by its size. The identifier has 23 characters, so with its four-byte
// length it takes 27 bytes, padded to 28; "1.0" takes 7, padded to 8. The total is not a multiple
// of four because the last field, cloudEnabled, is one byte with no padding after it.
TEST_F(PlayerSettingsTest, StreamedLayoutOfAResetManager)
{
    // 87 fields with their alignments; the two strings with defaults take 28 and 8 bytes.
    EXPECT_EQ(273u, WriteObjectBytes(*m_Settings).size());
}

TEST_F(PlayerSettingsTest, StreamedRoundTripKeepsEveryField)
{
    m_Settings->companyName = "Studio";
    m_Settings->productName = "Game";
    m_Settings->cursorHotspot = {1.5f, 2.5f};
    m_Settings->m_RenderingPath = 2;
    m_Settings->gpuSkinning = true;
    // The top bit is set, so this also covers the upper half of the unsigned range.
    m_Settings->xboxSpeechDB = 0xDEADBEEFu;
    m_Settings->m_SupportedAspectRatios.supported[AspectRatios::kOthers] = false;
    m_Settings->preloadedAssets.push_back(PPtr<Object>(42));
    m_Settings->cloudEnabled = true;
    m_Settings->organizationId = "org";
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Settings);

    // The second manager is not reset, and its fields are filled by the read below. The fixture
    // does not know it, so the test has to delete it.
    PlayerSettings* copy =
        static_cast<PlayerSettings*>(ProduceObject(kClassPlayerSettings, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    EXPECT_EQ("Studio", copy->companyName);
    EXPECT_EQ("Game", copy->productName);
    EXPECT_EQ(2.5f, copy->cursorHotspot.y);
    EXPECT_EQ(2, copy->m_RenderingPath);
    EXPECT_TRUE(copy->gpuSkinning);
    EXPECT_EQ(0xDEADBEEFu, copy->xboxSpeechDB);
    EXPECT_FALSE(copy->m_SupportedAspectRatios.supported[AspectRatios::kOthers]);
    EXPECT_TRUE(copy->m_SupportedAspectRatios.supported[AspectRatios::k4by3]);
    ASSERT_EQ(1u, copy->preloadedAssets.size());
    EXPECT_EQ(42, copy->preloadedAssets[0].GetInstanceID());
    EXPECT_TRUE(copy->cloudEnabled);
    EXPECT_EQ("org", copy->organizationId);
    // Writing the copy again and comparing bytes covers the stored fields that have no check of
    // their own above.
    EXPECT_EQ(bytes, WriteObjectBytes(*copy));
    DeleteObject(copy);
}

// The type tree describes the stored layout to readers, so names, order, versions and flags here
// are part of the file format. A deliberate layout change has to update the counts and the size in
// StreamedLayoutOfAResetManager together.
TEST_F(PlayerSettingsTest, TypeTreeFollowsTheStoredLayout)
{
    TypeTree tree;
    GenerateObjectTypeTree(*m_Settings, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_EQ(7, root.Node().m_Version);
    int count = 0;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        ++count;
    EXPECT_EQ(87, count);
    EXPECT_STREQ("AndroidProfiler", root.FirstChild().Name());
    EXPECT_STREQ("cloudEnabled", root.LastChild().Name());
    TypeTreeIterator hotspot = root.FindDescendant("cursorHotspot");
    EXPECT_STREQ("Vector2f", hotspot.TypeName());
    EXPECT_EQ(0x200000u, hotspot.Node().m_MetaFlag & 0x200000u);
    EXPECT_STREQ("PPtr<Texture2D>", root.FindDescendant("defaultCursor").TypeName());
    EXPECT_STREQ("PPtr<Object>", root.FindDescendant("preloadedAssets.Array.data").TypeName());
    // The stored name contains spaces and must keep them, because fields are found by this text.
    EXPECT_FALSE(root.FindDescendant("Override IPod Music").IsEnd());
    TypeTreeIterator ratios = root.FindDescendant("m_SupportedAspectRatios");
    EXPECT_STREQ("4:3", ratios.FirstChild().Name());
    EXPECT_STREQ("Others", ratios.LastChild().Name());
    // Padding follows these fields. If a flag were lost, a reader that follows the tree would take
    // the padding for data and read later fields from wrong offsets. targetResolution below is the
    // counterexample without the flag.
    for (const char* aligned : {"AndroidProfiler", "accelerometerFrequency", "m_Stereoscopic3D", "xboxOneResolution",
                                "wiiUAllowScreenCapture", "virtualRealitySupported"})
        EXPECT_NE(0u, root.FindDescendant(aligned).Node().m_MetaFlag & kMetaAlignAfter) << aligned;
    EXPECT_EQ(0u, root.FindDescendant("targetResolution").Node().m_MetaFlag & kMetaAlignAfter);
}

// The first check needs an empty slot, so no earlier test may leave a manager in it.
TEST_F(PlayerSettingsTest, SlotAccessors)
{
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
    SetManagerInSlot(kPlayerSettingsSlot, m_Settings);
    EXPECT_EQ(m_Settings, GetPlayerSettingsPtr());
    EXPECT_EQ(m_Settings, &GetPlayerSettings());
    // TearDown deletes the manager next, so the slot is emptied first and does not keep a pointer
    // to it.
    SetManagerInSlot(kPlayerSettingsSlot, nullptr);
}
} // namespace
