/*
 * Renders cameras with hooks that write step names to a log or keep the object lists they are
 * handed, then checks the order of steps, the entries and the state left behind. Culling fills a
 * CullResults from the scene, and the loop turns the visible renderers' material slots into opaque
 * and transparent entries and passes both lists to the renderObjects hook. Tests enter through the
 * manager's walk, a direct cull and render, or a render from script. The hooks capture nothing, so
 * the log pointer and the copied lists are file-level and must be set up before a render.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Fragscape/ShaderTags.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/RenderTextureTarget.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"

namespace
{
// Null outside a test; LogStep then drops the step.
std::vector<std::string>* s_StepLog = nullptr;
// Each call of the renderObjects hook overwrites one of these, so they show the latest render
// only.
std::vector<RenderObjectEntry> s_Opaque, s_Transparent;

void LogStep(const std::string& step)
{
    if (s_StepLog != nullptr)
        s_StepLog->push_back(step);
}

// A renderer with material slots, placed 10 units in front of a camera at the origin.
class SlotRenderer : public BaseRenderer
{
public:
    explicit SlotRenderer(std::vector<int> materials) : BaseRenderer(kRendererTypeMesh), m_Materials(materials) {}
    void Render(int, const VertexChannelBindings&) override {}
    void SetSortingKey(uint32_t key) { m_SortingKey = key; }
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    // The slot is not checked here; it must lie between 0 and GetMaterialCount() - 1.
    int GetMaterial(int slot) const override { return m_Materials[size_t(slot)]; }
    void UpdateTransformInfo() override
    {
        // With the camera at the origin this gives a view depth of 10 and a squared distance of
        // 100, which the sorting checks rely on.
        m_TransformInfo.worldMatrix.SetTranslate(Vector3f(0, 0, 10));
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        // Worked out from the two fields above, so it has to come after them.
        m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
    }

private:
    // Material instance IDs by slot; 0 is an empty slot.
    std::vector<int> m_Materials;
};

// One pass with a vertex and a fragment program; the caller wraps it in a SubShader and adds any
// tags.
std::string RenderLoopPassText()
{
    return "Pass {\nProgram \"vp\" { SubProgram \"gles3 \" { \"!!GLES3 vertex\" } }\n"
           "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3 fragment\" } }\n}\n";
}

// Owns what its helpers make: renderers in m_Renderers, shaders and materials in m_Made, and the
// error shader on its own in m_Error.
class RenderLoopTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        // m_Error is still null during this call, so NewShader leaves this shader out of m_Made.
        // TearDown deletes it by itself, after everything in that list; listing it too would
        // delete it twice.
        m_Error = NewShader(FindBuiltinShaderText("Internal-ErrorShader.shader"));
        Shader::SetErrorShader(*m_Error);
        s_StepLog = &steps;
        s_Opaque.clear();
        s_Transparent.clear();
        RenderLoopHooks& hooks = GetRenderLoopHooks();
        // Copies the entries, because the list belongs to the loop and the tests look at them
        // after the render has ended.
        hooks.renderObjects = [](RenderLoop&, int path, RenderObjectList& objects, bool opaque)
        {
            LogStep(std::string(opaque ? "opaque objects path " : "transparent objects path ") + std::to_string(path));
            (opaque ? s_Opaque : s_Transparent).assign(objects.begin(), objects.end());
        };
        hooks.runCameraEvent = [](Camera&, int event) { LogStep("event " + std::to_string(event)); };
        hooks.applyImageFilters = [](Camera&, RenderTextureTarget*, bool opaque) -> RenderTextureTarget*
        {
            LogStep(opaque ? "opaque filters" : "final filters");
            return nullptr;
        };
        hooks.updateDepthTextures = [](Camera&, const CullResults&) { LogStep("depth textures"); };
        hooks.renderSkybox = [](Camera&) { LogStep("skybox"); };
        hooks.renderFlares = [](Camera&) { LogStep("flares"); };
        hooks.renderGUILayer = [](Camera&) { LogStep("gui layer"); };
        hooks.cleanupAfterRender = [](Camera&, const CullResults&) { LogStep("cleanup"); };
        CameraMessageHook() = [](Camera&, const char* message) { LogStep(message); };
    }
    void TearDown() override
    {
        // The hooks are global, so they are emptied before the objects they might touch are
        // deleted, and the next test starts without them.
        GetRenderLoopHooks() = RenderLoopHooks{};
        CameraMessageHook() = nullptr;
        SetWillRenderObjectSender(nullptr);
        // The log is a member of this fixture, so the pointer must not outlast it.
        s_StepLog = nullptr;
        // The last node first: removing it moves no other node.
        for (auto it = m_Handles.rbegin(); it != m_Handles.rend(); ++it)
            GetRendererScene().RemoveRenderer(*it);
        // Deleted only after the scene has let go of them, as the scene's nodes refer to these
        // renderers.
        for (SlotRenderer* renderer : m_Renderers)
            delete renderer;
        DeleteSharedDefaultMaterial();
        // Materials (kept at the front) before the shaders they use, all while the device exists.
        for (Object* object : m_Made)
            DeleteObject(object);
        Shader::ReleasePlaceholder();
        DeleteObject(m_Error);
        CameraTest::TearDown();
    }

    Shader* NewShader(const std::string& text)
    {
        auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetTextAndProcess(EngineString(text.c_str(), text.size()));
        if (m_Error != nullptr)
            m_Made.push_back(shader);
        return shader;
    }
    Material* NewMaterial(Shader* shader, int queue = -1)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        material->SetCustomRenderQueue(queue);
        // Inserting at the front puts a material ahead of every shader, whatever order a test
        // makes them in.
        m_Made.insert(m_Made.begin(), material);
        return material;
    }
    // The returned reference stays valid until TearDown: the vector holds pointers, so growing it
    // does not move the renderer.
    SlotRenderer& AddRenderer(std::vector<int> materials)
    {
        SlotRenderer* renderer = new SlotRenderer(materials);
        m_Handles.push_back(GetRendererScene().AddRenderer(*renderer));
        m_Renderers.push_back(renderer);
        return *renderer;
    }
    // Culls and renders without the manager's walk. The results have to outlive both steps, since
    // rendering reads what culling filled in, and the fences are synced while the results still
    // exist.
    void CullAndRender(Camera& camera, int flags = Camera::kRenderFlagSetRenderTargets)
    {
        CullResults results;
        camera.Cull(results);
        camera.RenderAfterCull(results, GetShaderGlobalState(), flags);
        results.SyncFences();
    }

    std::vector<std::string> steps;
    Shader* m_Error = nullptr;
    std::vector<Object*> m_Made;
    std::vector<SlotRenderer*> m_Renderers;
    std::vector<int> m_Handles;
};

// Compares the bits and not the values, so even 0 and -0 count as different. That fits tests which
// expect a matrix to come back unchanged.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

// A named function, because unregistering needs the same pointer that was registered.
void LogCameraWillRender(Camera&)
{
    LogStep("will render");
}

std::vector<int> Queues(const std::vector<RenderObjectEntry>& entries)
{
    std::vector<int> queues;
    for (const RenderObjectEntry& entry : entries)
        queues.push_back(entry.queue);
    return queues;
}

TEST_F(RenderLoopTest, SlotsSplitAtQueue2500AndShadowsOnlyRenderersGiveNoEntries)
{
    Shader* plain = NewShader("Shader \"Test/Plain\" { SubShader { " + RenderLoopPassText() + "} }");
    Material* at2500 = NewMaterial(plain, 2500);
    Material* at2501 = NewMaterial(plain, 2501);
    // Slot 0 lies just above the border, slot 1 right on it, and slot 2 is empty.
    SlotRenderer& renderer = AddRenderer({at2501->GetInstanceID(), at2500->GetInstanceID(), 0});
    renderer.SetSortingKey(ComputeSortingKey(0, 5));
    // Shares the material with queue 2500, so if this renderer were let in, the opaque list would
    // have a third entry.
    SlotRenderer& shadowsOnly = AddRenderer({at2500->GetInstanceID()});
    shadowsOnly.SetShadowCastingMode(3);
    Camera& camera = NewCamera("Main");

    CullAndRender(camera);
    // The entries stand in slot order, not queue order: slot 1 with 2500 comes before slot 2,
    // whose default material has 2000.
    EXPECT_EQ((std::vector<int>{2500, 2000}), Queues(s_Opaque)) << "2500 is opaque; the empty slot takes the default";
    EXPECT_EQ((std::vector<int>{2501}), Queues(s_Transparent));
    ASSERT_EQ(2u, s_Opaque.size());
    EXPECT_EQ(at2500, s_Opaque[0].material);
    EXPECT_EQ(1, s_Opaque[0].materialIndex);
    EXPECT_EQ(Material::GetDefaultMaterial(), s_Opaque[1].material);
    EXPECT_EQ(kSubshaderIndexNone, s_Opaque[0].subshaderWord);
    // The renderer stands at z = 10, so the depth is 10 and the sort distance -(10 * 10) = -100. A
    // farther object gets a smaller value.
    EXPECT_FLOAT_EQ(10.0f, s_Opaque[0].viewDepth);
    EXPECT_FLOAT_EQ(-100.0f, s_Transparent[0].sortDistance) << "minus the squared distance in perspective";
    EXPECT_EQ(ComputeSortingKey(0, 5), s_Opaque[0].sortingOrderKey);
}

TEST_F(RenderLoopTest, ReplacementShadersMatchTheRenderTypeOfTheMaterialOrItsShader)
{
    // Subshader 0 answers to Opaque and subshader 1 to Transparent. Only the second names a queue.
    Shader* replacement = NewShader("Shader \"Test/Replacement\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } " +
                                    RenderLoopPassText() +
                                    "} SubShader { Tags { \"RenderType\"=\"Transparent\" "
                                    "\"Queue\"=\"Transparent\" } " +
                                    RenderLoopPassText() + "} }");
    Shader* opaqueShader = NewShader("Shader \"Test/Opaque\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } " +
                                     RenderLoopPassText() + "} }");
    Shader* untagged = NewShader("Shader \"Test/Untagged\" { SubShader { " + RenderLoopPassText() + "} }");
    Material* opaque = NewMaterial(opaqueShader);
    Material* skipped = NewMaterial(untagged);
    Material* overriding = NewMaterial(untagged);
    // The shader of this material has no RenderType, so the override alone makes it match. Both
    // the tag and its value are stored as IDs.
    overriding->GetTagOverrides()[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Transparent");
    AddRenderer({opaque->GetInstanceID(), skipped->GetInstanceID(), overriding->GetInstanceID()});
    Camera& camera = NewCamera("Main");

    camera.RenderFromScript(Camera::kRenderFlagSetRenderTargets, replacement, "RenderType");
    ASSERT_EQ(1u, s_Opaque.size());
    // The first material matches subshader 0 through its shader's tag, and the third matches
    // subshader 1 through its override. Entries keep their original slot numbers, 0 and 2,
    // although slot 1 dropped out.
    EXPECT_EQ(0, s_Opaque[0].subshaderWord);
    EXPECT_EQ(replacement, s_Opaque[0].shader);
    EXPECT_EQ(0, s_Opaque[0].materialIndex);
    ASSERT_EQ(1u, s_Transparent.size()) << "the untagged material is skipped";
    EXPECT_EQ(1, s_Transparent[0].subshaderWord);
    // Comes from the replacement subshader's own Queue tag; the material sets no queue.
    EXPECT_EQ(3000, s_Transparent[0].queue);
    EXPECT_EQ(2, s_Transparent[0].materialIndex);
    // A replacement render has no OnPreRender, OnPostRender or GUI layer.
    for (const char* absent : {"OnPreRender", "OnPostRender", "gui layer", "flares"})
        EXPECT_EQ(steps.end(), std::find(steps.begin(), steps.end(), absent)) << absent;
}

TEST_F(RenderLoopTest, ACameraRendersItsStepsInOrder)
{
    Camera& camera = NewCamera("Main");
    camera.SetRenderingPath(Camera::kRenderPathVertexLit);
    // The callback list is global, so the function is taken off again right after the render.
    GetGlobalCallbacks().cameraWillRender.Register(&LogCameraWillRender);
    Manager().RenderCameras();
    GetGlobalCallbacks().cameraWillRender.Unregister(&LogCameraWillRender);
    // Events 12 and 13 stand on either side of the opaque filters, and 18 and 19 on either side of
    // the final ones. The vertex-lit path shows up as path 0.
    EXPECT_EQ((std::vector<std::string>{"OnPreCull", "will render", "OnPreRender", "depth textures",
                                        "opaque objects path 0", "skybox", "event 12", "opaque filters", "event 13",
                                        "transparent objects path 0", "OnPostRender", "flares", "event 18",
                                        "final filters", "event 19", "gui layer", "event 20", "cleanup"}),
              steps);
    // The camera stays current after the walk but no longer counts as rendering; these are two
    // separate states.
    EXPECT_EQ(&camera, Manager().GetCurrentCamera());
    EXPECT_FALSE(camera.IsRendering());
}

bool s_RectWhileRendering = false;
void QueryRectWhileRendering(Camera&)
{
    RectInt rect;
    // Called from the will-render callback, so the query is made while the current camera renders.
    // Passing true asks for a camera that is rendering, while false accepts one that is merely
    // current.
    s_RectWhileRendering = GetCurrentCameraRect(rect, true);
}

TEST_F(RenderLoopTest, TheBackBufferTakesTheCameraRectOnlyWhileTheCurrentCameraRenders)
{
    NewCamera("Main");
    GetGlobalCallbacks().cameraWillRender.Register(&QueryRectWhileRendering);
    Manager().RenderCameras();
    GetGlobalCallbacks().cameraWillRender.Unregister(&QueryRectWhileRendering);
    EXPECT_TRUE(s_RectWhileRendering);
    RectInt rect;
    EXPECT_FALSE(GetCurrentCameraRect(rect, true)) << "current, but done rendering";
    EXPECT_TRUE(GetCurrentCameraRect(rect, false));
    EXPECT_EQ(1280, rect.width);
}

TEST_F(RenderLoopTest, ADisabledCameraRenderedFromAScriptRunsItsImageEffectsAndLastEvent)
{
    Camera& camera = NewCamera("Reflection");
    camera.SetEnabled(false);
    Manager().RenderCameras();
    EXPECT_TRUE(steps.empty()) << "a disabled camera is not rendered by the frame";

    // Being disabled only keeps a camera out of the frame's walk; a call from script still renders
    // it in full.
    camera.RenderFromScript(Camera::kRenderFlagSetRenderTargets, nullptr, "");
    for (const char* step : {"OnPreRender", "event 18", "final filters", "event 19", "event 20", "OnPostRender"})
        EXPECT_NE(steps.end(), std::find(steps.begin(), steps.end(), step)) << step;
}

TEST_F(RenderLoopTest, ScriptedRendersKeepACustomViewAndObliqueProjectionAndRestoreTheDevice)
{
    Camera& main = NewCamera("Main");
    Camera& reflection = NewCamera("Reflection");
    reflection.SetEnabled(false);
    // The water's reflection: mirrored about y = 0 and clipped at the water plane.
    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(1, -1, 1));
    Matrix4x4f view = reflection.GetWorldToCameraMatrix();
    view.MultiplyInPlace(mirror);
    reflection.SetWorldToCameraMatrix(view);
    Matrix4x4f oblique = reflection.GetProjectionMatrix();
    // An ordinary symmetric projection has zeros in these two places, so seeing 0.1 and 0.2 later
    // shows that the custom matrix was used and not one worked out anew.
    oblique.Get(2, 0) = 0.1f;
    oblique.Get(2, 1) = 0.2f;
    reflection.SetProjectionMatrix(oblique);

    // Makes the main camera current first, so that there is a state for the nested render to put
    // back.
    main.MakeCurrentAndSetupRender(GetShaderGlobalState());
    const Matrix4x4f mainView = Device().GetViewMatrix();
    static Matrix4x4f s_SeenView, s_SeenProjection;
    // Replaces the fixture's logging hook with a probe that reads the device's matrices in the
    // middle of the render. They are kept in statics because the lambda captures nothing.
    GetRenderLoopHooks().renderSkybox = [](Camera&)
    {
        s_SeenView = GetGfxDevice()->GetViewMatrix();
        s_SeenProjection = GetGfxDevice()->GetProjectionMatrix();
    };
    reflection.RenderFromScript(Camera::kRenderFlagSetRenderTargets, nullptr, "");
    EXPECT_TRUE(SameMatrix(view, s_SeenView));
    EXPECT_EQ(0.1f, s_SeenProjection.Get(2, 0));
    EXPECT_EQ(0.2f, s_SeenProjection.Get(2, 1));
    EXPECT_TRUE(SameMatrix(mainView, Device().GetViewMatrix())) << "the device's camera state is put back";
    EXPECT_EQ(&main, Manager().GetCurrentCamera());
}

TEST_F(RenderLoopTest, ReenteringACameraThatCullsOrRendersIsRefused)
{
    AddRenderer({0});
    // Marks the node so that the will-render sender is called for it during culling, which is
    // where the nested cull starts.
    GetRendererScene().GetNode(m_Handles[0]).wantsWillRender = 1;
    Camera& camera = NewCamera("Main");
    static Camera* s_Camera = nullptr;
    // Starts at -1, so a later 0 shows both that the sender ran and that the inner cull gave no
    // result.
    static int s_InnerCulled = -1;
    s_Camera = &camera;
    SetWillRenderObjectSender(
        [](BaseRenderer&)
        {
            CullResults inner;
            s_Camera->Cull(inner);
            s_InnerCulled = inner.culled;
        });
    LogCapture log;
    CullAndRender(camera);
    // Removed before the second render, which would otherwise log the culling message again.
    SetWillRenderObjectSender(nullptr);
    EXPECT_EQ(0, s_InnerCulled);
    EXPECT_EQ(1, std::count(log.Messages().begin(), log.Messages().end(),
                            std::string("Recursive culling with the same camera is not possible.")));

    // A render started from the camera's own OnPostRender.
    CameraMessageHook() = [](Camera& camera, const char* message)
    {
        LogStep(message);
        // If the inner render were not refused, it would send OnPostRender itself and start yet
        // another one without end.
        if (std::string(message) == "OnPostRender")
            camera.RenderFromScript(Camera::kRenderFlagSetRenderTargets, nullptr, "");
    };
    steps.clear();
    CullAndRender(camera);
    EXPECT_EQ(1, std::count(log.Messages().begin(), log.Messages().end(),
                            std::string("Attempting to render from a camera that is currently rendering. Create a copy "
                                        "of the camera (Camera.CopyFrom) if you wish to do this.")));
    // A single OnPreRender shows that the inner render stopped before it sent any message.
    EXPECT_EQ(1, std::count(steps.begin(), steps.end(), std::string("OnPreRender")));
    EXPECT_FALSE(camera.IsRendering());
}
} // namespace
