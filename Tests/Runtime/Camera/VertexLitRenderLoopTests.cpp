/*
 * Checks the vertex-lit render loop at three levels: the draws and events a rendered frame logs,
 * the lightmap matrix it writes into the device's builtin values, and the comparators that sort
 * its passes. The frame tests add renderers, render once with the vertex-lit path, then compare
 * the filtered log as a whole list, so order counts as much as content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Camera/VertexLitRenderLoop.h"
#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Tests/Runtime/Camera/RenderPathLoopTestSupport.h"

namespace
{
class VertexLitLoopTest : public RenderPathLoopTest
{
protected:
    // Keeps log order and drops other lines. "vertex lights 0" is one of those, which is why the
    // first test searches the log itself for it.
    std::vector<std::string> Drawn()
    {
        std::vector<std::string> draws;
        for (const std::string& line : log)
            if (line.rfind("draw ", 0) == 0 || line.rfind("batch ", 0) == 0 || line == "event 10" ||
                line == "event 11" || line == "event 16" || line == "event 17")
                draws.push_back(line);
        return draws;
    }
};

TEST_F(VertexLitLoopTest, AlwaysAndVertexPassesDrawTwoNodesPerObjectNeverBatchedAcrossObjects)
{
    // Four passes are offered, but just Always and Vertex reach the log. Sorting by pass before
    // object gives a, b for Always and then a, b for Vertex.
    Material* both = NewMaterial(NewShader({{"Always", "Vertex", "ForwardBase", "VertexLM"}}));
    AddRenderer("a", {both}, 5.0f);
    AddRenderer("b", {both}, 6.0f);
    Render(Camera::kRenderPathVertexLit);
    EXPECT_EQ((std::vector<std::string>{"event 10", "draw a Always", "draw b Always", "draw a Vertex", "draw b Vertex",
                                        "event 11", "event 16", "event 17"}),
              Drawn());
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "vertex lights 0"));
}

TEST_F(VertexLitLoopTest, OnePassObjectsBatchAndShadersWithoutVertexLitSubshadersDrawNothing)
{
    Material* vertex = NewMaterial(NewShader({{"Vertex"}}));
    Material* forward = NewMaterial(NewShader({{"ForwardBase"}}, "Test/Forward"));
    AddRenderer("a", {vertex}, 5.0f);
    AddRenderer("b", {vertex}, 6.0f);
    AddRenderer("c", {forward}, 7.0f);
    Render(Camera::kRenderPathVertexLit);
    EXPECT_EQ((std::vector<std::string>{"event 10", "batch a b Vertex", "event 11", "event 16", "event 17"}), Drawn());
}

TEST_F(VertexLitLoopTest, TheLightmapMatrixCarriesALightmappedRenderersScaleAndOffset)
{
    Material* vertex = NewMaterial(NewShader({{"Vertex"}}));
    LoggingRenderer& renderer = AddRenderer("a", {vertex});
    renderer.SetLightmapScaleOffsetAt(Vector4f(0.5f, 0.25f, 0.1f, 0.2f), kStaticLightmap);
    const int kLightmapMatrix = 9;
    Matrix4x4f& matrix = Device().GetBuiltinParamValues().GetMatrix(kLightmapMatrix);

    // A scale and offset are already set here, but without a lightmap index they must have no
    // effect.
    SetLightmapMatrix(renderer, Device(), 0);
    EXPECT_TRUE(matrix.IsIdentity()) << "not lightmapped";
    renderer.SetLightmapIndexChecked(2, kStaticLightmap);
    SetLightmapMatrix(renderer, Device(), 0);
    // Scale lands on the diagonal and offset in the fourth column, so coordinate (1, 1) maps to
    // (0.6, 0.45).
    EXPECT_EQ(0.5f, matrix.Get(0, 0));
    EXPECT_EQ(0.25f, matrix.Get(1, 1));
    EXPECT_EQ(0.1f, matrix.Get(0, 3));
    EXPECT_EQ(0.2f, matrix.Get(1, 3));
    SetLightmapMatrix(renderer, Device(), 3);
    EXPECT_TRUE(matrix.IsIdentity()) << "statically batched meshes carry their own";
}

TEST(VertexLitPassOrderTest, StaticBatchKeysAscendAndTheShaderIsNoKey)
{
    RenderObjectEntry a{}, b{};
    // Equal queues leave the static batch key to decide.
    a.queue = b.queue = 2000;
    a.staticBatchKey = 1;
    b.staticBatchKey = 2;
    const RenderObjectEntry objects[] = {a, b};
    // The second field indexes the objects array: first refers to a (key 1), second to b (key 2).
    const VertexLitPassEntry first{nullptr, 0, kVertexLitFirstPass}, second{nullptr, 1, kVertexLitFirstPass};
    EXPECT_TRUE(VertexLitOpaquePassLess(objects, first, second));
    EXPECT_TRUE(VertexLitTransparentPassLess(objects, first, second));
    // Refers to a, whose key is smaller, yet must sort after second because it lacks the
    // first-pass flag.
    const VertexLitPassEntry later{nullptr, 0, 0};
    EXPECT_TRUE(VertexLitOpaquePassLess(objects, second, later)) << "first passes lead";
}
} // namespace
