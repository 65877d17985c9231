#pragma once
// What the lit-scene benchmarks on Mesa share: the OpenGL ES 3 device on a surfaceless context with the
// object model of the rendering modules started, and the unit box their scenes are made of.
#include <cstdint>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

// The device, current and in a frame, or null without an EGL context. Once per process.
inline GfxDeviceGLES* StartMesaLitBenchDevice()
{
    static GLDisplayFramebuffer display;
    if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
        return nullptr;
    CreateTextureIdMap();
    if (!CreateGLDisplayFramebuffer(64, 64, display))
        return nullptr;
    SetMainDisplayFramebuffer(display.framebuffer, 64, 64);
    SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
    RegisterGfxDeviceGLES();
    auto* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(4));
    if (device == nullptr)
        return nullptr;
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterPersistenceModuleClasses,
                      &RegisterCameraModuleClasses, &RegisterMonoModuleClasses, &RegisterTexturesModuleClasses,
                      &RegisterShadersModuleClasses, &RegisterMeshesModuleClasses, &RegisterLightingModuleClasses});
    device->BeginFrame();
    return device;
}

// A unit box centred on the origin: 24 vertices with face normals, 12 triangles.
inline Mesh* MakeUnitBoxMesh()
{
    auto* box = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> indices;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f n = axes[face / 2] * (face % 2 ? -1.0f : 1.0f);
        const Vector3f u = axes[(face / 2 + 1) % 3];
        const Vector3f v = Cross(n, u);
        const uint32_t first = uint32_t(positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners)
        {
            positions.push_back((n + u * corner[0] + v * corner[1]) * 0.5f);
            normals.push_back(n);
        }
        indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    box->SetVertices(positions.data(), uint32_t(positions.size()));
    box->SetNormals(normals.data(), uint32_t(normals.size()));
    box->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    return box;
}
