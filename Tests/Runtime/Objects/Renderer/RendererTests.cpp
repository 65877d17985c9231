/*
 * Checks how a renderer stores itself, how it enters and leaves the scene, and how its scene node
 * follows its state. The storage tests write a renderer to bytes, read them into a second one and
 * compare fields; their game objects are inactive, so the scene plays no part. The scene tests
 * rest on the pending pass: a renderer gets its node when ProcessPendingRenderers runs, while
 * disabling, hiding, deactivating or deleting takes it out at once. Node data is reached through
 * GetSceneHandle, which has to be asked again after a removal because nodes move.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Tests/Runtime/Objects/Renderer/RendererTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Returns the object's streamed bytes without a type tree. The copy is taken from the first cache
// block alone, so the written data must fit in that one block.
std::vector<uint8_t> WriteObject(Object& object)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    object.TransferStreamedWrite(writer);
    const uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    return std::vector<uint8_t>(blocks.GetBlocks()[0], blocks.GetBlocks()[0] + size);
}

// True when the reader reports no failure and also stops exactly at the end of the bytes. The
// second check catches a read that takes fewer bytes than the write produced, which would
// otherwise pass unnoticed.
bool ReadObject(Object& object, const std::vector<uint8_t>& bytes)
{
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(kNoTransferFlags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.TransferStreamedRead(reader);
    const bool failed = reader.GetCachedReader().HasFailed();
    return !failed && reader.GetCachedReader().EndRead() == bytes.size();
}

// Copies the value out with memcpy, so the offset needs no alignment for T. There is no range
// check: offset plus sizeof(T) must lie within the bytes, which is why the layout test asserts the
// size first.
template <class T>
T At(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Filled by RecordEvent, in call order. It outlives a single test, so a test has to clear it
// before it counts events.
std::vector<int> s_EventKinds;
void RecordEvent(void*, Object*, int kind) { s_EventKinds.push_back(kind); }

TEST_F(RendererTest, ANewRendererTakesTheComponentDefaultsOverTheBaseRenderers)
{
    TestRenderer& renderer = AddRenderer(NewGameObject("r", false));
    EXPECT_EQ(1, renderer.GetLightProbeUsage());
    EXPECT_EQ(1, renderer.GetReflectionProbeUsage());
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    EXPECT_TRUE(renderer.GetEnabled());
    EXPECT_TRUE(renderer.GetSceneVisibility());
    EXPECT_EQ(1, renderer.GetMaterialCount()); // ResetAfterAdd
    EXPECT_EQ(0, renderer.GetMaterial(0));
    // Layer value 0 and order 0, each raised by 0x8000 and packed into one half of the key.
    EXPECT_EQ(0x80008000u, renderer.GetSortingKey());
    EXPECT_EQ(0xFFFF, renderer.GetLightmapIndex());
}

TEST_F(RendererTest, TypeTreeFieldsTypesAndMetaFlags)
{
    TestRenderer& renderer = AddRenderer(NewGameObject("r", false));
    TypeTree tree;
    GenerateObjectTypeTree(renderer, tree, kNoTransferFlags);
    std::vector<std::string> names;
    // Walks the direct children of the root in stored order, so the comparison below fails on a
    // reordered field as well as on a missing or renamed one.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.Name());
    EXPECT_EQ((std::vector<std::string>{"m_GameObject", "m_Enabled", "m_CastShadows", "m_ReceiveShadows",
                                        "m_LightmapIndex", "m_LightmapIndexDynamic", "m_LightmapTilingOffset",
                                        "m_LightmapTilingOffsetDynamic", "m_Materials", "m_SubsetIndices",
                                        "m_StaticBatchRoot", "m_UseLightProbes", "m_ReflectionProbeUsage",
                                        "m_ProbeAnchor", "m_SortingLayerID", "m_SortingOrder"}),
              names);
    // A path is relative to the root, and its dots lead into nested nodes: m_Materials.Array.data
    // is the element node of the material list.
    struct Field
    {
        const char* path;
        const char* type;
        uint32_t meta;
    } fields[] = {
        {"m_Enabled", "bool", 0x1},
        {"m_CastShadows", "UInt8", 0x0},
        {"m_ReceiveShadows", "bool", 0x0},
        {"m_LightmapIndex", "UInt16", 0x800001},
        {"m_LightmapIndexDynamic", "UInt16", 0x800001},
        {"m_LightmapTilingOffset", "Vector4f", 0xA00001},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 0xA00001},
        {"m_Materials", "vector", 0x0},
        {"m_Materials.Array.data", "PPtr<Material>", 0x0},
        {"m_SubsetIndices", "vector", 0x1},
        {"m_SubsetIndices.Array.data", "unsigned int", 0x1}, // elements inherit the hidden flag
        {"m_StaticBatchRoot", "PPtr<Transform>", 0x1},
        {"m_UseLightProbes", "bool", 0x0},
        {"m_ReflectionProbeUsage", "int", 0x0},
        {"m_ProbeAnchor", "PPtr<Transform>", 0x0},
        {"m_SortingLayerID", "int", 0x1},
        {"m_SortingOrder", "SInt16", 0x1},
    };
    for (const Field& field : fields)
    {
        TypeTreeIterator node = tree.Root().FindDescendant(field.path);
        // Stops here for an unknown path, because the checks below read the node.
        ASSERT_FALSE(node.IsEnd()) << field.path;
        EXPECT_STREQ(field.type, node.TypeName()) << field.path;
        // The mask keeps bits 0, 21 and 23, so other flags on a node cannot fail the test. For
        // example 0x800001 expects bits 23 and 0 set and bit 21 clear, while 0xA00001 expects all
        // three.
        EXPECT_EQ(field.meta, node.Node().m_MetaFlag & 0xA00001u) << field.path;
    }
}

TEST_F(RendererTest, StreamedLayoutAlignsAndStoresLightProbeUsageAsABool)
{
    // The values set here differ from one another, so a field written at a neighbour's offset
    // shows up in the byte checks.
    TestRenderer& renderer = AddRenderer(NewGameObject("r", false));
    renderer.SetShadowCastingMode(2);
    renderer.SetReceiveShadows(false);
    renderer.SetLightmapIndexChecked(7, kStaticLightmap);
    renderer.SetLightmapIndexChecked(9, kDynamicLightmap);
    renderer.SetLightmapScaleOffsetAt(Vector4f(2, 3, 4, 5), kStaticLightmap);
    renderer.SetSubsetIndex(0, 4);
    renderer.SetReflectionProbeUsage(3);
    renderer.SetSortingLayerID(11);
    renderer.SetSortingOrder(-6);

    // One light probe usage, the byte it is stored as, and the usage a reader gets back from that
    // byte.
    struct Case
    {
        int32_t usage;
        uint8_t stored;
        int32_t readBack;
    };
    // Usage 1 is stored as true; 2, 0 and -1 are stored as false and come back as 0. The round
    // trip therefore loses the difference between those three.
    for (const Case c : {Case{1, 1, 1}, Case{2, 0, 0}, Case{0, 0, 0}, Case{-1, 0, 0}})
    {
        renderer.SetLightProbeUsage(c.usage);
        const std::vector<uint8_t> bytes = WriteObject(renderer);
        // m_GameObject 0-11; m_Enabled 12, padded to 16; shadows 16, 17, padded to 20; lightmap
        // indices 20, 22; tiling offsets 24, 40; materials: count 56, one PPtr; subset indices: count
        // 72, one index; batch root 80; light probes 92, padded to 96; reflection probes 96; anchor 100;
        // sorting layer 112, order 116, padded to 120.
        ASSERT_EQ(120u, bytes.size());
        EXPECT_EQ(1, bytes[12]);
        EXPECT_EQ(2, bytes[16]);
        EXPECT_EQ(0, bytes[17]);
        EXPECT_EQ(7, At<uint16_t>(bytes, 20));
        EXPECT_EQ(9, At<uint16_t>(bytes, 22));
        EXPECT_EQ(2.0f, At<float>(bytes, 24));
        // The dynamic tiling offset was never set, so this is its default first component. It also
        // shows that setting the static one left the dynamic one alone.
        EXPECT_EQ(1.0f, At<float>(bytes, 40));
        EXPECT_EQ(1, At<int32_t>(bytes, 56));
        EXPECT_EQ(1, At<int32_t>(bytes, 72));
        EXPECT_EQ(4u, At<uint32_t>(bytes, 76));
        EXPECT_EQ(c.stored, bytes[92]) << c.usage;
        EXPECT_EQ(3, At<int32_t>(bytes, 96));
        EXPECT_EQ(11, At<int32_t>(bytes, 112));
        EXPECT_EQ(-6, At<int16_t>(bytes, 116));

        // A fresh renderer starts with light probe usage 1, so reading back 0 proves that the
        // stored byte replaced the default.
        TestRenderer& copy = AddRenderer(NewGameObject("copy", false));
        ASSERT_TRUE(ReadObject(copy, bytes));
        EXPECT_EQ(c.readBack, copy.GetLightProbeUsage());
        EXPECT_EQ(2, copy.GetShadowCastingMode());
        EXPECT_FALSE(copy.GetReceiveShadows());
        EXPECT_EQ(7, copy.GetLightmapIndex());
        EXPECT_EQ(9, copy.GetLightmapIndexDynamic());
        EXPECT_EQ(Vector4f(2, 3, 4, 5), copy.GetLightmapScaleOffset());
        EXPECT_EQ(1, copy.GetMaterialCount());
        ASSERT_EQ(1u, copy.GetSubsetIndices().size());
        EXPECT_EQ(4, copy.GetSubsetIndex(0));
        EXPECT_EQ(3, copy.GetReflectionProbeUsage());
        EXPECT_EQ(11, copy.GetSortingLayerID());
        EXPECT_EQ(-6, copy.GetSortingOrder());
    }
}

TEST_F(RendererTest, TypeTreeDrivenReadFindsEveryFieldByName)
{
    // The values differ from a new renderer's defaults, so a field that the lookup by name missed
    // would keep its default in the copy and fail below. The order 300 also needs more than one
    // byte.
    TestRenderer& renderer = AddRenderer(NewGameObject("r", false));
    renderer.SetLightProbeUsage(2);
    renderer.SetLightmapIndexChecked(12, kStaticLightmap);
    renderer.SetMaterialCount(3);
    renderer.SetSortingOrder(300);
    renderer.SetReceiveShadows(false);
    TypeTree tree;
    GenerateObjectTypeTree(renderer, tree, kNoTransferFlags);
    const std::vector<uint8_t> bytes = WriteObject(renderer);

    TestRenderer& copy = AddRenderer(NewGameObject("copy", false));
    // The tree describes the layout of the bytes; the reader uses it to find each requested field.
    SafeReadSession session(tree, bytes);
    copy.TransferSafeRead(session.Reader());
    ASSERT_TRUE(session.End());
    EXPECT_EQ(0, copy.GetLightProbeUsage()); // stored as false
    EXPECT_EQ(12, copy.GetLightmapIndex());
    EXPECT_EQ(3, copy.GetMaterialCount());
    EXPECT_EQ(300, copy.GetSortingOrder());
    EXPECT_FALSE(copy.GetReceiveShadows());
}

TEST_F(RendererTest, ADisabledRendererWaitsUntilEnabledAndTheNextPendingPass)
{
    GameObject& gameObject = NewGameObject("r");
    TestRenderer& renderer = AddRenderer(gameObject);
    // Disabled before its first pending pass, so the renderer has never had a node when that pass
    // skips it.
    renderer.SetEnabled(false);
    ProcessPendingRenderers(true);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_EQ(0, Scene().GetNodeCount());

    // Enabling only queues the renderer. The node appears in the next pass, and a pass with false
    // is enough because the renderer waits in the first list.
    renderer.SetEnabled(true);
    EXPECT_TRUE(renderer.IsInPendingList());
    EXPECT_FALSE(renderer.IsInScene());
    ProcessPendingRenderers(false);
    EXPECT_TRUE(renderer.IsInScene());
    EXPECT_EQ(&renderer, static_cast<Renderer*>(Scene().GetNode(renderer.GetSceneHandle()).renderer));
}

TEST_F(RendererTest, AnInactiveGameObjectKeepsItsRendererOutOfTheScene)
{
    GameObject& gameObject = NewGameObject("r", false);
    TestRenderer& renderer = AddRenderer(gameObject);
    ProcessPendingRenderers(true);
    EXPECT_FALSE(renderer.IsInScene());
    gameObject.Activate();
    ProcessPendingRenderers(true);
    EXPECT_TRUE(renderer.IsInScene());
    // Deactivating needs no pending pass: the node is gone when the call returns. Activating,
    // above, did need one.
    gameObject.SetActive(false);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_EQ(0, Scene().GetNodeCount());
}

TEST_F(RendererTest, HidingAVisibleRendererSendsBecameInvisibleAndLeavesTheSceneAtOnce)
{
    TestRenderer& renderer = NewRegisteredRenderer("r");
    renderer.AddEventCallback(&RecordEvent, nullptr);
    s_EventKinds.clear();
    // The cull makes the renderer visible and sends kind 0. Without this step there would be no
    // visible state to lose, and hiding would not send the became-invisible call.
    See(renderer);
    EXPECT_TRUE(renderer.IsVisible());
    EXPECT_EQ(std::vector<int>{0}, s_EventKinds);

    renderer.SetSceneVisibility(false);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_EQ(0, Scene().GetNodeCount());
    // The became-invisible call, then the hiding itself.
    EXPECT_EQ((std::vector<int>{0, 1, 1}), s_EventKinds);
    renderer.RemoveEventCallback(&RecordEvent, nullptr);
}

TEST_F(RendererTest, BoundsAreQueuedOnceAndFollowTheTransform)
{
    TestRenderer& renderer = NewRegisteredRenderer("r", Vector3f(1, 2, 3));
    // The test renderer's local box is centred on the origin with extent 0.5, so with no rotation
    // or scale the world centre equals the position and the extent stays 0.5.
    EXPECT_EQ(Vector3f(1, 2, 3), Scene().GetBounds()[renderer.GetSceneHandle()].m_Center);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), Scene().GetBounds()[renderer.GetSceneHandle()].m_Extent);
    renderer.MarkBoundsDirty();
    renderer.MarkBoundsDirty();
    EXPECT_EQ(1, Scene().GetDirtyBoundsCount());

    // Moving the transform marks the bounds as well, but the renderer is already queued and the
    // count stays 1. The stored bounds change when UpdateDirtyBounds runs, which also empties the
    // queue.
    renderer.GetGameObject().GetTransform().SetPosition(Vector3f(-5, 0, 0));
    EXPECT_EQ(1, Scene().GetDirtyBoundsCount());
    Scene().UpdateDirtyBounds();
    EXPECT_EQ(Vector3f(-5, 0, 0), Scene().GetBounds()[renderer.GetSceneHandle()].m_Center);
    EXPECT_EQ(0, Scene().GetDirtyBoundsCount());
}

TEST_F(RendererTest, TheSceneRewritesTheHandleOfTheRendererItMoves)
{
    TestRenderer& first = NewRegisteredRenderer("a");
    TestRenderer& second = NewRegisteredRenderer("b");
    ASSERT_EQ(1, second.GetSceneHandle());
    // Removing node 0 moves the other node from index 1 into the gap, and the scene writes the new
    // index into the renderer that owns it. A handle kept in a local variable across this call
    // would be out of date.
    first.SetEnabled(false);
    EXPECT_EQ(-1, first.GetSceneHandle());
    EXPECT_EQ(0, second.GetSceneHandle());
    EXPECT_EQ(&second, static_cast<Renderer*>(Scene().GetNode(0).renderer));
}

TEST_F(RendererTest, AStaticallyBatchedRendererWithoutItsRootIsDrawnWithTheIdentity)
{
    TestRenderer& renderer = NewRegisteredRenderer("r", Vector3f(4, 5, 6));
    // Having subset indices is what makes the renderer count as statically batched. The value 0
    // changes nothing in what is drawn, but setting it fills the list.
    renderer.SetSubsetIndex(0, 0);
    renderer.SetStaticBatchRoot(0);
    // The cached transform info has to be marked before each update in this test, since the
    // changes made here are to the batch state and not to the renderer's own transform.
    renderer.MarkTransformDirty();
    renderer.UpdateTransformInfo();
    EXPECT_EQ(0, std::memcmp(&Matrix4x4f::identity, &renderer.GetTransformInfo().worldMatrix, sizeof(Matrix4x4f)));
    EXPECT_EQ(Vector3f(0, 0, 0), renderer.GetTransformInfo().worldAABB.m_Center);

    GameObject& root = NewGameObject("root");
    root.GetTransform().SetPosition(Vector3f(0, 9, 0));
    // With a root the renderer takes the root's transform in place of its own: the centre is (0,
    // 9, 0), not the sum (4, 14, 6).
    renderer.SetStaticBatchRoot(root.GetTransform().GetInstanceID());
    renderer.MarkTransformDirty();
    renderer.UpdateTransformInfo();
    EXPECT_EQ(Vector3f(0, 9, 0), renderer.GetTransformInfo().worldAABB.m_Center);

    // Without subset indices the renderer is no longer batched. The root is still set but is
    // ignored, and the renderer's own position (4, 5, 6) counts again.
    renderer.ClearSubsetIndices();
    renderer.MarkTransformDirty();
    renderer.UpdateTransformInfo();
    EXPECT_EQ(Vector3f(4, 5, 6), renderer.GetTransformInfo().worldAABB.m_Center);

    Transform* identity = GetIdentityTransform();
    ASSERT_NE(nullptr, identity);
    EXPECT_EQ(61, identity->GetHideFlags());
    EXPECT_EQ(61, identity->GetGameObject().GetHideFlags());
}

TEST_F(RendererTest, SubsetIndicesFillFromTheMaterialCount)
{
    TestRenderer& renderer = AddRenderer(NewGameObject("r", false));
    renderer.SetMaterialCount(3);
    EXPECT_EQ(2, renderer.GetSubsetIndex(2)); // empty: slot i draws sub-mesh i
    // The first write fills the whole list from the default mapping and then replaces one slot,
    // giving {0, 7, 2}.
    renderer.SetSubsetIndex(1, 7);
    ASSERT_EQ(3u, renderer.GetSubsetIndices().size());
    EXPECT_EQ(0u, renderer.GetSubsetIndices()[0]);
    EXPECT_EQ(7u, renderer.GetSubsetIndices()[1]);
    EXPECT_EQ(2u, renderer.GetSubsetIndices()[2]);
    renderer.SetSubsetIndex(3, 1); // out of range: stored nowhere
    EXPECT_EQ(3u, renderer.GetSubsetIndices().size());

    // New slots take their own index and old ones keep their value: {0, 7, 2} becomes {0, 7, 2, 3,
    // 4}.
    renderer.SetMaterialCount(5); // subset indices follow the material count
    ASSERT_EQ(5u, renderer.GetSubsetIndices().size());
    EXPECT_EQ(4u, renderer.GetSubsetIndices()[4]);
    EXPECT_EQ(7u, renderer.GetSubsetIndices()[1]);
    // The material's instance ID comes first and the slot second.
    renderer.SetMaterialAt(-42, 4);
    EXPECT_EQ(-42, renderer.GetMaterial(4));
}

TEST_F(RendererTest, SortingKeyFromLayerValueAndOrder)
{
    TestRenderer& renderer = AddRenderer(NewGameObject("r", false));
    renderer.SetSortingLayerValue(-1);
    renderer.SetSortingOrder(5);
    renderer.Awake(kAwakeDefault); // no lookup of the layer value for mode 0
    // The high half is the layer value, -1 + 0x8000 = 0x7FFF, and the low half is the order, 5 +
    // 0x8000 = 0x8005. The offset makes negative values sort below positive ones in an unsigned
    // comparison. A lookup during Awake would have replaced the -1 set above.
    EXPECT_EQ(0x7FFF8005u, renderer.GetSortingKey());
}

TEST_F(RendererTest, PendingListsMergeBeforeTheCamerasButNotAtTheStartOfCulling)
{
    TestRenderer& renderer = NewRegisteredRenderer("r");
    // From now on the renderer queues itself again from inside its own update. Such a renderer
    // goes into the second list, so the pass that is running does not meet it again and can end.
    renderer.requeueOnUpdate = true;
    renderer.SetInGlobalRendererList(true);
    const int before = renderer.updates;
    ProcessPendingRenderers(false);
    EXPECT_EQ(before + 1, renderer.updates); // once, though it queued itself again
    EXPECT_EQ(0, CountPendingRenderers(0));
    EXPECT_EQ(1, CountPendingRenderers(1));
    ProcessPendingRenderers(false); // the second list waits
    EXPECT_EQ(before + 1, renderer.updates);
    // With true the second list is merged in, so the waiting renderer gets its next update, again
    // just one although it requeues itself.
    ProcessPendingRenderers(true);
    EXPECT_EQ(before + 2, renderer.updates);
    // Has to be off before the last pass, or the renderer would queue itself once more and the
    // lists would not end up empty.
    renderer.requeueOnUpdate = false;
    ProcessPendingRenderers(true);
    EXPECT_EQ(0, CountPendingRenderers(0) + CountPendingRenderers(1));
}

TEST_F(RendererTest, LayerAndWillRenderInterestReachTheNode)
{
    TestRenderer& renderer = NewRegisteredRenderer("r");
    renderer.GetGameObject().SetLayer(9);
    // The node holds the layer number itself, 9, and not a bit mask. Neither this nor the interest
    // flag below needs a pending pass to reach the node.
    EXPECT_EQ(9u, Scene().GetNode(renderer.GetSceneHandle()).layer);
    renderer.SetMessageInterest(Renderer::kWillRenderObjectInterest);
    EXPECT_EQ(1, Scene().GetNode(renderer.GetSceneHandle()).wantsWillRender);
    renderer.SetMessageInterest(0);
    EXPECT_EQ(0, Scene().GetNode(renderer.GetSceneHandle()).wantsWillRender);
}

TEST_F(RendererTest, LODGroupMembershipIsWrittenIntoTheNodeAndDroppedOnDestruction)
{
    LODLevelList levels(kMemRenderer);
    levels.levelCount = 3;
    levels.groupIndex = 4;
    TestRenderer& renderer = NewRegisteredRenderer("r");
    // Each entry pairs a renderer with a level. Levels 0 and 2 give the mask 1 + 4 = 5, and the
    // two entries still put the renderer into the group's renderer list once.
    levels.entries.push_back({renderer.GetInstanceID(), 0});
    levels.entries.push_back({renderer.GetInstanceID(), 2});
    renderer.SetLODGroup(&levels);
    renderer.UpdateRenderer();
    // This reference is not used after the next renderer is registered, since adding a node may
    // move the node storage.
    const SceneNode& node = Scene().GetNode(renderer.GetSceneHandle());
    EXPECT_EQ(4, node.lodGroupIndex);
    EXPECT_EQ(5u, node.lodMask);
    ASSERT_EQ(1u, levels.renderers.size());

    TestRenderer& other = NewRegisteredRenderer("o");
    other.SetLODGroup(&levels);
    // Cleaning up one member must remove that member alone, so the other has to remain in the
    // list.
    renderer.CleanupBeforeDelete();
    ASSERT_EQ(1u, levels.renderers.size());
    EXPECT_EQ(&other, levels.renderers[0]);
    // The level list is a local of this test, while the renderers live until TearDown. Detaching
    // here keeps the renderer from holding a pointer to a destroyed list.
    other.SetLODGroup(nullptr);
    EXPECT_EQ(0u, levels.renderers.size());
}

TEST_F(RendererTest, DestroyingARegisteredRendererLeavesTheScene)
{
    TestRenderer& renderer = NewRegisteredRenderer("r");
    NewRegisteredRenderer("other");
    // The renderer is now both in the scene and in the first pending list, so its deletion has to
    // clear two places. The second renderer shows that just one node goes.
    renderer.SetInGlobalRendererList(true);
    DeleteRenderer(renderer);
    EXPECT_EQ(1, Scene().GetNodeCount());
    EXPECT_EQ(0, CountPendingRenderers(0));
}

TEST_F(RendererTest, CustomPropertiesAreCreatedOnDemandAndCopied)
{
    TestRenderer& renderer = AddRenderer(NewGameObject("r", false));
    EXPECT_EQ(nullptr, renderer.GetCustomProperties());
    FastPropertyName glow;
    glow.Init("_Glow");
    ShaderPropertyBlock source;
    source.SetFloat(glow, 0.75f);
    // The hash is brought up to date before the copy, so that the comparison of hashes below
    // covers the value set above.
    source.ComputeHash();
    renderer.CopyCustomProperties(source);
    ASSERT_NE(nullptr, renderer.GetCustomProperties());
    ASSERT_NE(nullptr, renderer.GetCustomProperties()->GetFloat(glow));
    EXPECT_EQ(0.75f, *renderer.GetCustomProperties()->GetFloat(glow));
    EXPECT_EQ(source.GetHash(), renderer.GetCustomProperties()->GetHash());
    // Clearing takes the renderer back to having no block at all, not to an empty one.
    renderer.ClearCustomProperties();
    EXPECT_EQ(nullptr, renderer.GetCustomProperties());
}
} // namespace
