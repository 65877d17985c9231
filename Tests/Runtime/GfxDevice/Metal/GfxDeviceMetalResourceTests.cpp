/*
 * Checks how the Metal device keeps buffers, constants and textures, and how engine formats
 * translate to Metal ones. One rule runs through the buffer tests: the CPU must not overwrite
 * memory that a submitted frame may still read. Static buffers are therefore replaced on update,
 * streamed writes move to another copy with each frame, and the constant ring hands out a fresh
 * buffer when the old one's frame has not completed. The texture tests follow an ID through
 * upload, reshaping, binding and deletion. Ring, format and record pool are tested directly,
 * without the device fixture.
 */
#include <cstring>

#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/MetalFormats.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Runtime/GfxDevice/Metal/MetalDeviceFixture.h"
#include "Tests/Support/ConsoleCapture.h"

TEST_F(MetalDeviceTest, StaticBuffersGetANewMetalBufferOnEveryUpdate)
{
    VertexBuffer* buffer = device->CreateVertexBuffer();
    const float data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two vertices of 16 bytes each account for the 32 bytes of data.
    device->UpdateVertexBuffer(buffer, VertexBufferData{data, sizeof(data), 2, 16, kGfxBufferStatic});
    // Holding a reference keeps the first buffer alive, so its address cannot be given to the
    // second one and the pointer comparison below is conclusive.
    mtl::Ref<mtl::Buffer> first(ToBufferMetal(buffer)->CurrentBuffer());
    device->UpdateVertexBuffer(buffer, VertexBufferData{data, sizeof(data), 2, 16, kGfxBufferStatic});
    EXPECT_NE(first.Get(), ToBufferMetal(buffer)->CurrentBuffer());
    EXPECT_EQ(0, std::memcmp(ToBufferMetal(buffer)->CurrentBuffer()->Contents(), data, sizeof(data)));
    // A static buffer fills only the first of the storage slots; the others are for dynamic
    // buffers.
    EXPECT_FALSE(ToBufferMetal(buffer)->buffers[1]);
    EXPECT_EQ(1u, device->CountVertexBuffers());
    device->DeleteVertexBuffer(buffer);
    EXPECT_EQ(0u, device->CountVertexBuffers());
}

TEST_F(MetalDeviceTest, DynamicBuffersRotateOncePerFrameAndRefillInPlace)
{
    IndexBuffer* buffer = device->CreateIndexBuffer();
    const uint16_t indices[4] = {0, 1, 2, 3};
    device->UpdateIndexBuffer(buffer, IndexBufferData{indices, sizeof(indices), 4, kGfxBufferDynamic});
    BufferMetal& metal = *ToBufferMetal(buffer);
    // Kept as raw pointers to recognise the same storage later. A dynamic update fills all three
    // copies, so whichever one becomes current holds the full contents even if a later write
    // touches only a part.
    mtl::Buffer* storage[3] = {metal.buffers[0].Get(), metal.buffers[1].Get(), metal.buffers[2].Get()};
    for (mtl::Buffer* b : storage)
        ASSERT_EQ(0, std::memcmp(b->Contents(), indices, sizeof(indices)));
    // Same usage and size: written in place into all three.
    const uint16_t other[4] = {3, 2, 1, 0};
    device->UpdateIndexBuffer(buffer, IndexBufferData{other, sizeof(other), 4, kGfxBufferDynamic});
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(storage[i], metal.buffers[i].Get());
        EXPECT_EQ(0, std::memcmp(storage[i]->Contents(), other, sizeof(other)));
    }
    // Two writes in one frame share a buffer; the next frame's first write moves on.
    void* a = device->BeginIndexBufferWrite(buffer, 0, 8);
    void* b = device->BeginIndexBufferWrite(buffer, 0, 8);
    // Moving on at each write instead of each frame would use up the three copies within a single
    // frame and reach memory still in use.
    EXPECT_EQ(a, b);
    NextFrame();
    void* c = device->BeginIndexBufferWrite(buffer, 2, 4);
    // The returned pointer already includes the offset of 2 bytes, so taking 2 off again gives the
    // start of the copy, which must not be the one written in the previous frame.
    EXPECT_EQ(static_cast<uint8_t*>(metal.buffers[(metal.current)]->Contents()) + 2, c);
    EXPECT_NE(a, static_cast<uint8_t*>(c) - 2);
    // A write past the end is refused.
    ConsoleCapture console;
    // Offset 6 plus 4 bytes ends at 10, but the buffer holds only 8.
    EXPECT_EQ(nullptr, device->BeginIndexBufferWrite(buffer, 6, 4));
    // Another size makes three new buffers.
    const uint16_t longer[6] = {};
    // Twelve bytes instead of eight no longer fit the existing storage, so refilling in place is
    // not possible.
    device->UpdateIndexBuffer(buffer, IndexBufferData{longer, sizeof(longer), 6, kGfxBufferDynamic});
    EXPECT_NE(storage[0], metal.buffers[0].Get());
    EXPECT_EQ(sizeof(longer), metal.size);
    device->DeleteIndexBuffer(buffer);
}

// Each draw needs its own constants, so the ring moves to a new block after a draw and carries the
// old values along, as a draw may change only some of them. The limit is inclusive: a block may
// end exactly at the buffer's end.
TEST(MetalConstantRing, ABlockEndingAtTheBufferEndStaysAndOneMoreMovesOn)
{
    mtl::Ref<mtl::Device> device = mtl::CreateSystemDefaultDevice();
    ConstantBufferRing ring;
    ring.StartFrame(*device, 1, 0);
    ring.BeginLayout();
    ring.AddStage(kGpuProgramVertex, 40); // rounded up to 64
    ring.EndLayout(*device, 1, 0);
    EXPECT_EQ(64u, ring.BlockSize());
    ring.StageData(kGpuProgramVertex)[0] = 0x5A;
    const int first = ring.Index();
    // Advances as long as one more whole block fits behind the current one. It stops with the
    // block in the last 64 bytes of the buffer.
    while (ring.BlockStart() + 2 * ring.BlockSize() <= ConstantBufferRing::kBufferSize)
        ring.AdvanceAfterDraw(*device, 1, 0);
    // This block ends exactly at the end of the buffer.
    EXPECT_EQ(ConstantBufferRing::kBufferSize, ring.BlockStart() + ring.BlockSize());
    EXPECT_EQ(first, ring.Index());
    EXPECT_EQ(0x5A, ring.StageData(kGpuProgramVertex)[0]); // copied forward
    // Written only in the last block, so finding it after the switch shows that the copy came from
    // the latest block and not from the first.
    ring.StageData(kGpuProgramVertex)[1] = 0x6B;
    ring.AdvanceAfterDraw(*device, 1, 0);
    // No room is left, so the ring goes to the start of another buffer. Both bytes have to survive
    // this move between buffers as well.
    EXPECT_NE(first, ring.Index());
    EXPECT_EQ(0u, ring.BlockStart());
    EXPECT_EQ(0x5A, ring.StageData(kGpuProgramVertex)[0]);
    EXPECT_EQ(0x6B, ring.StageData(kGpuProgramVertex)[1]);
}

TEST(MetalConstantRing, ABufferOfAnUncompletedFrameIsReplacedNotWaitedFor)
{
    mtl::Ref<mtl::Device> device = mtl::CreateSystemDefaultDevice();
    ConstantBufferRing ring;
    ring.StartFrame(*device, 1, 0);
    // The reference keeps the first buffer alive after the ring drops it, so its address cannot
    // turn up again for the replacement.
    mtl::Ref<mtl::Buffer> first(ring.CurrentBuffer());
    EXPECT_EQ("ConstBuffer_1", first->Label());
    // The last argument is the number of the last completed frame. Frames 1 to 4 take one buffer
    // each, so frame 5 returns to the buffer of frame 1.
    for (int frame = 2; frame <= 4; ++frame)
        ring.StartFrame(*device, frame, 0);
    // With 0 frames completed, frame 1 may still be reading its buffer. The ring puts a new one in
    // its place, which costs memory but never stalls the CPU.
    ring.StartFrame(*device, 5, 0); // back at buffer 0, frame 1 not completed
    EXPECT_EQ(0, ring.Index());
    EXPECT_NE(first.Get(), ring.CurrentBuffer());
    mtl::Ref<mtl::Buffer> second(ring.CurrentBuffer());
    for (int frame = 6; frame <= 8; ++frame)
        ring.StartFrame(*device, frame, 5);
    // Buffer 0 was last used by frame 5, and 5 is now completed, so its storage can be written
    // again.
    ring.StartFrame(*device, 9, 5); // frame 5 completed: reused
    EXPECT_EQ(second.Get(), ring.CurrentBuffer());
}

TEST_F(MetalDeviceTest, UploadsConvertAndKeepTheirLevels)
{
    const TextureID id = device->CreateTextureID();
    // 2 x 2 RGB24 with two levels: converted to RGBA32 on upload.
    const uint8_t rgb[2 * 2 * 3 + 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    device->UploadTexture2D(id, 2, rgb, sizeof(rgb), 2, 2, kTexFormatRGB24, 2, 0, 0, 0);
    mtl::Texture* texture = static_cast<mtl::Texture*>(device->GetNativeTexturePointer(id));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(mtl::PixelFormatRGBA8Unorm, texture->GetPixelFormat());
    EXPECT_EQ(2u, texture->MipmapLevelCount());
    const std::vector<uint8_t> level0 = Pixels(*texture);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 255}), std::vector<uint8_t>(level0.begin(), level0.begin() + 4));
    EXPECT_EQ((std::vector<uint8_t>{13, 14, 15, 255}), Pixels(*texture, 1));
    // sRGB colour space picks the sRGB format.
    const TextureID srgb = device->CreateTextureID();
    const uint8_t bgra[4] = {};
    // The last argument selects the colour space. It changes only the pixel format; the uploaded
    // bytes are the same either way.
    device->UploadTexture2D(srgb, 2, bgra, 4, 1, 1, kTexFormatBGRA32, 1, 0, 0, 1);
    EXPECT_EQ(mtl::PixelFormatBGRA8Unorm_sRGB,
              static_cast<mtl::Texture*>(device->GetNativeTexturePointer(srgb))->GetPixelFormat());
    // A zero size does nothing.
    const TextureID none = device->CreateTextureID();
    device->UploadTexture2D(none, 2, bgra, 4, 0, 1, kTexFormatBGRA32, 1, 0, 0, 0);
    EXPECT_EQ(nullptr, device->GetNativeTexturePointer(none));
    // Data shorter than the levels stops the upload instead of reading past it.
    ConsoleCapture console;
    const TextureID shortData = device->CreateTextureID();
    // A 2 x 2 BGRA level needs 16 bytes and only 4 are given. The size has to be checked before
    // the copy, since the texture itself would accept a read beyond the array.
    device->UploadTexture2D(shortData, 2, bgra, 4, 2, 2, kTexFormatBGRA32, 1, 0, 0, 0);
    EXPECT_NE(std::string::npos, console.Text().find("shorter"));
    EXPECT_EQ(0u, Metal().ValidationErrorCount());
}

TEST_F(MetalDeviceTest, UploadingAnotherShapeRecreatesTheTextureAndSubUploadsHonourTheLevel)
{
    const TextureID id = device->CreateTextureID();
    std::vector<uint8_t> small(4 * 4 * 4, 7);
    device->UploadTexture2D(id, 2, small.data(), small.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    mtl::Texture* first = static_cast<mtl::Texture*>(device->GetNativeTexturePointer(id));
    // The sizes of the four levels, 8 x 8 down to 1 x 1: 256 + 64 + 16 + 4 = 340 bytes.
    std::vector<uint8_t> large(8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4 + 4, 9);
    // A Metal texture's size and level count are fixed at creation, so a new shape needs a new
    // texture behind the same ID.
    device->UploadTexture2D(id, 2, large.data(), large.size(), 8, 8, kTexFormatRGBA32, 4, 0, 0, 0);
    mtl::Texture* second = static_cast<mtl::Texture*>(device->GetNativeTexturePointer(id));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(8u, second->Width());
    EXPECT_EQ(4u, second->MipmapLevelCount());
    EXPECT_EQ(std::vector<uint8_t>(4 * 4 * 4, 9), Pixels(*second, 1));
    (void)first;
    // Same shape again: the texture is kept.
    device->UploadTexture2D(id, 2, large.data(), large.size(), 8, 8, kTexFormatRGBA32, 4, 0, 0, 0);
    EXPECT_EQ(second, device->GetNativeTexturePointer(id));

    const uint8_t red[2 * 2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    // Writes a 2 x 2 block at (2, 2) of level 1, which is 4 x 4. The changed pixel starts at byte
    // (2 * 4 + 2) * 4 = 40; the level's first pixel and the same position in level 0 must keep
    // their 9.
    device->UploadTextureSubData2D(id, red, sizeof(red), 1, 2, 2, 2, 2, kTexFormatRGBA32, 0);
    const std::vector<uint8_t> level1 = Pixels(*second, 1);
    EXPECT_EQ(255, level1[(2 * 4 + 2) * 4]);
    EXPECT_EQ(9, level1[0]);
    EXPECT_EQ(9, Pixels(*second, 0)[(2 * 8 + 2) * 4]);
}

// The level count is cut where a level would fall below the smallest size for the format. For a
// chain of 9, stopping at 16 pixels leaves 256, 128, 64, 32 and 16, which is 5 levels; stopping at
// 8 leaves 6 and at 4 leaves 7.
TEST(MetalUploadLevels, PVRTCCubesStopAtSixteenPixels)
{
    struct Case
    {
        int32_t format;
        int dimension;
        int mipCount;
        int levels;
    };
    // A 256 chain has 9 levels.
    const Case cases[] = {
        {kTexFormatPVRTC_RGBA4, 4, 9, 5},                                // down to 16 x 16
        {kTexFormatPVRTC_RGBA4, 2, 9, 6},                                // down to 8 x 8, the format's minimum
        {kTexFormatPVRTC_RGB2, 2, 9, 5},                                 // 16 x 16 minimum
        {kTexFormatRGBA32, 2, 9, 9},      {kTexFormatETC2_RGB, 2, 9, 7}, // 4 x 4 minimum
        {kTexFormatPVRTC_RGBA4, 2, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.levels, MetalUploadLevelCount(c.format, c.dimension, c.mipCount)) << c.format;
}

TEST(MetalFormats, TablesMapTheEngineFormats)
{
    EXPECT_EQ(mtl::PixelFormatRGBA8Unorm, GetMetalPixelFormat(kTexFormatARGB32, 0));
    EXPECT_EQ(4, GetMetalTextureFormat(kTexFormatBGR24).uploadFormat);
    EXPECT_EQ(13, GetMetalTextureFormat(kTexFormatARGB4444).uploadFormat);
    EXPECT_EQ(mtl::PixelFormatETC2_RGB8_sRGB, GetMetalPixelFormat(kTexFormatETC2_RGB, 1));
    // Invalid is how the tables say that Metal has no match here, so callers have to test for it
    // before they create anything.
    EXPECT_EQ(mtl::PixelFormatInvalid, GetMetalPixelFormat(kTexFormatDXT1, 0));
    EXPECT_EQ(mtl::PixelFormatBGRA8Unorm_sRGB, GetMetalRenderTextureFormat(0, true));
    EXPECT_EQ(mtl::PixelFormatInvalid, GetMetalRenderTextureFormat(1, false));
    EXPECT_EQ(mtl::PixelFormatR8Unorm, GetMetalRenderTextureFormat(16, false));
    EXPECT_EQ(4, GetReadbackTextureFormat(mtl::PixelFormatRGBA8Unorm_sRGB));
    EXPECT_EQ(17, GetReadbackTextureFormat(mtl::PixelFormatRGBA16Float));
    EXPECT_EQ(20, GetReadbackTextureFormat(mtl::PixelFormatRGBA32Float));
    EXPECT_EQ(14, GetReadbackTextureFormat(mtl::PixelFormatB5G6R5Unorm));
    // One colour element counts as a single component for the engine but is four normalized bytes
    // for Metal. Single half floats and single bytes have no entry and give Invalid.
    EXPECT_EQ(mtl::VertexFormatUChar4Normalized, GetMetalVertexFormat(kChannelFormatColor, 1));
    EXPECT_EQ(mtl::VertexFormatInvalid, GetMetalVertexFormat(kChannelFormatFloat16, 1));
    EXPECT_EQ(mtl::VertexFormatInvalid, GetMetalVertexFormat(kChannelFormatByte, 1));
    EXPECT_EQ(mtl::CompareFunctionAlways, TranslateCompareFunction(0));
    EXPECT_EQ(mtl::CompareFunctionGreaterEqual, TranslateCompareFunction(7));
    EXPECT_EQ(mtl::BlendFactorOneMinusSourceAlpha, TranslateBlendFactor(10));
    EXPECT_EQ(mtl::BlendOperationAdd, TranslateBlendOperation(21));
}

TEST(MetalTextureRecords, PagesHold255RecordsAndFreedRecordsAreReused)
{
    TextureRecordPoolMetal pool;
    std::vector<TextureRecordMetal*> records;
    for (int i = 0; i < 255; ++i)
        records.push_back(pool.Allocate());
    EXPECT_EQ(1u, pool.PageCount());
    // The first page is full after 255 records, so this one has to open a second page.
    TextureRecordMetal* next = pool.Allocate();
    EXPECT_EQ(2u, pool.PageCount());
    pool.Free(next);
    EXPECT_EQ(next, pool.Allocate());
    // The page allocated from last is preferred while it has room; then the pages are searched.
    pool.Free(records[17]);
    for (int i = 1; i < 255; ++i)
        pool.Allocate();
    EXPECT_EQ(records[17], pool.Allocate());
    EXPECT_EQ(2u, pool.PageCount());
}

TEST_F(MetalDeviceTest, DeletedTexturesBindNothing)
{
    const TextureID id = device->CreateTextureID();
    const uint8_t pixel[4] = {};
    device->UploadTexture2D(id, 2, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    device->SetTextureParams(id, 2, 2, 1, 20, true, 0, 0.0f);
    // Opens the encoder, whose current state is where the bound texture and sampler are looked up
    // below.
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    const GfxTextureBinding binding{id, 0, 0};
    device->SetTextures(kGpuProgramFragment, 1, &binding);
    EXPECT_NE(nullptr, State().renderEncoder->CurrentState().fragmentTextures[0].Get());
    const mtl::SamplerState* sampler = State().renderEncoder->CurrentState().fragmentSamplers[0].Get();
    ASSERT_NE(nullptr, sampler);
    EXPECT_EQ("Sampler_flt2_wrap1", sampler->Label());
    // The anisotropy of 20 asked for is limited to 16, the highest value a Metal sampler accepts.
    EXPECT_EQ(16u, sampler->Descriptor().maxAnisotropy);
    EXPECT_EQ(mtl::SamplerMipFilterLinear, sampler->Descriptor().mipFilter);
    EXPECT_EQ(mtl::SamplerAddressModeClampToEdge, sampler->Descriptor().sAddressMode);
    device->DeleteTexture(id);
    EXPECT_EQ(nullptr, device->GetNativeTexturePointer(id));
    // The ID outlives its texture, so labelling and binding it must both cope with finding nothing
    // behind it.
    device->SetTextureDebugLabel(id, "gone");
    const GfxTextureBinding again{id, 1, 1};
    device->SetTextures(kGpuProgramFragment, 1, &again);
    EXPECT_EQ(nullptr, State().renderEncoder->CurrentState().fragmentTextures[1].Get());
}

// The shadow fields as decided for Metal: depth-texture shadows and native maps, always filtered; no
// cascades; float cube maps, so no colour-encoded cubes.
TEST_F(MetalDeviceTest, ShadowFieldsAreTheDecidedOnes)
{
    // These are the shared caps filled during device creation, so the values are those the
    // renderer itself will consult.
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_TRUE(caps.hasShadows);
    EXPECT_TRUE(caps.hasNativeShadowMaps);
    EXPECT_FALSE(caps.hasShadowCascades);
    EXPECT_FALSE(caps.useColorEncodedCubeShadows);
    EXPECT_FALSE(caps.softShadowsUnsupported);
    EXPECT_FALSE(caps.filteredShadowMapsForbidden);
    EXPECT_TRUE(caps.nativeShadowMapsAlwaysFiltered);
    EXPECT_FALSE(caps.collectsScreenSpaceShadows);
}
