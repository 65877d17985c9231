/*
 * Checks the sky from its vertex data to the camera step that draws it. The mesh tests call the
 * builders directly; the others draw through a recording device and read back the draws, the
 * vertex layouts and a snapshot of the shader values and matrices taken at draw time. The
 * snapshots matter because drawing puts the projection back afterwards. A material with six passes
 * selects the cube faces, while the other pass counts tested select the sphere. The render
 * settings slot and the reflection probe switch are global, so the fixture resets both after each
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Runtime/Lighting/LightingDrawTestSupport.h"

namespace
{
// Positions in the table of built-in shader vectors that GetVector reads. They have to match the
// engine's numbering, or the lighting test would look at other vectors.
constexpr int kSkyTestVecWorldSpaceLightPos0 = 34;
constexpr int kSkyTestVecLightColor0 = 35;
constexpr int kSkyTestVecSHAr = 63;

// Mirrors the bytes of one face vertex: 12 for the position, 4 for the colour and 8 for the
// texture coordinates, 24 in all. The cube test copies raw bytes over it, so the order and size of
// the fields must follow the builder's.
struct FaceVertexView
{
    float x, y, z;
    uint32_t color;
    float u, v;
};

// Counts a triangle only if all three corners lie within 0.5 of y = 0. It reads three vertices at
// a time, so the list must hold whole triangles.
int CountTrianglesNearHorizon(const dynamic_array<SkyboxSphereVertex>& vertices)
{
    int count = 0;
    for (size_t i = 0; i < vertices.size(); i += 3)
        if (std::fabs(vertices[i].position.y) <= 0.5f && std::fabs(vertices[i + 1].position.y) <= 0.5f &&
            std::fabs(vertices[i + 2].position.y) <= 0.5f)
            ++count;
    return count;
}

class SkyboxTest : public LightingDrawTest
{
protected:
    void TearDown() override
    {
        SetSkyboxRendersReflectionProbe(false);
        if (m_Settings != nullptr)
        {
            // The slot is emptied before the object is deleted, so it never points at a dead
            // manager.
            SetManagerInSlot(kRenderSettingsSlot, nullptr);
            DeleteObject(m_Settings);
        }
        // Skyboxes go in reverse order of creation and before the base fixture cleans up, since
        // they are attached to the game objects of cameras made through it.
        for (auto it = m_Skyboxes.rbegin(); it != m_Skyboxes.rend(); ++it)
            DeleteObject(*it);
        LightingDrawTest::TearDown();
    }
    // Creates the render settings on first use only. Until a test calls this, the fixture has put
    // no manager in the slot, which is how the case without a scene sky is reached.
    RenderSettings& Settings()
    {
        if (m_Settings == nullptr)
        {
            m_Settings = static_cast<RenderSettings*>(
                ProduceObject(kClassRenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
            m_Settings->Reset();
            SetManagerInSlot(kRenderSettingsSlot, m_Settings);
        }
        return *m_Settings;
    }
    // The component gets its material and its game object before Awake runs. The fixture keeps the
    // pointer and deletes the component in TearDown; a null material is allowed.
    Skybox& AddSkybox(Camera& camera, Material* material)
    {
        auto* skybox = static_cast<Skybox*>(ProduceObject(kClassSkybox, 0, kMemBaseObject, kCreateObjectDefault));
        skybox->Reset();
        skybox->SetMaterial(material);
        camera.GetGameObject().AddComponentInternal(skybox);
        skybox->Awake(kAwakeAddedFromCode);
        m_Skyboxes.push_back(skybox);
        return *skybox;
    }

    RenderSettings* m_Settings = nullptr;
    std::vector<Skybox*> m_Skyboxes;
};

TEST(SkyboxMeshes, TheCubeFacesLieOnTheirPlanesWithWhiteColoursAndCornerUVs)
{
    // Six faces of two triangles, without an index buffer: 36 vertices of 24 bytes.
    uint8_t bytes[36 * 24];
    BuildSkyboxFaceVertices(bytes);
    FaceVertexView vertices[36];
    std::memcpy(vertices, bytes, sizeof(bytes));
    // Per face: which coordinate is fixed, and its value.
    const struct
    {
        int axis;
        float value;
    } planes[6] = {{2, 1}, {2, -1}, {0, 1}, {0, -1}, {1, 1}, {1, -1}};
    for (int face = 0; face < 6; ++face)
    {
        for (int i = 0; i < 6; ++i)
        {
            const FaceVertexView& v = vertices[face * 6 + i];
            const float coordinates[3] = {v.x, v.y, v.z};
            // Exact comparison is fine here, because 1 and -1 have exact float values.
            EXPECT_EQ(planes[face].value, coordinates[planes[face].axis]) << "face " << face << " vertex " << i;
            EXPECT_EQ(0xFFFFFFFFu, v.color);
        }
        // Both triangles start at the (0, 1) corner, the first ends at (1, 0), the second at (0, 0).
        EXPECT_EQ(0.0f, vertices[face * 6].u);
        EXPECT_EQ(1.0f, vertices[face * 6].v);
        EXPECT_EQ(1.0f, vertices[face * 6 + 2].u);
        EXPECT_EQ(0.0f, vertices[face * 6 + 5].v);
    }
    EXPECT_EQ(-1.0f, vertices[0].x);
    EXPECT_EQ(1.0f, vertices[1].x);
    EXPECT_EQ(1.0f, vertices[6].x) << "face 1 starts at (1, 1, -1)";
}

TEST(SkyboxMeshes, TheSphereIsSubdividedThenRefinedNearTheHorizonOnTheUnitSphere)
{
    dynamic_array<SkyboxSphereVertex> subdivided(kMemTempAlloc);
    // Zero turns the horizon refinement off. An octahedron has 8 faces, and three rounds of
    // splitting each triangle into four give 8 x 64 = 512.
    BuildSkyboxSphereVertices(subdivided, 0);
    EXPECT_EQ(512u * 3, subdivided.size());

    dynamic_array<SkyboxSphereVertex> sphere(kMemTempAlloc);
    BuildSkyboxSphereVertices(sphere);
    ASSERT_EQ(0u, sphere.size() % 3);
    EXPECT_GT(sphere.size(), subdivided.size());
    EXPECT_GT(CountTrianglesNearHorizon(sphere), CountTrianglesNearHorizon(subdivided));
    int polar = 0;
    for (const SkyboxSphereVertex& vertex : sphere)
    {
        EXPECT_NEAR(1.0f, Magnitude(vertex.position), 1e-5f);
        // The texture coordinate is the position itself, that is, the direction from the centre.
        EXPECT_EQ(vertex.position, vertex.uv);
        EXPECT_EQ(0xFFFFFFFFu, vertex.color);
        polar += vertex.position.y > 0.9999f ? 1 : 0;
    }
    EXPECT_GT(polar, 0) << "the octahedron's top vertex survives";
    // Subdividing and splitting keep the octahedron's winding: every triangle faces the centre, where
    // the camera sits.
    for (size_t i = 0; i < sphere.size(); i += 3)
    {
        const Vector3f a = sphere[i].position, b = sphere[i + 1].position, c = sphere[i + 2].position;
        // The cross product is the triangle's normal and a + b + c points outwards from the
        // centre, so a negative product means the normal points inwards. Only the sign counts, so
        // nothing is normalised.
        EXPECT_LT(Dot(Cross(b - a, c - a), a + b + c), 0.0f) << "triangle " << i / 3;
    }
}

TEST_F(SkyboxTest, ASixPassMaterialDrawsTheSixFacesAroundTheCameraWithoutFarPlane)
{
    Camera& camera = NewCamera("Camera");
    camera.GetGameObject().GetTransform().SetPosition(Vector3f(1, 2, 3));
    camera.SetNear(0.5f);
    camera.SetFar(200.0f);
    Material* material = NewMaterialWithPasses({"", "", "", "", "", ""});
    // Kept to show that the device has its own projection back after the draw.
    const Matrix4x4f before = Device().GetProjectionMatrix();

    Skybox::Draw(material, camera);
    ASSERT_EQ(6u, Device().draws.size());
    for (int face = 0; face < 6; ++face)
    {
        const RecordedDraw& draw = Device().draws[size_t(face)];
        ASSERT_EQ(1u, draw.streams.size());
        EXPECT_EQ(24u, draw.streams[0].stride);
        // Each pass draws its own six vertices out of one shared buffer of 36.
        EXPECT_EQ(uint32_t(6 * face), draw.ranges[0].firstVertex);
        EXPECT_EQ(6u, draw.ranges[0].vertexCount);
        EXPECT_EQ(36u * 24, draw.vertices.size());
    }
    const DrawSnapshot& snapshot = m_Snapshots->snapshots[0];
    EXPECT_FLOAT_EQ(2000.0f, snapshot.world.Get(0, 0)) << "far x 10";
    EXPECT_EQ(Vector3f(1, 2, 3), snapshot.world.GetPosition());
    // A hundredth of the camera's near distance of 0.5.
    const float nearPlane = 0.005f;
    const Matrix4x4f expected = camera.GetProjectionWithNear(nearPlane);
    EXPECT_EQ(expected.Get(0, 0), snapshot.projection.Get(0, 0));
    // There is no far plane in this matrix. At eye depth d the result is (0.999999 d - 0.01) / d,
    // which approaches 0.999999 but never reaches 1. So the cube, scaled to 2000, is not clipped
    // although the camera's far distance is 200.
    EXPECT_EQ(-0.999999f, snapshot.projection.Get(2, 2));
    EXPECT_EQ(-1.0f, snapshot.projection.Get(3, 2));
    EXPECT_FLOAT_EQ(nearPlane * -1.999999f, snapshot.projection.Get(2, 3));
    EXPECT_TRUE(CompareApproximately(before, Device().GetProjectionMatrix(), 0.0f)) << "restored";
    EXPECT_EQ(3, Device().layouts.back().channels[kShaderChannelVertex].dimension);
    EXPECT_EQ(12, Device().layouts.back().channels[kShaderChannelColor].offset);
    EXPECT_EQ(2, Device().layouts.back().channels[kShaderChannelTexCoord0].dimension);
}

TEST_F(SkyboxTest, OtherPassCountsDrawTheSphereWithAlwaysVertexAndForwardBasePasses)
{
    Camera& camera = NewCamera("Camera");
    camera.SetOrthographic(true);
    struct Case
    {
        std::vector<std::string> passes;
        size_t sphereDraws;
    };
    // The last case has seven passes, since six would select the cube. ForwardAdd and ShadowCaster
    // are left out, so five draws remain.
    const Case cases[] = {
        {{""}, 1},
        {{"", "", "", "", ""}, 5},
        {{"\"LightMode\"=\"Vertex\"", "\"LightMode\"=\"ForwardAdd\"", "\"LightMode\"=\"ForwardBase\"",
          "\"LightMode\"=\"ShadowCaster\"", "", "", ""},
         5},
    };
    for (const Case& c : cases)
    {
        Device().draws.clear();
        Skybox::Draw(NewMaterialWithPasses(c.passes), camera);
        EXPECT_EQ(c.sphereDraws, Device().draws.size()) << c.passes.size() << " passes";
        for (const RecordedDraw& draw : Device().draws)
        {
            // 12 bytes of position, 4 of colour and 12 of a three-part texture coordinate. Every
            // pass draws the whole refined sphere, hence more than the 512 plain triangles.
            EXPECT_EQ(28u, draw.streams[0].stride);
            EXPECT_EQ(0u, draw.ranges[0].firstVertex);
            EXPECT_GT(draw.ranges[0].vertexCount, 512u * 3);
            EXPECT_EQ(size_t(draw.ranges[0].vertexCount) * 28, draw.vertices.size());
        }
    }
    const DrawSnapshot& snapshot = m_Snapshots->snapshots.back();
    EXPECT_EQ(1.0f, snapshot.projection.Get(0, 0)) << "orthographic: the identity with an open depth row";
    EXPECT_EQ(-0.999999f, snapshot.projection.Get(2, 2));
    EXPECT_EQ(3, Device().layouts.back().channels[kShaderChannelTexCoord0].dimension);
    // Nothing is drawn without a material.
    Device().draws.clear();
    Skybox::Draw(nullptr, camera);
    EXPECT_TRUE(Device().draws.empty());
}

TEST_F(SkyboxTest, TheSkyIsLitByTheSunAloneAndBlackWhileAProbeRenders)
{
    Camera& camera = NewCamera("Camera");
    Light& sun = NewLight(kLightDirectional, Vector3f(0, 0, 0), Quaternionf::identity());
    sun.SetColor(ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
    sun.SetIntensity(4.0f);
    // A non-zero ambient term is planted first, so that the zero read back later proves the draw
    // cleared it.
    Device().GetBuiltinParamValues().GetVector(kSkyTestVecSHAr) = Vector4f(1, 1, 1, 1);
    Material* material = NewMaterialWithPasses({""});

    Skybox::Draw(material, camera);
    ASSERT_EQ(1u, m_Snapshots->snapshots.size());
    const BuiltinShaderValues& lit = m_Snapshots->snapshots[0].values;
    // An unrotated light shines along +z. The vector points back towards the light, and w = 0
    // marks a direction.
    EXPECT_EQ(Vector4f(0, 0, -1, 0), lit.GetVector(kSkyTestVecWorldSpaceLightPos0));
    EXPECT_EQ(Vector4f(1.0f, 0.5f, 0.25f, 1.0f), lit.GetVector(kSkyTestVecLightColor0)) << "not scaled by intensity";
    EXPECT_EQ(Vector4f(0, 0, 0, 0), lit.GetVector(kSkyTestVecSHAr));

    // The switch is global and stays on until TearDown turns it off.
    SetSkyboxRendersReflectionProbe(true);
    Skybox::Draw(material, camera);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), m_Snapshots->snapshots[1].values.GetVector(kSkyTestVecLightColor0));
}

TEST_F(SkyboxTest, TheCameraPrefersItsOwnEnabledSkyboxWithAMaterial)
{
    Camera& camera = NewCamera("Camera");
    Material* scene = NewMaterialWithPasses({""});
    Material* own = NewMaterialWithPasses({""});
    // No component and no render settings yet, so there is nothing to fall back on.
    EXPECT_EQ(nullptr, FindSkyboxMaterial(camera));
    Settings().SetSkyboxMaterial(scene);
    EXPECT_EQ(scene, FindSkyboxMaterial(camera));
    Skybox& skybox = AddSkybox(camera, nullptr);
    EXPECT_EQ(scene, FindSkyboxMaterial(camera)) << "a skybox without a material";
    skybox.SetMaterial(own);
    EXPECT_EQ(own, FindSkyboxMaterial(camera));
    skybox.SetEnabled(false);
    EXPECT_EQ(scene, FindSkyboxMaterial(camera)) << "a disabled skybox";
}

TEST_F(SkyboxTest, TheRenderLoopStepDrawsOnlyForCamerasClearingToTheSky)
{
    ASSERT_EQ(&RenderSkyboxIfCleared, GetRenderLoopHooks().renderSkybox);
    Camera& camera = NewCamera("Camera");
    Settings().SetSkyboxMaterial(NewMaterialWithPasses({""}));
    // A scene material is set, so only the clear flags can be what prevents the draw.
    camera.SetClearFlags(Camera::kClearSolidColor);
    RenderSkyboxIfCleared(camera);
    EXPECT_TRUE(Device().draws.empty());
    camera.SetClearFlags(Camera::kClearSkybox);
    RenderSkyboxIfCleared(camera);
    EXPECT_EQ(1u, Device().draws.size());
}

TEST_F(SkyboxTest, TheComponentStoresOnlyItsMaterialAfterTheBehaviourFields)
{
    Camera& camera = NewCamera("Camera");
    Skybox& skybox = AddSkybox(camera, nullptr);
    EXPECT_TRUE(skybox.GetEnabled());
    TypeTree tree;
    GenerateObjectTypeTree(skybox, tree, kNoTransferFlags);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.Name());
    EXPECT_EQ((std::vector<std::string>{"m_GameObject", "m_Enabled", "m_CustomSkybox"}), names);
    // Two steps from the first child lead to the third, m_CustomSkybox, as the list of names above
    // has confirmed.
    TypeTreeIterator material = tree.Root().FirstChild().NextSibling().NextSibling();
    EXPECT_STREQ("PPtr<Material>", material.TypeName());
    EXPECT_EQ(0x800u, material.Node().m_MetaFlag & 0x800u);
}

TEST_F(SkyboxTest, TheBuffersAreMadeOnceAndReleasedThroughTheDevice)
{
    uint32_t count = 0;
    VertexBuffer* sphere = GetSkyboxSphereBuffer(count);
    ASSERT_NE(nullptr, sphere);
    EXPECT_GT(count, 512u * 3);
    uint32_t again = 0;
    EXPECT_EQ(sphere, GetSkyboxSphereBuffer(again));
    EXPECT_EQ(count, again);
    // Creates the second buffer as well, so that the release below has two to delete.
    ASSERT_NE(nullptr, GetSkyboxFaceBuffer());
    const int deletedBefore = Device().deletedBuffers;
    ReleaseSkyboxBuffers();
    EXPECT_EQ(deletedBefore + 2, Device().deletedBuffers);
    // A repeated release must be harmless, so the first one has to forget the buffers it deleted.
    ReleaseSkyboxBuffers();
    EXPECT_EQ(deletedBefore + 2, Device().deletedBuffers) << "nothing left to delete";
}
} // namespace
