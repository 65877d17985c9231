#pragma once
// The path loops' tests' world: shaders built from pass light modes, renderers at chosen places that
// log what they draw (pass by name, batched runs), fake lighting services that hand each renderer the
// pixel lights the test chose, and a camera at the origin looking along +z that culls and renders.
#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/ForwardLightingHooks.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"

class LoggingRenderer : public BaseRenderer
{
public:
    LoggingRenderer(std::vector<std::string>& log, std::string name, std::vector<int> materials, float z)
        : BaseRenderer(kRendererTypeMesh), m_Log(log), m_Name(std::move(name)), m_Materials(std::move(materials)), m_Z(z)
    {
    }
    void Render(int, const VertexChannelBindings& channels) override;
    bool CanRenderBatched() const override { return true; }
    void RenderBatched(const RenderNodeBatch& batch, const VertexChannelBindings& channels) override;
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    int GetMaterial(int slot) const override { return m_Materials[size_t(slot)]; }
    int GetStaticBatchKey() const override { return staticBatchKey; }
    void UpdateTransformInfo() override
    {
        m_TransformInfo.worldMatrix.SetTranslate(Vector3f(0, 0, m_Z));
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
    }
    const std::string& GetName() const { return m_Name; }

    int pixelLights = 0; // what the fake lighting services give it
    int staticBatchKey = 0;

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
    std::vector<int> m_Materials;
    float m_Z;
};

class RenderPathLoopTest : public CameraTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A shader of one subshader per list entry, each a list of passes named by their light modes
    // ("ForwardBase", "Vertex", ...; "" for none).
    Shader* NewShader(const std::vector<std::vector<std::string>>& subshaders, const char* name = "Test/Loop");
    Material* NewMaterial(Shader* shader, int queue = -1);
    LoggingRenderer& AddRenderer(const char* name, std::vector<Material*> materials, float z = 10.0f);
    void Render(int path);
    // The camera's own command buffers log "event N" in place of the fixture's event hook: one buffer
    // per camera event, each issuing a plug-in event numbered as its event.
    void LogEventsThroughCommandBuffers();

    std::vector<std::string> log;
    // The renderer the fixture's device reports; a derived fixture may choose it before SetUp.
    GfxRenderer m_DeviceRenderer = kGfxRendererOpenGLES3;
    Shader* m_Error = nullptr;
    std::vector<Object*> m_Made;
    std::vector<LoggingRenderer*> m_Renderers;
    std::vector<int> m_Handles;
    Camera* m_Camera = nullptr;
};

// The pass name ("<light mode>" of the pass) whose channel bindings these are; "?" when unknown.
std::string PassNameOfChannels(const VertexChannelBindings& channels);
// "<read mask>/<reference>" of every stencil state with an Equal test the device was given (the deferred
// light stage's), in order; emptied by the fixture's tear-down.
std::vector<std::string>& EqualStencilTests();
