// The internal-call table: keys without parameter lists, each key once and bound to its own native,
// the classes in case-insensitive order, and the per-class counts of the engine API.
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"

namespace
{
// The engine API's internal calls per class. Classes whose subsystems are not built yet (physics,
// audio, particles, cameras, the GUI, text, ...) have no entries; every class that has entries must
// be complete, apart from the keys listed in kAwaiting.
// clang-format off
const std::map<std::string, int> kExpectedCounts = {
    {"Animation", 12}, {"AnimationCurve", 3}, {"AnimationState", 7}, {"Animator", 5}, {"Application", 11},
    {"AssetBundle", 2}, {"AssetBundleCreateRequest", 2}, {"AsyncOperation", 1}, {"AudioSource", 4},
    {"Behaviour", 3}, {"Bounds", 4}, {"Camera", 42}, {"Canvas", 17}, {"CanvasGroup", 5}, {"CanvasRenderer", 17},
    {"CharacterController", 8}, {"Collider", 2}, {"Collider2D", 1}, {"Component", 6}, {"Coroutine", 1},
    {"CullingGroup", 2}, {"Cursor", 3}, {"Debug", 3}, {"Display", 7}, {"Event", 30}, {"Font", 16},
    {"GameObject", 20}, {"Gizmos", 2}, {"GL", 1}, {"Gradient", 2}, {"Graphics", 2}, {"GUI", 17}, {"GUIClip", 3},
    {"GUIElement", 1}, {"GUILayer", 1}, {"GUILayoutUtility", 2}, {"GUISettings", 1}, {"GUIStyle", 35},
    {"GUIStyleState", 6}, {"GUIText", 2}, {"GUITexture", 1}, {"GUIUtility", 14}, {"Input", 21}, {"LayerMask", 2},
    {"Light", 4}, {"LineRenderer", 1}, {"Material", 12}, {"Matrix4x4", 7}, {"Mesh", 21}, {"MeshFilter", 1},
    {"MonoBehaviour", 8}, {"Network", 3}, {"Object", 10}, {"ParticleEmitter", 2}, {"ParticleSystem", 1},
    {"Physics", 6}, {"Physics2D", 2}, {"PlayerPrefs", 4}, {"Projector", 2}, {"QualitySettings", 5},
    {"Quaternion", 8}, {"Random", 5}, {"RectOffset", 13}, {"RectTransform", 11}, {"RectTransformUtility", 3},
    {"Renderer", 11}, {"Rendering.SphericalHarmonicsL2", 3}, {"RenderSettings", 2}, {"RenderTexture", 11},
    {"Shader", 7}, {"Skybox", 2},
    {"Resources", 1}, {"Rigidbody", 10}, {"Screen", 3}, {"ScriptableObject", 3},
    {"SocialPlatforms.GameCenter.GameCenterPlatform", 18}, {"SocialPlatforms.GameCenter.GcLeaderboard", 4},
    {"SortingLayer", 1}, {"Sprite", 5}, {"Sprites.DataUtility", 4}, {"SystemInfo", 2}, {"Terrain", 2},
    {"TerrainData", 1}, {"TextGenerator", 14}, {"Texture", 2}, {"Texture2D", 4}, {"Time", 12},
    {"TouchScreenKeyboard", 9}, {"Transform", 30}, {"UnhandledExceptionHandler", 1}, {"Vector3", 2}, {"WWW", 6},
};
// clang-format on

// Keys of classes that have entries here but are bound elsewhere: the touch table's, device motion's
// and network reachability's are registered by the platform module above the bridge (not linked into
// this program). (The modules above the bridge list their own
// waiting keys beside their natives, and their tests check them.)
const std::set<std::string> kAwaiting = {
    "ZentuEngine.Application::get_internetReachability",
    "ZentuEngine.Input::get_touchCount",
    "ZentuEngine.Input::GetTouch",
    "ZentuEngine.Input::INTERNAL_get_acceleration",
};

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}
} // namespace

TEST(InternalCallRegistration, KeysAreUniqueWithoutParameterListsAndResolveToTheirOwnNatives)
{
    size_t count = 0;
    const InternalCallEntry* entries = GetEngineInternalCalls(&count);
    ASSERT_GT(count, 0u);
    std::set<std::string> keys;
    std::set<const void*> natives;
    for (size_t i = 0; i < count; ++i)
    {
        std::string key = entries[i].key;
        EXPECT_EQ(0u, key.rfind("ZentuEngine.", 0)) << key;
        EXPECT_EQ(std::string::npos, key.find('(')) << key;
        EXPECT_TRUE(keys.insert(key).second) << "registered twice: " << key;
        EXPECT_TRUE(natives.insert(entries[i].function).second) << "native shared by " << key;
        EXPECT_EQ(entries[i].function, zm::ResolveInternalCall(entries[i].key)) << key;
        EXPECT_EQ(0u, kAwaiting.count(key)) << key << " is registered: take it off the awaiting list";
    }
    // A managed wrapper that names its parameter list still finds the native.
    EXPECT_EQ(zm::ResolveInternalCall("ZentuEngine.Transform::INTERNAL_get_position"),
              zm::ResolveInternalCall("ZentuEngine.Transform::INTERNAL_get_position(ZentuEngine.Vector3&)"));
    // Registering a key a second time is refused and keeps the first native.
    const void* first = zm::ResolveInternalCall(entries[0].key);
    EXPECT_FALSE(zm::AddInternalCall(entries[0].key, entries[1].function));
    EXPECT_EQ(first, zm::ResolveInternalCall(entries[0].key));
}

TEST(InternalCallRegistration, ClassesFollowInCaseInsensitiveOrderAndStayTogether)
{
    size_t count = 0;
    const InternalCallEntry* entries = GetEngineInternalCalls(&count);
    std::set<std::string> finished;
    std::string current;
    for (size_t i = 0; i < count; ++i)
    {
        std::string part = InternalCallClassPart(entries[i].key).c_str();
        if (part == current)
            continue;
        if (!current.empty())
        {
            EXPECT_LE(Lower(current), Lower(part)) << current << " before " << part;
            finished.insert(current);
        }
        EXPECT_EQ(0u, finished.count(part)) << part << " appears in two runs";
        current = part;
    }
    EXPECT_EQ("Rendering.SphericalHarmonicsL2",
              std::string(InternalCallClassPart("ZentuEngine.Rendering.SphericalHarmonicsL2::X").c_str()));
}

TEST(InternalCallRegistration, EveryClassThatExistsHasAllItsCalls)
{
    // The engine's table and the lists of the modules above the bridge registered so far (none in
    // this program; the 2D physics tests register theirs and check the same counts).
    size_t count = 0;
    const InternalCallEntry* entries = GetEngineInternalCalls(&count);
    std::map<std::string, int> counts;
    for (size_t i = 0; i < count; ++i)
        ++counts[InternalCallClassPart(entries[i].key).c_str()];
    size_t moduleCount = 0;
    const InternalCallEntry* const* moduleEntries = GetModuleInternalCalls(&moduleCount);
    for (size_t i = 0; i < moduleCount; ++i)
        ++counts[InternalCallClassPart(moduleEntries[i]->key).c_str()];
    EXPECT_EQ(0, counts.count("Physics2D")) << "the 2D physics calls belong to their module's list";
    for (const std::string& key : kAwaiting)
        ++counts[InternalCallClassPart(key.c_str()).c_str()];

    int expectedTotal = 0;
    for (const auto& [name, expected] : kExpectedCounts)
        expectedTotal += expected;
    EXPECT_EQ(646, expectedTotal);
    EXPECT_EQ(92u, kExpectedCounts.size());
    for (const auto& [name, actual] : counts)
    {
        auto expected = kExpectedCounts.find(name);
        ASSERT_NE(kExpectedCounts.end(), expected) << name << " is not a class of the engine API";
        EXPECT_EQ(expected->second, actual) << name;
    }
}
