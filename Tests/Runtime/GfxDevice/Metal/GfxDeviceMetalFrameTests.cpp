/*
 * Drives the Metal graphics device through whole frames and checks both its bookkeeping and the
 * pixels it leaves behind. A clear opens a render encoder on the current command buffer; changing
 * targets, grabbing, reading back or presenting closes it again, and the recorded work reaches the
 * textures only once that buffer runs. Several tests therefore call ReadPixelsRGBA32 merely to
 * push pending work through before they look at a texture. The device, the shell and the frame
 * counters meet in the shared State(). Back buffer memory is BGRA with the top row first, while
 * read-backs return RGBA with the bottom row first, so expected bytes differ between the two
 * views.
 */
#include <cstring>
#include <future>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/ImageView.h"
#include "Tests/Runtime/GfxDevice/Metal/MetalDeviceFixture.h"
#include "Tests/Support/ConsoleCapture.h"

TEST(GfxDeviceMetalCreation, ReportsTheScreenAndFillsTheCapabilities)
{
    // The ID map and the shell are installed before the device is created, because creation
    // already reads the shell: the logged screen size is the shell's 320x200.
    CreateTextureIdMap();
    MetalDisplayShell shell(320, 200);
    SetMetalShell(&shell);
    ConsoleCapture console;
    GfxDevice* device = CreateGfxDeviceMetal();
    ASSERT_NE(nullptr, device);
    EXPECT_NE(std::string::npos, console.Text().find("Init: screen size 320x200\n"));
    EXPECT_NE(std::string::npos, console.Text().find("Initializing Metal device caps\n"));
    EXPECT_EQ(kGfxRendererMetal, device->GetRenderer());
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(30, caps.shaderLevel);
    EXPECT_EQ(4096, caps.maxTextureSize);
    EXPECT_EQ(4, caps.maxMRTs);
    EXPECT_STREQ("Apple", caps.vendorString.c_str());
    EXPECT_STREQ("Zentu CPU Metal", caps.rendererString.c_str());
    EXPECT_TRUE(caps.textureFormatSupported[45]);
    EXPECT_FALSE(caps.textureFormatSupported[9]);
    EXPECT_FALSE(caps.textureFormatSupported[4]);
    EXPECT_TRUE(caps.renderTextureFormatSupported[0]);
    EXPECT_FALSE(caps.renderTextureFormatSupported[7]);
    // Neither deferred path: the stand-in has no packed depth-stencil renderbuffer, so cameras asking for
    // the light pre-pass or deferred shading render forward.
    GraphicsCaps summary = caps;
    // Works on a copy, since GetGraphicsCaps returns a const reference to caps that the rest of
    // the process shares.
    UpdateDeferredRenderingCaps(summary, 1024);
    EXPECT_FALSE(summary.supportsLegacyDeferred);
    EXPECT_FALSE(summary.supportsDeferredShading);
    SetGfxDevice(device);
    SetGfxDevice(nullptr);
    // The shell is a local object, so the global pointer to it is cleared before the test returns;
    // otherwise it would dangle into the next test.
    SetMetalShell(nullptr);
    DestroyTextureIdMap();
}

TEST(GfxDeviceMetalCreation, NoMetalDeviceGivesNoGfxDevice)
{
    // The third argument makes the shell come up without a Metal device. The screen size is still
    // logged, which shows that creation gets as far as the shell before it gives up and returns
    // null.
    MetalDisplayShell shell(16, 16, false);
    SetMetalShell(&shell);
    ConsoleCapture console;
    EXPECT_EQ(nullptr, CreateGfxDeviceMetal());
    EXPECT_NE(std::string::npos, console.Text().find("Init: screen size 16x16\n"));
    SetMetalShell(nullptr);
}

TEST_F(MetalDeviceTest, AClearBeforeDrawingBecomesTheLoadActionAndReachesTheDrawable)
{
    // No pass is open yet, so the clear costs no draw: it opens the encoder with a load action of
    // Clear on colour, depth and stencil together, and exactly one pass is recorded.
    device->Clear(kGfxClearAll, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    ASSERT_EQ(kMetalEncoderOpen, State().encoderState);
    ASSERT_EQ(1u, Buffer()->RenderPasses().size());
    const mtl::RenderPassDescriptor& pass = Buffer()->RenderPasses()[0]->descriptor;
    EXPECT_EQ(mtl::LoadActionClear, pass.colorAttachments[0].loadAction);
    EXPECT_EQ(mtl::LoadActionClear, pass.depthAttachment.loadAction);
    EXPECT_EQ(mtl::LoadActionClear, pass.stencilAttachment.loadAction);
    // Taken before NextFrame, because afterwards the shell's current drawable need not be the one
    // this frame rendered into.
    mtl::Texture* drawable = shell->CurrentDrawable()->GetTexture();
    NextFrame();
    EXPECT_EQ(1u, shell->GetLayer().PresentCount());
    EXPECT_EQ(drawable, shell->GetLayer().LastPresented().Get());
    // Opaque red reads as 0, 0, 255, 255 in the drawable's BGRA order. Every pixel is compared, so
    // a clear limited to part of the target would fail.
    const std::vector<uint8_t> pixels = Pixels(*drawable);
    for (size_t p = 0; p < pixels.size(); p += 4)
        ASSERT_EQ((std::vector<uint8_t>{0, 0, 255, 255}),
                  std::vector<uint8_t>(pixels.begin() + p, pixels.begin() + p + 4));
    EXPECT_EQ(0u, Metal().ValidationErrorCount());
}

// The first clear is spent as the load action of the pass it opens. A load action cannot be
// changed once its encoder exists, so the second clear has to take effect by another route;
// reading green rather than red proves that it was not dropped.
TEST_F(MetalDeviceTest, ASecondClearInThePassStillClears)
{
    device->Clear(kGfxClearColor, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    device->Clear(kGfxClearColor, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    uint8_t rgba[4] = {};
    ASSERT_TRUE(device->ReadPixelsRGBA32(0, 0, 1, 1, rgba));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), std::vector<uint8_t>(rgba, rgba + 4));
}

TEST_F(MetalDeviceTest, ReadPixelsReadsTheBackBufferBottomRowFirst)
{
    device->Clear(kGfxClearColor, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // The drawable's rows run top-down; mark the top row blue-ish and the bottom row red-ish.
    mtl::Texture* drawable = State().backBufferColor.texture.Get();
    ASSERT_NE(nullptr, drawable);
    uint8_t readback[kWidth * 4] = {};
    // The clear has to run before the rows are written below. If it were still pending, it would
    // execute with the next read-back and wipe the marks.
    device->ReadPixelsRGBA32(0, 0, 1, 1, readback); // executes the clear
    std::vector<uint8_t> top(kWidth * 4, 0), bottom(kWidth * 4, 0);
    for (uint32_t x = 0; x < kWidth; ++x)
    {
        top[x * 4 + 0] = 200;    // BGRA: blue
        bottom[x * 4 + 2] = 100; // red
        // Storing x in the green byte makes each column of the bottom row distinct, so a read-back
        // with shifted or mirrored columns would be noticed.
        bottom[x * 4 + 1] = uint8_t(x);
    }
    drawable->ReplaceRegion(mtl::MakeRegion(0, 0, kWidth, 1), 0, top.data(), top.size());
    drawable->ReplaceRegion(mtl::MakeRegion(0, kHeight - 1, kWidth, 1), 0, bottom.data(), bottom.size());

    // Read-backs work while a render texture is bound: they read the back buffer.
    RenderSurfaceBase* texture = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 2, 0, 0);
    SetRenderTargetsOnDevice(*device, texture, nullptr, 0, -1, 0);
    std::vector<uint8_t> rgba(kWidth * 2 * 4, 0);
    ASSERT_TRUE(device->ReadPixelsRGBA32(0, 0, kWidth, 2, rgba.data()));
    // The red value 100 sits in byte 2 of the BGRA pixel and arrives in byte 0, which shows the
    // channel swap as well as the row order.
    EXPECT_EQ(100, rgba[0]); // row 0 of the result is the bottom row, as RGBA
    EXPECT_EQ(3, rgba[3 * 4 + 1]);
    EXPECT_EQ(0, rgba[2]);
    // Reading back closes the encoder, so whatever is drawn next has to open a new pass.
    EXPECT_EQ(kMetalEncoderNone, State().encoderState);
    // Counted from the bottom, row kHeight - 1 is the top row in memory. Its BGRA bytes 200, 0, 0,
    // 0 come back as 0, 0, 200, 0; alpha is 0 because the marks overwrote the cleared alpha.
    ASSERT_TRUE(device->ReadPixelsRGBA32(0, kHeight - 1, 1, 1, rgba.data()));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 200, 0}), std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4));
    // Outside the back buffer nothing is read.
    EXPECT_FALSE(device->ReadPixelsRGBA32(0, 0, kWidth + 1, 1, rgba.data()));
    device->DestroyRenderSurface(texture);
}

// Load and store hints are fixed when a pass begins. Ending the open pass just because they differ
// would force an extra store and load of the same surfaces, so the setup is compared by its
// targets and the hints are left out of the comparison.
TEST_F(MetalDeviceTest, ATargetChangeOfHintsOnlyDoesNothing)
{
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    const uint32_t changes = device->GetFrameStats().GetCounters().leading[0];
    // Starting from a copy of the active setup guarantees that the two hints below are the only
    // difference.
    RenderTargetSetup setup = State().activeTargets;
    setup.colorLoad[0] = RenderSurfaceBase::kLoadDontCare;
    setup.depthStore = RenderSurfaceBase::kStoreDontCare;
    device->SetRenderTargets(setup);
    EXPECT_EQ(kMetalEncoderOpen, State().encoderState);
    // The change counter of the frame statistics must stand still too, since no target was really
    // switched.
    EXPECT_EQ(changes, device->GetFrameStats().GetCounters().leading[0]);
    EXPECT_EQ(1u, Buffer()->RenderPasses().size());
}

TEST_F(MetalDeviceTest, ViewportAndScissorFlipOnlyOnTheBackBuffer)
{
    device->SetViewport(RectInt{1, 1, 4, 2});
    // Callers give y from the bottom, while Metal counts from the top, so the stored y is height -
    // y - rectangle height. With the back buffer 4 rows high this is 4 - 1 - 2 = 1, the originY
    // expected of the encoder further down.
    EXPECT_EQ(int32_t(kHeight - 1 - 2), State().viewport[1]);
    device->SetScissorRect(RectInt{0, 0, 2, 1});
    EXPECT_EQ(int32_t(kHeight - 1), State().scissor[1]);
    // Giving a rectangle does not turn scissoring on; the two are tracked separately.
    EXPECT_FALSE(device->IsScissorEnabled());
    device->DisableScissor();
    // Disabling widens the rectangle Metal gets to the whole target, because Metal has no switch
    // for the scissor test. The caller's own rectangle is kept apart and is still what
    // GetScissorRect returns.
    EXPECT_EQ(int32_t(kWidth), State().scissor[2]);
    EXPECT_EQ(2, device->GetScissorRect().width); // the rectangle last given
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    // The open encoder received the flipped rectangle.
    EXPECT_EQ(1.0, State().renderEncoder->CurrentState().viewport.originY);
    EXPECT_EQ(2.0, State().renderEncoder->CurrentState().viewport.height);

    RenderSurfaceBase* texture = device->CreateRenderColorSurface(device->CreateTextureID(), 16, 16, 1, 1, 2, 0,
                                                                  RenderSurfaceBase::kSurfaceMipMaps);
    // Binds mip level 1 of a 16 x 16 texture, so the target measures 8 x 8.
    SetRenderTargetsOnDevice(*device, texture, nullptr, 1, -1, 0);
    // After a target change both rectangles cover the target at its mip level.
    EXPECT_EQ(8, State().viewport[2]);
    EXPECT_EQ(8, State().scissor[3]);
    device->SetViewport(RectInt{1, 1, 4, 2});
    // On a render texture y passes through unchanged. A flip would have given 8 - 1 - 2 = 5.
    EXPECT_EQ(1, State().viewport[1]);
    device->DestroyRenderSurface(texture);
}

TEST_F(MetalDeviceTest, MipsAreGeneratedWhenADrawnTargetEndsNotWhenItWasOnlyBound)
{
    const uint32_t flags = RenderSurfaceBase::kSurfaceMipMaps | RenderSurfaceBase::kSurfaceGenerateMips;
    RenderSurfaceBase* untouched = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 2, 0, flags);
    RenderSurfaceBase* drawn = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 2, 0, flags);
    SetRenderTargetsOnDevice(*device, untouched, nullptr, 0, -1, 0);
    // Replaces the first target before anything was cleared or drawn into it, so no pass ever ran
    // on it and there is nothing to build mips from.
    SetRenderTargetsOnDevice(*device, drawn, nullptr, 0, -1, 0);
    device->Clear(kGfxClearColor, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    // Leaving the drawn target is what ends its pass and triggers the mip generation; the
    // read-back after it makes the recorded work run.
    SetRenderTargetsOnDevice(*device, &State().backBufferColor, &State().backBufferDepth, 0, -1, 0);
    uint8_t pixel[4];
    device->ReadPixelsRGBA32(0, 0, 1, 1, pixel); // commits
    const mtl::Texture& drawnTexture = *static_cast<RenderSurfaceMetal*>(drawn)->texture;
    // Level 2 of a 4 x 4 texture is a single pixel of four bytes. White there can only have come
    // down from level 0, as the clear touched no other level.
    EXPECT_EQ(std::vector<uint8_t>(4, 255), Pixels(drawnTexture, 2));
    EXPECT_EQ(std::vector<uint8_t>(4, 0), Pixels(*static_cast<RenderSurfaceMetal*>(untouched)->texture, 2));
    device->DestroyRenderSurface(untouched);
    device->DestroyRenderSurface(drawn);
}

TEST_F(MetalDeviceTest, AMultisampledTargetIsResolvedWhateverItsStoreHint)
{
    RenderSurfaceBase* msaa = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 4, 1, 2, 0, 0);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(0, 4, 4, 4, 2, 2, 0);
    // The hint asks for the contents to be thrown away. For a multisampled colour target it is
    // overruled, because the single-sample image in secondTexture is written by the resolve alone
    // and would otherwise stay empty.
    msaa->storeHint = RenderSurfaceBase::kStoreDontCare;
    SetRenderTargetsOnDevice(*device, msaa, depth, 0, -1, 0);
    device->Clear(kGfxClearAll, ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    const mtl::RenderPassDescriptor& pass = Buffer()->RenderPasses().back()->descriptor;
    EXPECT_EQ(mtl::StoreActionMultisampleResolve, pass.colorAttachments[0].storeAction);
    EXPECT_EQ(mtl::StoreActionDontCare, pass.depthAttachment.storeAction);
    EXPECT_EQ(mtl::StoreActionDontCare, pass.stencilAttachment.storeAction);

    // The destination samples the resolved image only after ResolveColorSurface.
    RenderSurfaceBase* destination = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 2, 0, 0);
    // No pixels are compared here: the destination's texture ID now leads to the very texture the
    // multisampled surface resolves into.
    device->ResolveColorSurface(msaa, destination);
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(msaa)->secondTexture.Get(),
              device->GetNativeTexturePointer(destination->textureID));
    // Ends the multisampled pass, since the resolve takes place when the pass stores its
    // attachments.
    SetRenderTargetsOnDevice(*device, &State().backBufferColor, nullptr, 0, -1, 0);
    uint8_t pixel[4];
    device->ReadPixelsRGBA32(0, 0, 1, 1, pixel);
    const std::vector<uint8_t> resolved = Pixels(*static_cast<RenderSurfaceMetal*>(msaa)->secondTexture);
    EXPECT_EQ(255, resolved[0]); // BGRA: blue
    device->DestroyRenderSurface(msaa);
    device->DestroyRenderSurface(depth);
    device->DestroyRenderSurface(destination);
}

// The slice is the face clamped to 0 through 5, so -1 gives slice 0, 3 stays 3 and 9 becomes 5.
TEST_F(MetalDeviceTest, CubeFacesRenderIntoTheirSliceAndNegativeFacesIntoTheFirst)
{
    RenderSurfaceBase* cube = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 4, 0, 0);
    for (int face : {-1, 3, 9})
    {
        SetRenderTargetsOnDevice(*device, cube, nullptr, 0, face, 0);
        device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
        EXPECT_EQ(face < 0   ? 0u
                  : face > 5 ? 5u
                             : uint32_t(face),
                  Buffer()->RenderPasses().back()->descriptor.colorAttachments[0].slice);
    }
    device->DestroyRenderSurface(cube);
}

TEST_F(MetalDeviceTest, PresentEndsTheEncoderAndTellsTheShell)
{
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    device->EndFrame();
    device->PresentFrame();
    // Ended is a different state from None. None lets the next clear open an encoder, whereas
    // Ended refuses work until a new frame begins, as the ignored clear below shows.
    EXPECT_EQ(kMetalEncoderEnded, State().encoderState);
    EXPECT_EQ(nullptr, State().activeTargets.color[0]);
    EXPECT_EQ(1, shell->PresentNotifications());
    // Clearing or drawing before the next frame installs targets is ignored with a warning.
    ConsoleCapture console;
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    EXPECT_NE(std::string::npos, console.Text().find("Clear ignored"));
    shell->PresentDisplayFrame();
    shell->BeginDisplayFrame();
    EXPECT_EQ(kMetalEncoderNone, State().encoderState);
    // Frames are counted from 1, so the second frame carries number 2.
    EXPECT_EQ(2, State().frameNumber.load());
}

TEST_F(MetalDeviceTest, CompletedFramesAreRecordedByTheCompletionThread)
{
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    device->PresentFrame();
    // A handler ahead of the frame's own holds the completion back until the test lets it go.
    std::promise<void> release;
    // A shared_future can be copied into the handler, which a plain future cannot.
    std::shared_future<void> released = release.get_future().share();
    // Has to be added before the detach, because afterwards GetMetalCommandBuffer returns null.
    GetMetalCommandBuffer()->AddCompletedHandler([released](mtl::CommandBuffer&) { released.wait(); });
    mtl::Ref<mtl::CommandBuffer> buffer = DetachMetalCommandBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(nullptr, GetMetalCommandBuffer());
    buffer->Commit();
    // Holds on every run only because the handler is still waiting. Without it the buffer could
    // complete between Commit and this check.
    EXPECT_EQ(0, State().completedFrameNumber.load());
    // Must come before WaitUntilCompleted, or the test would wait for a handler that is itself
    // waiting for the test.
    release.set_value();
    buffer->WaitUntilCompleted();
    EXPECT_EQ(1, State().completedFrameNumber.load());
}

TEST_F(MetalDeviceTest, ABufferCompletingAfterTheStateWasResetLeavesTheNewCountAlone)
{
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    device->PresentFrame();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    GetMetalCommandBuffer()->AddCompletedHandler([released](mtl::CommandBuffer&) { released.wait(); });
    mtl::Ref<mtl::CommandBuffer> buffer = DetachMetalCommandBuffer();
    ASSERT_TRUE(buffer);
    buffer->Commit();
    // As destroying the device does, while its last frame is still in flight.
    State().Reset();
    // The completion now arrives for a frame of the state before the reset. Counting it would
    // report frame 1 of the new state as finished before it was even submitted; the same sequence
    // without the reset ends at 1 in the test above.
    release.set_value();
    buffer->WaitUntilCompleted();
    EXPECT_EQ(0, State().completedFrameNumber.load());
}

TEST_F(MetalDeviceTest, GrabWithoutAnEncoderDoesNothing)
{
    RenderSurfaceBase* target = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 2, 0, 0);
    // Before the first clear there is no encoder and so no image of this frame to copy. The grab
    // must not open a pass on its own account either.
    device->GrabIntoRenderTexture(target, nullptr, 0, 0, 4, 4);
    EXPECT_TRUE(Buffer()->RenderPasses().empty());
    // With one, the back buffer's pixels are copied (same format: a blit).
    device->Clear(kGfxClearColor, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    device->GrabIntoRenderTexture(target, nullptr, 0, 0, 4, 4);
    EXPECT_EQ(kMetalEncoderNone, State().encoderState);
    uint8_t pixel[4];
    // The blit is only recorded so far; this read-back makes it run before the target's memory is
    // inspected.
    device->ReadPixelsRGBA32(0, 0, 1, 1, pixel);
    EXPECT_EQ(255, Pixels(*static_cast<RenderSurfaceMetal*>(target)->texture)[1]);
    device->DestroyRenderSurface(target);
}

TEST_F(MetalDeviceTest, ReadbackImagePlacesTheTargetsRowsBottomFirst)
{
    RenderSurfaceBase* target = device->CreateRenderColorSurface(device->CreateTextureID(), 2, 2, 1, 1, 2, 7, 0);
    SetRenderTargetsOnDevice(*device, target, nullptr, 0, -1, 0);
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    uint8_t scratch[4];
    // Reads the back buffer, not the bound target, but it runs all pending work, so the clear
    // cannot overwrite the row written below.
    device->ReadPixelsRGBA32(0, 0, 1, 1, scratch); // runs the clear
    mtl::Texture& texture = *static_cast<RenderSurfaceMetal*>(target)->texture;
    // The bytes 10 to 17 are expected back unswapped, which holds only if the target really stores
    // RGBA.
    ASSERT_EQ(mtl::PixelFormatRGBA8Unorm, texture.GetPixelFormat());
    const uint8_t top[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    texture.ReplaceRegion(mtl::MakeRegion(0, 0, 2, 1), 0, top, 8);
    std::vector<uint8_t> pixels(4 * 3 * 4, 0);
    ImageView image(4, 3, 16, kTexFormatRGBA32, pixels.data());
    // Copies 2 x 2 pixels to column 1, row 1 of a 4 x 3 image with 16 bytes per row. Target pixel
    // (0, 0) of the top row thus lands at byte 2 * 16 + 4 and its neighbour at 2 * 16 + 8, while
    // byte 0 lies outside the rectangle and stays 0.
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 2, 2, 1, 1));
    // Image row 1 gets the target's bottom row (cleared), row 2 its top row.
    EXPECT_EQ(255, pixels[1 * 16 + 4 + 3]);
    EXPECT_EQ(10, pixels[2 * 16 + 4]);
    EXPECT_EQ(14, pixels[2 * 16 + 8]);
    EXPECT_EQ(0, pixels[0]);
    device->DestroyRenderSurface(target);
}

TEST_F(MetalDeviceTest, GrabIntoATextureOfAnotherFormatConvertsIntoItsLayout)
{
    device->Clear(kGfxClearColor, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // The back buffer is BGRA8, the destination RGBA8: no blit is possible, the pixels are converted.
    RenderSurfaceBase* target = device->CreateRenderColorSurface(device->CreateTextureID(), 2, 2, 1, 1, 2, 7, 0);
    device->GrabIntoRenderTexture(target, nullptr, 0, 0, 2, 2);
    EXPECT_EQ(kMetalEncoderNone, State().encoderState);
    // No read-back is needed first: the conversion has to see the finished pixels, so the clear
    // has run by the time the grab returns. Red, stored as 0, 0, 255, 255, becomes 255, 0, 0, 255.
    const std::vector<uint8_t> pixels = Pixels(*static_cast<RenderSurfaceMetal*>(target)->texture);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4));
    EXPECT_EQ(0u, Metal().ValidationErrorCount());
    device->DestroyRenderSurface(target);
}

TEST_F(MetalDeviceTest, DestroyingABoundSurfaceLeavesNoTargetBehind)
{
    RenderSurfaceBase* target = device->CreateRenderColorSurface(device->CreateTextureID(), 2, 2, 1, 1, 2, 0, 0);
    SetRenderTargetsOnDevice(*device, target, nullptr, 0, -1, 0);
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    // The surface goes away while its pass is open. The device has to end the encoder and forget
    // the target, or the active setup would keep a pointer to a destroyed surface.
    device->DestroyRenderSurface(target);
    EXPECT_EQ(nullptr, device->GetActiveRenderColorSurface(0));
    EXPECT_NE(kMetalEncoderOpen, State().encoderState);
}

TEST_F(MetalDeviceTest, TheFinalBlitPipelineIsRebuiltOnlyForANewFormat)
{
    RenderSurfaceBase* first = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 2, 0, 0);
    RenderSurfaceBase* same = device->CreateRenderColorSurface(device->CreateTextureID(), 8, 8, 1, 1, 2, 0, 0);
    RenderSurfaceBase* other = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 2, 7, 0);
    MetalFinalBlit blit;
    ASSERT_TRUE(CreateFinalBlitPipeline(blit, Metal(), static_cast<RenderSurfaceMetal*>(first)));
    ASSERT_TRUE(blit.pipeline);
    EXPECT_EQ("Final Blit", blit.pipeline->Label());
    mtl::RenderPipelineState* pipeline = blit.pipeline.Get();
    CreateFinalBlitPipeline(blit, Metal(), static_cast<RenderSurfaceMetal*>(same));
    // A pipeline state depends on the pixel format of its attachment, not on its size, so going
    // from 4 x 4 to 8 x 8 keeps the pipeline and only moves the target.
    EXPECT_EQ(pipeline, blit.pipeline.Get());
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(same), blit.target);
    CreateFinalBlitPipeline(blit, Metal(), static_cast<RenderSurfaceMetal*>(other));
    EXPECT_NE(pipeline, blit.pipeline.Get());
    EXPECT_EQ(mtl::PixelFormatRGBA8Unorm, blit.pipeline->Descriptor().colorAttachments[0].pixelFormat);

    // The blit draws the source texture onto the target with the quad's six indices.
    DrawFinalBlit(blit, Metal(), first->textureID);
    const mtl::RenderPassRecord& pass = *Buffer()->RenderPasses().back();
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(other)->texture.Get(),
              pass.descriptor.colorAttachments[0].texture.Get());
    ASSERT_EQ(1u, pass.draws.size());
    // Six indices make the two triangles of the quad. With culling off, their winding cannot hide
    // them.
    EXPECT_EQ(6u, pass.draws[0].indexCount);
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(first)->texture.Get(), pass.draws[0].fragmentTextures[0].Get());
    EXPECT_EQ(mtl::CullModeNone, pass.draws[0].cullMode);
    EXPECT_EQ(0u, Metal().ValidationErrorCount());
    for (RenderSurfaceBase* surface : {first, same, other})
        device->DestroyRenderSurface(surface);
}
