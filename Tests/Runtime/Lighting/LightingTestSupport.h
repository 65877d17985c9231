#pragma once
// What the lighting tests share: a fixture that adds lights to game objects the engine's way (and
// deletes them before their game objects), a colour-space switch, and the camera values of a cull.
#include <vector>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullingKernels.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"

inline int& LightingTestColorSpace()
{
    static int s_ColorSpace = kGammaColorSpace;
    return s_ColorSpace;
}

class LightTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        LightingTestColorSpace() = kGammaColorSpace;
        SetActiveColorSpaceProvider([] { return LightingTestColorSpace(); });
        ASSERT_NE(nullptr, GetLightManagerPtr());
        ASSERT_TRUE(GetLightManager().IsEmpty());
    }
    void TearDown() override
    {
        for (auto it = m_Lights.rbegin(); it != m_Lights.rend(); ++it)
            DeleteObject(*it);
        m_Lights.clear();
        SetActiveColorSpaceProvider(nullptr);
        SetLightTextureSources(nullptr);
        CameraTest::TearDown();
        EXPECT_TRUE(GetLightManager().IsEmpty());
    }

    // A light on a new active game object at position, looking along rotation's forward, awakened as
    // AddComponent does.
    Light& NewLight(int type, const Vector3f& position = Vector3f(0, 0, 0),
                    const Quaternionf& rotation = Quaternionf::identity(), float range = 10.0f)
    {
        GameObject& gameObject = NewGameObject("Light");
        gameObject.GetTransform().SetPositionAndRotation(position, rotation);
        Light& light = NewDetachedLight();
        light.SetType(type);
        light.SetRange(range);
        gameObject.AddComponentInternal(&light);
        light.Awake(kAwakeAddedFromCode);
        return light;
    }
    // A reset light without a game object.
    Light& NewDetachedLight()
    {
        auto* light = static_cast<Light*>(ProduceObject(kClassLight, 0, kMemBaseObject, kCreateObjectDefault));
        light->Reset();
        m_Lights.push_back(light);
        return *light;
    }
    void DeleteLight(Light& light)
    {
        std::erase(m_Lights, &light);
        DeleteObject(&light);
    }

    std::vector<Light*> m_Lights;
};

// A camera at position looking along +z: 60 degrees vertical field of view, aspect 1, near 0.3, far
// 1000, shadow distance 150, every layer.
inline SceneCullingParameters LightTestCamera(const Vector3f& position = Vector3f(0, 0, 0), float far = 1000.0f)
{
    SceneCullingParameters camera{};
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, far);
    Matrix4x4f view;
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f translate;
    translate.SetTranslate(-position);
    view.MultiplyInPlace(translate);
    camera.worldToClipMatrix = projection;
    camera.worldToClipMatrix.MultiplyInPlace(view);
    ExtractFrustumPlanes(camera.worldToClipMatrix, camera.cullingPlanes);
    camera.cullingPlaneCount = kFrustumPlaneCount;
    camera.cullingMask = 0xFFFFFFFFu;
    camera.cullingPosition = position;
    camera.cullingForward = Vector3f(0.0f, 0.0f, 1.0f);
    camera.nearClip = 0.3f;
    camera.farClip = far;
    camera.shadowDistance = 150.0f;
    return camera;
}
