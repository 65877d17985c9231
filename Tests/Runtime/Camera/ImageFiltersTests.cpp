/*
 * Runs full-screen filter callbacks between the scene's temporary texture and a target, and checks
 * which textures each callback was given. A test adds filters to the fixture's camera, calls
 * Prepare to take the temporaries from the pool, then calls Apply for the opaque stage, the final
 * stage or both, opaque first. Callbacks are plain function pointers without user data, so what
 * they see travels through file-level statics that SetUp resets. Many tests end on the pool's
 * in-use count, because a count of 0 after the final stage shows that the chain gave back what it
 * took.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Tests/Runtime/Camera/ImageEffectTestSupport.h"

namespace
{
// What each callback saw, in call order.
struct FilterCall
{
    Component* owner;
    RenderTexture* source;
    RenderTexture* destination;
    // Counted while the callback runs, so it includes a texture taken for that very filter.
    int poolInUse;
    // Null once the chain has given its first texture back, which can happen between two filters
    // of one stage.
    RenderTexture* firstTemporary;
};
std::vector<FilterCall> s_Calls;
// RecordCall has no other way to reach the filters under test. It is null outside a test, and
// RecordCall then records a null first temporary.
ImageFilters* s_Filters = nullptr;

void RecordCall(Component* owner, RenderTexture* source, RenderTexture* destination)
{
    s_Calls.push_back({owner, source, destination, GetTempRenderTexturePool()->GetInUseCount(),
                       s_Filters != nullptr ? s_Filters->GetFirstTemporary() : nullptr});
}
// Its only use is an address that differs from RecordCall, so two filters of one owner can be told
// apart.
void OtherCallback(Component*, RenderTexture*, RenderTexture*) {}

class ImageFiltersTest : public ImageEffectTest
{
protected:
    void SetUp() override
    {
        // The base goes first because Filters() reaches the render loop through m_Camera.
        ImageEffectTest::SetUp();
        s_Calls.clear();
        s_Filters = &Filters();
    }
    void TearDown() override
    {
        // Dropped before the base teardown, so the static does not outlast the render loop it
        // points into.
        s_Filters = nullptr;
        ImageEffectTest::TearDown();
    }
    ImageFilters& Filters() { return m_Camera->GetRenderLoop().GetImageFilters(); }
    Component& Script() { return AddComponent(m_Camera->GetGameObject(), kClassMonoBehaviour); }
    ImageFilter Filter(Component& owner, bool opaque = false, bool toLDR = false,
                       ImageFilterCallback callback = &RecordCall)
    {
        // The struct takes the LDR flag before the opaque flag, the reverse of this helper's
        // parameters. Swapping the two would still compile, as both are uint8_t.
        return ImageFilter{&owner, callback, uint8_t(toLDR), uint8_t(opaque)};
    }
    std::vector<Component*> Owners(const std::vector<ImageFilter>& filters)
    {
        std::vector<Component*> owners;
        for (const ImageFilter& filter : filters)
            owners.push_back(filter.owner);
        return owners;
    }
};

TEST_F(ImageFiltersTest, ListsFollowComponentOrderAndEqualIndicesKeepAddingOrder)
{
    Component& a = Script();
    Component& b = Script();
    Component& c = Script();
    // This component is not on the camera's game object, so it has no position among a, b and c.
    // The expected list shows that such an owner sorts to the front.
    Component& detached = NewDetachedComponent(kClassMonoBehaviour);
    m_Camera->AddImageFilter(Filter(c));
    m_Camera->AddImageFilter(Filter(a));
    m_Camera->AddImageFilter(Filter(b, true));
    m_Camera->AddImageFilter(Filter(a, false, false, &OtherCallback));
    m_Camera->AddImageFilter(Filter(detached));
    // The filters were added as c, a, a, detached, so this order can only come from sorting by
    // component. The opaque filter of b is kept in its own list.
    EXPECT_EQ((std::vector<Component*>{&detached, &a, &a, &c}), Owners(Filters().GetFinalFilters()));
    // Both entries of a have the same index. RecordCall was added first and stays at 1,
    // OtherCallback follows at 2, so the insertion has to be stable.
    EXPECT_EQ(&OtherCallback, Filters().GetFinalFilters()[2].callback);
    EXPECT_EQ((std::vector<Component*>{&b}), Owners(Filters().GetOpaqueFilters()));

    // Removal matches owner and callback together: a keeps its OtherCallback entry.
    m_Camera->RemoveImageFilter(&a, &RecordCall);
    // The caller does not say which list holds the filter, so removal has to look in the opaque
    // list as well.
    m_Camera->RemoveImageFilter(&b, &RecordCall);
    EXPECT_EQ((std::vector<Component*>{&detached, &a, &c}), Owners(Filters().GetFinalFilters()));
    EXPECT_TRUE(Filters().GetOpaqueFilters().empty());
}

TEST_F(ImageFiltersTest, TwoFinalFiltersPassThroughOneChainTextureIntoTheTarget)
{
    Component& first = Script();
    Component& second = Script();
    m_Camera->AddImageFilter(Filter(first));
    m_Camera->AddImageFilter(Filter(second));
    RenderTexture* target = NewTexture(1280, 720);

    Filters().Prepare(false, false, 1);
    EXPECT_EQ(2, PoolInUse());
    // Must be read before Apply, since the getter returns null once the final stage is over.
    RenderTexture* chainSource = Filters().GetFirstTemporary();
    ASSERT_NE(nullptr, chainSource);
    EXPECT_STREQ("ImageEffects Temp", chainSource->GetName());
    // The first texture carries the depth the scene is drawn with. The second one only receives
    // colour, so it has no depth.
    EXPECT_EQ(2, chainSource->GetDepthFormat());
    EXPECT_EQ(0, Filters().GetSecondTemporary()->GetDepthFormat());

    // A false third argument selects the final stage. The first filter reads chainSource and
    // writes into a spare, the second reads that spare and writes into target.
    Filters().Apply(target, false, false, false, false);
    ASSERT_EQ(2u, s_Calls.size());
    EXPECT_EQ(chainSource, s_Calls[0].source);
    // Two textures from Prepare plus one spare make 3.
    EXPECT_EQ(3, s_Calls[0].poolInUse); // the spare taken for the first filter
    EXPECT_EQ(s_Calls[0].destination, s_Calls[1].source);
    EXPECT_EQ(target, s_Calls[1].destination);
    EXPECT_EQ(target, Filters().GetOutputTexture());
    // Everything the chain took is back after the final stage.
    EXPECT_EQ(0, PoolInUse());
    EXPECT_EQ(nullptr, Filters().GetFirstTemporary());
}

TEST_F(ImageFiltersTest, AnOpaqueFilterWithoutFinalFiltersWritesStraightIntoTheTarget)
{
    m_Camera->AddImageFilter(Filter(Script(), true));
    RenderTexture* target = NewTexture(1280, 720);
    Filters().Prepare(false, false, 1);
    // Only the opaque stage runs here. With no final filter waiting for its result, it needs no
    // texture in between.
    Filters().Apply(target, false, true, false, false);
    ASSERT_EQ(1u, s_Calls.size());
    // The getter can still be used after Apply because the opaque stage does not release the pair.
    EXPECT_EQ(Filters().GetFirstTemporary(), s_Calls[0].source);
    EXPECT_EQ(target, s_Calls[0].destination);
    // The opaque stage keeps the pair for the final stage.
    EXPECT_EQ(2, PoolInUse());
}

TEST_F(ImageFiltersTest, WithFinalFiltersTheOpaqueStageWritesIntoTheSecondTexture)
{
    m_Camera->AddImageFilter(Filter(Script(), true));
    m_Camera->AddImageFilter(Filter(Script()));
    RenderTexture* target = NewTexture(1280, 720);
    Filters().Prepare(false, false, 1);
    // Fetched up front, because the final stage below releases it.
    RenderTexture* second = Filters().GetSecondTemporary();
    // The opaque stage has to run first: what it writes into the second texture is what the final
    // filter reads. The final stage then returns both textures.
    Filters().Apply(target, false, true, false, false);
    Filters().Apply(target, false, false, false, false);
    ASSERT_EQ(2u, s_Calls.size());
    EXPECT_EQ(second, s_Calls[0].destination);
    EXPECT_EQ(second, s_Calls[1].source);
    EXPECT_EQ(target, s_Calls[1].destination);
    EXPECT_EQ(0, PoolInUse());
}

TEST_F(ImageFiltersTest, AFinalStageWithoutFiltersButAnIntermediateTargetIsCopied)
{
    // The copy draws with a shader looked up by name, so the test has to provide one.
    NewShader("Hidden/BlitCopy", 1);
    RenderTexture* target = NewTexture(1280, 720);
    // No filter is registered; the true first argument alone makes Prepare take the pair.
    Filters().Prepare(true, false, 1);
    ASSERT_EQ(2, PoolInUse());
    Filters().Apply(target, true, false, false, false);
    // One quad is the whole copy from the temporary to the target, and the target stays active
    // afterwards.
    EXPECT_EQ(1, Effects().quads);
    EXPECT_EQ(target, RenderTexture::GetActive());
    EXPECT_EQ(target, Filters().GetOutputTexture());
    EXPECT_EQ(0, PoolInUse());
}

TEST_F(ImageFiltersTest, GoingLDRReturnsTheHDRSourceAtOnceAndLaterTexturesStayLDR)
{
    GfxDevice& device = *GetGfxDevice();
    // With equal formats the checks below could not tell an HDR texture from an LDR one.
    if (device.GetDefaultHDRRenderTextureFormat() == device.GetDefaultRenderTextureFormat())
        GTEST_SKIP() << "the device has no separate HDR format";
    // The first filter switches the chain to LDR. Two more follow so that the second still writes
    // into a temporary, whose format can be checked, and not into the target.
    m_Camera->AddImageFilter(Filter(Script(), false, true));
    m_Camera->AddImageFilter(Filter(Script()));
    m_Camera->AddImageFilter(Filter(Script()));
    RenderTexture* target = NewTexture(1280, 720);
    Filters().Prepare(false, true, 1);
    RenderTexture* hdrSource = Filters().GetFirstTemporary();
    EXPECT_EQ(device.GetDefaultHDRRenderTextureFormat(), hdrSource->GetColorFormat());

    Filters().Apply(target, false, false, false, true);
    ASSERT_EQ(3u, s_Calls.size());
    EXPECT_EQ(device.GetDefaultRenderTextureFormat(), s_Calls[0].destination->GetColorFormat());
    // Before the second filter the HDR source went back and left the chain.
    EXPECT_EQ(nullptr, s_Calls[1].firstTemporary);
    // The counts match because one texture went back and one was taken: the HDR source left, and
    // an LDR destination for the second filter came in.
    EXPECT_EQ(s_Calls[0].poolInUse, s_Calls[1].poolInUse);
    EXPECT_EQ(device.GetDefaultRenderTextureFormat(), s_Calls[1].destination->GetColorFormat());
    EXPECT_NE(hdrSource, s_Calls[1].destination);
    EXPECT_EQ(0, PoolInUse());
}

TEST_F(ImageFiltersTest, ACallbackThatRunsAnotherChainLeavesTheChainStateAsItWas)
{
    // The callback below is a lambda turned into a function pointer, so it cannot capture. What it
    // needs has to be static.
    static ImageFilterChainState s_Before, s_After;
    static ImageFilters* s_Nested = nullptr;
    ImageFilters nested;
    s_Nested = &nested;
    Component& owner = Script();
    nested.AddImageFilter(Filter(owner));
    RenderTexture* nestedTarget = NewTexture(64, 64);
    static RenderTexture* s_NestedTarget = nullptr;
    // Set by assignment, because a static's initializer runs only once even when the test is
    // repeated in one process.
    s_NestedTarget = nestedTarget;
    m_Camera->AddImageFilter(Filter(owner, false, false,
                                    [](Component*, RenderTexture*, RenderTexture*)
                                    {
                                        // The state is copied on both sides of the nested run.
                                        // Prepare and Apply of the nested chain set the same
                                        // global state, so they have to restore it before the
                                        // outer callback goes on.
                                        s_Before = GetImageFilterChainState();
                                        s_Nested->Prepare(false, false, 1);
                                        s_Nested->Apply(s_NestedTarget, false, false, false, false);
                                        s_After = GetImageFilterChainState();
                                    }));
    RenderTexture* target = NewTexture(1280, 720);
    Filters().Prepare(false, false, 1);
    RenderTexture* source = Filters().GetFirstTemporary();
    Filters().Apply(target, false, false, false, false);
    EXPECT_TRUE(s_Before.insideCallback);
    EXPECT_EQ(source, s_Before.source);
    EXPECT_EQ(target, s_Before.finalDestination);
    EXPECT_EQ(s_Before.insideCallback, s_After.insideCallback);
    EXPECT_EQ(s_Before.source, s_After.source);
    EXPECT_EQ(s_Before.finalDestination, s_After.finalDestination);
    // The outer callback does not record itself, so entry 0 belongs to the nested filter. It also
    // proves that the nested chain really ran.
    EXPECT_EQ(nestedTarget, s_Calls.at(0).destination);
    EXPECT_FALSE(GetImageFilterChainState().insideCallback);
    EXPECT_EQ(0, PoolInUse());
}

TEST_F(ImageFiltersTest, WithoutNonPowerOfTwoRenderTexturesTheChainIsOffAndSaysSoOncePerRun)
{
    GetGraphicsCaps().npotRenderTextureLevel = 0;
    m_Camera->AddImageFilter(Filter(Script()));
    LogCapture log;
    Filters().Prepare(false, false, 1);
    // The second Prepare would repeat the message if it were not limited to one.
    Filters().Prepare(false, false, 1);
    // Apply after a Prepare that took nothing must call no filter and return nothing to the pool.
    Filters().Apply(NewTexture(64, 64), false, false, false, false);
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(0, PoolInUse());
    // Once per run: an earlier test of this program may already have said it.
    EXPECT_LE(log.Messages().size(), 1u);
    for (const std::string& message : log.Messages())
        EXPECT_EQ("can't use image filters (npot-RT are not supported or RT are disabled completely)", message);
}

TEST_F(ImageFiltersTest, AFilterWritingIntoTheFinalDestinationSharesTheSceneDepth)
{
    // Static for the same reason as elsewhere: the capture-free callback has to hand its results
    // to the test.
    static RenderSurfaceBase *s_Color = nullptr, *s_Depth = nullptr;
    m_Camera->AddImageFilter(Filter(Script(), false, false,
                                    [](Component*, RenderTexture*, RenderTexture* destination)
                                    { ResolveDestinationSurfaces(destination, s_Color, s_Depth); }));
    RenderTexture* target = NewTexture(1280, 720);
    Filters().Prepare(false, false, 1);
    // Read before Apply, which releases the texture that owns this surface.
    RenderSurfaceBase* sceneDepth = Filters().GetFirstTemporary()->GetDepthSurface();
    ASSERT_NE(nullptr, sceneDepth);
    Filters().Apply(target, false, false, false, false);
    // The colour comes from the target but the depth from the chain's first texture, so a filter
    // can still test against the scene's depth.
    EXPECT_EQ(target->GetColorSurface(), s_Color);
    EXPECT_EQ(sceneDepth, s_Depth);
    // The target's own colour went, the shared scene depth stayed.
    EXPECT_NE(Effects().discarded.end(),
              std::find(Effects().discarded.begin(), Effects().discarded.end(), target->GetColorSurface()));
    EXPECT_EQ(Effects().discarded.end(), std::find(Effects().discarded.begin(), Effects().discarded.end(), sceneDepth));
}
} // namespace
