/*
 * Checks which render state a device ends up applying for a given request. The Create calls turn
 * descriptions into state objects, and equal descriptions share one object, so the tests compare
 * pointers. Setting a raster state may apply another object than the requested one, with the
 * global depth bias added or the cull mode forced; GetCurrentRasterState returns the one applied.
 * Each test, and each row of a case table, has its own device, so no bias or forced mode carries
 * over.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
TEST(RenderStateObjects, SameDescriptionSamePointerAnyByteDifferent)
{
    GfxDevice device;
    GfxBlendState blend;
    blend.srcBlend = kBlendSrcAlpha;
    blend.dstBlend = kBlendOneMinusSrcAlpha;
    const DeviceBlendState* first = device.CreateBlendState(blend);
    EXPECT_EQ(first, device.CreateBlendState(blend));
    EXPECT_EQ(kBlendSrcAlpha, first->sourceState.srcBlend);
    // One changed field is enough for a separate object, as with stencilPassOpBack below.
    GfxBlendState alphaToMask = blend;
    alphaToMask.alphaToMask = 1;
    EXPECT_NE(first, device.CreateBlendState(alphaToMask));

    GfxDepthState depth(false, kFuncLess);
    EXPECT_EQ(device.CreateDepthState(depth), device.CreateDepthState(GfxDepthState(false, kFuncLess)));
    EXPECT_NE(device.CreateDepthState(depth), device.CreateDepthState(GfxDepthState(true, kFuncLess)));
    GfxStencilState stencil;
    GfxStencilState backFace = stencil;
    backFace.stencilPassOpBack = kStencilOpReplace;
    EXPECT_EQ(device.CreateStencilState(stencil), device.CreateStencilState(GfxStencilState()));
    EXPECT_NE(device.CreateStencilState(stencil), device.CreateStencilState(backFace));
    EXPECT_EQ(device.CreateRasterState(GfxRasterState(kCullBack, 1, 0.5f)),
              device.CreateRasterState(GfxRasterState(kCullBack, 1, 0.5f)));
}

TEST(RenderStateObjects, WriteMaskIsClampedToFifteen)
{
    GfxDevice device;
    GfxBlendState all;
    GfxBlendState tooWide = all;
    tooWide.renderTargetWriteMask = 0xFF;
    const DeviceBlendState* state = device.CreateBlendState(tooWide);
    // The mask is brought down to 15 before the lookup, so 0xFF finds the object of the default
    // description instead of adding a second one.
    EXPECT_EQ(device.CreateBlendState(all), state);
    EXPECT_EQ(15u, state->sourceState.renderTargetWriteMask);
    EXPECT_TRUE(state->sourceState.IsBlendingOff());
}

// One row: the requested bias, the global bias and slope, and what must be applied. The requested
// slope is 0.25 in each row.
struct BiasCase
{
    int32_t depthBias;
    float globalBias;
    float globalSlope;
    int32_t appliedBias;
    float appliedSlope;
};

TEST(RenderStateRaster, GlobalBiasIsAddedAndTruncatedTowardZero)
{
    // The negative sums tell truncation from rounding down: floor would turn -0.5 into -1 and
    // -2.75 into -3.
    const BiasCase cases[] = {
        {1, 0.5f, 0.0f, 1, 0.25f},  // 1.5 -> 1
        {1, -1.5f, 0.0f, 0, 0.25f}, // -0.5 -> 0
        {-2, -0.75f, 1.0f, -2, 1.25f}, // -2.75 -> -2, slope 0.25 + 1
        {3, 0.0f, 0.0f, 3, 0.25f},  // no global bias: the state as requested
    };
    for (const BiasCase& c : cases)
    {
        GfxDevice device;
        device.SetGlobalDepthBias(c.globalBias, c.globalSlope);
        device.SetRasterState(device.CreateRasterState(GfxRasterState(kCullBack, c.depthBias, 0.25f)));
        const GfxRasterState& applied = device.GetCurrentRasterState()->sourceState;
        EXPECT_EQ(c.appliedBias, applied.depthBias) << c.depthBias << " + " << c.globalBias;
        EXPECT_EQ(kCullBack, applied.cullMode);
        EXPECT_EQ(c.appliedSlope, applied.slopeScaledDepthBias);
    }
}

TEST(RenderStateRaster, ForcedCullKeepsTheBiasesUntilInvalidated)
{
    GfxDevice device;
    const DeviceRasterState* requested = device.CreateRasterState(GfxRasterState(kCullBack, 2, 1.5f));
    device.SetRasterState(requested);
    EXPECT_EQ(requested, device.GetCurrentRasterState());

    // Forcing re-applies the current state at once.
    device.SetForceCullMode(kCullOff);
    const DeviceRasterState* forced = device.GetCurrentRasterState();
    EXPECT_EQ(kCullOff, forced->sourceState.cullMode);
    EXPECT_EQ(2, forced->sourceState.depthBias);
    EXPECT_EQ(1.5f, forced->sourceState.slopeScaledDepthBias);
    // The forced variant is one of the shared objects too, so asking for its description gives the
    // same pointer.
    EXPECT_EQ(forced, device.CreateRasterState(GfxRasterState(kCullOff, 2, 1.5f)));

    device.SetRasterState(device.CreateRasterState(GfxRasterState(kCullFront, 0, 0.0f)));
    EXPECT_EQ(kCullOff, device.GetCurrentRasterState()->sourceState.cullMode);

    // Invalidating drops the forced mode, with -1 meaning none, and the requested object is then
    // applied unchanged.
    device.InvalidateState();
    EXPECT_EQ(-1, device.GetForceCullMode());
    device.SetRasterState(requested);
    EXPECT_EQ(requested, device.GetCurrentRasterState());
}

TEST(RenderStateRaster, GlobalBiasThenForcedCull)
{
    GfxDevice device;
    device.SetGlobalDepthBias(1.0f, 0.5f);
    device.SetForceCullMode(kCullFront);
    device.SetRasterState(device.CreateRasterState(GfxRasterState(kCullBack, 1, 1.0f)));
    // Both changes combine: bias 1 + 1 = 2, slope 1 + 0.5 = 1.5, and front culling replaces back.
    EXPECT_EQ(device.CreateRasterState(GfxRasterState(kCullFront, 2, 1.5f)), device.GetCurrentRasterState());
}

TEST(RenderStateStencil, SameStateNewReferenceIsApplied)
{
    GfxDevice device;
    GfxStencilState desc;
    desc.stencilEnable = 1;
    const DeviceStencilState* state = device.CreateStencilState(desc);
    device.SetStencilState(state, 1);
    EXPECT_EQ(1, device.GetCurrentStencilRef());
    // The state pointer is the same as before, so a shortcut that compared only the pointer would
    // leave the reference at 1.
    device.SetStencilState(state, 3 | int(device.GetGlobalStencilRef()));
    EXPECT_EQ(state, device.GetCurrentStencilState());
    EXPECT_EQ(3, device.GetCurrentStencilRef());
}

TEST(RenderStateWinding, ClockwiseExactlyWhenInvertEqualsRevert)
{
    // Type 4 counts as inverting, 0 and 3 do not. Type 4 together with revert is clockwise because
    // the two cancel out; either one alone is not.
    struct Case
    {
        uint32_t transformType;
        bool revert;
        bool clockwise;
    } cases[] = {{0, false, true}, {4, true, true}, {4, false, false}, {0, true, false}, {3, false, true}};
    Matrix4x4f world(Matrix4x4f::IdentityTag{});
    for (const Case& c : cases)
    {
        GfxDevice device;
        device.SetRevertBackfacing(c.revert);
        device.SetWorldMatrixAndType(world, c.transformType);
        EXPECT_EQ(c.clockwise, device.IsFrontFaceClockwise()) << c.transformType << " " << c.revert;
    }
}
} // namespace
