/*
 * Checks how terrain tree billboards are grouped into batches and drawn, using a device that
 * records the draws. The fixture installs the device, a source reader, the batch manager and a
 * shader. A test adds prototypes to m_Trees, lets a camera's pre-render hand out the batch
 * materials, adds trees and calls Draw, then reads the recorded chunks. Without the pre-render
 * step Draw has no material to use and returns 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Meshes/BillboardBatchManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Terrain/TreeBillboards.h"
#include "Tests/Runtime/Meshes/BillboardTestSources.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"
#include "Tests/Support/RecordingDevice.h"

namespace
{
// Builds every program, so the billboard shader's pass applies.
class BillboardDevice : public RecordingDevice
{
public:
    GpuProgram* CreateGpuProgram(const GpuProgramSource&, GpuProgramCreateOutput&) override
    {
        return ZentuNew<GpuProgram>(kMemGfxDevice);
    }
};

const char kBillboardShader[] = "Shader \"Test/Tree Billboard\" { SubShader { Pass {\n"
                                "Program \"vp\" { SubProgram \"gles3 \" { \"!!GLES3 vertex\" } }\n"
                                "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3 fragment\" } }\n} } }";

// The terrain's billboards over the process's billboard batch manager, with class-226 sources of this
// program's own.
class TreeBillboardsTest : public GameObjectTest
{
protected:
    void SetUp() override
    {
        // The device and the source reader go in before the manager and the shader, so that both
        // are created with the test's own replacements already current.
        GameObjectTest::SetUp();
        m_Device = ZentuNew<BillboardDevice>(kMemGfxDevice);
        m_Device->fakeDeclarations = true;
        SetGfxDevice(m_Device);
        SetBillboardSourceReader(&ReadTestBillboard);
        CreateBillboardBatchManager();
        m_Shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        m_Shader->SetTextAndProcess(EngineString(kBillboardShader));
    }
    void TearDown() override
    {
        // The trees hold use counts in the manager and give them back when destroyed, so they have
        // to go while the manager still exists.
        m_Trees.reset();
        DestroyBillboardBatchManager();
        SetBillboardSourceReader(nullptr);
        for (Object* source : m_Sources)
            DeleteTestBillboardSource(source);
        // The materials were created from m_Shader, so they are deleted before it.
        for (Material* material : m_Materials)
            DeleteObject(material);
        DeleteObject(m_Shader);
        SetGfxDevice(nullptr);
        GameObjectTest::TearDown();
    }

    Material* NewMaterial()
    {
        m_Materials.push_back(Material::CreateWithShader(m_Shader, 0));
        return m_Materials.back();
    }
    // The source refers to its material by instance ID, and the prototype is in turn added by the
    // source's instance ID. The result is the prototype's index, or -1 if AddPrototype refuses the
    // source.
    int NewPrototype(int images, Material* material)
    {
        m_Sources.push_back(NewTestBillboardSource(images, material->GetInstanceID()));
        return m_Trees->AddPrototype(m_Sources.back()->GetInstanceID());
    }
    // What every camera does before it renders: the manager's pre-render, through the engine's list.
    void CameraWillRender()
    {
        GameObject& gameObject = NewGameObject("Camera");
        auto* camera = static_cast<Camera*>(ProduceObject(kClassCamera, 0, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        gameObject.AddComponentInternal(camera);
        GetGlobalCallbacks().cameraWillRender.Invoke(*camera);
        // The camera is needed just for the callback. Materials handed out by it are expected to
        // stay available to Draw after the camera is gone.
        DestroyObjectImmediate(camera);
    }

    BillboardDevice* m_Device = nullptr;
    Shader* m_Shader = nullptr;
    // Built together with the fixture, which is before SetUp creates the manager, so this
    // constructor runs when there is no manager yet.
    std::unique_ptr<TreeBillboards> m_Trees = std::make_unique<TreeBillboards>();
    std::vector<Object*> m_Sources;
    std::vector<Material*> m_Materials;
};

TEST_F(TreeBillboardsTest, PrototypesSharingABatchMaterialDrawTheirTreesInOneBatch)
{
    Material* material = NewMaterial();
    // The first three prototypes need 8 + 8 + 16 = 32 images and share one batch. The next image
    // would be the 33rd, so its prototype starts another.
    const int eight = NewPrototype(8, material);
    const int alsoEight = NewPrototype(8, material);
    const int sixteen = NewPrototype(16, material);
    const int one = NewPrototype(1, material); // 33 images in all: a batch of its own
    ASSERT_NE(-1, one);
    EXPECT_EQ(nullptr, m_Trees->GetBatchMaterial(eight)) << "handed out only before a camera renders";

    CameraWillRender();
    ASSERT_NE(nullptr, m_Trees->GetBatchMaterial(eight));
    EXPECT_EQ(m_Trees->GetBatchMaterial(eight), m_Trees->GetBatchMaterial(alsoEight));
    EXPECT_EQ(m_Trees->GetBatchMaterial(eight), m_Trees->GetBatchMaterial(sixteen));
    ASSERT_NE(nullptr, m_Trees->GetBatchMaterial(one));
    EXPECT_NE(m_Trees->GetBatchMaterial(eight), m_Trees->GetBatchMaterial(one));

    // The trees are added in a different order from their prototypes (eight, alsoEight, sixteen),
    // so a slot taken from the tree's own position would show up as 0, 1, 2 instead of 0, 2, 1.
    m_Trees->AddTree(eight, Vector3f(1, 0, 0), 2, 3);
    m_Trees->AddTree(sixteen, Vector3f(2, 0, 0), 2, 3);
    m_Trees->AddTree(alsoEight, Vector3f(3, 0, 0), 2, 3);
    m_Trees->AddTree(eight, Vector3f(5, 0, 0), 0, 3); // no width: not drawn
    EXPECT_EQ(1, m_Trees->Draw(GetShaderGlobalState()));
    MemoryDynamicVBO& chunks = m_Device->Chunks();
    ASSERT_EQ(1u, chunks.draws.size());
    // Three trees of four vertices and six indices.
    EXPECT_EQ(12u, chunks.releasedVertices);
    EXPECT_EQ(18u, chunks.releasedIndices);
    // Each tree's vertices carry its prototype's slot in the batch: slots 0, 2 and 1 in tree order.
    for (const auto& [tree, slot] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{2, 1}})
        EXPECT_EQ(slot, chunks.vertexMemory[size_t(tree) * 4 * kBillboardVertexStride + 15]) << tree;

    m_Trees->AddTree(one, Vector3f(4, 0, 0), 2, 3);
    // Draw returns the number of batches drawn. The first call recorded one draw and this one adds
    // two, which gives the three expected below.
    EXPECT_EQ(2, m_Trees->Draw(GetShaderGlobalState()));
    EXPECT_EQ(3u, chunks.draws.size()) << "the lone prototype's batch is a draw of its own";
    // This counts the last chunk alone, one tree of four vertices, and is not a sum over all
    // draws.
    EXPECT_EQ(4u, chunks.releasedVertices);
}

TEST_F(TreeBillboardsTest, GoingAwayGivesThePrototypesBackAndLeavesTheRegistry)
{
    Material* material = NewMaterial();
    const int prototype = NewPrototype(2, material);
    // The entry is read now because m_Trees is gone by the time the manager is asked about it.
    const int entry = m_Trees->GetPrototypeEntry(prototype);
    BillboardBatchManager& manager = *GetBillboardBatchManager();
    EXPECT_EQ(1, manager.GetUseCount(entry));
    EXPECT_EQ(1u, manager.GetRendererRegistry().GetEntryCount());
    m_Trees.reset();
    EXPECT_EQ(0, manager.GetUseCount(entry));
    // The use count has already dropped to 0. The registry and the batch are looked at after
    // another pre-render, where the manager gets its chance to catch up.
    CameraWillRender();
    EXPECT_EQ(0u, manager.GetRendererRegistry().GetEntryCount());
    EXPECT_EQ(nullptr, manager.GetFirstBatchMaterial(entry)) << "the entry left its batch";
}

TEST_F(TreeBillboardsTest, NothingIsDrawnBeforeACameraHandsOutTheMaterials)
{
    const int prototype = NewPrototype(2, NewMaterial());
    m_Trees->AddTree(prototype, Vector3f(0, 0, 0), 1, 1);
    EXPECT_EQ(0, m_Trees->Draw(GetShaderGlobalState()));
    // Instance ID 0 names no source, so the prototype is refused.
    EXPECT_EQ(-1, m_Trees->AddPrototype(0));
    EXPECT_TRUE(m_Device->Chunks().draws.empty());
}
} // namespace
