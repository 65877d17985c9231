#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Tests/Runtime/Lighting/LightingDrawTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Index of the projector matrix among the device's built-in matrices, read by
// ProjectedRenderer::Render; it has to match the slot the projector writes.
constexpr int kProjectorTestMatProjector = 10;
constexpr int kProjectorTestMatDistance = 11;
constexpr int kProjectorTestMatClip = 12;

// What a projected renderer saw when asked to draw one sub-mesh.
struct ProjectedDraw
{
    std::string renderer;
    int subset;
    Matrix4x4f world;
    Matrix4x4f projectorMatrix;
};

// A renderer with one material per sub-mesh: a unit box at a position, on a layer.
class ProjectedRenderer : public BaseRenderer
{
public:
    ProjectedRenderer(std::string name, const Vector3f& position, std::vector<int> materials, uint32_t layer,
                      std::vector<ProjectedDraw>& log)
        : BaseRenderer(kRendererTypeMesh), m_Name(std::move(name)), m_Position(position), m_Materials(std::move(materials)),
          m_Layer(layer), m_Log(log)
    {
        // Fills in the bounds at once, because Node() hands them out without computing them.
        // Called from a constructor, this runs the version of this class.
        UpdateTransformInfo();
    }
    void Render(int subsetIndex, const VertexChannelBindings&) override
    {
        // Nothing is drawn. The matrices are copied here because the projector sets them for each
        // renderer and puts the world matrix back at the end, so they could not be read later.
        GfxDevice& device = *GetGfxDevice();
        m_Log.push_back({m_Name, subsetIndex, device.GetWorldMatrix(),
                         device.GetBuiltinParamValues().GetMatrix(kProjectorTestMatProjector)});
    }
    uint32_t GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    int GetMaterial(int slot) const override { return m_Materials[size_t(slot)]; }
    void UpdateTransformInfo() override
    {
        m_TransformInfo.worldMatrix.SetTranslate(m_Position);
        // Half extents of 0.5 around the origin: a renderer at z = 10 covers z from 9.5 to 10.5 in
        // its world box.
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
        m_TransformInfo.transformType = 0;
    }
    // The node points back at this renderer, so the renderer must outlive the cull results it is
    // put into. The cast is needed because the node holds a non-const pointer.
    VisibleNode Node() const { return VisibleNode{m_TransformInfo, const_cast<ProjectedRenderer*>(this), 0.0f, 0}; }

private:
    std::string m_Name;
    Vector3f m_Position;
    std::vector<int> m_Materials;
    uint32_t m_Layer;
    // Refers to the fixture's list, shared by its renderers, so the log keeps the order of draws
    // across all of them.
    std::vector<ProjectedDraw>& m_Log;
};

// A projector as the first layout stored it, under the old orthographic names.
struct StoredProjectorLayout
{
    // Uses the component's own type name, so the stored tree reads as an earlier version of the
    // same class.
    static const char* GetTypeString() { return "Projector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version marks the layout with the old names; the current tree reports 2, as the last
        // test checks.
        transfer.SetVersion(1);
        transfer.Transfer(nearClip, "m_NearClipPlane");
        transfer.Transfer(orthographic, "m_IsOrthoGraphic");
        // Pads after the one-byte bool so that the following float starts aligned. The reader has
        // to skip the same padding.
        transfer.Align();
        transfer.Transfer(size, "m_OrthoGraphicSize");
    }
    // All three values differ from what Reset gives (0.1, false and 10), so a field that was not
    // read would show.
    float nearClip = 2.0f;
    bool orthographic = true;
    float size = 7.5f;
};

// Owns the projectors and renderers of a test and collects the draws. Materials belong to the base
// fixture, whose TearDown must run last, after the projectors that use them are gone.
class ProjectorTest : public LightingDrawTest
{
protected:
    void TearDown() override
    {
        // Deleting skips the deactivation that takes a projector off the render manager's list, which
        // outlives the test: a later camera render would reach the deleted projector.
        for (auto it = m_Projectors.rbegin(); it != m_Projectors.rend(); ++it)
        {
            GetRenderManager().RemoveCameraRenderable(*it);
            DeleteObject(*it);
        }
        // These come from plain new and are not engine objects, so delete frees them rather than
        // DeleteObject.
        for (ProjectedRenderer* renderer : m_Renderers)
            delete renderer;
        LightingDrawTest::TearDown();
    }
    // Without a game object and without Awake the projector is not registered for rendering, which
    // is enough for tests of its values, matrices and serialization.
    Projector& NewDetachedProjector()
    {
        auto* projector = static_cast<Projector*>(ProduceObject(kClassProjector, 0, kMemBaseObject, kCreateObjectDefault));
        projector->Reset();
        m_Projectors.push_back(projector);
        return *projector;
    }
    // A projector at position looking along rotation's forward, awakened as AddComponent does.
    Projector& NewProjector(Material* material, const Vector3f& position = Vector3f(0, 0, 0),
                            const Quaternionf& rotation = Quaternionf::identity())
    {
        GameObject& gameObject = NewGameObject("Projector");
        gameObject.GetTransform().SetPositionAndRotation(position, rotation);
        Projector& projector = NewDetachedProjector();
        // The material has to be set before Awake, since registration takes the queue from it and
        // a later SetMaterial does not move the entry.
        projector.SetMaterial(material);
        gameObject.AddComponentInternal(&projector);
        projector.Awake(kAwakeAddedFromCode);
        return projector;
    }
    ProjectedRenderer& NewRenderer(const char* name, const Vector3f& position, std::vector<int> materials,
                                   uint32_t layer = 0)
    {
        // The vector holds pointers, so references returned earlier stay valid when it grows.
        m_Renderers.push_back(new ProjectedRenderer(name, position, std::move(materials), layer, m_Draws));
        return *m_Renderers.back();
    }
    // Searches the manager's list of queue and renderable pairs; -1 means the projector is not
    // registered.
    int QueueOf(const Projector& projector)
    {
        for (const auto& [queue, renderable] : Manager().GetRenderables())
            if (renderable == &projector)
                return int(queue);
        return -1;
    }
    std::vector<std::string> DrawnNames() const
    {
        std::vector<std::string> names;
        for (const ProjectedDraw& draw : m_Draws)
            names.push_back(draw.renderer + ":" + std::to_string(draw.subset));
        return names;
    }

    std::vector<Projector*> m_Projectors;
    std::vector<ProjectedRenderer*> m_Renderers;
    std::vector<ProjectedDraw> m_Draws;
};

// The queue is the material's, but at least 2501: no material and a material of 2000 both give
// 2501, while 3000 stays 3000. Switching the projector off and on registers it again, and only
// then does a changed material count.
TEST_F(ProjectorTest, ResetGivesTheDefaultVolumeAndRegistrationTheQueueAfterOpaqueObjects)
{
    Projector& projector = NewProjector(nullptr);
    EXPECT_EQ(0.1f, projector.GetNearClipPlane());
    EXPECT_EQ(100.0f, projector.GetFarClipPlane());
    EXPECT_EQ(60.0f, projector.GetFieldOfView());
    EXPECT_EQ(1.0f, projector.GetAspectRatio());
    EXPECT_FALSE(projector.GetOrthographic());
    EXPECT_EQ(10.0f, projector.GetOrthographicSize());
    EXPECT_EQ(0u, projector.GetIgnoreLayers());
    EXPECT_EQ(2501, QueueOf(projector));

    Material* geometry = NewMaterialWithPasses({""}, "", 2000);
    Material* transparent = NewMaterialWithPasses({""}, "", 3000);
    EXPECT_EQ(2501, QueueOf(NewProjector(geometry)));
    Projector& late = NewProjector(transparent);
    EXPECT_EQ(3000, QueueOf(late));
    // A new material counts from the next registration on, and re-registering keeps one entry.
    late.SetMaterial(geometry);
    EXPECT_EQ(3000, QueueOf(late));
    late.SetEnabled(false);
    EXPECT_EQ(-1, QueueOf(late));
    late.SetEnabled(true);
    EXPECT_EQ(2501, QueueOf(late));
    EXPECT_EQ(4u, Manager().GetRenderables().size()); // three projectors and the halo manager
}

TEST_F(ProjectorTest, CheckConsistencyRepairsDegenerateVolumes)
{
    struct Case
    {
        bool orthographic;
        float nearClip, farClip, fieldOfView, aspect, size;
        float expectedNear, expectedFar, expectedFieldOfView, expectedAspect, expectedSize;
    };
    // Row 1: a perspective near of 0 becomes 0.01 and far moves to 0.02, keeping a gap of 0.01.
    // Row 2: a gap of 0.005 is widened to 0.01. Row 4: an orthographic far below near stays below,
    // 4.995 becoming 4.99. Row 5: an orthographic near may be negative. Row 6: zero angle and
    // aspect become 1e-8, and a tiny negative size keeps its sign as -1e-8.
    const Case cases[] = {
        {false, 0.0f, 0.0f, 60, 1, 10, 0.01f, 0.02f, 60, 1, 10},
        {false, 1.0f, 1.005f, 60, 1, 10, 1.0f, 1.01f, 60, 1, 10},
        {true, 5.0f, 5.0f, 60, 1, 10, 5.0f, 5.01f, 60, 1, 10},
        {true, 5.0f, 4.995f, 60, 1, 10, 5.0f, 4.99f, 60, 1, 10},
        {true, -3.0f, 4.0f, 60, 1, 10, -3.0f, 4.0f, 60, 1, 10},
        {false, 0.3f, 50.0f, 0.0f, 0.0f, -1e-9f, 0.3f, 50.0f, 1e-8f, 1e-8f, -1e-8f},
    };
    for (const Case& c : cases)
    {
        Projector& projector = NewDetachedProjector();
        projector.SetOrthographic(c.orthographic);
        projector.SetNearClipPlane(c.nearClip);
        projector.SetFarClipPlane(c.farClip);
        projector.SetFieldOfView(c.fieldOfView);
        projector.SetAspectRatio(c.aspect);
        projector.SetOrthographicSize(c.size);
        projector.CheckConsistency();
        SCOPED_TRACE(testing::Message() << c.orthographic << " " << c.nearClip << ".." << c.farClip);
        // The planes may come out of an addition such as near + 0.01, so they get a rounding
        // tolerance; the other three are either untouched or replaced by a constant, and must
        // match exactly.
        EXPECT_FLOAT_EQ(c.expectedNear, projector.GetNearClipPlane());
        EXPECT_FLOAT_EQ(c.expectedFar, projector.GetFarClipPlane());
        EXPECT_EQ(c.expectedFieldOfView, projector.GetFieldOfView());
        EXPECT_EQ(c.expectedAspect, projector.GetAspectRatio());
        EXPECT_EQ(c.expectedSize, projector.GetOrthographicSize());
    }
}

TEST_F(ProjectorTest, TheMatricesMapTheVolumeIntoTextureDistanceAndClipSpace)
{
    for (bool orthographic : {false, true})
    {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        Projector& projector = NewDetachedProjector();
        projector.SetOrthographic(orthographic);
        projector.SetNearClipPlane(2.0f);
        projector.SetFarClipPlane(42.0f);
        projector.SetOrthographicSize(4.0f);
        projector.SetAspectRatio(2.0f);
        // Placed at (3, 0, 1) looking along world +x.
        const Vector3f position(3, 0, 1);
        const float half = float(M_PI) * 0.25f; // a quarter turn about y
        // A quaternion takes half the angle: 45 degrees in the sine and cosine turns by 90, which
        // carries the forward axis +z to +x.
        const Quaternionf rotation(0.0f, std::sin(half), 0.0f, std::cos(half));
        Matrix4x4f worldToLocal;
        worldToLocal.SetTRInverse(position, rotation);
        const ProjectorMatrices matrices = projector.ComputeMatrices(worldToLocal);

        // Near plane, a point between and far plane. At d = 12 the distance value is 12 / 42,
        // about 0.286, and the clip value 10 / 40 = 0.25; at the planes the clip value is 0 and 1.
        for (float d : {2.0f, 12.0f, 42.0f})
        {
            const Vector3f onAxis = position + Vector3f(d, 0, 0);
            EXPECT_NEAR(d / 42.0f, matrices.distance.MultiplyPoint3(onAxis).x, 1e-5f);
            EXPECT_NEAR((d - 2.0f) / 40.0f, matrices.clip.MultiplyPoint3(onAxis).x, 1e-5f);
            Vector4f uv = Vector4f(0, 0, 0, 0);
            const Matrix4x4f& m = matrices.projector;
            // The product is written out to keep w, which the division below needs: in the
            // perspective case w changes with depth. The indexing relies on x, y, z and w lying
            // next to each other.
            for (int row = 0; row < 4; ++row)
            {
                const float value = m.Get(row, 0) * onAxis.x + m.Get(row, 1) * onAxis.y + m.Get(row, 2) * onAxis.z + m.Get(row, 3);
                (&uv.x)[row] = value;
            }
            EXPECT_NEAR(0.5f, uv.x / uv.w, 1e-5f) << "the axis maps to the image centre";
            EXPECT_NEAR(0.5f, uv.y / uv.w, 1e-5f);
        }
        // The volume's planes keep points on the axis between near and far only.
        const AABB inside(position + Vector3f(20, 0, 0), Vector3f(0.1f, 0.1f, 0.1f));
        // Along the axis the three boxes lie at 20, -5 and 50, against a volume from 2 to 42.
        const AABB behind(position - Vector3f(5, 0, 0), Vector3f(0.1f, 0.1f, 0.1f));
        const AABB beyond(position + Vector3f(50, 0, 0), Vector3f(0.1f, 0.1f, 0.1f));
        EXPECT_TRUE(IntersectAABBFrustum(inside, matrices.planes));
        EXPECT_FALSE(IntersectAABBFrustum(behind, matrices.planes));
        EXPECT_FALSE(IntersectAABBFrustum(beyond, matrices.planes));
    }
}

// Covers the choice of renderers and sub-meshes, the order of draws, the matrix given to each draw
// and the state left on the device.
TEST_F(ProjectorTest, RenderDrawsEveryPassOnTheRenderersInsideItsVolume)
{
    Material* plain = NewMaterialWithPasses({""});
    Material* ignoring = NewMaterialWithPasses({""}, "\"IgnoreProjector\"=\"true\"");
    Material* caustics = NewMaterialWithPasses({"", ""});
    Projector& projector = NewProjector(caustics);
    // The mask has one bit for each layer to skip; bit 4 leaves out the renderer on layer 4
    // although it stands inside the volume.
    projector.SetIgnoreLayers(1u << 4);
    NewRenderer("front", Vector3f(0, 0, 10), {plain->GetInstanceID(), ignoring->GetInstanceID(), plain->GetInstanceID()});
    NewRenderer("behind", Vector3f(0, 0, -10), {plain->GetInstanceID()});
    NewRenderer("ignoredLayer", Vector3f(0, 0, 20), {plain->GetInstanceID()}, 4);
    // Material ID 0 names no material, so there is no shader tag to exclude the sub-mesh and it is
    // still drawn, once per pass.
    NewRenderer("far", Vector3f(1, 0, 30), {0});
    CullResults results;
    // Every renderer goes in, even the one behind, so leaving it out is up to the projector's own
    // volume test.
    for (ProjectedRenderer* renderer : m_Renderers)
        results.visibleNodes.push_back(renderer->Node());
    const Matrix4x4f view = Device().GetViewMatrix();
    Matrix4x4f savedWorld;
    // An offset that no renderer has, so the check at the end cannot pass on a matrix left over
    // from a draw.
    savedWorld.SetTranslate(Vector3f(7, 7, 7));
    Device().SetWorldMatrix(savedWorld);

    projector.RenderRenderable(results);
    // Pass-major per renderer; the sub-mesh whose shader ignores projectors is left out.
    const std::vector<std::string> expected = {"front:0", "front:2", "front:0", "front:2", "far:0", "far:0"};
    EXPECT_EQ(expected, DrawnNames());
    ASSERT_FALSE(m_Draws.empty());
    EXPECT_EQ(Vector3f(0, 0, 10), m_Draws[0].world.GetPosition());
    // The projector matrix is the base matrix times the renderer's world matrix.
    const ProjectorMatrices base = projector.ComputeMatrices(Matrix4x4f::identity);
    Matrix4x4f expectedProjector = base.projector;
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 0, 30));
    // The world matrix goes on the right: a vertex is taken from the renderer's space to the world
    // first and then into the projector's image.
    expectedProjector.MultiplyInPlace(world);
    EXPECT_TRUE(CompareApproximately(expectedProjector, m_Draws.back().projectorMatrix, 1e-5f));
    EXPECT_TRUE(CompareApproximately(savedWorld, Device().GetWorldMatrix(), 0.0f)) << "world restored";
    EXPECT_TRUE(CompareApproximately(view, Device().GetViewMatrix(), 0.0f));
}

// Removes one obstacle at a time with the same renderer and projector, and ends with a render that
// does draw.
TEST_F(ProjectorTest, NothingIsDrawnWithoutAMaterialUnderAReplacementShaderOrOutsideTheCamerasLayers)
{
    Material* plain = NewMaterialWithPasses({""});
    NewRenderer("front", Vector3f(0, 0, 10), {plain->GetInstanceID()});
    CullResults results;
    results.visibleNodes.push_back(m_Renderers[0]->Node());

    Projector& projector = NewProjector(nullptr);
    projector.Render(results);
    EXPECT_TRUE(m_Draws.empty()) << "no material";

    projector.SetMaterial(plain);
    // Any non-null shader will do here; the error shader is simply at hand.
    results.replacementShader = m_Error;
    projector.Render(results);
    EXPECT_TRUE(m_Draws.empty()) << "replacement shader";
    results.replacementShader = nullptr;

    Camera& camera = NewCamera("Camera");
    // Clears bit 3 only, so the projector is hidden on layer 3 and visible again on layer 0.
    camera.SetCullingMask(~(1u << 3));
    Manager().SetCurrentCamera(&camera);
    projector.GetGameObject().SetLayer(3);
    projector.Render(results);
    EXPECT_TRUE(m_Draws.empty()) << "the projector's layer is culled";
    projector.GetGameObject().SetLayer(0);
    projector.Render(results);
    // One pass on one sub-mesh gives one draw. The log is not cleared in between, so this also
    // shows that the calls before added nothing, and that the setup could draw all along.
    EXPECT_EQ(1u, m_Draws.size());
}

TEST_F(ProjectorTest, TheOldOrthographicNamesAreReadIntoTheCurrentFields)
{
    StoredProjectorLayout stored;
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    std::vector<uint8_t> bytes = WriteStreamed(stored);
    // Reset has filled in the defaults, which is why the far plane, absent from the stored record,
    // is expected to be 100 after the read.
    Projector& projector = NewDetachedProjector();
    SafeReadSession session(tree, bytes);
    projector.TransferSafeRead(session.Reader());
    EXPECT_TRUE(session.End());
    EXPECT_EQ(2.0f, projector.GetNearClipPlane());
    EXPECT_TRUE(projector.GetOrthographic());
    EXPECT_EQ(7.5f, projector.GetOrthographicSize());
    EXPECT_EQ(100.0f, projector.GetFarClipPlane()) << "absent fields keep their values";

    TypeTree current;
    // Lists the fields as the class writes them now. Their names and order are the stored format,
    // so a renamed or moved field fails here.
    GenerateObjectTypeTree(projector, current, kNoTransferFlags);
    std::vector<std::string> names;
    for (TypeTreeIterator child = current.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {"m_GameObject",      "m_Enabled",      "m_NearClipPlane",
                                               "m_FarClipPlane",    "m_FieldOfView",  "m_AspectRatio",
                                               "m_Orthographic",    "m_OrthographicSize", "m_Material",
                                               "m_IgnoreLayers"};
    EXPECT_EQ(expected, names);
    EXPECT_EQ(2, current.Root().Node().m_Version);
}
} // namespace
