// The recording client in front of a fake real device, in both modes: what reaches the device, in
// which order and on which thread, the mirror the getters answer from, and the client's own checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Tests/Runtime/GfxDevice/Threaded/FakeRealDevice.h"

namespace
{
// Each test builds a client over a recording fake, issues calls, then compares the fake's log of
// text entries, or the state it kept, with literal expectations. The bool parameter picks the
// mode: the ClientModes tests run once direct and once with a render thread, while the plain tests
// at the end set the mode themselves. With a render thread the commands run later, so tests call
// setup.Executed() before they look at the fake, sometimes just for that effect and with the
// returned log unused. A LogCapture collects the error messages, and lists returned by a recording
// must be released by the test that got them.
class ClientModes : public testing::TestWithParam<bool>
{
};

// An identity with x in row 0, column 3. Two such matrices multiply to one whose x is the sum, so
// a test can tell by one element which matrices arrived or were combined.
Matrix4x4f Translation(float x)
{
    Matrix4x4f matrix(Matrix4x4f::IdentityTag{});
    matrix.Get(0, 3) = x;
    return matrix;
}

TEST_P(ClientModes, OperationsReachTheRealDeviceInOrderWithTheirValues)
{
    ClientWithFake setup(GetParam());
    setup.client->SetViewport(RectInt{1, 2, 3, 4});
    setup.client->Clear(kGfxClearColor, ColorRGBA(0, 0.5f, 0, 1), 0.25f, 7);
    const GfxTextureBinding bindings[2] = {{11, 0, 0}, {12, 1, 0}};
    setup.client->SetTextures(kGpuProgramFragment, 2, bindings);
    setup.client->SetWorldMatrix(Translation(3));
    // The entries hold selected arguments: Clear shows its flags, the green component 0.5, the
    // depth 0.25 and the stencil 7, and SetTextures shows the stage number followed by the two
    // texture ids.
    const std::vector<std::string> expected = {"SetViewport 1,2,3,4", "Clear 1 0.500000 0.250000 7",
                                               "SetTextures 1 11 12", "SetWorldMatrix 3.000000"};
    EXPECT_EQ(expected, setup.Executed());
}

TEST_P(ClientModes, BufferContentsAreCopiedAtTheCall)
{
    ClientWithFake setup(GetParam());
    int standIn = 0;
    // The address of a local int serves as the buffer's identity. There is no VertexBuffer behind
    // it, so neither the client nor the fake may look inside.
    VertexBuffer* buffer = reinterpret_cast<VertexBuffer*>(&standIn);
    char bytes[] = "vertices";
    setup.client->UpdateVertexBuffer(buffer, VertexBufferData{bytes, 8, 2, 4, kGfxBufferDynamic});
    // With a render thread the update may not have run yet. If the client had kept the pointer,
    // the log could show 'changed!' instead of 'vertices'.
    std::memcpy(bytes, "changed!", 8);
    // Null data with a size of 16 is a valid update: the size and stride still travel, and no
    // bytes are read or logged.
    setup.client->UpdateVertexBuffer(buffer, VertexBufferData{nullptr, 16, 4, 4, kGfxBufferDynamic});
    setup.client->DeleteVertexBuffer(buffer);
    const std::vector<std::string> expected = {"UpdateVertexBuffer 8 4 'vertices'", "UpdateVertexBuffer 16 4 ''",
                                               "DeleteVertexBuffer"};
    EXPECT_EQ(expected, setup.Executed());
}

TEST_P(ClientModes, TheSameDescriptionIsCreatedOnce)
{
    ClientWithFake setup(GetParam());
    const DeviceBlendState* first = setup.client->CreateBlendState(GfxBlendState());
    const DeviceBlendState* second = setup.client->CreateBlendState(GfxBlendState());
    // The descriptions are separate but equal objects, so the client has to compare contents, not
    // addresses, to hand back the same state. The count below shows that the second call did not
    // reach the device.
    EXPECT_EQ(first, second);
    const std::vector<std::string> log = setup.Executed();
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "CreateBlendState"));
}

TEST_P(ClientModes, TheTransformMirrorAnswersWithoutTheDevice)
{
    ClientWithFake setup(GetParam());
    GfxDeviceClient& client = *setup.client;
    client.SetWorldMatrix(Translation(5));
    client.SetViewMatrix(Translation(2));
    // A new view resets the world matrix.
    EXPECT_EQ(Matrix4x4f(Matrix4x4f::IdentityTag{}).Get(0, 3), client.GetWorldMatrix().Get(0, 3));
    client.SetWorldMatrix(Translation(5));
    // World x 5 and view x 2 give 7. The world matrix had to be set again first, because setting
    // the view threw away the earlier one.
    EXPECT_FLOAT_EQ(7.0f, client.GetWorldViewMatrix().Get(0, 3));
    // The cached product stays until the world or the view changes.
    const Matrix4x4f* cached = &client.GetWorldViewMatrix();
    EXPECT_EQ(cached, &client.GetWorldViewMatrix());
    client.SetWorldMatrix(Translation(1));
    // World x 1 plus the unchanged view x 2 gives 3, so setting the world matrix must discard the
    // cached product while keeping the view.
    EXPECT_FLOAT_EQ(3.0f, client.GetWorldViewMatrix().Get(0, 3));
}

TEST_P(ClientModes, ScissorAndTargetSizesAnswerFromTheMirror)
{
    ClientWithFake setup(GetParam());
    GfxDeviceClient& client = *setup.client;
    EXPECT_FALSE(client.IsScissorEnabled());
    client.SetScissorRect(RectInt{0, 0, 8, 8});
    EXPECT_TRUE(client.IsScissorEnabled());
    client.DisableScissor();
    EXPECT_FALSE(client.IsScissorEnabled());

    // With no colour and no depth surface the size getters answer 0, not the size of some earlier
    // target.
    RenderTargetSetup none = {};
    client.SetRenderTargets(none);
    EXPECT_EQ(0, client.GetCurrentTargetWidth());
    EXPECT_EQ(0, client.GetCurrentTargetHeight());
    RenderSurfaceBase color = {};
    color.width = 64;
    color.height = 32;
    RenderTargetSetup bound = {};
    bound.color[0] = &color;
    bound.colorCount = 1;
    client.SetRenderTargets(bound);
    EXPECT_EQ(64, client.GetCurrentTargetWidth());
    EXPECT_EQ(32, client.GetCurrentTargetHeight());
}

TEST_P(ClientModes, ADepthSurfaceOfAnotherSizeIsReportedAndStillBound)
{
    ClientWithFake setup(GetParam());
    RenderSurfaceBase color = {};
    color.width = 64;
    color.height = 64;
    RenderSurfaceBase depth = color;
    // Only the height differs, 64 against 32, which is enough for the message. The mismatch is
    // reported once and does not keep the depth surface from being bound.
    depth.height = 32;
    RenderTargetSetup targets = {};
    targets.color[0] = &color;
    targets.depth = &depth;
    targets.colorCount = 1;
    LogCapture log;
    setup.client->SetRenderTargets(targets);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Dimensions of color surface does not match dimensions of depth surface", log.Messages()[0]);
    EXPECT_EQ(&depth, setup.client->GetActiveRenderDepthSurface());
    // The back buffer's own depth is never compared.
    color.isBackBuffer = 1;
    setup.client->SetRenderTargets(targets);
    EXPECT_EQ(1u, log.Messages().size());
}

TEST_P(ClientModes, ADynamicChunkSendsExactlyWhatWasWritten)
{
    ClientWithFake setup(GetParam());
    DynamicVBO* buffer = setup.client->GetDynamicVBO();
    ASSERT_NE(nullptr, buffer);
    // 10000 bytes of vertices cross a ring in three pieces.
    DynamicVBOChunkHandle chunk;
    // Room is asked for 120 vertices of 100 bytes, but the release below reports 100 written. So
    // 10000 bytes must be sent, not the 12000 reserved.
    ASSERT_TRUE(buffer->GetChunk(100, 120, 6, kPrimitiveTriangles, chunk));
    for (int i = 0; i < 10000; ++i)
        static_cast<uint8_t*>(chunk.vertices)[i] = uint8_t(i * 7);
    // Index 99 names the last of the 100 vertices written, the highest value that is still in
    // range.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 99};
    std::copy(indices, indices + 6, static_cast<uint16_t*>(chunk.indices));
    buffer->ReleaseChunk(chunk, 100, 6);
    buffer->DrawChunk(chunk, VertexChannelBindings(), nullptr, 0, 0, 0, 0, 0);
    // The copy into the fake's buffer happens when the commands execute, so the draws may be
    // looked at only after this call.
    setup.Executed();
    const MemoryDynamicVBO& memory = setup.fake->Memory();
    ASSERT_EQ(1u, memory.draws.size());
    const RecordedDraw& draw = memory.draws[0];
    ASSERT_EQ(10000u, draw.vertices.size());
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(uint8_t(i * 7), draw.vertices[size_t(i)]) << i;
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), draw.indices);
    // Counts of 0 at the draw meant those written at the release.
    EXPECT_EQ(100u, draw.ranges[0].vertexCount);
    EXPECT_EQ(6u, draw.ranges[0].indexCount);
    // The rest checks the byte layout in the ring, which applies just to the mode with a render
    // thread.
    if (!GetParam())
        return;
    // In the ring, from its start: the id, the 24-byte block at 8, the total at 32, then the pieces of
    // 4096, 4096 and 1808 bytes, each followed by the marker 1234.
    const uint8_t* ring = static_cast<const uint8_t*>(setup.client->GetCurrentStream().GetBuffer());
    auto word = [&](size_t offset) {
        uint32_t value;
        // Copying four bytes out avoids reading the byte buffer through a pointer of another type.
        std::memcpy(&value, ring + offset, 4);
        return value;
    };
    EXPECT_EQ(uint32_t(kGfxCmdDynamicVBORelease), word(0));
    EXPECT_EQ(10000u, word(32));
    // The first piece starts at 36, so its marker is at 4132. The second piece runs from 4136 to
    // its marker at 8232, and the third from 8236 to its marker at 10044.
    EXPECT_EQ(1234u, word(36 + 4096));
    EXPECT_EQ(1234u, word(36 + 4096 + 4 + 4096));
    EXPECT_EQ(1234u, word(36 + 2 * (4096 + 4) + 1808));
    // 4096 * 7 is 28672, a multiple of 256, so the expected byte is 0: the second piece goes on
    // with source byte 4096 directly behind the first marker.
    EXPECT_EQ(uint8_t(4096 * 7), ring[36 + 4096 + 4]);
}

TEST_P(ClientModes, ARecordingIsPlayedOnceAtItsEndAndAgainAtEachCall)
{
    ClientWithFake setup(GetParam());
    GfxDeviceClient& client = *setup.client;
    ASSERT_TRUE(client.BeginRecording());
    client.SetViewport(RectInt{0, 0, 5, 5});
    // While recording, commands go into the list in both modes, so even the direct client has sent
    // nothing yet.
    EXPECT_TRUE(setup.fake->Log().empty());
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list));
    ASSERT_NE(nullptr, list);
    list->Call();
    EXPECT_EQ(std::vector<std::string>(2, "SetViewport 0,0,5,5"), setup.Executed());
    // After both plays have run, the caller's reference is the one left, and the caller has to
    // give it up.
    EXPECT_EQ(1, list->GetRefCount());
    ThreadSharedObject::ReleaseWithDelete(list);
}

TEST_P(ClientModes, ARecordingWithAnOperationThatCannotBeReplayedYieldsNoList)
{
    ClientWithFake setup(GetParam());
    GfxDeviceClient& client = *setup.client;
    ASSERT_TRUE(client.BeginRecording());
    client.CreateIndexBuffer();
    // A waiting operation inside the recording goes to the device at once instead of waiting on
    // itself.
    client.FinishRendering();
    // The pointer starts as a non-null value, so the null check below proves that a failed
    // EndRecording overwrites it and does not just leave it alone.
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(&client);
    EXPECT_FALSE(client.EndRecording(&list));
    EXPECT_EQ(nullptr, list);
    const std::vector<std::string> log = setup.fake->Log();
    EXPECT_EQ(2, std::count_if(log.begin(), log.end(), [](const std::string& entry) {
                  return entry == "CreateIndexBuffer" || entry == "FinishRendering";
              }));
}

TEST_P(ClientModes, ListsCalledInsideARecordingNestAndReleaseTheirReferences)
{
    ClientWithFake setup(GetParam());
    GfxDeviceClient& client = *setup.client;
    ASSERT_TRUE(client.BeginRecording());
    client.SetViewport(RectInt{0, 0, 1, 1});
    GfxDisplayList* inner = nullptr;
    ASSERT_TRUE(client.EndRecording(&inner));
    ASSERT_TRUE(client.BeginRecording());
    inner->Call();
    client.SetViewport(RectInt{0, 0, 2, 2});
    GfxDisplayList* outer = nullptr;
    ASSERT_TRUE(client.EndRecording(&outer));
    outer->Call();
    // The first entry is the inner list's play at the end of its recording. The next two are the
    // outer list's play at the end of its own, and the last two come from outer->Call().
    const std::vector<std::string> expected = {"SetViewport 0,0,1,1", "SetViewport 0,0,1,1", "SetViewport 0,0,2,2",
                                               "SetViewport 0,0,1,1", "SetViewport 0,0,2,2"};
    EXPECT_EQ(expected, setup.Executed());
    EXPECT_EQ(0, client.GetWorker().GetPlaybackDepth());
    // The outer list keeps the inner one alive for as long as it lives.
    EXPECT_EQ(2, inner->GetRefCount());
    EXPECT_EQ(1, outer->GetRefCount());
    // The outer list goes first: its deletion drops its reference to the inner one, from 2 to 1,
    // and the test then releases the last.
    ThreadSharedObject::ReleaseWithDelete(outer);
    EXPECT_EQ(1, inner->GetRefCount());
    ThreadSharedObject::ReleaseWithDelete(inner);
}

TEST_P(ClientModes, ListsNestedDeeperThanThePlaybackStackStopTheirCallerWithOneError)
{
    ClientWithFake setup(GetParam());
    GfxDeviceClient& client = *setup.client;
    std::vector<GfxDisplayList*> lists;
    LogCapture log;
    // Each list calls the one before and then sets its own viewport: six levels when the last is
    // called, two more than the playback stack holds.
    for (int level = 0; level < 6; ++level)
    {
        ASSERT_TRUE(client.BeginRecording());
        if (!lists.empty())
            lists.back()->Call();
        client.SetViewport(RectInt{0, 0, level, level});
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list));
        lists.push_back(list);
    }
    // The play at the end of each recording also writes to the log, and list 4 is already five
    // levels deep, so errors may be reported before the call under test. Both counts are therefore
    // taken here. Executed() comes first, since errors from the render thread arrive only as it
    // works through the commands.
    const size_t before = setup.Executed().size();
    const size_t errorsBefore = log.Messages().size();
    lists.back()->Call();
    const std::vector<std::string> after = setup.Executed();
    ASSERT_EQ(errorsBefore + 1, log.Messages().size());
    // Lists 5 to 2 fill the four levels; list 2's call of list 1 finds none free, so list 2 stops
    // there and the lists above it go on.
    const std::vector<std::string> expected = {"SetViewport 0,0,3,3", "SetViewport 0,0,4,4", "SetViewport 0,0,5,5"};
    EXPECT_EQ(expected, std::vector<std::string>(after.begin() + ptrdiff_t(before), after.end()));
    // Each list is held by its caller and by the list that calls it, and by nothing else.
    for (size_t i = 0; i < lists.size(); ++i)
        EXPECT_EQ(i + 1 < lists.size() ? 2 : 1, lists[i]->GetRefCount()) << i;
    // The test comes before the decrement, so the body sees 5 down to 0 and the unsigned index is
    // never used after wrapping. Going from the outermost list down, each release first frees the
    // next list from its caller's reference.
    for (size_t i = lists.size(); i-- > 0;)
        ThreadSharedObject::ReleaseWithDelete(lists[i]);
}

TEST_P(ClientModes, AnUnknownCommandInAListStopsThatListOnly)
{
    ClientWithFake setup(GetParam());
    GfxDeviceClient& client = *setup.client;
    LogCapture log;
    ASSERT_TRUE(client.BeginRecording());
    client.SetViewport(RectInt{0, 0, 1, 1});
    // During a recording the current stream is the list's own, so this number lands between the
    // two viewports. The reader cannot know how long an unknown command is, so nothing after it in
    // the list can be read and viewport 2 is lost.
    client.GetCurrentStream().WriteValue(uint32_t(10093));
    client.SetViewport(RectInt{0, 0, 2, 2});
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list));
    client.SetViewport(RectInt{0, 0, 3, 3});
    const std::vector<std::string> expected = {"SetViewport 0,0,1,1", "SetViewport 0,0,3,3"};
    EXPECT_EQ(expected, setup.Executed());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Gfx command not handled: 10093 (Last command: 10023)", log.Messages()[0]);
    EXPECT_EQ(0, client.GetWorker().GetPlaybackDepth());
    // An unknown command in a list ends that list's play only: the worker goes on, and viewport 3
    // arrives. The same mistake directly in the ring stops the worker, as
    // AnUnknownCommandStopsTheRingWithOneErrorAndNothingWaitsForever shows.
    EXPECT_FALSE(client.GetWorker().IsStopped());
    EXPECT_EQ(1, list->GetRefCount());
    ThreadSharedObject::ReleaseWithDelete(list);
}

// Skinning, compute and cube and volume uploads run every frame in some scenes: they travel as commands
// with their data copied, and never borrow the context.
TEST_P(ClientModes, SkinningComputeAndCubeAndVolumeUploadsTravelAsCommands)
{
    ClientWithFake setup(GetParam());
    setup.Executed();
    // Taken as a baseline, because setting up the client may itself acquire the context. The
    // comparison at the end then covers just the calls of this test.
    const int acquiredBefore = setup.fake->acquired;
    GfxDeviceClient& client = *setup.client;
    int standIns[4] = {};
    auto* pose = reinterpret_cast<GPUSkinPoseBuffer*>(&standIns[0]);
    auto* buffer = reinterpret_cast<VertexBuffer*>(&standIns[1]);
    Matrix4x4f bones[2] = {Translation(1), Translation(2)};
    client.UpdateSkinPoseBuffer(pose, bones, 2);
    bones[1] = Translation(9); // copied at the call
    client.SkinOnGPU(VertexStreamSource{buffer, 40}, buffer, pose, buffer, 64, 4, 6, true);
    char faces[] = "abcdef";
    client.UploadTextureCube(3, reinterpret_cast<const uint8_t*>(faces), 6, 1, 1, 4, 1, 0, 0);
    faces[0] = 'X';
    client.UploadTexture3D(4, reinterpret_cast<const uint8_t*>("volume!!"), 8, 2, 2, 2, 4, 1, 0);
    client.CreateComputeBuffer(5, 2, 4, 2);
    client.SetComputeBufferData(5, "data", 4);
    client.CopyComputeBufferCount(5, 6, 12);
    client.SetRandomWriteTargetTexture(1, 7);
    client.SetRandomWriteTargetBuffer(2, 5);
    // The fake logs a texture as its first and third fields, giving t7@3, and a buffer or a write
    // as its first two, giving b5@1, b6@2 and w5@4.
    const ComputeTextureBinding textures[1] = {{7, 2, 3, 4}};
    const ComputeBufferBinding buffers[2] = {{5, 1, -1}, {6, 2, 0}};
    const ComputeRandomWriteBinding writes[1] = {{5, 4, -1}};
    client.UpdateComputeResources(ComputeResourceBindings{textures, 1, buffers, 2, writes, 1});
    char programName[] = "kernel";
    ComputeProgramHandle program = programName;
    client.DispatchComputeProgram(program, 8, 4, 1);
    // A null program is dropped by the client: the expected log has a single dispatch.
    client.DispatchComputeProgram(nullptr, 1, 1, 1);
    client.DrawProcedural(kPrimitiveTriangles, 3, 2);
    client.DrawProceduralIndirect(kPrimitiveTriangles, 5, 16);
    client.ClearRandomWriteTargets();
    uint8_t read[4] = {};
    // The result goes into the caller's array, so this call has to block until the device has
    // filled it, unlike the uploads before it.
    client.GetComputeBufferData(5, read, sizeof(read));
    EXPECT_EQ(0x5A, read[3]) << "the read waits for the render thread";
    client.DestroyComputeProgram(program);
    // The handle is taken by reference and cleared at the call, so the caller cannot dispatch a
    // destroyed program by accident.
    EXPECT_EQ(nullptr, program);
    client.DestroyComputeBuffer(5);
    // Buffer id 0 is ignored, so the log ends with the destruction of buffer 5.
    client.DestroyComputeBuffer(0);

    const std::vector<std::string> expected = {
        "UpdateSkinPoseBuffer 2 2.000000",
        "SkinOnGPU 40 64 4 6 1",
        "UploadTextureCube 3 6 1 1 'abcdef'",
        "UploadTexture3D 4 2x2x2 'volume!!'",
        "CreateComputeBuffer 5 2 4 2",
        "SetComputeBufferData 5 'data'",
        "CopyComputeBufferCount 5 6 12",
        "SetRandomWriteTargetTexture 1 7",
        "SetRandomWriteTargetBuffer 2 5",
        "UpdateComputeResources t7@3 b5@1 b6@2 w5@4",
        "DispatchComputeProgram kernel 8 4 1",
        "DrawProcedural " + std::to_string(kPrimitiveTriangles) + " 3 2",
        "DrawProceduralIndirect " + std::to_string(kPrimitiveTriangles) + " 5 16",
        "ClearRandomWriteTargets",
        "GetComputeBufferData 5",
        "DestroyComputeProgram kernel",
        "DestroyComputeBuffer 5",
    };
    EXPECT_EQ(expected, setup.Executed());
    EXPECT_EQ(acquiredBefore, setup.fake->acquired) << "nothing borrowed the context";
}

// A batch runs on the executing side; each mesh's own vertices and its indices travel by value, so the
// caller may reuse them at once.
TEST_P(ClientModes, DynamicBatchesCarryTheirMeshesByValue)
{
    ClientWithFake setup(GetParam());
    setup.Executed();
    const int acquiredBefore = setup.fake->acquired;
    GfxDeviceClient& client = *setup.client;
    // Two quads in one mesh; the second (vertices 4 to 7) is batched.
    float mesh[8][3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    uint16_t indices[6] = {4, 5, 6, 4, 6, 7};
    VertexChannelBindings bindings;
    bindings.Bind(kShaderChannelVertex, 0);
    client.BeginDynamicBatching(bindings, 0, 12, nullptr, 16, 16, kPrimitiveTriangles);
    // These indices count from the start of the mesh, and the range starts at vertex 4. The batch
    // must subtract that 4: 4, 5, 6, 4, 6, 7 becomes 0, 1, 2, 0, 2, 3.
    client.DynamicBatchMesh(Translation(10), mesh, 4, 4, indices, 6);
    mesh[5][0] = 77; // changed after the call
    uint16_t fastIndices[3] = {0, 3, 2}; // the fast form's indices count from its first vertex
    // The pointer already names the first vertex, so nothing is subtracted. The four vertices
    // batched before are added instead, turning 0, 3, 2 into 4, 7, 6.
    client.DynamicBatchMeshFast(Translation(20), mesh[4], 4, fastIndices, 3, 0);
    // Both index arrays change before the batch ends, and the expected indices still show the
    // values from the calls.
    indices[1] = 7;
    fastIndices[0] = 1;
    client.EndDynamicBatching(0);
    setup.Executed();

    const MemoryDynamicVBO& chunks = setup.fake->Memory();
    ASSERT_EQ(1u, chunks.draws.size());
    const RecordedDraw& draw = chunks.draws[0];
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 7, 6}), draw.indices);
    ASSERT_EQ(8u * 12u, draw.vertices.size());
    float x[8];
    for (int v = 0; v < 8; ++v)
        std::memcpy(&x[v], draw.vertices.data() + v * 12, 4);
    // Vertex 5 had x 1 when the first mesh was sent, and the translation of 10 gives 11. The
    // second mesh was sent after the change to 77, and its translation of 20 gives 97.
    EXPECT_EQ(11.0f, x[1]) << "the first mesh as it was at its call";
    EXPECT_EQ(97.0f, x[5]) << "the fast form's copy of the changed vertex";
    EXPECT_EQ(0.0f, client.GetWorldMatrix().Get(0, 3)) << "the batch leaves an identity world matrix";
    EXPECT_EQ(acquiredBefore, setup.fake->acquired) << "nothing borrowed the context";
}

// Every frame ends its geometry jobs: that and the releases of shared data go to the device after what
// was sent before them, without borrowing the context, and never into a recording (a list would
// release again at each call).
TEST_P(ClientModes, GeometryJobEndsAndSharedDataReleasesFollowTheCommandsBeforeThem)
{
    ClientWithFake setup(GetParam());
    setup.Executed();
    const int acquiredBefore = setup.fake->acquired;
    GfxDeviceClient& client = *setup.client;
    client.SetViewport(RectInt{0, 0, 1, 1});
    client.EndGeometryJob(7);
    client.EndAllGeometryJobs();
    ASSERT_TRUE(client.BeginRecording());
    client.ReleaseSharedVertexData(nullptr);
    client.ReleaseSharedTextureData(nullptr);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list));
    // The releases went to the device while the recording was open and not into the list. This
    // call therefore adds nothing, and each release is expected exactly once.
    list->Call();
    const std::vector<std::string> expected = {"SetViewport 0,0,1,1", "EndGeometryJob 7", "EndAllGeometryJobs",
                                               "ReleaseSharedVertexData", "ReleaseSharedTextureData"};
    EXPECT_EQ(expected, setup.Executed());
    EXPECT_EQ(acquiredBefore, setup.fake->acquired) << "nothing borrowed the context";
    ThreadSharedObject::ReleaseWithDelete(list);
}

TEST_P(ClientModes, PerDrawPropertyValuesTravelByValue)
{
    ClientWithFake setup(GetParam());
    setup.Executed();
    const int acquiredBefore = setup.fake->acquired;
    StreamPropertyValues block;
    // The last field is the offset of the value in words: property 11 takes the four words from 0,
    // property 12 the one at 4. The log shows these as 11@0 and 12@4.
    const ShaderPropertyEntry entries[2] = {{11, 1, 4, 0, 0, 1, 0}, {12, 1, 1, 0, 0, 1, 4}};
    const float words[5] = {1, 2, 3, 4, 5};
    block.Assign(entries, 2, words, 5);
    setup.client->SetShaderPropertyBlock(&block);
    block.Assign(entries, 1, words, 1); // changed after the call
    // Null is a command of its own that clears the block; it does not leave the previous values in
    // force.
    setup.client->SetShaderPropertyBlock(nullptr);
    const std::vector<std::string> expected = {"SetShaderPropertyBlock 11@0 12@4 1 2 3 4 5",
                                               "SetShaderPropertyBlock none"};
    EXPECT_EQ(expected, setup.Executed());
    EXPECT_EQ(acquiredBefore, setup.fake->acquired) << "nothing borrowed the context";
}

// Gives each known name its position counted from 1, so "_Own" is 1 and "_Data" is 6, and -1 for
// an unknown one. PatchTestValues::GetVector depends on "_Own" being 1 and "_Tint" being 2, so the
// order of the names matters.
int32_t PatchTestNameID(const char* name)
{
    static const char* const kNames[] = {"_Own", "_Tint", "_Fade", "_Turn", "_Ramp", "_Data"};
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(name, kNames[i]) == 0)
            return i + 1;
    return -1;
}

// "_Own" is the material's value (kind 0); every other name is a global value that a list fetches
// again at each call.
struct PatchTestValues : GpuProgramValueSource
{
    float own = 1, tint = 2, fade = 3, turn = 4;
    TextureID ramp = 5;
    int32_t data = 6;

    // Any id other than 1 and 2 gets the fade value. The four components count up from the chosen
    // value, so a tint of 2 yields 2, 3, 4, 5. The return value is the kind, which decides whether
    // a list fetches the value again.
    int GetVector(int32_t nameID, float out[4]) const override
    {
        const float value = nameID == 1 ? own : nameID == 2 ? tint : fade;
        for (int i = 0; i < 4; ++i)
            out[i] = value + float(i);
        return nameID == 1 ? 0 : 1;
    }
    // Element i is turn times i, so the default turn of 4 gives 0, 4, 8 up to 60, and another turn
    // changes the block.
    int GetMatrix(int32_t, float out[16]) const override
    {
        for (int i = 0; i < 16; ++i)
            out[i] = turn * float(i);
        return 2;
    }
    int GetTexture(int32_t, int32_t, TextureID& texture, int32_t& samplerState) const override
    {
        texture = ramp;
        samplerState = 3;
        return 1;
    }
    int GetBuffer(int32_t, int32_t& bufferID) const override
    {
        bufferID = data;
        return 4;
    }
};

// Builds a table with six parameters, collects one block of values for it and binds it to the
// vertex stage. The stages point into this object, so it has to outlive their use, and a copy
// would still point at the original's members.
class PatchedList
{
public:
    explicit PatchedList(bool withSource)
    {
        // The resolver is a static setting shared by all tables, so it is in place while the
        // parameters are added and finalized and is cleared again right after.
        GpuProgramParameterTable::SetNameResolver(&PatchTestNameID);
        table.AddVectorParam("_Own", 0, 0, 4, -1, nullptr);
        table.AddVectorParam("_Tint", 1, 0, 4, -1, nullptr);
        table.AddVectorParam("_Fade", 2, 0, 1, -1, nullptr);
        table.AddMatrixParam("_Turn", 3, 0, 4, 4, -1, nullptr);
        table.AddTextureParam("_Ramp", 2, -1, 2, nullptr);
        table.AddBufferParam(0, "_Data", 0, nullptr, kGfxRendererOpenGLES3);
        table.Finalize();
        GpuProgramParameterTable::SetNameResolver(nullptr);
        recorded = Collect(values);
        // The program pointer is just the table's address under another type, with no GpuProgram
        // behind it. A null source in the last field is what makes a recording with these stages
        // fail.
        stages[kGpuProgramVertex] = {reinterpret_cast<GpuProgram*>(&table), &table, recorded.data(),
                                     withSource ? &values : nullptr};
    }
    // Sizes the block from the finalized table and fills it from the given source. The tests use
    // it both for the recorded values and to work out what a later call should deliver.
    std::vector<uint8_t> Collect(const GpuProgramValueSource& source)
    {
        std::vector<uint8_t> block(table.GetValueSize());
        table.CollectValues(source, block.data(), nullptr, nullptr);
        return block;
    }

    GpuProgramParameterTable table;
    PatchTestValues values;
    std::vector<uint8_t> recorded;
    GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
};

// A list that binds programs fetches the global and built-in values again at each call; the
// material's own values stay as recorded.
TEST_P(ClientModes, AListFetchesItsPatchedValuesAgainAtEachCall)
{
    ClientWithFake setup(GetParam());
    GfxDeviceClient& client = *setup.client;
    PatchedList shader(true);
    ASSERT_TRUE(client.BeginRecording());
    client.SetShadersThreadable(shader.stages);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list));

    PatchTestValues later;
    later.own = 50, later.tint = 60, later.fade = 70, later.turn = 80, later.ramp = 90, later.data = 100;
    list->Call(&later);
    list->Call(); // no source: the recorded values
    PatchTestValues expected = later;
    // The own value is of kind 0, so the second play must still carry the recorded 1 and not the
    // later 50. The other five are fetched again, for example tint 60 in place of 2.
    expected.own = shader.values.own;
    setup.Executed();
    const std::vector<std::vector<uint8_t>> received = setup.fake->shaderValues;
    ASSERT_EQ(3u, received.size());
    EXPECT_EQ(shader.recorded, received[0]) << "the first play, at the end of the recording";
    EXPECT_EQ(shader.Collect(expected), received[1]);
    EXPECT_EQ(shader.recorded, received[2]);
    ThreadSharedObject::ReleaseWithDelete(list);
}

TEST_P(ClientModes, AListThatBindsProgramsWithoutTheirValueSourceIsNotKept)
{
    ClientWithFake setup(GetParam());
    PatchedList shader(false);
    ASSERT_TRUE(setup.client->BeginRecording());
    // The one difference from the test before is the missing value source. Such a list could not
    // fetch its values again at a later call, so EndRecording reports failure and gives null.
    setup.client->SetShadersThreadable(shader.stages);
    GfxDisplayList* list = nullptr;
    EXPECT_FALSE(setup.client->EndRecording(&list));
    EXPECT_EQ(nullptr, list);
}

// Bool() runs each ClientModes test with false and then true, and the names end in Direct or
// Threaded accordingly.
INSTANTIATE_TEST_SUITE_P(DirectAndThreaded, ClientModes, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Threaded" : "Direct"; });

TEST(ThreadedClient, OperationsRunOnTheRenderThreadAndBorrowingRunsOnTheCaller)
{
    ClientWithFake setup(true);
    setup.client->SetViewport(RectInt{0, 0, 1, 1});
    setup.Executed();
    EXPECT_FALSE(setup.fake->AllOn(pthread_self()));
    ClientWithFake direct(false);
    direct.client->SetViewport(RectInt{0, 0, 1, 1});
    direct.client->CreateIndexBuffer();
    EXPECT_TRUE(direct.fake->AllOn(pthread_self()));
}

// Direct, the real buffer decides what an empty chunk draws.
TEST(ThreadedClient, AChunkWithNothingWrittenIsNeitherSentNorDrawn)
{
    ClientWithFake setup(true);
    DynamicVBO* buffer = setup.client->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(buffer->GetChunk(16, 4, 0, kPrimitiveTriangles, chunk));
    buffer->ReleaseChunk(chunk, 0, 0);
    buffer->DrawChunk(chunk, VertexChannelBindings(), nullptr, 0, 0, 0, 0, 0);
    setup.Executed();
    EXPECT_TRUE(setup.fake->Memory().draws.empty());
}

TEST(ThreadedClient, NestedOwnershipMovesTheContextOnce)
{
    ClientWithFake setup(true);
    setup.Executed();
    const int acquiredAtStart = setup.fake->acquired;
    setup.client->AcquireThreadOwnership();
    setup.client->AcquireThreadOwnership();
    EXPECT_FALSE(setup.client->IsSerializing());
    setup.client->ReleaseThreadOwnership();
    // Acquisitions are counted: after one of the two releases the caller still owns the context,
    // and commands go into the ring again only after the last.
    EXPECT_FALSE(setup.client->IsSerializing());
    setup.client->ReleaseThreadOwnership();
    EXPECT_TRUE(setup.client->IsSerializing());
    // Main thread takes it once; the render thread takes it back once.
    EXPECT_EQ(acquiredAtStart + 2, setup.fake->acquired);
}

TEST(ThreadedClient, FencesReleaseWaitersAndAnUninsertedFenceIsRefused)
{
    ClientWithFake setup(true);
    GfxDeviceClient& client = *setup.client;
    EXPECT_EQ(1u, client.GetNextCPUFence());
    LogCapture log;
    // This number belongs to a fence not inserted yet, so waiting for it could last forever. The
    // client reports it and returns; the next InsertCPUFence then hands out that same number 1.
    client.WaitOnCPUFence(client.GetNextCPUFence());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("CPU fence is invalid or very old!", log.Messages()[0]);
    client.InsertCPUFence();
    const uint32_t second = client.InsertCPUFence();
    EXPECT_EQ(2u, second);
    client.WaitOnCPUFence(second);
    EXPECT_EQ(2u, client.GetWorker().GetCompletedFences());
    // A fence passed long ago returns at once.
    client.WaitOnCPUFence(1);
    EXPECT_EQ(1u, log.Messages().size());
}

TEST(ThreadedClient, PresentsKeepTheMainThreadAtMostOneFrameAhead)
{
    ClientWithFake setup(true);
    GfxDeviceClient& client = *setup.client;
    // Two presents before a frame begins: only the first asks for a signal, so the next begin waits
    // exactly once (a second wait would never return).
    client.PresentFrame();
    client.PresentFrame();
    client.BeginFrame();
    client.EndFrame();
    client.PresentFrame();
    client.BeginFrame();
    const std::vector<std::string> log = setup.Executed();
    EXPECT_EQ(3, std::count(log.begin(), log.end(), "PresentFrame"));
    EXPECT_EQ(3u, client.GetWorker().GetLastPresented());
    EXPECT_EQ(3u, client.GetPresentedFrameCount());
}

TEST(ThreadedClient, ASmallRingWrapsWithoutLosingACommand)
{
    // The smallest ring: 64-byte matrices and odd-sized texture lists wrap it many times over.
    ClientWithFake setup(true, GfxDeviceClient::kMinRingSize);
    std::vector<std::string> expected;
    // The matrices alone come to 2000 * 64 = 128000 bytes, nearly eight times the 16384 bytes of
    // this ring.
    for (int i = 0; i < 2000; ++i)
    {
        setup.client->SetWorldMatrix(Translation(float(i)));
        expected.push_back("SetWorldMatrix " + std::to_string(float(i)));
        const GfxTextureBinding binding = {i, 0, 0};
        setup.client->SetTextures(kGpuProgramVertex, 1, &binding);
        expected.push_back("SetTextures 0 " + std::to_string(i));
    }
    EXPECT_EQ(expected, setup.Executed());
}

// 32-bit FNV-1a: xor the byte in, then multiply, with unsigned wrap-around. The fake logs a
// checksum of the pixels it received, so both have to compute it the same way or the expected
// strings never match.
uint32_t Checksum(const std::vector<uint8_t>& bytes)
{
    uint32_t hash = 2166136261u;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 16777619u;
    return hash;
}

// Both sides keep waiting on each other in every way the client has (room in a small ring, data,
// fences, presents, the context); a lost wake-up hangs here until the test's time-out.
TEST(ThreadedClient, MixedWaitsNeverLoseAWakeUp)
{
    ClientWithFake setup(true, GfxDeviceClient::kMinRingSize);
    GfxDeviceClient& client = *setup.client;
    size_t expectedWorlds = 0;
    // The periods 3 and 7 mix the waits differently from frame to frame: 134 frames wait on their
    // fence, 58 move the context and 20 do both. In total 400 * 40 = 16000 world matrices must
    // arrive.
    for (int frame = 0; frame < 400; ++frame)
    {
        client.BeginFrame();
        for (int i = 0; i < 40; ++i)
            client.SetWorldMatrix(Translation(float(i)));
        expectedWorlds += 40;
        const uint32_t fence = client.InsertCPUFence();
        if (frame % 3 == 0)
            client.WaitOnCPUFence(fence);
        if (frame % 7 == 0)
        {
            client.AcquireThreadOwnership();
            client.ReleaseThreadOwnership();
        }
        client.EndFrame();
        client.PresentFrame();
    }
    const std::vector<std::string> log = setup.Executed();
    EXPECT_EQ(expectedWorlds, size_t(std::count_if(log.begin(), log.end(), [](const std::string& entry) {
                  // rfind with position 0 tries a match at the start alone, so this asks whether
                  // the entry begins with the name.
                  return entry.rfind("SetWorldMatrix", 0) == 0;
              })));
    EXPECT_EQ(400, std::count(log.begin(), log.end(), "PresentFrame"));
}

TEST(ThreadedClient, UploadsOfEverySizeCrossASmallRingIntactAndCopied)
{
    // Half of this ring is 8192 bytes: up to that the pixels travel inline, above it in 4096-byte
    // pieces, so an upload never needs more ring than one piece.
    ClientWithFake setup(true, GfxDeviceClient::kMinRingSize);
    std::vector<std::string> expected;
    // 8192 is the last size sent inline and 8193 the first sent in pieces. 10000 needs three
    // pieces, 40000 needs ten and is larger than the whole ring, and 1 and 5 are not multiples of
    // four.
    for (uint32_t size : {1u, 5u, 8191u, 8192u, 8193u, 10000u, 40000u})
    {
        std::vector<uint8_t> pixels(size);
        for (uint32_t i = 0; i < size; ++i)
            pixels[i] = uint8_t(i * 31 + size);
        setup.client->UploadTexture2D(7, 2, pixels.data(), size, int(size), 1, 4, 1, 0, 0, 0);
        expected.push_back("UploadTexture2D 7 " + std::to_string(size) + " " + std::to_string(size) + " " +
                           std::to_string(Checksum(pixels)));
        // The caller's memory is free again as soon as the call returns.
        std::fill(pixels.begin(), pixels.end(), 0xEE);
        // If the reader took a wrong number of bytes for the upload, it would misread this next
        // command.
        setup.client->SetViewport(RectInt{0, 0, int(size), 1});
        expected.push_back("SetViewport 0,0," + std::to_string(size) + ",1");
    }
    EXPECT_EQ(expected, setup.Executed());
}

// While the render thread is held, the main thread fills the ring and waits for room: that wait is the
// render thread's time and stays out of the main thread's frame time.
TEST(ThreadedClient, TimeWaitingForRingSpaceIsLeftOutOfTheFrameTime)
{
    ClientWithFake setup(true, GfxDeviceClient::kMinRingSize);
    GfxDeviceClient& client = *setup.client;
    // The gate has to be closed before the hold command is sent, or the render thread could pass
    // straight through it.
    setup.fake->gateOpen = false;
    const auto start = std::chrono::steady_clock::now();
    client.BeginFrameStats();
    client.SetReservedState(FakeRealDevice::kHoldValue);
    // Makes the hold command visible to the render thread now, so it is already held while the
    // loop below fills the ring.
    client.FlushCommands();
    // A second thread has to open the gate, because the main thread is itself stuck in SetViewport
    // once the ring is full. At 20 bytes a viewport that happens after roughly 800 of the 2000.
    std::thread opener(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            setup.fake->gateOpen = true;
        });
    for (int i = 0; i < 2000; ++i) // 40 KB of viewports through a 16 KB ring
        client.SetViewport(RectInt{0, 0, i, 1});
    client.EndFrameStats();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Joined before the first ASSERT, which returns from the test when it fails: destroying a
    // thread that is still joinable ends the process.
    opener.join();
    const double waited = client.GetCurrentStream().GetWriterWaitTime();
    ASSERT_GT(waited, 0.1);
    const float frameTime = client.GetFrameStats().GetFrameTiming().renderTime;
    // The wall time encloses the measured frame, so after taking off the wait it is an upper
    // bound; one millisecond is allowed for the clocks.
    EXPECT_LE(frameTime, wall - waited + 1e-3);
    EXPECT_LT(frameTime, 0.1f);
    setup.Executed();
}

TEST(ThreadedClient, DebugLabelsOfEveryLengthKeepTheStreamInStep)
{
    ClientWithFake setup(true, GfxDeviceClient::kMinRingSize);
    std::vector<std::string> expected;
    std::string label;
    int buffer = 0;
    for (int round = 0; round < 60; ++round)
    {
        // Lengths run from 0 to 8, covering the empty label and each remainder by four on both
        // sides of a word boundary. Round 10, for example, gives "k".
        label = std::string(size_t(round % 9), char('a' + round % 26));
        setup.client->SetTextureDebugLabel(round, label.c_str());
        expected.push_back("SetTextureDebugLabel " + std::to_string(round) + " '" + label + "'");
        setup.client->SetVertexBufferDebugLabel(reinterpret_cast<VertexBuffer*>(&buffer), label.c_str());
        expected.push_back("SetVertexBufferDebugLabel buffer '" + label + "'");
        // A label whose written and read sizes differed would shift the stream, and this viewport
        // would come out wrong.
        setup.client->SetViewport(RectInt{round, 0, 1, 1});
        expected.push_back("SetViewport " + std::to_string(round) + ",0,1,1");
    }
    EXPECT_EQ(expected, setup.Executed());
}

TEST(ThreadedClient, AnUnknownCommandStopsTheRingWithOneErrorAndNothingWaitsForever)
{
    ClientWithFake setup(true);
    GfxDeviceClient& client = *setup.client;
    client.SetViewport(RectInt{0, 0, 1, 1});
    LogCapture log;
    CommandStream& ring = client.GetCurrentStream();
    ring.WriteValue(uint32_t(10002));
    // The value was written past the client's own calls, so it has to be published by hand before
    // the render thread may read it.
    ring.PublishWrites();
    client.FinishRendering();
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Gfx command not handled: 10002 (Last command: 10023)", log.Messages()[0]);
    EXPECT_TRUE(client.GetWorker().IsStopped());
    // Later commands are dropped and waits return at once.
    client.SetViewport(RectInt{0, 0, 2, 2});
    client.FinishRendering();
    // The stopped worker will not execute this fence, so the wait has to notice the stop and not
    // wait for the count to rise.
    client.WaitOnCPUFence(client.InsertCPUFence());
    EXPECT_EQ(std::vector<std::string>{"SetViewport 0,0,1,1"}, setup.fake->Log());
}

TEST(DeviceWorker, TheRenderThreadIsNamedAndRunsAtNormalPriorityOnAnyProcessor)
{
    ClientWithFake setup(true);
    const Thread* thread = setup.client->GetWorker().GetThread();
    ASSERT_NE(nullptr, thread);
    EXPECT_STREQ("ZentuGfxDeviceWorker", thread->GetName());
    EXPECT_EQ(kNormalPriority, thread->GetPriority());
    EXPECT_EQ(-1, setup.client->GetWorker().GetThreadProcessor());
    // Without a render thread the device is registered for the calling thread.
    ClientWithFake direct(false);
    EXPECT_EQ(nullptr, direct.client->GetWorker().GetThread());
    EXPECT_EQ(direct.fake, GetRealGfxDevice());
    EXPECT_TRUE(CurrentThreadIsGraphicsThread());
}
} // namespace
