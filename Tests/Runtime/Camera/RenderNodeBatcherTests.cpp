/*
 * Drives RenderNodeBatcher with probe renderers and checks which draws it merges, in what order
 * they come out and what reaches the device. Each probe appends a line of text to the fixture's
 * log when the batcher calls it, so one comparison of the log covers grouping, order and subset
 * numbers together. Collected nodes stay pending until a flush or a draw that cannot join them,
 * which is why a test flushes before it reads the final log. The last two tests skip the batcher
 * and call the draw state comparison and the LOD fade and transform sign setters directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"

namespace
{
// Writes every draw it receives into the shared log: "render <name> <subset>" or
// "batch <name> <count> <dynamic> [<node names>]".
class BatchProbeRenderer : public BaseRenderer
{
public:
    // The log is kept by reference and shared by all probes of a test, so it must outlive them;
    // its single order is what shows how draws of different renderers interleave.
    BatchProbeRenderer(std::vector<std::string>& log, const char* name, RendererType type, bool batchable)
        : BaseRenderer(type), m_Log(log), m_Name(name), m_Batchable(batchable)
    {
    }
    void Render(int subsetIndex, const VertexChannelBindings&) override
    {
        m_Log.push_back("render " + m_Name + " " + std::to_string(subsetIndex));
    }
    // Returning false here is how a test forces a draw out of batching whatever its type and pass.
    bool CanRenderBatched() const override { return m_Batchable; }
    void RenderBatched(const RenderNodeBatch& batch, const VertexChannelBindings&) override
    {
        std::string line =
            "batch " + m_Name + " " + std::to_string(batch.count) + (batch.dynamicBatching ? " on" : " off");
        // The cast holds because these tests add nothing but probes to a batcher. The first name
        // in the line is the renderer that got the call, the names after the flag are the nodes in
        // run order.
        for (uint32_t i = 0; i < batch.count; ++i)
            line += " " + static_cast<BatchProbeRenderer*>(batch.nodes[i].renderer)->m_Name;
        m_Log.push_back(line);
    }
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    int GetMaterial(int) const override { return 0; }
    void UpdateTransformInfo() override {}

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
    bool m_Batchable;
};

class RenderNodeBatcherTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        // The first two bindings have equal content but are separate objects, which lets the tests
        // use them as two different passes. The third binds normals only.
        positions.Bind(kShaderChannelVertex, 0);
        otherPass.Bind(kShaderChannelVertex, 0);
        noPositions.Bind(kShaderChannelNormal, 0);
    }

    // Everything but the matrix and the transform type stays zero. The x given here ends up in row
    // 0, column 3 of the world matrix, where a test can read it back from the device.
    VisibleNode NodeAt(float x, uint32_t transformType = 0)
    {
        VisibleNode node{};
        node.transformInfo.worldMatrix.SetTranslate(Vector3f(x, 0, 0));
        node.transformInfo.transformType = transformType;
        return node;
    }

    std::vector<std::string> log;
    VertexChannelBindings positions, otherPass, noPositions;
};

TEST_F(RenderNodeBatcherTest, RunsReachTheFirstRendererAndSingleNodesGoThroughRender)
{
    BatchProbeRenderer a(log, "a", kRendererTypeMesh, true), b(log, "b", kRendererTypeMesh, true);
    RenderNodeBatcher batcher;
    batcher.Flush(); // nothing collected: nothing happens
    EXPECT_TRUE(log.empty());

    // The two nodes have different subsets, 0 and 3, and still form one run. It is handed to a,
    // the renderer of the first node, with both nodes in the batch.
    batcher.Add(a, NodeAt(1), 0, positions);
    batcher.Add(b, NodeAt(2), 3, positions);
    batcher.Flush();
    // No build settings are loaded: the run still reaches RenderBatched, without merging.
    EXPECT_EQ((std::vector<std::string>{"batch a 2 off a b"}), log);

    log.clear();
    // A run of one node goes through Render with its own subset, although b could render batched.
    batcher.Add(b, NodeAt(5, 4), 7, positions);
    batcher.Flush();
    EXPECT_EQ((std::vector<std::string>{"render b 7"}), log);
    EXPECT_EQ(5.0f, Device().GetWorldMatrix().Get(0, 3)) << "the node's matrix is set for its draw";
    EXPECT_EQ(0u, batcher.GetPendingNodeCount());
}

TEST_F(RenderNodeBatcherTest, PassesRendererTypesAndUnbatchableDrawsEndRuns)
{
    BatchProbeRenderer m1(log, "m1", kRendererTypeMesh, true), m2(log, "m2", kRendererTypeMesh, true);
    BatchProbeRenderer s1(log, "s1", kRendererTypeSprite, true), s2(log, "s2", kRendererTypeSprite, true);
    BatchProbeRenderer lone(log, "lone", kRendererTypeMesh, false);
    RenderNodeBatcher batcher;
    // Traced through: m1 and m2 form a run, the sprite type ends it, s1 and s2 form the next, and
    // m1 with the other pass ends that one. Adding lone then draws the waiting m1 followed by lone
    // itself, so nothing is pending at the check.
    batcher.Add(m1, NodeAt(0), 0, positions);
    batcher.Add(m2, NodeAt(0), 0, positions);
    batcher.Add(s1, NodeAt(0), 0, positions); // another renderer type
    batcher.Add(s2, NodeAt(0), 0, positions);
    batcher.Add(m1, NodeAt(0), 1, otherPass);   // another pass
    batcher.Add(lone, NodeAt(0), 2, otherPass); // cannot render batched: drawn at once
    EXPECT_EQ(0u, batcher.GetPendingNodeCount());
    batcher.Add(m2, NodeAt(0), 4, noPositions); // the pass reads no positions
    batcher.Flush();
    // Five lines for seven nodes: two runs of two and three single draws, in the order in which
    // the nodes were added.
    EXPECT_EQ((std::vector<std::string>{"batch m1 2 off m1 m2", "batch s1 2 off s1 s2", "render m1 1", "render lone 2",
                                        "render m2 4"}),
              log);
}

TEST_F(RenderNodeBatcherTest, SwitchedOffBatchingStillHandsRunsOverAndImmediateDrawsLeaveTheRun)
{
    BatchProbeRenderer a(log, "a", kRendererTypeMesh, true), b(log, "b", kRendererTypeMesh, true);
    BatchProbeRenderer extra(log, "extra", kRendererTypeSprite, true);
    RenderNodeBatcher batcher;
    batcher.SetAllowDynamicBatching(false);
    batcher.Add(a, NodeAt(0), 0, positions);
    // This draw differs from the open run in both type and pass, so through Add it would have
    // ended the run. Here it is logged first, while a keeps waiting for b.
    batcher.RenderImmediate(extra, NodeAt(9), 5, otherPass);
    EXPECT_EQ(1u, batcher.GetPendingNodeCount()) << "the run, its pass and type are untouched";
    batcher.Add(b, NodeAt(0), 0, positions);
    batcher.Flush();
    EXPECT_EQ((std::vector<std::string>{"render extra 5", "batch a 2 off a b"}), log);
}

TEST_F(RenderNodeBatcherTest, PendingPropertiesReachTheDeviceAtTheStartOfAddBeforeTheRunCheck)
{
    BatchProbeRenderer a(log, "a", kRendererTypeMesh, true), b(log, "b", kRendererTypeMesh, true);
    RenderNodeBatcher batcher;
    // Opens a run before any property is pending, so that the second Add has both a run to join
    // and properties to apply.
    batcher.Add(a, NodeAt(0), 0, positions);
    FastPropertyName name;
    name.Init("_ProbeValue");
    batcher.GetPendingProperties().AddFloat(name, 2.0f);
    // Drops what the device recorded so far, so the count of one below belongs to the second Add
    // alone.
    Device().propertyBlocks.clear();
    batcher.Add(b, NodeAt(0), 0, positions);
    ASSERT_EQ(1u, Device().propertyBlocks.size());
    // Only the address of the block can be compared, since its entries are already gone by the
    // time the test looks.
    EXPECT_EQ(&batcher.GetPendingProperties(), Device().propertyBlocks[0]);
    EXPECT_TRUE(batcher.GetPendingProperties().GetEntries().empty()) << "emptied once applied";
    EXPECT_TRUE(log.empty()) << "applied without ending the run";
    EXPECT_EQ(2u, batcher.GetPendingNodeCount());

    // A routine about to write a per-object value draws what was collected first.
    batcher.FlushBeforePerObjectValue();
    EXPECT_EQ((std::vector<std::string>{"batch a 2 off a b"}), log);
}

TEST(RenderNodeDrawState, LodFadesCompareByKind)
{
    struct Case
    {
        float a, b;
        bool differs;
    };
    // Positive fades 0.03 apart count as equal and 0.07 apart as different, while negative ones
    // already differ at 0.002. Zero differs from a small fade of either sign, but not from
    // negative zero, and equal magnitudes of opposite sign differ.
    const Case cases[] = {
        {0.50f, 0.53f, false}, {0.50f, 0.57f, true}, {-0.5f, -0.5000005f, false}, {-0.5f, -0.502f, true},
        {0.0f, -0.0f, false},  {0.0f, 0.01f, true},  {0.0f, -0.01f, true},        {0.3f, -0.3f, true},
    };
    for (const Case& c : cases)
    {
        RenderNodeDrawState a{nullptr, nullptr, 0, 0, 0, c.a};
        // Copying first leaves the fade as the only difference, so the result can come from
        // nothing else.
        RenderNodeDrawState b = a;
        b.lodFade = c.b;
        EXPECT_EQ(c.differs, RenderNodeDrawState::Differs(a, b)) << c.a << " against " << c.b;
    }
    RenderNodeDrawState a{nullptr, nullptr, 0, 0, 0, 0.0f};
    RenderNodeDrawState mirrored = a;
    // With equal fades, a changed subshader word or property block hash is enough on its own to
    // separate two draws.
    mirrored.subshaderWord = kSubshaderOddNegativeScale;
    EXPECT_TRUE(RenderNodeDrawState::Differs(a, mirrored));
    RenderNodeDrawState otherBlock = a;
    otherBlock.propertyBlockHash = 12;
    EXPECT_TRUE(RenderNodeDrawState::Differs(a, otherBlock));
}

TEST_F(RenderNodeBatcherTest, LodFadeStateWritesTheFadeVectorAndOneKeyword)
{
    struct Case
    {
        float fade;
        Vector4f expected;
        bool crossfade, percentage;
    };
    // The first component is the magnitude of the fade and the second is that magnitude rounded
    // down to a sixteenth: 0.3 * 16 = 4.8 gives 4/16 = 0.25, and 0.2 * 16 = 3.2 gives 3/16 =
    // 0.1875. The sign picks the keyword, and zero picks none.
    const Case cases[] = {
        {0.3f, Vector4f(0.3f, 0.25f, 0, 0), true, false},
        {-0.2f, Vector4f(0.2f, 0.1875f, 0, 0), false, true},
        {0.0f, Vector4f(0, 0, 0, 0), false, false},
        {1.0f, Vector4f(1.0f, 0.9375f, 0, 0), true, false}, // the step is capped at 15/16
    };
    // Both keywords start enabled and the set is carried from case to case, so each call must also
    // switch off the keyword that does not apply.
    ShaderKeywordSet keywords;
    keywords.Enable(kLodFadeCrossfadeKeyword);
    keywords.Enable(kLodFadePercentageKeyword);
    for (const Case& c : cases)
    {
        SetLodFadeState(Device(), keywords, c.fade);
        EXPECT_EQ(c.expected, Device().GetBuiltinParamValues().GetVector(kShaderVecLODFade)) << c.fade;
        EXPECT_EQ(c.crossfade, keywords.IsEnabled(kLodFadeCrossfadeKeyword)) << c.fade;
        EXPECT_EQ(c.percentage, keywords.IsEnabled(kLodFadePercentageKeyword)) << c.fade;
    }
    // The constants have to agree with the indices the registry gives these names, or shaders and
    // engine would mean different keywords.
    EXPECT_EQ(kLodFadeCrossfadeKeyword, ShaderKeywordRegistry::GetOrCreate("LOD_FADE_CROSSFADE"));
    EXPECT_EQ(kLodFadePercentageKeyword, ShaderKeywordRegistry::GetOrCreate("LOD_FADE_PERCENTAGE"));

    // Setting true and then false shows that the sign is written both ways and does not stick at
    // -1.
    SetWorldTransformSign(Device(), true);
    EXPECT_EQ(-1.0f, Device().GetBuiltinParamValues().GetVector(37).w);
    SetWorldTransformSign(Device(), false);
    EXPECT_EQ(1.0f, Device().GetBuiltinParamValues().GetVector(37).w);
}
} // namespace
