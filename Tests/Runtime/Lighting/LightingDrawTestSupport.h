#pragma once
// What the skybox and projector tests share: a recording device that also keeps, per draw, the
// matrices and built-in values the draw saw, and a fixture that makes shaders and materials from text
// (with the error shader in place) and releases the sky buffers before the device goes.
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

struct DrawSnapshot
{
    Matrix4x4f world, view, projection;
    BuiltinShaderValues values;
    bool clockwise;
};

class SnapshotRecordingDevice : public RecordingDevice
{
public:
    // Every program builds, so passes apply.
    GpuProgram* CreateGpuProgram(const GpuProgramSource&, GpuProgramCreateOutput&) override { return new GpuProgram(); }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        snapshots.push_back(DrawSnapshot{GetWorldMatrix(), GetViewMatrix(), GetProjectionMatrix(),
                                         GetBuiltinParamValues(), IsFrontFaceClockwise()});
        RecordingDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
    }
    std::vector<DrawSnapshot> snapshots;
};

// One pass with programs the recording device accepts; tags go inside the pass.
inline std::string LightingTestPass(const std::string& tags = "")
{
    return "Pass {\n" + (tags.empty() ? std::string() : "Tags { " + tags + " }\n") +
           "Program \"vp\" { SubProgram \"gles3 \" { \"!!GLES3 vertex\" } }\n"
           "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3 fragment\" } }\n}\n";
}

class LightingDrawTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        m_Snapshots = ZentuNew<SnapshotRecordingDevice>(kMemGfxDevice);
        SetGfxDevice(m_Snapshots); // deletes the fixture's own device
        m_Device = m_Snapshots;
        m_AllowedGLES3Programs = GetGraphicsCaps().allowsGLES3Programs;
        GetGraphicsCaps().allowsGLES3Programs = true;
        m_Error = NewShader(FindBuiltinShaderText("Internal-ErrorShader.shader"));
        Shader::SetErrorShader(*m_Error);
    }
    void TearDown() override
    {
        ReleaseSkyboxBuffers();
        for (Object* object : m_Made)
            DeleteObject(object);
        Shader::ReleasePlaceholder();
        DeleteObject(m_Error);
        GetGraphicsCaps().allowsGLES3Programs = m_AllowedGLES3Programs;
        LightTest::TearDown();
    }

    Shader* NewShader(const std::string& text)
    {
        auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetTextAndProcess(EngineString(text.c_str(), text.size()));
        if (m_Error != nullptr)
            m_Made.push_back(shader);
        return shader;
    }
    // Materials go before the shaders they use.
    Material* NewMaterial(Shader* shader, int queue = -1)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        material->SetCustomRenderQueue(queue);
        m_Made.insert(m_Made.begin(), material);
        return material;
    }
    Material* NewMaterialWithPasses(const std::vector<std::string>& passTags, const std::string& subShaderTags = "",
                                    int queue = -1)
    {
        std::string text = "Shader \"Test/Lighting" + std::to_string(m_Made.size()) + "\" { SubShader { ";
        if (!subShaderTags.empty())
            text += "Tags { " + subShaderTags + " } ";
        for (const std::string& tags : passTags)
            text += LightingTestPass(tags);
        text += "} }";
        return NewMaterial(NewShader(text), queue);
    }

    SnapshotRecordingDevice* m_Snapshots = nullptr;
    Shader* m_Error = nullptr;
    std::vector<Object*> m_Made;
    bool m_AllowedGLES3Programs = false;
};
