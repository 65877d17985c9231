/*
 * Records commands into a RenderingCommandBuffer, executes them and checks what was drawn, bound,
 * logged and taken from the texture pool. A test appends commands through CommandBufferRecorder,
 * starts a LogCapture where messages matter, executes, and then reads the outcome from the
 * counting mesh or renderer, the device, the shader globals or the pool. The graphics caps, the
 * mesh resolver and the log-once history outlive a single test, so the fixture sets or clears them
 * before each test and puts them back afterwards. The later tests run buffers through event lists
 * and cameras, where reference counts and the return of temporaries matter.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/RenderEventCommandBufferLists.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/Fragscape/PassApply.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Tests/Runtime/Camera/CommandBufferRecorder.h"
#include "Tests/Runtime/Camera/ImageEffectTestSupport.h"

namespace
{
// A mesh of three sub-meshes that notes which sub-mesh each draw asked for; its ranges are empty, so
// the device draws nothing.
class CountingMesh : public DrawableMesh
{
public:
    // Three sub-meshes keep index 2, which the DrawMesh test asks for, within range.
    int GetSubMeshCount() const override { return 3; }
    uint32_t GetVertexCount() const override { return 3; }
    DrawBuffersRange GetSubMeshRange(int subMesh, bool) const override
    {
        drawnSubMeshes.push_back(subMesh);
        return DrawBuffersRange{};
    }
    bool PrepareBuffers(GfxDevice&, uint32_t, MeshBuffers& out) override
    {
        // Reports success with empty buffers, so that buffer preparation is never the reason for a
        // missing entry in drawnSubMeshes.
        out = MeshBuffers{};
        return true;
    }
    uint32_t GetChannelFlags() const override { return 0; }
    bool GetBatchingData(int, uint32_t, MeshBatchingData&) override { return false; }

    // Mutable because the const GetSubMeshRange writes it. It gains one entry per range lookup, so
    // a draw with two passes adds the same index twice.
    mutable std::vector<int> drawnSubMeshes;
};

// A renderer that is an object (as renderer components are): it notes each sub-mesh it is asked to
// draw and maps sub-mesh slots as a statically batched renderer would.
class CommandTestRenderer : public Object, public BaseRenderer
{
public:
    CommandTestRenderer() : Object(kMemBaseObject), BaseRenderer(kRendererTypeMesh) {}
    void Render(int subsetIndex, const VertexChannelBindings&) override
    {
        rendered.push_back(subsetIndex);
        // Row 1, column 3 is the y translation. It is read from the device during the draw, so it
        // shows which world matrix was set before Render was called.
        worldY.push_back(GetGfxDevice()->GetWorldMatrix().Get(1, 3));
    }
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    int GetMaterial(int) const override { return 0; }
    // The offset tells a mapped index from a raw slot: slot 1 must arrive in Render as 11, and a 1
    // there would mean the mapping was skipped.
    int GetSubsetIndex(int slot) const override { return slot + 10; }
    void UpdateTransformInfo() override
    {
        // Counts refreshes and moves the renderer to y = 3, the value that worldY then picks up.
        // The override leaves m_TransformDirty alone.
        ++transformUpdates;
        m_TransformInfo.worldMatrix = Matrix4x4f(Matrix4x4f::IdentityTag{});
        m_TransformInfo.worldMatrix.Get(1, 3) = 3.0f;
    }
    // Sets the flag by hand, as no real transform stands behind this renderer.
    void MarkMoved() { m_TransformDirty = true; }

    std::vector<int> rendered;
    std::vector<float> worldY;
    int transformUpdates = 0;
};

constexpr int kMeshID = 424242;
// ResolveTestMesh is a free function without access to the fixture, so the mesh reaches it through
// this pointer. It is valid only between SetUp and TearDown.
CountingMesh* s_Mesh = nullptr;
DrawableMesh* ResolveTestMesh(int instanceID)
{
    // Any other ID, 0 included, resolves to null; the missing-mesh case depends on that.
    return instanceID == kMeshID ? s_Mesh : nullptr;
}

// Commands carry a property as this index and not as text, so tests turn names into indices before
// recording.
int PropertyID(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name.index;
}

// Gives each test an empty buffer named "Outlines", the name that the expected log messages
// contain. The fixture holds one reference to it, which the reference counts in the tests include.
class RenderingCommandBufferTest : public ImageEffectTest
{
protected:
    void SetUp() override
    {
        ImageEffectTest::SetUp();
        // A message text is logged only once until this history is cleared, so a text logged by an
        // earlier test would otherwise be missing from this one's LogCapture.
        ClearLogMessageOnceHistory();
        s_Mesh = &m_Mesh;
        SetCommandBufferMeshResolver(&ResolveTestMesh);
        m_Buffer = ZentuNew<RenderingCommandBuffer>(kMemRenderer, "Outlines");
        // The copy must be taken before the two flags are forced on, or TearDown would put the
        // forced values back.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().hasInstancing = true;
        GetGraphicsCaps().hasComputeShaders = true;
    }
    void TearDown() override
    {
        // Textures still held go back to the pool while the buffer is certain to exist; the next
        // call gives up the fixture's reference to it.
        m_Buffer->ReleaseTempRenderTextures();
        m_Buffer->Release();
        RenderTexture::SetActive(nullptr);
        // The resolver is removed before the pointer it reads is cleared, and both before the base
        // fixture is torn down.
        SetCommandBufferMeshResolver(nullptr);
        s_Mesh = nullptr;
        GetGraphicsCaps() = m_SavedCaps;
        ClearLogMessageOnceHistory();
        ImageEffectTest::TearDown();
    }

    // Runs the stream from its start and leaves the commands in place, so calling it twice replays
    // the same commands, as two frames would.
    void Execute() { ExecuteCommandBuffer(*m_Buffer, GetShaderGlobalState()); }
    // Each call wraps the same buffer anew, so commands added through separate recorders follow
    // one another in the stream.
    CommandBufferRecorder Recorder() { return CommandBufferRecorder(*m_Buffer); }

    // Builds a draw with no property block, since the counts stay zero. Pass -1 asks for all
    // passes of the material.
    static DrawMeshCommand DrawMesh(int materialID, int pass, int subMesh = 0)
    {
        DrawMeshCommand command = {};
        // The matrix is stored by columns: 0, 5, 10 and 15 are the diagonal, and 12 is the x
        // translation. The value 7 makes the draw's matrix differ from identity in a place the
        // device can be asked for.
        command.matrix[0] = command.matrix[5] = command.matrix[10] = command.matrix[15] = 1.0f;
        command.matrix[12] = 7.0f;
        command.meshID = kMeshID;
        command.materialID = materialID;
        command.subMeshIndex = int16_t(subMesh);
        command.pass = int16_t(pass);
        return command;
    }
    void AddSetGlobalFloat(const char* name, float value)
    {
        Recorder().Add(kRenderCommandSetGlobalFloat, SetGlobalFloatCommand{PropertyID(name), value});
    }
    // Returns false and leaves value untouched when the property has no entry among the globals,
    // so callers give value a start of their own.
    bool GlobalFloat(const char* name, float& value)
    {
        FastPropertyName property;
        property.Init(name);
        const int32_t offset = GetShaderGlobalState().properties->FindFloat(property);
        if (offset < 0)
            return false;
        value = GetShaderGlobalState().properties->GetFloatAt(offset);
        return true;
    }
    // With two passes, 0 and 1 are valid, -1 draws twice and the 5 used in these tests is out of
    // range.
    Material* TwoPassMaterial() { return NewMaterial(NewShader("Test/TwoPasses", 2)); }

    CountingMesh m_Mesh;
    RenderingCommandBuffer* m_Buffer = nullptr;
    GraphicsCaps m_SavedCaps;
};

TEST_F(RenderingCommandBufferTest, AnUnknownCommandEndsTheExecutionNamingItAndTheOneBefore)
{
    // First command 20: nothing runs, and the previous command reads 15.
    Recorder().AddID(20);
    AddSetGlobalFloat("_CmdFirst", 1.0f);
    // Stays open over all three executions of this test, so the message count further down covers
    // both streams.
    LogCapture log;
    Execute();
    EXPECT_EQ(std::vector<std::string>{"Unknown RenderingCommandBuffer command: 20 (previous command: 15) in Outlines"},
              log.Messages());
    float value = 0.0f;
    // Passes when the property is absent as well as when it holds some other value, so a global
    // left over from elsewhere does not matter.
    EXPECT_FALSE(GlobalFloat("_CmdFirst", value) && value == 1.0f);

    // After a command that ran, it is named; the same text is not logged again.
    m_Buffer->GetCommands().clear();
    // This command is number 10, which the second message must name as the previous one.
    AddSetGlobalFloat("_CmdSecond", 2.0f);
    Recorder().AddID(99);
    AddSetGlobalFloat("_CmdThird", 3.0f);
    Execute();
    // The second run meets command 99 again with the same text, so the total stays at two: one
    // message for 20 and one for 99.
    Execute();
    ASSERT_EQ(2u, log.Messages().size());
    EXPECT_EQ("Unknown RenderingCommandBuffer command: 99 (previous command: 10) in Outlines", log.Messages()[1]);
    // Work done before the unknown command is kept; only what follows it is dropped.
    ASSERT_TRUE(GlobalFloat("_CmdSecond", value));
    EXPECT_EQ(2.0f, value);
    EXPECT_FALSE(GlobalFloat("_CmdThird", value) && value == 3.0f);
}

// An invalid pass skips its own draw but does not end the stream, since all three draws get to
// report.
TEST_F(RenderingCommandBufferTest, AnInvalidPassIsReportedOnceOverManyFramesForEachDrawKind)
{
    const int material = TwoPassMaterial()->GetInstanceID();
    DrawProceduralCommand procedural = {};
    procedural.materialID = material;
    procedural.pass = 5;
    procedural.vertexCount = 3;
    procedural.instanceCount = 1;
    DrawProceduralIndirectCommand indirect = {};
    indirect.materialID = material;
    indirect.pass = 5;
    Recorder().AddDraw(kRenderCommandDrawMesh, DrawMesh(material, 5), nullptr);
    Recorder().AddDraw(kRenderCommandDrawProcedural, procedural, nullptr);
    Recorder().AddDraw(kRenderCommandDrawProceduralIndirect, indirect, nullptr);
    LogCapture log;
    // Four runs of three bad draws make twelve failures but only three messages. The draw kind is
    // part of the text, so the once-only filter treats the kinds separately.
    for (int frame = 0; frame < 4; ++frame)
        Execute();
    EXPECT_EQ((std::vector<std::string>{"RenderingCommandBuffer: invalid pass index 5 in DrawMesh",
                                        "RenderingCommandBuffer: invalid pass index 5 in DrawProcedural",
                                        "RenderingCommandBuffer: invalid pass index 5 in DrawProceduralIndirect"}),
              log.Messages());
    // The pass is checked before the mesh is asked for a range, so not even a lookup is noted.
    EXPECT_TRUE(m_Mesh.drawnSubMeshes.empty());
    EXPECT_EQ(0, Device().proceduralDraws);
}

TEST_F(RenderingCommandBufferTest, DrawMeshDrawsTheSubMeshForEachAppliedPassAtItsMatrix)
{
    const int material = TwoPassMaterial()->GetInstanceID();
    struct Case
    {
        int pass;
        std::vector<int> drawn;
    };
    // Pass -1 applies both passes and looks up sub-mesh 2 twice, while pass 1 or 0 looks it up
    // once.
    for (const Case& c : {Case{-1, {2, 2}}, Case{1, {2}}, Case{0, {2}}})
    {
        SCOPED_TRACE(c.pass);
        m_Buffer->GetCommands().clear();
        m_Mesh.drawnSubMeshes.clear();
        Recorder().AddDraw(kRenderCommandDrawMesh, DrawMesh(material, c.pass, 2), nullptr);
        // Sets the x translation to 0 beforehand. The draw itself uses 7, so reading 0 after
        // Execute shows that the old matrix was put back.
        Device().SetWorldMatrix(Matrix4x4f(Matrix4x4f::IdentityTag()));
        Execute();
        EXPECT_EQ(c.drawn, m_Mesh.drawnSubMeshes);
        // The draw's matrix is gone again afterwards.
        EXPECT_EQ(0.0f, Device().GetWorldMatrix().Get(0, 3));
    }
    // A missing mesh or material draws nothing and says nothing.
    m_Buffer->GetCommands().clear();
    m_Mesh.drawnSubMeshes.clear();
    DrawMeshCommand noMesh = DrawMesh(material, -1);
    // ID 0 differs from kMeshID, so the resolver returns null for this draw. The draw after it has
    // the mesh but a material ID of 0.
    noMesh.meshID = 0;
    Recorder().AddDraw(kRenderCommandDrawMesh, noMesh, nullptr);
    Recorder().AddDraw(kRenderCommandDrawMesh, DrawMesh(0, -1), nullptr);
    LogCapture log;
    Execute();
    EXPECT_TRUE(m_Mesh.drawnSubMeshes.empty());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(RenderingCommandBufferTest, DrawRendererRendersTheMappedSubMeshAtTheRenderersMatrix)
{
    auto* renderer = ZentuNew<CommandTestRenderer>(kMemBaseObject);
    // The command stores an instance ID and no pointer, so the renderer needs an ID and an entry
    // in the object map before Execute can find it.
    TakeNextRuntimeInstanceID(*renderer);
    RegisterObjectInMapLocked(*renderer);
    const int material = TwoPassMaterial()->GetInstanceID();
    // The last two fields are the sub-mesh slot and the pass. Slot 1 with pass -1 renders index 11
    // twice per run; the next command fails on pass 5, and the one after it has no material.
    Recorder().Add(kRenderCommandDrawRenderer, DrawRendererCommand{renderer->GetInstanceID(), material, 1, -1});
    Recorder().Add(kRenderCommandDrawRenderer, DrawRendererCommand{renderer->GetInstanceID(), material, 0, 5});
    Recorder().Add(kRenderCommandDrawRenderer, DrawRendererCommand{renderer->GetInstanceID(), 0, 0, -1});
    LogCapture log;
    // Marked once for two runs. A refresh per draw would count four updates and a refresh per run
    // two, yet the test allows one.
    renderer->MarkMoved();
    Execute();
    Execute();
    // Two passes over two runs give four entries, all from the first command.
    EXPECT_EQ((std::vector<int>{11, 11, 11, 11}), renderer->rendered);
    EXPECT_EQ((std::vector<float>{3, 3, 3, 3}), renderer->worldY);
    // The transform is refreshed only when it was marked.
    EXPECT_EQ(1, renderer->transformUpdates);
    EXPECT_EQ(std::vector<std::string>{"RenderingCommandBuffer: invalid pass index 5 in DrawRenderer"}, log.Messages());
    DeleteObject(renderer);
}

// The block follows its draw command in the byte stream, so the reader must decide correctly
// whether one is there; otherwise it loses its place for everything after it.
TEST_F(RenderingCommandBufferTest, APropertyBlockIsReadOnlyWhenItHasPropertiesAndValues)
{
    const int material = TwoPassMaterial()->GetInstanceID();
    ShaderPropertyBlock block;
    FastPropertyName tint;
    tint.Init("_Tint");
    block.SetFloat(tint, 0.25f);
    Recorder().AddDraw(kRenderCommandDrawMesh, DrawMesh(material, 0), &block);
    // Properties without values: the block is absent and the next command follows at once.
    DrawMeshCommand countsOnly = DrawMesh(material, 1);
    // A reader that looked at propertyCount alone would take the bytes of the next command for a
    // block.
    countsOnly.propertyCount = 3;
    countsOnly.valueCount = 0;
    Recorder().Add(kRenderCommandDrawMesh, countsOnly);
    // Acts as a marker: it only takes effect if the reader stands exactly at its start after the
    // second draw.
    AddSetGlobalFloat("_AfterBlock", 5.0f);

    Device().propertyBlocks.clear();
    LogCapture log;
    Execute();
    EXPECT_TRUE(log.Messages().empty());
    // Each draw applies one pass and so leaves one entry: the first with a block, the second with
    // null.
    ASSERT_EQ(2u, Device().propertyBlocks.size());
    EXPECT_NE(nullptr, Device().propertyBlocks[0]);
    EXPECT_EQ(nullptr, Device().propertyBlocks[1]);
    EXPECT_EQ(2u, m_Mesh.drawnSubMeshes.size());
    float value = 0.0f;
    ASSERT_TRUE(GlobalFloat("_AfterBlock", value));
    EXPECT_EQ(5.0f, value);
}

TEST_F(RenderingCommandBufferTest, BuiltinTargetsOfTheCameraResolveOrWarn)
{
    // Type 2 without a camera target texture is the screen: it succeeds silently.
    RenderTexture* start = NewTexture(32, 32);
    // Gives the execution a known target to come back to, distinct from the back buffer.
    RenderTexture::SetActive(start);
    Recorder().Add(kRenderCommandSetRenderTarget, SetRenderTargetCommand{CommandBufferRecorder::Builtin(2), 0, -1});
    Recorder().Add(kRenderCommandClearTarget, ClearTargetCommand{{0, 0, 0, 1}, 7, 1.0f, 0});
    // Type 3 (the camera's depth texture) does not exist here.
    Recorder().Add(kRenderCommandSetRenderTarget, SetRenderTargetCommand{CommandBufferRecorder::Builtin(3), 0, -1});
    // Cleared after the setup, so that only target switches made by Execute are counted.
    Effects().targets.clear();
    LogCapture log;
    Execute();
    EXPECT_EQ(std::vector<std::string>{"CommandBuffer: built-in render texture type 3 not found while executing "
                                       "Outlines (SetRenderTarget)"},
              log.Messages());
    // One switch goes to the screen and one back to the start texture. The failed type 3 adds no
    // switch of its own.
    ASSERT_EQ(2u, Effects().targets.size());
    EXPECT_EQ(Device().GetBackBufferColorSurface(), Effects().targets[0].color);
    // The camera's targets are back afterwards.
    EXPECT_EQ(start->GetColorSurface(), Effects().targets[1].color);
    EXPECT_EQ(start, RenderTexture::GetActive());
}

// Both commands name the same temporary, but the command's name is part of each text. Two runs
// therefore give two messages and not one or four.
TEST_F(RenderingCommandBufferTest, AMissingTemporaryWarnsAndLeavesTheTargetsAlone)
{
    const int name = PropertyID("_NotYetMade");
    Recorder().Add(kRenderCommandSetRenderTarget,
                   SetRenderTargetCommand{CommandBufferRecorder::Temporary(name), 0, -1});
    Recorder().Add(kRenderCommandSetGlobalTexture,
                   SetGlobalTextureCommand{PropertyID("_Grab"), CommandBufferRecorder::Temporary(name)});
    Effects().targets.clear();
    LogCapture log;
    Execute();
    Execute();
    EXPECT_EQ((std::vector<std::string>{
                  "CommandBuffer: temporary render texture _NotYetMade not found while executing Outlines "
                  "(SetRenderTarget)",
                  "CommandBuffer: temporary render texture _NotYetMade not found while executing Outlines "
                  "(SetGlobalTexture)"}),
              log.Messages());
    // Nothing was switched, so nothing is restored either.
    EXPECT_TRUE(Effects().targets.empty());
}

TEST_F(RenderingCommandBufferTest, CommandsAfterATargetSwitchDrawIntoItAndTheStartTargetsComeBack)
{
    RenderTexture* start = NewTexture(16, 16);
    RenderTexture* other = NewTexture(64, 64);
    // The same mip and face arguments as in the command, so the restore can be checked against a
    // known mip of 0.
    RenderTexture::SetActive(start, 0, -1);
    Recorder().Add(kRenderCommandSetRenderTarget,
                   SetRenderTargetCommand{CommandBufferRecorder::Texture(other->GetInstanceID()), 0, -1});
    Recorder().Add(kRenderCommandClearTarget, ClearTargetCommand{{1, 0, 0, 1}, 1, 1.0f, 0});
    Effects().targets.clear();
    Execute();
    ASSERT_EQ(2u, Effects().targets.size());
    EXPECT_EQ(other->GetColorSurface(), Effects().targets[0].color);
    EXPECT_EQ(start->GetColorSurface(), Effects().targets[1].color);
    EXPECT_EQ(0, Effects().targets[1].mip);
    EXPECT_EQ(start, RenderTexture::GetActive());
    // Going back to the start target must not clear it, so the recorded clear remains the only
    // one.
    EXPECT_EQ(1u, Device().CallsStartingWith("Clear").size());
}

// Asking again for a name already in use adds a second texture and does not replace the first.
// Releasing the name frees the oldest one.
TEST_F(RenderingCommandBufferTest, TwoTemporariesOfOneNameAreBothKeptAndReleasedInTurn)
{
    const int name = PropertyID("_Blurred");
    const GetTemporaryRTCommand get = {name, 64, 32, 0, 0, 0, 0, 1};
    Recorder().Add(kRenderCommandGetTemporaryRT, get);
    Recorder().Add(kRenderCommandGetTemporaryRT, get);
    Execute();
    ASSERT_EQ(2u, m_Buffer->GetTemporaries().size());
    RenderTexture* second = m_Buffer->GetTemporaries()[1].texture;
    EXPECT_NE(m_Buffer->GetTemporaries()[0].texture, second);
    EXPECT_EQ(2, PoolInUse());
    EXPECT_EQ(0, second->GetSettings().m_FilterMode);

    // Temporaries belong to the buffer and not to its commands, so emptying the stream keeps both
    // textures alive for the release that follows.
    m_Buffer->GetCommands().clear();
    Recorder().Add(kRenderCommandReleaseTemporaryRT, ReleaseTemporaryRTCommand{name});
    Execute();
    ASSERT_EQ(1u, m_Buffer->GetTemporaries().size());
    // The texture acquired second is the one left, which shows that the first went back.
    EXPECT_EQ(second, m_Buffer->GetTemporaries()[0].texture);
    EXPECT_EQ(1, PoolInUse());

    // The end of the camera's rendering gives back the rest.
    RenderEventCommandBufferLists lists(23);
    lists.AddCommandBuffer(4, *m_Buffer);
    // Reaches the buffer through the list, without any release command in its stream.
    lists.ReleaseAllTempRenderTextures();
    EXPECT_TRUE(m_Buffer->GetTemporaries().empty());
    EXPECT_EQ(0, PoolInUse());
    // Drops the list's reference, leaving the fixture's own for TearDown.
    lists.RemoveAll();
}

TEST_F(RenderingCommandBufferTest, ATemporaryThePoolRefusesIsSkippedAndLaterNamedAsNotFound)
{
    const int name = PropertyID("_Refused");
    // Anti-aliasing 3 is no valid sample count: the pool gives nothing.
    Recorder().Add(kRenderCommandGetTemporaryRT, GetTemporaryRTCommand{name, 64, 64, 0, 0, 1, 0, 3});
    Recorder().Add(kRenderCommandSetRenderTarget,
                   SetRenderTargetCommand{CommandBufferRecorder::Temporary(name), 0, -1});
    LogCapture log;
    Execute();
    // The first run logs both texts, the failed creation and then the failed lookup; the second
    // run adds nothing.
    Execute();
    EXPECT_EQ((std::vector<std::string>{
                  "CommandBuffer: temporary render texture _Refused (64x64) could not be created while executing "
                  "Outlines",
                  "CommandBuffer: temporary render texture _Refused not found while executing Outlines "
                  "(SetRenderTarget)"}),
              log.Messages());
    // A refused request leaves no null entry behind, which is why the lookup reports the name as
    // not found.
    EXPECT_TRUE(m_Buffer->GetTemporaries().empty());
}

TEST_F(RenderingCommandBufferTest, ABlitFromATemporaryIntoTheCameraTargetRestoresTheTargets)
{
    // The only shader this test registers; it makes no material for the blit.
    NewShader("Hidden/BlitCopy", 1);
    RenderTexture* start = NewTexture(16, 16);
    RenderTexture::SetActive(start);
    const int name = PropertyID("_Source");
    Recorder().Add(kRenderCommandGetTemporaryRT, GetTemporaryRTCommand{name, 32, 32, 0, 0, 1, 0, 1});
    Recorder().Add(kRenderCommandBlit,
                   BlitCommand{CommandBufferRecorder::Temporary(name), CommandBufferRecorder::Builtin(2), 0, 0, 0});
    Execute();
    // One quad shows that the copy was drawn, so the restored target is not just the result of a
    // skipped blit.
    EXPECT_EQ(1, Effects().quads);
    EXPECT_EQ(start, RenderTexture::GetActive());
}

TEST_F(RenderingCommandBufferTest, TheStencilSwitchIsOnWhileRunningAndRestoredAfter)
{
    // Static because the callback captures nothing, and so can only reach variables with static
    // storage.
    static bool s_SeenStencil = false;
    Recorder().Add(kRenderCommandIssuePluginEvent,
                   IssuePluginEventCommand{[](GfxDevice*, int eventID)
                                           { s_SeenStencil = Fragscape::g_ShaderPassStencilEnabled && eventID == 9; },
                                           9, 0});
    // Starts from off, so the value seen inside can only come from Execute, and off afterwards
    // means restored, not merely left on.
    Fragscape::g_ShaderPassStencilEnabled = false;
    Execute();
    EXPECT_TRUE(s_SeenStencil);
    EXPECT_FALSE(Fragscape::g_ShaderPassStencilEnabled);
    // The switch is global, so it is turned on again for whatever runs next.
    Fragscape::g_ShaderPassStencilEnabled = true;
}

// Both buffers write the same property, so the value left at the end tells which ran last.
TEST_F(RenderingCommandBufferTest, EventListsRunInOrderAndHoldOneReferenceEach)
{
    RenderingCommandBuffer* second = ZentuNew<RenderingCommandBuffer>(kMemRenderer, "Second");
    AddSetGlobalFloat("_Order", 1.0f);
    CommandBufferRecorder(*second).Add(kRenderCommandSetGlobalFloat, SetGlobalFloatCommand{PropertyID("_Order"), 2.0f});
    // Four events have indices 0 to 3, so adding to index 4 must be refused without taking a
    // reference.
    RenderEventCommandBufferLists lists(4);
    lists.AddCommandBuffer(2, *m_Buffer);
    lists.AddCommandBuffer(2, *second);
    lists.AddCommandBuffer(4, *second); // no such event
    second->Release();                  // the list's reference keeps it
    // The fixture and the list make two. The other buffer has the list's reference only; had event
    // 4 been accepted, it would have two as well.
    EXPECT_EQ(2, m_Buffer->GetReferenceCount());
    EXPECT_EQ(1, second->GetReferenceCount());

    lists.ExecuteEvent(2, GetShaderGlobalState());
    float value = 0.0f;
    ASSERT_TRUE(GlobalFloat("_Order", value));
    EXPECT_EQ(2.0f, value);

    // Drops the last reference to the second buffer, which must not be touched after this.
    lists.RemoveAllForEvent(2);
    EXPECT_TRUE(lists.GetBuffers(2).empty());
    EXPECT_EQ(1, m_Buffer->GetReferenceCount());
}

TEST_F(RenderingCommandBufferTest, ACutStreamStopsWithoutReadingPastItsEnd)
{
    AddSetGlobalFloat("_BeforeCut", 1.0f);
    // Writes the command number without its payload, so the reader has to compare the remaining
    // bytes with the payload size before it reads.
    Recorder().AddID(kRenderCommandSetGlobalMatrix);
    m_Buffer->GetCommands().push_back(0); // one byte of a 68-byte payload
    LogCapture log;
    Execute();
    EXPECT_EQ(std::vector<std::string>{"RenderingCommandBuffer: command 12 cut short in Outlines"}, log.Messages());
    float value = 0.0f;
    // The cut affects only the command it falls in; the one before has already run.
    EXPECT_TRUE(GlobalFloat("_BeforeCut", value));
}
TEST_F(RenderingCommandBufferTest, TheEndOfACameraRenderGivesBackItsAndItsShadowedLightsTemporaries)
{
    Recorder().Add(kRenderCommandGetTemporaryRT, GetTemporaryRTCommand{PropertyID("_CameraOwn"), 32, 32, 0, 0, 1, 0, 1});
    RenderingCommandBuffer* lightBuffer = ZentuNew<RenderingCommandBuffer>(kMemRenderer, "Light");
    CommandBufferRecorder(*lightBuffer)
        .Add(kRenderCommandGetTemporaryRT, GetTemporaryRTCommand{PropertyID("_LightOwn"), 16, 16, 0, 0, 1, 0, 1});
    RenderEventCommandBufferLists lightLists(4);
    lightLists.AddCommandBuffer(1, *lightBuffer);
    // From here the light's list holds the only reference, so lightBuffer stays usable until
    // lightLists is emptied.
    lightBuffer->Release();
    m_Camera->GetCommandBuffers().AddCommandBuffer(kCameraEventAfterEverything, *m_Buffer);
    m_Camera->GetCommandBuffers().ExecuteEvent(kCameraEventAfterEverything, GetShaderGlobalState());
    lightLists.ExecuteEvent(1, GetShaderGlobalState());
    EXPECT_EQ(2, PoolInUse());

    CullResults results;
    CulledLight light{};
    light.commandBuffers = &lightLists;
    results.culledLights.lights.push_back(light);
    // The cleanup gets to the light through this entry, which must lead to the only culled light
    // in the results.
    results.shadowedLights.push_back(ShadowedLight{});
    m_Camera->CleanupAfterRender(results);
    EXPECT_EQ(0, PoolInUse());
    EXPECT_TRUE(m_Buffer->GetTemporaries().empty());
    EXPECT_TRUE(lightBuffer->GetTemporaries().empty());
    // Comes after the last look at lightBuffer, since it drops that buffer's final reference.
    lightLists.RemoveAll();
    m_Camera->GetCommandBuffers().RemoveAll();
}

TEST_F(RenderingCommandBufferTest, ACameraDropsItsCommandBuffersWhenItGoes)
{
    Camera& camera = NewCamera("Short-lived");
    camera.GetCommandBuffers().AddCommandBuffer(kCameraEventAfterEverything, *m_Buffer);
    camera.GetCommandBuffers().AddCommandBuffer(kCameraEventBeforeImageEffects, *m_Buffer);
    // One reference from the fixture and one for each of the two events. Deleting the camera must
    // give back exactly those two.
    EXPECT_EQ(3, m_Buffer->GetReferenceCount());
    DeleteCamera(camera);
    EXPECT_EQ(1, m_Buffer->GetReferenceCount());
}

// A camera render with the camera's own buffers: each runs at its event, and what it acquired is back
// in the pool once the render is over.
TEST_F(RenderingCommandBufferTest, ACameraRenderRunsItsBuffersAndEndsWithoutTheirTemporaries)
{
    const int name = PropertyID("_Scratch");
    Recorder().Add(kRenderCommandGetTemporaryRT, GetTemporaryRTCommand{name, 32, 32, 0, 0, 1, 0, 1});
    AddSetGlobalFloat("_AfterEverything", 20.0f);
    RenderingCommandBuffer* before = ZentuNew<RenderingCommandBuffer>(kMemRenderer, "Before");
    CommandBufferRecorder(*before).Add(kRenderCommandSetGlobalFloat,
                                       SetGlobalFloatCommand{PropertyID("_BeforeFinalEffects"), 18.0f});
    // The buffers are added against the order of their events; the event and not the order of
    // adding decides when each one runs.
    m_Camera->GetCommandBuffers().AddCommandBuffer(kCameraEventAfterEverything, *m_Buffer);
    m_Camera->GetCommandBuffers().AddCommandBuffer(kCameraEventBeforeImageEffects, *before);
    before->Release();
    CullResults results;
    m_Camera->Cull(results);
    // Takes the results that Cull has just filled, so the two calls must stay in this order.
    m_Camera->RenderAfterCull(results, GetShaderGlobalState(), Camera::kRenderFlagSetRenderTargets);
    results.SyncFences();
    float value = 0.0f;
    EXPECT_TRUE(GlobalFloat("_AfterEverything", value));
    EXPECT_EQ(20.0f, value);
    EXPECT_TRUE(GlobalFloat("_BeforeFinalEffects", value));
    EXPECT_EQ(18.0f, value);
    EXPECT_TRUE(m_Buffer->GetTemporaries().empty());
    // Nothing here releases the texture by hand, so an empty pool shows that the render did it at
    // its end.
    EXPECT_EQ(0, PoolInUse());
}
} // namespace
