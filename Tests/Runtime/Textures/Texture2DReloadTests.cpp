// A texture that is not readable keeps no pixels once they are on the device; when the device needs
// them again it reads them from the file the texture came from, keeping the settings changed since.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace
{
// The upload-flag bit that asks the device for a new texture rather than an update.
constexpr uint32_t kUploadCreatesTexture = 2;

class Texture2DReloadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = std::filesystem::temp_directory_path() / ("zentu-texture-reload-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder);
        CreateFileSystem();
        CreatePersistentManager();
    }
    void TearDown() override
    {
        if (m_Loaded != nullptr)
            DeleteObject(m_Loaded);
        DestroyPersistentManager();
        DestroyFileSystem();
        std::filesystem::remove_all(m_Folder);
    }

    // Writes an 8 x 8 RGBA32 pattern texture with mip maps, not readable, point-filtered, and loads it
    // back through the persistent manager; answers the stored pixels.
    std::vector<uint8_t> WriteAndLoad()
    {
        Texture2D* original = NewPatternTexture(8, 8, kTexFormatRGBA32, true);
        original->SetIsReadable(false);
        original->GetSettings().m_FilterMode = 0;
        const SharedTextureData& data = *original->GetSharedTextureData();
        const std::vector<uint8_t> pixels(data.GetData(), data.GetData() + data.GetDataSize());
        AssetFileWriter writer;
        writer.AddObject(*original);
        const std::string path = (m_Folder / "textures.assets").string();
        EngineString error;
        EXPECT_TRUE(writer.Write(path.c_str(), error)) << error.c_str();
        DeleteObject(original);

        const int32_t id = GetPersistentManager().GetInstanceIDForPathAndLocalID(path.c_str(), 1);
        m_Loaded = dynamic_cast<Texture2D*>(DereferenceInstanceID(id));
        return pixels;
    }

    ScopedTextureDevice m_Device;
    std::filesystem::path m_Folder;
    Texture2D* m_Loaded = nullptr;
};

TEST_F(Texture2DReloadTest, NonReadableTextureReadsItsPixelsAgainFromItsFile)
{
    TextureLogCapture log;
    const std::vector<uint8_t> pixels = WriteAndLoad();
    ASSERT_NE(nullptr, m_Loaded);
    TextureRecordingDevice& device = m_Device.Get();
    ASSERT_EQ(1u, device.uploads.size());
    EXPECT_EQ(pixels, device.uploads[0].bytes);
    EXPECT_EQ(4, device.uploads[0].mipCount);
    EXPECT_EQ(nullptr, m_Loaded->GetSharedTextureData()) << "the pixels went with the upload";

    // A setting changed at run time outlives the reload, which reads the stored one.
    m_Loaded->SetFilterMode(2);
    m_Loaded->UnloadFromGfxDevice(false);
    EXPECT_FALSE(m_Loaded->IsUploaded());
    ASSERT_EQ(1u, device.destroyed.size());
    device.params.clear();

    m_Loaded->UploadToGfxDevice();
    ASSERT_EQ(2u, device.uploads.size());
    EXPECT_EQ(pixels, device.uploads[1].bytes);
    EXPECT_EQ(device.uploads[0].texture, device.uploads[1].texture);
    EXPECT_TRUE(m_Loaded->IsUploaded());
    EXPECT_EQ(nullptr, m_Loaded->GetSharedTextureData()) << "dropped again after the new upload";
    EXPECT_EQ(2, m_Loaded->GetSettings().m_FilterMode);
    ASSERT_FALSE(device.params.empty());
    EXPECT_EQ(2, device.params.back().filter);

    // The read queued the texture too; its pixels are gone, so the queue has nothing to upload.
    Texture2D::UploadPendingTextures();
    EXPECT_EQ(2u, device.uploads.size());
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

// A device that lost its context asks for every texture again: the readable one comes from the pixels it
// keeps, the other from its file, and the one kept only on the device is left alone.
TEST_F(Texture2DReloadTest, DeviceReloadUploadsEveryTextureAgain)
{
    TextureLogCapture log;
    const std::vector<uint8_t> pixels = WriteAndLoad();
    ASSERT_NE(nullptr, m_Loaded);
    Texture2D* readable = NewPatternTexture(4, 4, kTexFormatRGBA32, false);
    readable->UploadTexture(false);
    Texture2D* deviceOnly = NewPatternTexture(2, 2, kTexFormatRGBA32, false);
    deviceOnly->UploadTexture(false);
    deviceOnly->SetKeepOnDevice(true);
    TextureRecordingDevice& device = m_Device.Get();
    ASSERT_EQ(3u, device.uploads.size());
    const std::vector<uint8_t> readableBytes = device.uploads[1].bytes;
    device.uploads.clear();
    device.destroyed.clear();

    ReloadGfxResources(kGfxReloadTextures);
    std::map<TextureID, std::vector<uint8_t>> uploaded;
    for (const RecordedUpload& upload : device.uploads)
        uploaded[upload.texture] = upload.bytes;
    EXPECT_EQ(2u, device.uploads.size());
    EXPECT_EQ(pixels, uploaded[m_Loaded->GetTextureID()]);
    EXPECT_EQ(readableBytes, uploaded[readable->GetTextureID()]);
    EXPECT_EQ(0u, uploaded.count(deviceOnly->GetTextureID()));
    EXPECT_TRUE(m_Loaded->IsUploaded());
    EXPECT_TRUE(readable->IsUploaded());
    for (const RecordedUpload& upload : device.uploads)
        EXPECT_NE(0u, upload.flags & kUploadCreatesTexture) << "the old textures are gone";
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    DeleteObject(deviceOnly);
    DeleteObject(readable);
}

TEST_F(Texture2DReloadTest, TextureMadeAtRunTimeHasNoFileToReadAgain)
{
    Texture2D* texture = NewPatternTexture(4, 4, kTexFormatRGBA32, false);
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    texture->UnloadFromGfxDevice(false);
    TextureLogCapture log;
    texture->UploadToGfxDevice();
    EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk"));
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_EQ(1u, m_Device.Get().uploads.size());
    DeleteObject(texture);
}
} // namespace
