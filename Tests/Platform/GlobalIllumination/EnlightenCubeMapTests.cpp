// The kit's dynamic cube maps: textures asked of the program's allocator, solved on the update thread,
// committed and released on the program's thread only.
#include <gtest/gtest.h>

#include <memory>

#include "Platform/GlobalIllumination/EnlightenCubeMap.h"
#include "Platform/GlobalIllumination/EnlightenUpdateManager.h"
#include "Tests/Platform/GlobalIllumination/GIKitTestSupport.h"

namespace
{
// Keeps the texels of all six faces in one buffer, with padded rows, and counts what the kit does.
struct RecordingCube
{
    int32_t faceSize = 0;
    int32_t identifier = 0;
    int commits = 0;
    bool released = false;
    std::vector<uint8_t> pixels;
    // Four bytes per texel plus 8 bytes of padding, so a writer that assumes tight rows lands in
    // the wrong place. A face size of 4 gives rows of 24 bytes, of which 16 hold texels.
    int32_t RowBytes() const { return faceSize * 4 + 8; }
    // Faces lie one after another, each faceSize rows long. At size 4 a face takes 24 * 4 = 96
    // bytes, so face 2 starts at byte 192.
    uint8_t* Face(int face) { return pixels.data() + size_t(face) * size_t(RowBytes()) * size_t(faceSize); }
};

class RecordingUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    explicit RecordingUpdater(RecordingCube& cube) : m_Cube(cube) {}
    void Release() override { delete this; }
    void* GetFaceData(int face) override { return m_Cube.Face(face); }
    int32_t GetRowBytes() const override { return m_Cube.RowBytes(); }
    int32_t GetMipPitch() const override { return -1; }
    int32_t GetMipCount() const override { return 1; }
    void CommitTexture() override { ++m_Cube.commits; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void Invalidate() override {}
    bool HasIdentifier(int32_t identifier) const override { return identifier == m_Cube.identifier; }

private:
    // Refers to a record the allocator owns, so commits can still be counted after the texture is
    // gone.
    RecordingCube& m_Cube;
};

class RecordingTexture : public Enlighten::IGpuTexture
{
public:
    explicit RecordingTexture(RecordingCube& cube) : m_Cube(cube), m_Updater(cube) {}
    void Release() override
    {
        // Set before the delete, as no member may be touched after it. The flag lives in the
        // record and so can be read once the texture no longer exists.
        m_Cube.released = true;
        delete this;
    }
    Enlighten::IGpuTextureUpdater* GetTextureUpdater() override { return &m_Updater; }

private:
    RecordingCube& m_Cube;
    RecordingUpdater m_Updater;
};

class RecordingAllocator : public Enlighten::IGpuTextureAllocator
{
public:
    Enlighten::IGpuTexture* CreateTexture2D(int32_t, int32_t, int32_t) override { return nullptr; }
    Enlighten::IGpuTexture* CreateTexture3D(int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
    Enlighten::IGpuTexture* CreateCubeMapTexture(int32_t faceSize, int32_t identifier) override
    {
        // Refuses before a record is made, so a refused request leaves cubes empty.
        if (refuse)
            return nullptr;
        // Each record has its own heap allocation. Textures keep references to their records, and
        // these would dangle if the records moved when the vector grows.
        cubes.push_back(std::make_unique<RecordingCube>());
        RecordingCube& cube = *cubes.back();
        cube.faceSize = faceSize;
        cube.identifier = identifier;
        // A known fill shows later which bytes were never written. Size 4 takes 24 * 4 * 6 = 576
        // bytes.
        cube.pixels.assign(size_t(cube.RowBytes()) * size_t(faceSize) * 6, 0xEE);
        return new RecordingTexture(cube);
    }
    Enlighten::IGpuTexture* CreateTextureArray(int32_t, int32_t, int32_t, int32_t) override { return nullptr; }

    bool refuse = false;
    // Must outlive the textures that refer to its records, so each test declares the allocator
    // first and releases the manager before the allocator leaves scope.
    std::vector<std::unique_ptr<RecordingCube>> cubes;
};

// A null allocator is passed on as it is and gives a manager that cannot make cube maps. The
// caller ends the manager with Release.
Enlighten::MultithreadCpuUpdateManager* NewCubeManager(RecordingAllocator* allocator)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_GpuTextureAllocator = allocator;
    return Geo::GeoNew<Enlighten::MultithreadCpuUpdateManager>("test", properties);
}

const float kOrigin[3] = {0.0f, 1.0f, 0.0f};

// Undoes the RGBM encoding: alpha is a scale shared by the three colours. Alpha 255 with channel
// 255 gives kRgbmRange, and alpha 0 gives 0 whatever the channel holds.
float DecodeCubeTexel(const uint8_t* texel, int channel)
{
    return Enlighten::kRgbmRange * (texel[3] / 255.0f) * (texel[channel] / 255.0f);
}
} // namespace

TEST(EnlightenCubeMap, CubeMapsAreAskedOfTheAllocatorWithDistinctIdentifiers)
{
    RecordingAllocator allocator;
    Enlighten::MultithreadCpuUpdateManager* manager = NewCubeManager(&allocator);
    Enlighten::DynamicCubeMap* first = manager->AllocateCubeMap({1, 0}, kOrigin, 8);
    Enlighten::DynamicCubeMap* second = manager->AllocateCubeMap({2, 0}, kOrigin, 4);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(allocator.cubes.size(), 2u);
    EXPECT_EQ(allocator.cubes[0]->faceSize, 8);
    EXPECT_EQ(allocator.cubes[1]->faceSize, 4);
    EXPECT_NE(allocator.cubes[0]->identifier, allocator.cubes[1]->identifier);
    EXPECT_TRUE(first->GetTexture()->GetTextureUpdater()->HasIdentifier(allocator.cubes[0]->identifier));
    // One never added stays the program's; one added is the manager's.
    first->Release();
    EXPECT_TRUE(allocator.cubes[0]->released);
    ASSERT_TRUE(manager->EnqueueAddCubeMap(second));
    // No flush comes before this, so the add may still be waiting in the queue. The texture has to
    // be released in either case.
    manager->Release();
    EXPECT_TRUE(allocator.cubes[1]->released);
}

TEST(EnlightenCubeMap, NoCubeMapWithoutATexture)
{
    Enlighten::MultithreadCpuUpdateManager* without = NewCubeManager(nullptr);
    EXPECT_EQ(without->AllocateCubeMap({1, 0}, kOrigin, 8), nullptr);
    // Adding null is refused with false, so the result of a failed allocation can be passed on
    // without a check of its own.
    EXPECT_FALSE(without->EnqueueAddCubeMap(nullptr));
    without->Release();

    RecordingAllocator allocator;
    Enlighten::MultithreadCpuUpdateManager* manager = NewCubeManager(&allocator);
    // A face size of 0 must be turned down before a texture is made: the check on cubes below
    // covers this call as well as the refused one.
    EXPECT_EQ(manager->AllocateCubeMap({1, 0}, kOrigin, 0), nullptr);
    allocator.refuse = true;
    EXPECT_EQ(manager->AllocateCubeMap({1, 0}, kOrigin, 8), nullptr);
    EXPECT_TRUE(allocator.cubes.empty());
    manager->Release();
}

TEST(EnlightenCubeMap, ASolvedCubeMapIsWrittenAndCommittedOnTheProgramsThread)
{
    RecordingAllocator allocator;
    Enlighten::MultithreadCpuUpdateManager* manager = NewCubeManager(&allocator);
    Enlighten::DynamicCubeMap* cube = manager->AllocateCubeMap({1, 0}, kOrigin, 4);
    ASSERT_NE(cube, nullptr);
    ASSERT_TRUE(manager->EnqueueAddCubeMap(cube));
    RecordingCube& texture = *allocator.cubes[0];
    // Nothing solved yet: nothing written, nothing committed.
    manager->FlushCommands();
    // The flush has already run the add on the update thread, so 0 here means that no solve has
    // happened, not that the cube map is still unknown.
    EXPECT_EQ(manager->UpdateCubeMapTextures(), 0);
    EXPECT_EQ(texture.commits, 0);

    // A uniform sky of 0.5 gives 0.5 in every direction (first-order harmonics hold a constant exactly).
    const std::vector<float> sky(size_t(Enlighten::kEnvironmentResolution) * Enlighten::kEnvironmentResolution * 6 * 4,
                                 0.5f);
    manager->EnqueueUpdateEnvironment({7, 7}, Enlighten::kEnvironmentResolution, sky.data());
    manager->UpdateRadiosity();
    manager->FlushCommands();
    // The flush waits for the solve, yet nothing is committed: the result stays with the manager
    // until the program calls UpdateCubeMapTextures.
    EXPECT_EQ(texture.commits, 0);
    EXPECT_EQ(manager->UpdateCubeMapTextures(), 1);
    EXPECT_EQ(texture.commits, 1);
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < 4; ++y)
        {
            const uint8_t* row = texture.Face(face) + size_t(y) * size_t(texture.RowBytes());
            for (int x = 0; x < 4; ++x)
                EXPECT_NEAR(DecodeCubeTexel(row + x * 4, 0), 0.5f, 0.03f) << face << " " << x << " " << y;
            // The padding past the face's texels is the texture's, untouched.
            EXPECT_EQ(row[16], 0xEE);
        }
    // Committed once per solve.
    EXPECT_EQ(manager->UpdateCubeMapTextures(), 0);

    // A light from above brightens the +y face beyond the -y face.
    Enlighten::InputLight sun;
    sun.type = Enlighten::kInputLightDirectional;
    // The direction is the way the light travels, so -1 on y shines downwards.
    sun.direction[1] = -1.0f;
    sun.color[0] = sun.color[1] = sun.color[2] = 2.0f;
    manager->EnqueueAddOrUpdateLight({3, 3}, sun);
    // Two solves with no texture update between them still lead to one commit: the call below
    // returns 1 and commits goes from 1 to 2.
    manager->UpdateRadiosity();
    manager->UpdateRadiosity();
    manager->FlushCommands();
    EXPECT_EQ(manager->UpdateCubeMapTextures(), 1);
    EXPECT_EQ(texture.commits, 2);
    // Compares green in the first texel of face 2 (+y) and face 3 (-y). The margin of 0.5 is far
    // above the 0.03 allowed for encoding error earlier.
    EXPECT_GT(DecodeCubeTexel(texture.Face(2), 1), DecodeCubeTexel(texture.Face(3), 1) + 0.5f);

    // Removed: released at the program's next step, not on the update thread.
    manager->EnqueueRemoveCubeMap({1, 0});
    manager->FlushCommands();
    EXPECT_FALSE(texture.released);
    // The call that commits solved cube maps also releases the removed ones, which keeps both on
    // the calling thread.
    manager->UpdateCubeMapTextures();
    EXPECT_TRUE(texture.released);
    manager->Release();
}

TEST(EnlightenCubeMap, ACubeMapReplacedUnderItsIdentifierIsReleased)
{
    RecordingAllocator allocator;
    Enlighten::MultithreadCpuUpdateManager* manager = NewCubeManager(&allocator);
    manager->EnqueueAddCubeMap(manager->AllocateCubeMap({1, 0}, kOrigin, 4));
    // Uses the identifier {1, 0} again while the first cube map is still held, so this add has to
    // displace it.
    manager->EnqueueAddCubeMap(manager->AllocateCubeMap({1, 0}, kOrigin, 4));
    manager->UpdateRadiosity();
    manager->FlushCommands();
    // One commit, for the replacement. The same call releases the displaced texture, as the next
    // checks show.
    EXPECT_EQ(manager->UpdateCubeMapTextures(), 1);
    EXPECT_TRUE(allocator.cubes[0]->released);
    EXPECT_FALSE(allocator.cubes[1]->released);
    EXPECT_EQ(allocator.cubes[1]->commits, 1);
    manager->Release();
}
