/*
 * Checks halos from their entries in the manager to the vertices drawn for them. The first tests
 * need no scene: they add and remove entries by handle, or pass hand-made entries with a camera
 * matrix to WriteHaloVertices and inspect the strip. The HaloTest fixture then creates real
 * components, whose entries must follow their transform, layer, size and enabled state. Last come
 * the cap on halos per camera and the stored form of the component.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TransferKindsAll.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
constexpr uint32_t kGrey = 0xFF808080u; // (128, 128, 128, 255)

// A halo entry on the camera axis, distance units in front of a camera at the origin looking along +z.
HaloEntry HaloAhead(float distance, float size, uint32_t layerMask = 1u)
{
    return HaloEntry{Vector3f(0, 0, distance), kGrey, size, 1, layerMask};
}

// The world-to-camera matrix of a camera at the origin looking along +z (camera space looks along -z).
Matrix4x4f LookingAlongZ()
{
    Matrix4x4f m = Matrix4x4f::identity;
    // Flips z, so a halo 10 units ahead ends up at camera-space z = -10.
    m.Get(2, 2) = -1.0f;
    return m;
}

TEST(HaloManagerTest, HandlesFollowTheLastEntrySoTheLastOneIsReused)
{
    HaloManager manager;
    EXPECT_EQ(1, manager.AddHalo());
    EXPECT_EQ(2, manager.AddHalo());
    EXPECT_EQ(3, manager.AddHalo());
    // A new handle is the last entry's handle plus one. Without 3 the last entry is 2, so 3 is
    // given out again; removing 1 leaves 3 in last place, so the next handle is 4.
    manager.RemoveHalo(3);
    EXPECT_EQ(3, manager.AddHalo());
    manager.RemoveHalo(1);
    EXPECT_EQ(4, manager.AddHalo());
    manager.RemoveHalo(99); // unknown: nothing happens
    manager.UpdateHalo(99, Vector3f(1, 2, 3), 0, 7.0f, 4u);
    ASSERT_EQ(3u, manager.GetHalos().size());
    // Removal keeps the order of the rest: the handles are now 2, 3, 4.
    EXPECT_EQ(2, manager.GetHalos()[0].handle);
    EXPECT_EQ(4, manager.GetHalos()[2].handle);
    // A new entry: at the origin, black with alpha 1, size 1, layer 0.
    const HaloEntry& fresh = manager.GetHalos()[2];
    EXPECT_EQ(PackedColorRGBA(0, 0, 0, 1).GetUInt32(), fresh.color);
    EXPECT_EQ(1.0f, fresh.size);
    EXPECT_EQ(1u, fresh.layerMask);
}

TEST(HaloManagerTest, OneHaloIsAStripOfTwentyOneVerticesAroundItsRaisedCentre)
{
    const HaloEntry halo = {Vector3f(1, 2, 10), kGrey, 2.0f, 1, 1u};
    std::vector<HaloVertex> out(kHaloVertexCount);
    // The mask ~0u lets every layer through, and false leaves the colour unconverted. The output
    // must have room for kHaloVertexCount vertices per halo.
    ASSERT_EQ(1u, WriteHaloVertices(&halo, 1, LookingAlongZ(), ~0u, false, out.data()));

    // The centre is moved towards the camera by a third of the size: -10 + 0.666 = -9.334. The rim
    // stays at -10.
    const Vector3f centre(1, 2, -10 + 2 * 0.333f);
    // Each row is an x and y offset in units of the size, then u and v, where u = (x + 1) / 2 and
    // v = (y + 1) / 2. The last row repeats the first to close the ring.
    const float rim[9][4] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0}, {0, -1, 0.5f, 0}, {1, -1, 1, 0}, {1, 0, 1, 0.5f},
                             {1, 1, 1, 1},     {0, 1, 0.5f, 1}, {-1, 1, 0, 1},   {-1, 0, 0, 0.5f}};
    // C, C, then each rim point followed by C, then C once more.
    std::vector<int> centres = {0, 1, 20};
    for (int i = 0; i < 9; ++i)
    {
        // Rim point i sits at 2 + 2i and the centre after it at 3 + 2i. The last pair is 18 and
        // 19, and the extra centre at 20 makes 21 vertices.
        const HaloVertex& v = out[size_t(2 + 2 * i)];
        EXPECT_EQ(Vector3f(1 + 2 * rim[i][0], 2 + 2 * rim[i][1], -10), v.position) << "rim " << i;
        EXPECT_EQ(rim[i][2], v.u);
        EXPECT_EQ(rim[i][3], v.v);
        centres.push_back(3 + 2 * i);
    }
    for (int index : centres)
    {
        EXPECT_EQ(centre, out[size_t(index)].position) << "vertex " << index;
        EXPECT_EQ(0.5f, out[size_t(index)].u);
        EXPECT_EQ(0.5f, out[size_t(index)].v);
    }
    // The halo is five times its size away, beyond the fading range, so the colour arrives
    // unchanged.
    for (const HaloVertex& v : out)
        EXPECT_EQ(kGrey, v.color);
}

TEST(HaloManagerTest, HalosFadeOverTheLastSizeLengthAndVanishNearerThanTheirSize)
{
    struct Case
    {
        float distance; // in front of the camera, halo size 4
        bool drawn;
        uint32_t color;
    };
    const Case cases[] = {
        {8.0f, true, kGrey},          // two sizes away: unchanged
        {20.0f, true, kGrey},
        {6.0f, true, 0x80404040u},    // 1.5 sizes: 129 / 256 of every channel (128 -> 64, 255 -> 128)
        {4.0f, true, 0x00000000u},    // exactly its size: k = 0, 1 / 256
        {3.99f, false, 0},            // nearer than its size
        {-6.0f, false, 0},            // behind the camera
    };
    for (const Case& c : cases)
    {
        const HaloEntry halo = HaloAhead(c.distance, 4.0f);
        std::vector<HaloVertex> out(kHaloVertexCount);
        const size_t drawn = WriteHaloVertices(&halo, 1, LookingAlongZ(), ~0u, false, out.data());
        EXPECT_EQ(c.drawn ? 1u : 0u, drawn) << "distance " << c.distance;
        // When nothing was drawn, the buffer holds no halo's colour to compare.
        if (drawn == 1)
        {
            EXPECT_EQ(c.color, out[0].color) << "distance " << c.distance;
        }
    }
    // The distance is passed as camera-space z, which is negative in front of the camera. This is
    // the 1.5 sizes case from the table.
    EXPECT_EQ(0x80404040u, FadeHaloColor(kGrey, -6.0f, 4.0f));
}

TEST(HaloManagerTest, ACullingMaskWithoutTheHalosLayerSkipsIt)
{
    const HaloEntry halos[] = {HaloAhead(10, 1, 1u << 3), HaloAhead(12, 1, 1u << 4)};
    std::vector<HaloVertex> out(2 * kHaloVertexCount);
    // Only the halo on layer 4 passes the mask, and it is written from the start of the buffer,
    // with no gap for the one skipped.
    ASSERT_EQ(1u, WriteHaloVertices(halos, 2, LookingAlongZ(), 1u << 4, false, out.data()));
    // Vertex 2 is the first rim point, whose z is not raised as the centre's is, so it shows the
    // halo's own depth.
    EXPECT_EQ(-12.0f, out[2].position.z);
}

TEST(HaloManagerTest, TheLinearColourSpaceConvertsColourButNotAlpha)
{
    const HaloEntry halo = HaloAhead(10, 1);
    std::vector<HaloVertex> out(kHaloVertexCount);
    ASSERT_EQ(1u, WriteHaloVertices(&halo, 1, LookingAlongZ(), ~0u, true, out.data()));
    // 128 / 255 in sRGB is 0.2158605 linear: 55 of 255.
    EXPECT_EQ(PackedColorRGBA(55, 55, 55, 255), PackedColorRGBA::FromUInt32(out[0].color));
}

// Owns the halo components it makes. Teardown deletes them in reverse order and then expects the
// manager to be empty, so a component that leaves its entry behind fails the test that made it.
class HaloTest : public CameraTest
{
protected:
    void TearDown() override
    {
        for (auto it = m_Halos.rbegin(); it != m_Halos.rend(); ++it)
            DeleteObject(*it);
        m_Halos.clear();
        CameraTest::TearDown();
        EXPECT_TRUE(GetHaloManagerPtr()->GetHalos().empty());
    }
    Halo& NewHalo(const Vector3f& position, uint32_t layer = 0)
    {
        GameObject& gameObject = NewGameObject("Halo");
        gameObject.SetLayer(layer);
        // Layer and position are set before Awake, so the entry starts out with the right values.
        gameObject.GetTransform().SetPosition(position);
        auto* halo = static_cast<Halo*>(ProduceObject(kClassHalo, 0, kMemBaseObject, kCreateObjectDefault));
        halo->Reset();
        gameObject.AddComponentInternal(halo);
        halo->Awake(kAwakeAddedFromCode);
        m_Halos.push_back(halo);
        return *halo;
    }
    // Finds the entry by handle, or returns null. Handles start at 1, so a disabled halo, whose
    // handle is 0, matches none. Tests look the entry up again after a change instead of keeping
    // the pointer.
    const HaloEntry* EntryOf(const Halo& halo) const
    {
        for (const HaloEntry& entry : GetHaloManagerPtr()->GetHalos())
            if (entry.handle == halo.GetHandle())
                return &entry;
        return nullptr;
    }

    std::vector<Halo*> m_Halos;
};

TEST_F(HaloTest, AnEnabledHaloKeepsItsEntryInStepWithTransformAndSettings)
{
    Halo& halo = NewHalo(Vector3f(1, 2, 3), 5);
    EXPECT_EQ(PackedColorRGBA(128, 128, 128, 255), halo.GetColor());
    EXPECT_EQ(5.0f, halo.GetSize());
    ASSERT_NE(0, halo.GetHandle());
    const HaloEntry* entry = EntryOf(halo);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(Vector3f(1, 2, 3), entry->position);
    EXPECT_EQ(kGrey, entry->color);
    EXPECT_EQ(5.0f, entry->size);
    EXPECT_EQ(1u << 5, entry->layerMask);

    // Moving the transform is enough: the entry follows with no call on the halo itself.
    halo.GetGameObject().GetTransform().SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(Vector3f(4, 5, 6), EntryOf(halo)->position);

    halo.SetEnabled(false);
    EXPECT_EQ(0, halo.GetHandle());
    EXPECT_TRUE(GetHaloManagerPtr()->GetHalos().empty());
    // With no entry to update, the size stays in the component and reaches the new entry when the
    // halo is enabled again.
    halo.SetSize(2.0f);
    halo.SetEnabled(true);
    ASSERT_NE(nullptr, EntryOf(halo));
    EXPECT_EQ(2.0f, EntryOf(halo)->size);
}

TEST_F(HaloTest, OnlyTheFirst3120HalosOfACameraAreDrawn)
{
    Camera& camera = NewCamera("Camera");
    HaloManager& manager = *GetHaloManagerPtr();
    std::vector<int32_t> handles;
    // 80 more than the limit, at distances from 10 to 41.99. With size 1 they are all beyond the
    // fading range.
    for (int i = 0; i < 3200; ++i)
    {
        handles.push_back(manager.AddHalo());
        manager.UpdateHalo(handles.back(), Vector3f(0, 0, 10.0f + float(i) * 0.01f), kGrey, 1.0f, 1u);
    }
    std::vector<HaloVertex> out(kMaxDrawnHalos * kHaloVertexCount);
    EXPECT_EQ(3120u * 21u, manager.WriteVertices(camera, out.data()));
    // The buffer's last vertex is the raised centre of halo 3119, at about -41.19 + 0.333 =
    // -40.857. The halos kept are therefore the first ones added.
    EXPECT_NEAR(-(10.0f + 3119 * 0.01f) + 0.333f, out.back().position.z, 1e-3f);
    // These entries have no component behind them, so they must be removed by hand or the
    // fixture's final check for an empty manager would fail.
    for (int32_t handle : handles)
        manager.RemoveHalo(handle);
}

TEST_F(HaloTest, TheStoredFormIsTheColourWordThenTheSize)
{
    Halo& source = NewHalo(Vector3f(0, 0, 0));
    source.SetColor(PackedColorRGBA(1, 2, 3, 4));
    source.SetSize(2.5f);
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& writer) { source.TransferStreamedWrite(writer); });
    // Starts with the default colour and size, so the values compared below can only come from the
    // stored bytes.
    Halo& copy = NewHalo(Vector3f(0, 0, 0));
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    copy.TransferStreamedRead(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    EXPECT_EQ(PackedColorRGBA(1, 2, 3, 4), copy.GetColor());
    EXPECT_EQ(2.5f, copy.GetSize());

    TypeTree tree;
    GenerateObjectTypeTree(source, tree, kNoTransferFlags);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.Name());
    EXPECT_EQ((std::vector<std::string>{"m_GameObject", "m_Enabled", "m_Color", "m_Size"}), names);
    // The third child, after m_GameObject and m_Enabled. The colour has a type node of its own,
    // whose first child is the packed word.
    const TypeTreeIterator color = tree.Root().FirstChild().NextSibling().NextSibling();
    EXPECT_STREQ("ColorRGBA", color.TypeName());
    EXPECT_STREQ("rgba", color.FirstChild().Name());
}
} // namespace
