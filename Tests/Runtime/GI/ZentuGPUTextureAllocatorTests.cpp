// The kit's texture adapters: cube maps only, the updater's face pointers into the cube map's own
// storage, uploads of all six faces, and the cube map's end with the texture.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GI/Enlighten/ZentuGPUTextureAllocator.h"
#include "Runtime/GI/Enlighten/GISupport.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Cubemap.h"
#include "Tests/Runtime/Textures/TextureKindsTestSupport.h"
#include "Tests/Support/RecordingDevice.h"

namespace
{
// The device is declared before the allocator, so it is in place before a test can create a
// texture and is destroyed last.
class GITextureTest : public testing::Test
{
protected:
    TextureKindsDevice& Device() { return m_Device.Get(); }
    ScopedTextureKindsDevice m_Device;
    ZentuGPUTextureAllocator m_Allocator;
};

// The cast holds only for cube maps made by ZentuGPUTextureAllocator. The cube is looked up by
// instance ID, so the result is null once the object is gone.
Cubemap* CubeOf(Enlighten::IGpuTexture& texture)
{
    auto* updater = static_cast<ZentuGPUCubeMapTextureUpdater*>(texture.GetTextureUpdater());
    return PPtr<Cubemap>(updater->GetCubemapInstanceID()).Dereference();
}
} // namespace

TEST_F(GITextureTest, OnlyCubeMapsAreSupplied)
{
    LogCapture log;
    EXPECT_EQ(m_Allocator.CreateTexture2D(16, 16, 1), nullptr);
    EXPECT_EQ(m_Allocator.CreateTexture3D(4, 4, 4, 1), nullptr);
    EXPECT_EQ(m_Allocator.CreateTextureArray(4, 4, 2, 1), nullptr);
    // Declining the other kinds is a normal answer and logs nothing, unlike a cube map that could
    // not be made.
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(GITextureTest, CubeMapIsTheNamedClearedRuntimeCube)
{
    Enlighten::IGpuTexture* texture = m_Allocator.CreateCubeMapTexture(16, 7);
    ASSERT_NE(texture, nullptr);
    Cubemap* cube = CubeOf(*texture);
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "Zentu GI cubemap");
    EXPECT_EQ(cube->GetHideFlags(), 61);
    EXPECT_EQ(cube->GetSettings().m_FilterMode, 2);
    EXPECT_EQ(cube->GetUsageMode(), 2);
    EXPECT_EQ(cube->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_TRUE(cube->HasMipMap());
    const SharedTextureData& data = *cube->GetSharedTextureData();
    // Runs over the whole data size, so all faces and every stored mip level must be zero, not
    // just the first image.
    for (size_t i = 0; i < data.GetDataSize(); ++i)
        ASSERT_EQ(data.GetData()[i], 0) << i;
    // Creation itself uploads once, which is why later tests count uploads from a value taken
    // beforehand.
    EXPECT_EQ(Device().cubeUploads.size(), 1u);
    texture->Release();
}

TEST_F(GITextureTest, UpdaterAnswersAsTheKitExpects)
{
    Enlighten::IGpuTexture* texture = m_Allocator.CreateCubeMapTexture(8, 42);
    ASSERT_NE(texture, nullptr);
    Enlighten::IGpuTextureUpdater& updater = *texture->GetTextureUpdater();
    Cubemap* cube = CubeOf(*texture);
    const SharedTextureData& data = *cube->GetSharedTextureData();
    // Face n starts n image sizes into the cube's own storage. Comparing addresses, not contents,
    // proves that the kit writes straight into the engine's pixels with no copy between.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(static_cast<uint8_t*>(updater.GetFaceData(face)),
                  data.GetData() + size_t(face) * size_t(data.GetImageSize()));
    EXPECT_EQ(static_cast<uint8_t*>(updater.GetFaceData(1)) - static_cast<uint8_t*>(updater.GetFaceData(0)),
              data.GetImageSize());
    // Eight texels of 4 bytes make 32 bytes to a row.
    EXPECT_EQ(updater.GetRowBytes(), 8 * 4);
    EXPECT_EQ(updater.GetMipPitch(), -1);
    EXPECT_EQ(updater.GetMipCount(), cube->CountMipmaps());
    // The identifier is the second argument of CreateCubeMapTexture, here 42. Zero gets no special
    // treatment and does not match.
    EXPECT_TRUE(updater.HasIdentifier(42));
    EXPECT_FALSE(updater.HasIdentifier(41));
    EXPECT_FALSE(updater.HasIdentifier(0));
    texture->Release();
}

TEST_F(GITextureTest, CommitUploadsAllSixFacesAndKeepsThePixelsReadable)
{
    Enlighten::IGpuTexture* texture = m_Allocator.CreateCubeMapTexture(8, 1);
    ASSERT_NE(texture, nullptr);
    Enlighten::IGpuTextureUpdater& updater = *texture->GetTextureUpdater();
    // Fills the top level of face 3 only: 32 bytes a row times 8 rows is 256 bytes.
    std::memset(updater.GetFaceData(3), 0x7F, size_t(updater.GetRowBytes()) * 8);
    const size_t before = Device().cubeUploads.size();
    updater.CommitTexture();
    ASSERT_EQ(Device().cubeUploads.size(), before + 1);
    const RecordedCubeUpload& upload = Device().cubeUploads.back();
    EXPECT_EQ(upload.size, 8);
    // One upload carries all six faces, even though just one was changed.
    EXPECT_EQ(upload.dataSize, upload.faceDataSize * 6);
    Cubemap* cube = CubeOf(*texture);
    // The upload must not discard the CPU copy, because the kit goes on writing through the face
    // pointers.
    EXPECT_TRUE(cube->IsReadable());
    EXPECT_EQ(static_cast<uint8_t*>(updater.GetFaceData(3))[0], 0x7F);
    // A second commit still finds the storage the pointers address.
    updater.CommitTexture();
    EXPECT_EQ(cube->GetSharedTextureData()->GetData(), static_cast<uint8_t*>(updater.GetFaceData(0)));
    texture->Release();
}

TEST_F(GITextureTest, ReleasingTheTextureDestroysTheCubeMap)
{
    Enlighten::IGpuTexture* texture = m_Allocator.CreateCubeMapTexture(4, 1);
    ASSERT_NE(texture, nullptr);
    // The ID is kept because the cube pointer would dangle after Release, while looking up an ID
    // simply gives null.
    const int id = static_cast<ZentuGPUCubeMapTextureUpdater*>(texture->GetTextureUpdater())->GetCubemapInstanceID();
    ASSERT_NE(PPtr<Cubemap>(id).Dereference(), nullptr);
    texture->Release();
    EXPECT_EQ(PPtr<Cubemap>(id).Dereference(), nullptr);
}

TEST_F(GITextureTest, ARefusedCubeMapIsReportedAndAnswersNull)
{
    LogCapture log;
    // Faces must be square powers of two.
    EXPECT_EQ(m_Allocator.CreateCubeMapTexture(6, 1), nullptr);
    // An ASSERT, because calling back() on an empty list is undefined. Only the last message is
    // compared, so the engine may log its own reason first.
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(log.Messages().back(), "Error allocating texture for dynamic cubemap.");
}

// Unlike the cube map, this texture has no mips and comes back as a plain engine object, so the
// test deletes it with DeleteObject.
TEST_F(GITextureTest, GITexture2DIsHiddenClearedAndNamed)
{
    Texture2D* texture = CreateGITexture2D(8, 4, kTexFormatRGBA32, 2, "GI output");
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "GI output");
    EXPECT_EQ(texture->GetHideFlags(), 61);
    EXPECT_EQ(texture->GetUsageMode(), 2);
    EXPECT_FALSE(texture->HasMipMap());
    const SharedTextureData& data = *texture->GetSharedTextureData();
    for (size_t i = 0; i < data.GetDataSize(); ++i)
        ASSERT_EQ(data.GetData()[i], 0) << i;
    DeleteObject(texture);
}

// The kit's own cube-map output reaches the engine: the update manager asks this allocator, solves on
// its threads, and the frame's step fills the engine cube map's faces and uploads them.
TEST_F(GITextureTest, TheKitsCubeMapsAreEngineCubeMapsItFillsAndUploads)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_GpuTextureAllocator = &m_Allocator;
    // Allocated with ZentuNew because a thread group frees itself on Release; a group on the stack
    // could not be given up that way.
    properties.m_ThreadGroup = ZentuNew<HLRTThreadGroup>(kMemGI, 2);
    HLRTManager* manager = CreateHLRTManager(properties);
    ASSERT_NE(manager, nullptr);
    const float position[3] = {0.0f, 1.0f, 0.0f};
    Enlighten::DynamicCubeMap* kitCube = manager->AllocateCubeMap({5, 5}, position, 8);
    ASSERT_NE(kitCube, nullptr);
    Cubemap* cube = CubeOf(*kitCube->GetTexture());
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "Zentu GI cubemap");
    // Taken while the cube is alive, so that the last check can look it up after the manager has
    // gone.
    const int cubeID = cube->GetInstanceID();
    // Allocating the cube map does not add it to the solve; it has to be queued before the update
    // below.
    ASSERT_TRUE(manager->EnqueueAddCubeMap(kitCube));

    const std::vector<float> sky(size_t(Enlighten::kEnvironmentResolution) * Enlighten::kEnvironmentResolution * 6 * 4,
                                 0.5f);
    manager->EnqueueUpdateEnvironment({1, 1}, Enlighten::kEnvironmentResolution, sky.data());
    manager->UpdateRadiosity();
    manager->FlushCommands();
    // Creating the cube has already uploaded, so only the difference counts. The solve and the
    // flush stay out of it because the number is read after both.
    const size_t uploads = Device().cubeUploads.size();
    // Returns how many cube maps were filled and uploaded: here the single one added.
    EXPECT_EQ(manager->UpdateCubeMapTextures(), 1);
    ASSERT_EQ(Device().cubeUploads.size(), uploads + 1);
    EXPECT_EQ(Device().cubeUploads.back().dataSize, Device().cubeUploads.back().faceDataSize * 6);
    // Every texel of every face holds the same RGBM colour, the sky's 0.5 (within the projection's 1 %).
    const SharedTextureData& data = *cube->GetSharedTextureData();
    const uint8_t* first = data.GetData();
    // The colour is 5 x M x R with both bytes scaled to 0..1. For example, M = 26 and R = 250 give
    // 5 x 0.102 x 0.980, or about 0.50.
    EXPECT_NEAR(5.0f * first[3] / 255.0f * first[0] / 255.0f, 0.5f, 0.01f);
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* pixels = data.GetData() + size_t(face) * size_t(data.GetImageSize());
        // Compares the 8 x 8 texels of each face's top level, all four bytes, with the first texel
        // of face 0. A constant sky looks the same in every direction, so a face left unfilled or
        // written at a wrong offset would differ.
        for (int t = 0; t < 8 * 8; ++t)
            ASSERT_EQ(std::memcmp(pixels + t * 4, first, 4), 0) << face << " " << t;
    }
    // The manager's end ends the engine cube map with the kit's texture.
    manager->Release();
    EXPECT_EQ(PPtr<Cubemap>(cubeID).Dereference(), nullptr);
}
