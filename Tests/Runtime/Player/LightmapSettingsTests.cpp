/*
 * Checks how the lightmap settings keep lightmaps, GI systems and renderer indices in step as
 * scenes are loaded and unloaded, along with texture ID lookup, light probe queries and the stored
 * layout. The fixture puts one settings object in the manager slot and replaces the rendering,
 * terrain and GI modules with a table of small functions that read and write a FakeModules record.
 * Tests fill the current settings, raise a load or unload through the static scene functions, then
 * compare ranges, renderer indices and the log of module calls. Since that record and the color
 * space are reached through statics, SetUp must run before a service is called.
 */
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/LightmapSettings.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// First the index into the lightmap list, second the index into the realtime atlases. 0xFFFE and
// 0xFFFF are used below as values that stand for no entry and must never be shifted.
typedef std::pair<uint16_t, uint16_t> Indices;

// The modules above the player, as far as the lightmap settings reach them.
struct FakeModules
{
    std::map<Object*, Indices> rendererIndices;
    std::vector<Object*> sceneRenderers;
    std::map<Object*, std::pair<int, int>> probeCounts;
    // Calls in the order they came, so that a test can compare both which modules were told and in
    // what sequence.
    std::vector<std::string> calls;
};
// The services are plain function pointers and can capture nothing, so they reach the running
// test's record through this pointer. It is set only between SetUp and TearDown.
FakeModules* s_Modules = nullptr;

// The entries are matched to the service table by position, so their order must follow its fields.
// Results are made easy to recognise: a texture's ID is its instance ID times -10, the fallback
// black texture is 999, and the decode values show whether a lightmap was given (x) and whether
// the space is linear (y).
const LightmapSettingsServices kFakeServices = {
    [](Object& renderer, uint16_t& index, uint16_t& dynamicIndex)
    {
        Indices indices = s_Modules->rendererIndices[&renderer];
        index = indices.first;
        dynamicIndex = indices.second;
    },
    [](Object& renderer, uint16_t index, uint16_t dynamicIndex) { s_Modules->rendererIndices[&renderer] = {index, dynamicIndex}; },
    [](void (*visit)(Object&, void*), void* context)
    {
        for (Object* renderer : s_Modules->sceneRenderers)
            visit(*renderer, context);
    },
    [](Object& texture) { return int32_t(texture.GetInstanceID() * -10); },
    []() { return int32_t(999); },
    [](Object* lightmap, bool linear) { return Vector4f(lightmap != nullptr ? 2.0f : 0.0f, linear ? 1.0f : 0.0f, 0, 0); },
    [](Object& probes, int& probeCount, int& tetrahedronCount)
    {
        probeCount = s_Modules->probeCounts[&probes].first;
        tetrahedronCount = s_Modules->probeCounts[&probes].second;
    },
    [](Object&, const Vector3f&, int& hint, float* coefficients, float scale)
    {
        // A fixed hint and the bare scale let a test see that both travel through the settings
        // unchanged.
        hint = 7;
        coefficients[0] = scale;
    },
    [](Object&, int index, float* coefficients, float scale) { coefficients[0] = float(index) * scale; },
    [](int sceneHandle) { s_Modules->calls.push_back("load GI " + std::to_string(sceneHandle)); },
    [](const char* folder) { s_Modules->calls.push_back(std::string("update GI '") + folder + "'"); },
    [](LoadedObjectAwakeQueue&, int lightmaps, int atlases)
    { s_Modules->calls.push_back("offset terrains " + std::to_string(lightmaps) + " " + std::to_string(atlases)); },
    [](const SceneRemovalShift& lightmaps, const SceneRemovalShift& atlases)
    {
        s_Modules->calls.push_back("shift terrains " + std::to_string(lightmaps.delta) + " " + std::to_string(atlases.delta));
    },
};

// Outlives the single test and is not reset by SetUp, so a test that changes it has to put gamma
// back.
int s_ColorSpace = kGammaColorSpace;

class LightmapSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The record and the services are in place before NewSettings runs Reset and Awake on the
        // first settings object.
        s_Modules = &m_Modules;
        SetLightmapSettingsServices(&kFakeServices);
        SetActiveColorSpaceProvider([] { return s_ColorSpace; });
        m_Current = NewSettings();
        SetManagerInSlot(kLightmapSettingsSlot, m_Current);
    }
    void TearDown() override
    {
        // The settings go first, while the services and the record still exist; only then are the
        // test's other objects deleted and the pointers cleared.
        DeleteObject(GetLightmapSettingsOrNull());
        for (Object* object : m_Objects)
            DeleteObject(object);
        SetLightmapSettingsServices(nullptr);
        SetActiveColorSpaceProvider(nullptr);
        s_Modules = nullptr;
    }

    // The result is not added to m_Objects, so each caller must see to its end: through the
    // manager slot, through an additive load that destroys it, or by deleting it.
    LightmapSettings* NewSettings()
    {
        auto* settings = static_cast<LightmapSettings*>(
            ProduceObject(kClassLightmapSettings, 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        settings->Awake(kAwakeFromLoad);
        return settings;
    }
    Object* NewObject(int classID)
    {
        TestObject* object = NewTestObject(classID);
        // A runtime instance ID lets the settings find the object again from the ID they store.
        TakeNextRuntimeInstanceID(*object);
        m_Objects.push_back(object);
        return object;
    }
    // With inScene false the renderer has indices but is left out of the walk over scene
    // renderers. The additive load tests use this, so that a change can only have come through the
    // awake queue.
    Object* NewRenderer(Indices indices, bool inScene = true)
    {
        Object* renderer = NewObject(kClassMeshRenderer);
        m_Modules.rendererIndices[renderer] = indices;
        if (inScene)
            m_Modules.sceneRenderers.push_back(renderer);
        return renderer;
    }
    // Only m_Lightmap gets the ID; the indirect one stays unset. The default of 0 makes entries
    // without a texture, enough where only counts matter.
    static std::vector<LightmapData> Lightmaps(int count, int textureID = 0)
    {
        std::vector<LightmapData> lightmaps(static_cast<size_t>(count));
        for (LightmapData& lightmap : lightmaps)
            lightmap.m_Lightmap.SetInstanceID(textureID);
        return lightmaps;
    }
    // A scene of count lightmaps loaded non-additively into the current manager.
    void LoadFirstScene(int handle, int lightmapCount)
    {
        // The list must be filled before the load event, because a single load makes one range out
        // of what the current settings already hold. The queue can stay empty.
        m_Current->GetLightmaps() = Lightmaps(lightmapCount);
        LoadedObjectAwakeQueue queue(kMemTempAlloc);
        LightmapSettings::OnSceneLoaded(handle, queue, kSceneLoadSingle);
    }

    FakeModules m_Modules;
    LightmapSettings* m_Current = nullptr;
    std::vector<Object*> m_Objects;
};

// Entry 0 has a real texture and no indirect one, giving its translated ID and black. Entry 1 has
// an ID that belongs to a renderer, which counts as unresolved, so both halves are black. Entry 2
// lies past the end and gives zeros.
TEST_F(LightmapSettingsTest, TextureTablesAnswerIDsBlackForUnresolvedAndZeroBeyond)
{
    EXPECT_EQ(1, m_Current->GetLightmapsMode());
    EXPECT_EQ(25, m_Current->GetRuntimeCPUUsage());
    Object* texture = NewObject(kClassTexture2D);
    Object* notATexture = NewObject(kClassMeshRenderer);
    std::vector<LightmapData>& lightmaps = m_Current->GetLightmaps();
    lightmaps.resize(2);
    lightmaps[0].m_Lightmap.SetInstanceID(texture->GetInstanceID());
    lightmaps[1].m_IndirectLightmap.SetInstanceID(notATexture->GetInstanceID());
    // The list was edited through a reference, so Awake is run once more before the texture IDs
    // are asked for.
    m_Current->Awake(kAwakeFromLoad);

    EXPECT_EQ(LightmapSettings::LightmapTextureIDs(texture->GetInstanceID() * -10, 999),
              m_Current->GetLightmapTextureIDs(0));
    EXPECT_EQ(LightmapSettings::LightmapTextureIDs(999, 999), m_Current->GetLightmapTextureIDs(1));
    EXPECT_EQ(LightmapSettings::LightmapTextureIDs(0, 0), m_Current->GetLightmapTextureIDs(2));
    // Unlit renderers carry this index, so it has to be answered like any other index past the
    // end.
    EXPECT_EQ(LightmapSettings::LightmapTextureIDs(0, 0), m_Current->GetLightmapTextureIDs(0xFFFE));

    LightmapSettings::RealtimeLightmapTextureIDs triples[2] = {{1, 2, 3}, {4, 5, 6}};
    m_Current->SetRealtimeLightmapTextureIDs(triples, 2);
    EXPECT_EQ(triples[1], m_Current->GetRealtimeLightmapTextureIDs(1));
    EXPECT_EQ((LightmapSettings::RealtimeLightmapTextureIDs{0, 0, 0}), m_Current->GetRealtimeLightmapTextureIDs(2));
    // A null pointer with a count of 0 empties the table, after which even index 0 gives zeros.
    m_Current->SetRealtimeLightmapTextureIDs(nullptr, 0);
    EXPECT_EQ((LightmapSettings::RealtimeLightmapTextureIDs{0, 0, 0}), m_Current->GetRealtimeLightmapTextureIDs(0));
}

TEST_F(LightmapSettingsTest, DecodeValuesFollowTheColorSpace)
{
    s_ColorSpace = kGammaColorSpace;
    Vector4f gamma = m_Current->GetRealtimeLightmapDecodeValues();
    EXPECT_EQ(5.0f, gamma.x);
    // Compared bit by bit, so a result that is off by one rounding step from this value, about
    // 0.4545, fails.
    EXPECT_EQ(0x3EE8BA2Fu, std::bit_cast<uint32_t>(gamma.y));
    EXPECT_EQ(0.0f, m_Current->GetLightmapDecodeValues().x) << "no lightmap: the values for format 0";
    s_ColorSpace = kLinearColorSpace;
    EXPECT_EQ(1.0f, m_Current->GetRealtimeLightmapDecodeValues().y);
    // Now there is a texture that resolves, so the service sees a lightmap and answers 2 instead
    // of 0.
    m_Current->GetLightmaps() = Lightmaps(1, NewObject(kClassTexture2D)->GetInstanceID());
    EXPECT_EQ(2.0f, m_Current->GetLightmapDecodeValues().x);
    EXPECT_EQ(1.0f, m_Current->GetLightmapDecodeValues().y);
    s_ColorSpace = kGammaColorSpace;
}

TEST_F(LightmapSettingsTest, LightProbeQueriesNeedAResolvedSet)
{
    EXPECT_FALSE(m_Current->HasLightProbes());
    float coefficients[27] = {};
    int hint = -1;
    EXPECT_FALSE(m_Current->InterpolateLightProbes(Vector3f(0, 0, 0), hint, coefficients));
    Object* probes = NewObject(kClassEditorExtension);
    // Four probes but no tetrahedra: enough for HasLightProbes and for interpolation, while the
    // tetrahedra query still says no.
    m_Modules.probeCounts[probes] = {4, 0};
    m_Current->SetLightProbes(probes->GetInstanceID());
    m_Current->GetGISettings().m_IndirectOutputScale = 0.5f;
    EXPECT_TRUE(m_Current->HasLightProbes());
    EXPECT_FALSE(m_Current->HasLightProbeTetrahedra());
    ASSERT_TRUE(m_Current->InterpolateLightProbes(Vector3f(0, 0, 0), hint, coefficients));
    EXPECT_EQ(7, hint);
    EXPECT_EQ(0.5f, coefficients[0]) << "the GI output scale is passed on";
    ASSERT_TRUE(m_Current->GetLightProbeCoefficients(3, coefficients));
    // The fake multiplies index by scale, so probe 3 at an output scale of 0.5 gives 1.5.
    EXPECT_EQ(1.5f, coefficients[0]);
}

// The list may hold 65533 entries, which makes 65532 the highest index and keeps 0xFFFE and 0xFFFF
// free for renderers without a lightmap.
TEST_F(LightmapSettingsTest, AppendingStopsShortOfTheReservedIndices)
{
    m_Current->AppendLightmaps(100, Lightmaps(65531));
    ConsoleCapture console;
    // 65531 + 3 = 65534 is one too many. The append is refused as a whole: neither the list nor
    // the ranges change.
    m_Current->AppendLightmaps(101, Lightmaps(3));
    EXPECT_NE(std::string::npos,
              console.Text().find("Can't append 3 lightmaps, since that would exceed the 65533 lightmaps limit. "))
        << console.Text();
    EXPECT_EQ(65531u, m_Current->GetLightmaps().size());
    EXPECT_EQ(1u, m_Current->GetSceneLightmapRanges().size());
    // 65531 + 2 = 65533 meets the limit exactly and is accepted. The new range reads as scene 102,
    // first index 65531, count 2.
    m_Current->AppendLightmaps(102, Lightmaps(2));
    EXPECT_EQ(65533u, m_Current->GetLightmaps().size());
    EXPECT_EQ((SceneDataRange{102, 65531, 2}), m_Current->GetSceneLightmapRanges().back());
    // A scene that brings no lightmaps gets no range, not one of length zero.
    m_Current->AppendLightmaps(103, {});
    EXPECT_EQ(2u, m_Current->GetSceneLightmapRanges().size());
}

TEST_F(LightmapSettingsTest, NonAdditiveLoadGivesTheSceneOneRangeOrNone)
{
    LoadFirstScene(100, 3);
    EXPECT_EQ((SceneDataRanges{{100, 0, 3}}), m_Current->GetSceneLightmapRanges());
    // The second single load starts the ranges afresh: scene 100 is gone, and the empty scene 104
    // leaves none. GI data is still loaded for both.
    LoadFirstScene(104, 0);
    EXPECT_TRUE(m_Current->GetSceneLightmapRanges().empty());
    EXPECT_EQ((std::vector<std::string>{"load GI 100", "load GI 104"}), m_Modules.calls);
}

// The current scene has 4 lightmaps and 2 atlases, so everything that comes with the loaded scene
// moves up by those counts. A renderer at (1, 0) ends at (1 + 4, 0 + 2) = (5, 2), and the loaded
// system's atlas index goes from 0 to 2.
TEST_F(LightmapSettingsTest, AdditiveLoadAppendsAndOffsetsTheLoadedRenderers)
{
    LoadFirstScene(100, 4);
    EnlightenSceneMapping& mapping = m_Current->GetEnlightenSceneMapping();
    mapping.GetSystems().resize(2);
    mapping.GetSystems()[1].atlasIndex = 1;
    mapping.GetSystemAtlases().resize(2);
    // Done after both arrays have their size, so that the existing systems belong to scene 100
    // when scene 101 is appended behind them.
    mapping.ResetSceneRanges(100);
    m_Modules.calls.clear();

    LightmapSettings* loaded = NewSettings();
    loaded->GetLightmaps() = Lightmaps(2);
    loaded->GetEnlightenSceneMapping().GetSystems().resize(1);
    loaded->GetEnlightenSceneMapping().GetSystemAtlases().resize(1);
    // Noted now, because the load destroys the object and the pointer must not be used afterwards.
    int loadedID = loaded->GetInstanceID();
    Object* lit = NewRenderer({1, 0}, false);
    Object* unlit = NewRenderer({0xFFFE, 0xFFFF}, false);
    Object* elsewhere = NewRenderer({1, 0}, false);
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    queue.Add(*loaded);
    queue.Add(*lit);
    queue.Add(*unlit);
    // An object that is no renderer also waits in the queue and has to be passed over when indices
    // are shifted.
    queue.Add(*NewObject(kClassTexture2D));

    LightmapSettings::OnSceneLoaded(101, queue, kSceneLoadAdditive);
    EXPECT_EQ(Indices(5, 2), m_Modules.rendererIndices[lit]);
    EXPECT_EQ(Indices(0xFFFE, 0xFFFF), m_Modules.rendererIndices[unlit]);
    EXPECT_EQ(Indices(1, 0), m_Modules.rendererIndices[elsewhere]) << "not in the loaded scene";
    EXPECT_EQ(6u, m_Current->GetLightmaps().size());
    EXPECT_EQ((SceneDataRange{101, 4, 2}), m_Current->GetSceneLightmapRanges().back());
    EXPECT_EQ(3, mapping.GetSystemCount());
    EXPECT_EQ((SceneDataRange{101, 2, 1}), mapping.GetSceneSystemRanges().back());
    EXPECT_EQ(2, mapping.GetSystems()[2].atlasIndex);
    EXPECT_EQ(nullptr, FindObjectInMap(loadedID)) << "the loaded settings are destroyed";
    EXPECT_EQ(m_Current, GetLightmapSettingsOrNull());
    // Terrains are offset by the counts from before the append, 4 and 2, and only then is the new
    // scene's GI data loaded.
    EXPECT_EQ((std::vector<std::string>{"offset terrains 4 2", "load GI 101"}), m_Modules.calls);
}

TEST_F(LightmapSettingsTest, AdditiveLoadWithoutLightingDataStillTakesTheLightProbes)
{
    LoadFirstScene(100, 2);
    // A fresh settings object has mode 1, so the two differ and a comparison would show up on the
    // console.
    m_Current->SetLightmapsMode(2);
    LightmapSettings* loaded = NewSettings();
    int loadedID = loaded->GetInstanceID();
    Object* probes = NewObject(kClassEditorExtension);
    loaded->SetLightProbes(probes->GetInstanceID());
    Object* renderer = NewRenderer({1, 1}, false);
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    queue.Add(*loaded);
    queue.Add(*renderer);

    ConsoleCapture console;
    LightmapSettings::OnSceneLoaded(101, queue, kSceneLoadAdditive);
    EXPECT_EQ("", console.Text()) << "no lightmaps: the mode is not compared";
    EXPECT_EQ(2u, m_Current->GetLightmaps().size());
    EXPECT_EQ(1u, m_Current->GetSceneLightmapRanges().size());
    // Nothing was appended, so the renderer must keep its indices instead of being moved by the 2
    // lightmaps already there.
    EXPECT_EQ(Indices(1, 1), m_Modules.rendererIndices[renderer]);
    EXPECT_EQ(probes, m_Current->GetLightProbes());
    EXPECT_EQ(nullptr, FindObjectInMap(loadedID));
}

// A different mode is only worth a warning: the loaded lightmap is still appended, 1 + 1 = 2, and
// the mode of the current settings stays in force.
TEST_F(LightmapSettingsTest, AdditiveLoadWithAnotherModeWarnsAndKeepsTheCurrentOne)
{
    LoadFirstScene(100, 1);
    LightmapSettings* loaded = NewSettings();
    loaded->GetLightmaps() = Lightmaps(1);
    loaded->SetLightmapsMode(0);
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    queue.Add(*loaded);
    ConsoleCapture console;
    LightmapSettings::OnSceneLoaded(101, queue, kSceneLoadAdditive);
    EXPECT_NE(std::string::npos, console.Text().find("The loaded level has a different lightmaps mode than the current "
                                                     "one. Current: 1. Loaded: 0. Will use: 1."))
        << console.Text();
    EXPECT_EQ(1, m_Current->GetLightmapsMode());
    EXPECT_EQ(2u, m_Current->GetLightmaps().size());
}

// The class's start-up puts the settings in the engine's scene event lists once, however often it runs.
TEST_F(LightmapSettingsTest, SceneEventsReachTheSettingsThroughTheGlobalLists)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    CallClassInitializeCallbacks();
    CallClassInitializeCallbacks();
    EXPECT_EQ(1, callbacks.afterLoadedSceneAwake.GetCount());
    EXPECT_EQ(1, callbacks.didUnloadScene.GetCount());

    m_Current->GetLightmaps() = Lightmaps(3);
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    // Raised through the list, the event must have the same effect as a direct call to
    // OnSceneLoaded, and the unload event likewise.
    callbacks.afterLoadedSceneAwake.Invoke(100, queue, kSceneLoadSingle);
    EXPECT_EQ((SceneDataRanges{{100, 0, 3}}), m_Current->GetSceneLightmapRanges());
    callbacks.didUnloadScene.Invoke(100);
    EXPECT_TRUE(m_Current->GetSceneLightmapRanges().empty());
}

// Scenes 100, 101 and 102 own indices 0 to 4, 5 to 9 and 10 to 14. Removing the middle one pulls
// every index from 10 upward down by 5, so 10 becomes 5 and 14 becomes 9, while 3 and the unlit
// 0xFFFE stay.
TEST_F(LightmapSettingsTest, UnloadingAMiddleSceneShiftsTheLaterRenderers)
{
    LoadFirstScene(100, 5);
    m_Current->AppendLightmaps(101, Lightmaps(5));
    m_Current->AppendLightmaps(102, Lightmaps(5));
    std::vector<Object*> renderers;
    for (uint16_t index : {uint16_t(3), uint16_t(10), uint16_t(14), uint16_t(0xFFFE)})
        renderers.push_back(NewRenderer({index, 0xFFFF}));
    m_Modules.calls.clear();

    LightmapSettings::OnSceneUnloaded(101);
    EXPECT_EQ((SceneDataRanges{{100, 0, 5}, {102, 5, 5}}), m_Current->GetSceneLightmapRanges());
    EXPECT_EQ(10u, m_Current->GetLightmaps().size());
    std::vector<uint16_t> expected = {3, 5, 9, 0xFFFE};
    for (size_t i = 0; i < renderers.size(); ++i)
        EXPECT_EQ(Indices(expected[i], 0xFFFF), m_Modules.rendererIndices[renderers[i]]) << i;
    EXPECT_EQ((std::vector<std::string>{"shift terrains -5 0"}), m_Modules.calls) << "no GI range: no GI update";

    LightmapSettings::OnSceneUnloaded(102);
    // Scene 102 now sits at the end, so no later range has to move. The renderer keeps its 5, and
    // the terrains are not called again.
    EXPECT_EQ(Indices(5, 0xFFFF), m_Modules.rendererIndices[renderers[1]]) << "the last scene shifts nothing";
    EXPECT_EQ(1u, m_Modules.calls.size());
    LightmapSettings::OnSceneUnloaded(999); // a scene that brought nothing
}

TEST_F(LightmapSettingsTest, UnloadingASceneWithGISystemsShiftsTheAtlasIndices)
{
    LoadFirstScene(100, 0);
    EnlightenSceneMapping& mapping = m_Current->GetEnlightenSceneMapping();
    for (int handle : {100, 101, 102})
    {
        EnlightenSceneMapping scene;
        scene.GetSystems().resize(1);
        scene.GetSystemAtlases().resize(1);
        if (handle == 100)
        {
            // The first scene replaces the mapping and claims its contents; the others are
            // appended behind it. Each has one system and one atlas, so scene 102 ends up with
            // atlas 2.
            mapping = scene;
            mapping.ResetSceneRanges(100);
        }
        else
        {
            mapping.AppendScene(handle, scene);
        }
    }
    Object* renderer = NewRenderer({0xFFFE, 2});
    m_Modules.calls.clear();
    LightmapSettings::OnSceneUnloaded(101);
    // With scene 101's atlas gone, index 2 becomes 1. The lightmap half stays, since no lightmaps
    // were removed, and the terrains get a shift of 0 and -1 after the GI update.
    EXPECT_EQ(Indices(0xFFFE, 1), m_Modules.rendererIndices[renderer]);
    EXPECT_EQ((std::vector<std::string>{"update GI ''", "shift terrains 0 -1"}), m_Modules.calls);
}

TEST_F(LightmapSettingsTest, StoredLayoutOrdersTheFieldsAndTheGISettings)
{
    TypeTree tree;
    GenerateObjectTypeTree(*m_Current, tree, 0);
    std::vector<std::string> names;
    // Only the direct children are walked, in stored order. Since bytes are written in that order,
    // moving a field changes the layout even if its name stays.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.Name());
    EXPECT_EQ((std::vector<std::string>{"m_EnlightenSceneMapping", "m_LightProbes", "m_Lightmaps", "m_LightmapsMode",
                                        "m_GISettings", "m_RuntimeCPUUsage"}),
              names);
    EXPECT_EQ(5, tree.Root().Node().m_Version);
    EXPECT_STREQ("PPtr<LightProbes>", tree.Root().FindDescendant("m_LightProbes").TypeName());
    EXPECT_STREQ("PPtr<Texture2D>", tree.Root().FindDescendant("m_Lightmaps.Array.data.m_IndirectLightmap").TypeName());
    EXPECT_EQ(2, tree.Root().FindDescendant("m_GISettings").Node().m_Version);
    EXPECT_STREQ("unsigned int", tree.Root().FindDescendant("m_GISettings.m_EnvironmentLightingMode").TypeName());

    m_Current->GetLightmaps() = Lightmaps(2, 42);
    m_Current->GetGISettings().m_AlbedoBoost = 3.0f;
    // Filled only from the written bytes, so values that match prove that they were both stored
    // and read. The copy is in no slot and no list, hence the delete at the end.
    LightmapSettings* copy = NewSettings();
    ASSERT_TRUE(ReadObjectBytes(*copy, WriteObjectBytes(*m_Current)));
    EXPECT_EQ(42, copy->GetLightmaps()[1].m_Lightmap.GetInstanceID());
    EXPECT_EQ(3.0f, copy->GetGISettings().m_AlbedoBoost);
    DeleteObject(copy);
}

// ----- older stored layouts -----

struct StoredGISettingsVersion1
{
    // Separates a layout in which the field is missing from one that stores false; the reader
    // treats the two differently.
    bool withDynamicEnvironment = true;
    bool dynamicEnvironment = false;
    float bounceScale = 2.0f;
    static const char* GetTypeString() { return "GISettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(bounceScale, "m_BounceScale");
        if (withDynamicEnvironment)
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        // The flag takes a single byte, so the stream is padded again before whatever follows.
        transfer.Align();
    }
};

// Writes just the mode and the GI settings under the real type's name, with a version the test can
// choose. The mode of 2 differs from the default of 1, which shows whether the stored value was
// used.
struct StoredLightmapSettings
{
    int version = 5;
    int32_t lightmapsMode = 2;
    StoredGISettingsVersion1 giSettings;
    static const char* GetTypeString() { return "LightmapSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(lightmapsMode, "m_LightmapsMode");
        transfer.Transfer(giSettings, "m_GISettings");
    }
};

bool ReadStored(LightmapSettings& settings, StoredLightmapSettings& stored)
{
    // The tree is made from the same struct as the bytes, so it describes the old layout that the
    // reader has to map onto today's fields.
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    return ReadObjectSafe(settings, tree, WriteStreamed(stored));
}

TEST_F(LightmapSettingsTest, OlderLayoutsGetTheirDefaults)
{
    // A stored dynamic environment flag turns into the environment mode: false gives 1, true gives
    // 0, and a missing flag gives 0 too. The stored mode of 2 survives in versions 4 and 5, while
    // versions 3 and 1 come back as 1. Version 1 also turns realtime lightmaps off.
    struct Case
    {
        int version;
        bool withDynamicEnvironment;
        bool dynamicEnvironment;
        int mode;
        uint32_t environmentMode;
        bool realtime;
    } cases[] = {
        {5, true, false, 2, 1, true},
        {5, true, true, 2, 0, true},
        {4, false, false, 2, 0, true},
        {3, true, false, 1, 1, true},
        {1, true, false, 1, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        m_Current->Reset();
        // None of the cases expects 7, so a reader that leaves the mode alone is caught.
        m_Current->GetGISettings().m_EnvironmentLightingMode = 7;
        StoredLightmapSettings stored;
        stored.version = c.version;
        stored.giSettings.withDynamicEnvironment = c.withDynamicEnvironment;
        stored.giSettings.dynamicEnvironment = c.dynamicEnvironment;
        ASSERT_TRUE(ReadStored(*m_Current, stored));
        EXPECT_EQ(c.mode, m_Current->GetLightmapsMode());
        EXPECT_EQ(c.environmentMode, m_Current->GetGISettings().m_EnvironmentLightingMode);
        EXPECT_EQ(2.0f, m_Current->GetGISettings().m_BounceScale);
        EXPECT_TRUE(m_Current->GetGISettings().m_EnableBakedLightmaps);
        EXPECT_EQ(c.realtime, m_Current->GetGISettings().m_EnableRealtimeLightmaps);
    }
}
} // namespace
