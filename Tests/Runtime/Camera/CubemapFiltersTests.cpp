/*
 * Checks blurring a cubemap's mip chain between two cubes, and blending two cubemaps into a third,
 * by looking at what was drawn. The fixture makes mipmapped cube render textures and registers
 * shaders by name; the tests then run a filter and read the recorded targets and the quad count.
 * Which mips went into which cube, and in what order, is the main evidence, together with the
 * return value: -1 for a failed blur, 0 for one that is not complete, 1 for a complete one.
 */
#include <gtest/gtest.h>

#include <set>

#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Tests/Runtime/Camera/ImageEffectTestSupport.h"

namespace
{
class CubemapFiltersTest : public ImageEffectTest
{
protected:
    RenderTexture* NewCube(int size)
    {
        RenderTexture* cube = NewTexture(size, size);
        cube->SetDimension(RenderTexture::kDimensionCube);
        cube->SetMipMap(true);
        return cube;
    }
    void NewFilterShaders()
    {
        NewShader("Hidden/CubeCopy", 1);
        NewShader("Hidden/CubeBlur", 1);
    }
    // The mips drawn into the cube, in order, one entry per mip however many faces.
    std::vector<int> MipsDrawnInto(const RenderTexture& cube)
    {
        // Consecutive draws into the same mip collapse to one entry, so six faces count once,
        // while a mip drawn again later appears again. Targets without a colour surface are
        // skipped, as they would otherwise match a cube that has none.
        std::vector<int> mips;
        for (const ImageEffectDevice::Target& target : Effects().targets)
            if (target.color != nullptr && target.color == cube.GetColorSurface() &&
                (mips.empty() || mips.back() != target.mip))
                mips.push_back(target.mip);
        return mips;
    }
};

TEST_F(CubemapFiltersTest, ABlurredChainAlternatesBetweenTheCubesAndCopiesTheOddMipsBack)
{
    NewFilterShaders();
    RenderTexture* a = NewCube(128);
    RenderTexture* b = NewCube(128);
    // The surfaces must exist before the filter runs, because MipsDrawnInto finds the draws by
    // colour surface.
    ASSERT_TRUE(a->Create() && b->Create());
    EXPECT_EQ(1, CopyCubemapWithBlur(a, b, false, 0x3F, 1, -1, false));
    // Blur: 1, 3, 5, 7 into B; 2, 4, 6 into A; then 1, 3, 5, 7 back into A.
    EXPECT_EQ((std::vector<int>{1, 3, 5, 7}), MipsDrawnInto(*b));
    EXPECT_EQ((std::vector<int>{2, 4, 6, 1, 3, 5, 7}), MipsDrawnInto(*a));
    // A cube of 128 has mips 0 to 7: seven blurred mips and four copied back, each with six faces,
    // make 66 quads.
    EXPECT_EQ((7 + 4) * 6, Effects().quads);
    EXPECT_EQ(2, a->GetSettings().m_FilterMode);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
}

TEST_F(CubemapFiltersTest, ACubeOfOneTexelHasNothingToBlur)
{
    NewFilterShaders();
    // A single texel means mip 0 is the whole chain, so the call gives 0 rather than the -1 of a
    // failure.
    EXPECT_EQ(0, CopyCubemapWithBlur(NewCube(1), NewCube(1), false, 0x3F, 0, -1, true));
    EXPECT_EQ(0, Effects().quads);
}

TEST_F(CubemapFiltersTest, WithoutFacesNothingIsDrawnButTheFilterModesStillChange)
{
    NewFilterShaders();
    RenderTexture* a = NewCube(16);
    RenderTexture* b = NewCube(16);
    EXPECT_EQ(0, CopyCubemapWithBlur(a, b, false, 0, 1, -1, true));
    EXPECT_EQ(0, Effects().quads);
    EXPECT_EQ(0, a->GetSettings().m_FilterMode);
    // The chain reached its smallest mip, so the finish ran: B samples trilinear.
    EXPECT_EQ(2, b->GetSettings().m_FilterMode);
}

TEST_F(CubemapFiltersTest, FinishingResamplesEveryMipOfAFromTheWholeChainInB)
{
    NewFilterShaders();
    RenderTexture* a = NewCube(8);
    RenderTexture* b = NewCube(8);
    ASSERT_TRUE(a->Create() && b->Create());
    // Only face 5 is in the mask, yet the result is 1: completeness asks for the last face and the
    // last mip, not for all six faces.
    EXPECT_EQ(1, CopyCubemapWithBlur(a, b, false, 1 << 5, 1, -1, true));
    // Blur 1 (B), 2 (A), 3 (B); finish copies 0 and 2 into B and resamples 1..3 into A.
    EXPECT_EQ((std::vector<int>{1, 3, 0, 2}), MipsDrawnInto(*b));
    EXPECT_EQ((std::vector<int>{2, 1, 2, 3}), MipsDrawnInto(*a));
    // One face only.
    std::set<int> faces;
    for (const ImageEffectDevice::Target& target : Effects().targets)
        if (target.color == a->GetColorSurface() || target.color == b->GetColorSurface())
            faces.insert(target.face);
    EXPECT_EQ(std::set<int>{5}, faces);
}

TEST_F(CubemapFiltersTest, WorkSpreadOverFramesIsCompleteOnlyWithTheLastMipAndFace)
{
    NewFilterShaders();
    RenderTexture* a = NewCube(8);
    RenderTexture* b = NewCube(8);
    // A size of 8 has mips 0 to 3. This call stops at mip 2, the next does mip 3 for faces 0 to 4,
    // and the last does mip 3 for face 5, which alone reports 1.
    EXPECT_EQ(0, CopyCubemapWithBlur(a, b, false, 0x3F, 1, 2, false));
    EXPECT_EQ(0, CopyCubemapWithBlur(a, b, false, 0x1F, 3, -1, false));
    EXPECT_EQ(1, CopyCubemapWithBlur(a, b, false, 0x20, 3, -1, false));
}

TEST_F(CubemapFiltersTest, MissingCubesOrShadersFail)
{
    RenderTexture* a = NewCube(8);
    // Runs before the shaders are registered, so the missing shaders make it fail; the next call
    // has them but lacks the second cube.
    EXPECT_EQ(-1, CopyCubemapWithBlur(a, a, false, 0x3F, 1, -1, true));
    NewFilterShaders();
    EXPECT_EQ(-1, CopyCubemapWithBlur(a, nullptr, false, 0x3F, 1, -1, true));
    // The blend shader is not among the filter shaders, and a blend reports its failure as 0, not
    // -1.
    EXPECT_EQ(0, BlendCubemaps(a, a, a, 0.5f));
}

TEST_F(CubemapFiltersTest, BlendingClampsTheFactorAndDrawsEveryMipAndFace)
{
    Shader* shader = NewShader("Hidden/CubeBlend", 1);
    RenderTexture* a = NewCube(4);
    RenderTexture* destination = NewCube(4);
    EXPECT_EQ(1, BlendCubemaps(a, a, destination, 1.5f));
    // A size of 4 has three mips (4, 2, 1), each drawn for six faces: 18 quads.
    EXPECT_EQ(3 * 6, Effects().quads);
    dynamic_array<Object*> materials;
    // The blend does not hand out its material, so it is looked up among the loaded materials by
    // its shader. The factor 1.5 must have reached it as 1.
    CollectObjectsOfClass(kClassMaterial, materials, false);
    Material* blend = nullptr;
    for (Object* object : materials)
        if (static_cast<Material*>(object)->GetShaderOrNull() == shader)
            blend = static_cast<Material*>(object);
    ASSERT_NE(nullptr, blend);
    FastPropertyName value;
    value.Init("_value");
    EXPECT_EQ(1.0f, blend->GetFloat(value));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
}
} // namespace
