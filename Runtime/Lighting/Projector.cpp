/*
 * Projects a material onto the scene by drawing the visible renderers inside the projector's
 * volume again with that material. Registration lists the projector with the render manager under
 * a queue taken from its material. Each render call then builds the base matrices from the clip
 * planes, lens values and transform, tests each visible renderer against the volume, and combines
 * the matrices with the renderer's world matrix. These go into the device's shared built-in values
 * before the passes are applied, so the order inside the loop matters. The device's view and world
 * matrices are saved first and put back at the end.
 */
#include "Runtime/Lighting/Projector.h"

#include <cmath>
#include <initializer_list>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/FieldRenameTable.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
constexpr TransferMetaFlags kProjectorVolumeFlag = 0x800;
// Built-in matrix indices of "_Projector", "_ProjectorDistance" and "_ProjectorClip".
constexpr int kProjectorMatProjector = 10;
constexpr int kProjectorMatDistance = 11;
constexpr int kProjectorMatClip = 12;
constexpr float kProjectorMinimumSize = 1e-8f;

// Keeps the sign while moving a value away from zero: -1e-9 becomes -1e-8, and 0 becomes 1e-8. A
// NaN fails both comparisons and also ends as 1e-8.
float ProjectorNonZero(float value)
{
    if (std::fabs(value) >= kProjectorMinimumSize)
        return value;
    return value < 0.0f ? -kProjectorMinimumSize : kProjectorMinimumSize;
}

Matrix4x4f ProjectorScale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

Matrix4x4f ProjectorTranslate(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// The identity with its first row (0, 0, 1, 0): x becomes the input z.
Matrix4x4f ProjectorDepthToX()
{
    // The other rows are untouched, so (2, 3, 7) becomes (7, 3, 7).
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 0.0f;
    m.Get(0, 2) = 1.0f;
    return m;
}

// Multiplies from left to right, so the last factor acts on a point first; this is why the
// world-to-local matrix stands last in each list below.
Matrix4x4f ProjectorProduct(std::initializer_list<Matrix4x4f> factors)
{
    Matrix4x4f result;
    result.SetIdentity();
    for (const Matrix4x4f& factor : factors)
        result.MultiplyInPlace(factor);
    return result;
}

Matrix4x4f ProjectorTimes(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result = a;
    result.MultiplyInPlace(b);
    return result;
}

// A missing material, shader or runtime shader counts as not ignoring projectors, so that slot is
// still drawn.
bool ShaderIgnoresProjector(int materialInstanceID)
{
    const Material* material = PPtr<Material>(materialInstanceID).Dereference();
    if (material == nullptr)
        return false;
    const Shader* shader = material->GetShader();
    const Fragscape::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr && runtime->GetIgnoreProjector();
}

// Maps two other spellings to the names Transfer uses, so that data stored under them still loads.
void InitializeProjectorClass()
{
    RegisterRenamedField("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterRenamedField("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}
} // namespace

// Reset repeats these defaults; change both together.
Projector::Projector(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_NearClipPlane(0.1f), m_FarClipPlane(100.0f), m_FieldOfView(60.0f), m_AspectRatio(1.0f),
      m_Orthographic(false), m_OrthographicSize(10.0f)
{
}

Projector::~Projector() = default;

// The order, names and version here define the stored layout, so moving a field changes how
// existing data is read.
template <class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", kProjectorVolumeFlag);
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", kProjectorVolumeFlag);
    transfer.Transfer(m_FieldOfView, "m_FieldOfView", kProjectorVolumeFlag);
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    // Pads after the one-byte bool so that the following float starts aligned.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material", kProjectorVolumeFlag);
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Projector)

void Projector::Reset()
{
    // The material is not among the values reset and stays assigned.
    Behaviour::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers.m_Bits = 0;
}

void Projector::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Orthographic)
    {
        // An orthographic volume may have a negative near plane or reversed planes; only their gap
        // is repaired, on the side where far already lies. Near 5 and far 5 give far 5.01, while
        // far 4.995 gives 4.99.
        if (std::fabs(m_FarClipPlane - m_NearClipPlane) < 0.01f)
            m_FarClipPlane = m_FarClipPlane < m_NearClipPlane ? m_NearClipPlane - 0.01f : m_NearClipPlane + 0.01f;
    }
    else
    {
        // In perspective the near plane must lie in front of the projector. It is repaired first
        // because the far limit builds on it: near 0 and far 0 become 0.01 and 0.02.
        if (m_NearClipPlane < 0.01f)
            m_NearClipPlane = 0.01f;
        if (m_FarClipPlane < m_NearClipPlane + 0.01f)
            m_FarClipPlane = m_NearClipPlane + 0.01f;
    }
    m_FieldOfView = ProjectorNonZero(m_FieldOfView);
    m_AspectRatio = ProjectorNonZero(m_AspectRatio);
    m_OrthographicSize = ProjectorNonZero(m_OrthographicSize);
}

// Queue 2000 becomes 2501, while 2450 or 3000 is kept as it is.
int Projector::QueueForMaterial(const Material* material)
{
    if (material == nullptr)
        return kProjectorDefaultQueue;
    const int queue = material->GetEffectiveRenderQueue();
    return queue == 2000 ? kProjectorDefaultQueue : queue;
}

void Projector::RegisterWithUpdateManager()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    // Removed before being added, so that registering again moves the projector to its material's
    // present queue and does not leave it under the former one.
    manager->RemoveCameraRenderable(this);
    manager->AddCameraRenderable(this, uint32_t(QueueForMaterial(m_Material)));
}

void Projector::UnregisterFromUpdateManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCameraRenderable(this);
}

// Divides by the far distance and by the gap between the clip planes, so neither may be zero.
ProjectorMatrices Projector::ComputeMatrices(const Matrix4x4f& worldToLocal) const
{
    Matrix4x4f projection;
    if (m_Orthographic)
    {
        // Size and width are half extents: aspect 2 and size 10 span -20 to 20 across and -10 to
        // 10 up.
        const float width = m_AspectRatio * m_OrthographicSize;
        projection.SetOrtho(-width, width, -m_OrthographicSize, m_OrthographicSize, m_NearClipPlane, m_FarClipPlane);
    }
    else
    {
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    }
    // The projector looks along its local +z, whereas the projection matrix expects points in
    // front to have negative z.
    const Matrix4x4f flipZ = ProjectorScale(1.0f, 1.0f, -1.0f);
    ProjectorMatrices out;
    // Halving x and y before the projection and adding 0.5 after it maps -1..1 to texture
    // coordinates 0..1 once divided by w: the left edge gives -0.5 + 0.5 = 0, the right edge 1.
    out.projector = ProjectorProduct({ProjectorTranslate(0.5f, 0.5f, 0.0f), projection, flipZ,
                                      ProjectorScale(0.5f, 0.5f, 1.0f), worldToLocal});
    const float inverseFar = 1.0f / m_FarClipPlane;
    // Yields local depth over far distance in x: depth 25 with far 100 gives 0.25.
    out.distance = ProjectorProduct({ProjectorDepthToX(), ProjectorScale(inverseFar, inverseFar, inverseFar), worldToLocal});
    const float inverseDepth = 1.0f / (m_FarClipPlane - m_NearClipPlane);
    // Yields 0 at the near plane and 1 at the far plane in x: with near 10 and far 110, depth 35
    // gives (35 - 10) / 100 = 0.25.
    out.clip = ProjectorProduct({ProjectorDepthToX(), ProjectorScale(inverseDepth, inverseDepth, inverseDepth),
                                 ProjectorTranslate(-m_NearClipPlane, -m_NearClipPlane, -m_NearClipPlane), worldToLocal});
    // Leaves out the 0..1 remapping, as the planes are taken from plain clip space. With
    // world-to-local included they lie in world space and can be tested against world boxes.
    out.culling = ProjectorProduct({projection, flipZ, worldToLocal});
    ExtractFrustumPlanes(out.culling, out.planes);
    return out;
}

void Projector::Render(const CullResults& results)
{
    Material* material = m_Material;
    GfxDevice* device = GetGfxDevice();
    GameObject* gameObject = GetGameObjectPtr();
    // Nothing is projected when the camera renders with a replacement shader, since the
    // projector's own material would not belong in that image.
    if (material == nullptr || results.replacementShader != nullptr || device == nullptr || gameObject == nullptr)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // Tests the projector's own layer against the camera; the layers of the receiving renderers
    // are tested in the loop. Without a current camera this test is skipped.
    if (camera != nullptr && (camera->GetCullingMask() & (1u << (gameObject->GetLayer() & 31))) == 0)
        return;
    Shader* shader = material->GetShader();
    const Fragscape::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // The first subshader is read below, so at least one must exist.
    if (runtime == nullptr || runtime->SubShaderCount() == 0)
        return;

    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    // The matrix without scale keeps the game object's scale from resizing the projection.
    const ProjectorMatrices matrices = ComputeMatrices(gameObject->GetTransform().GetWorldToLocalMatrixNoScale());
    const int passCount = int(runtime->GetSubShader(0).PassCount());
    const int subShaderIndex = runtime->GetActiveSubShaderIndex();
    BuiltinShaderValues& values = device->GetBuiltinParamValues();
    ShaderGlobalState& global = GetShaderGlobalState();

    for (const VisibleNode& node : results.visibleNodes)
    {
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr || (m_IgnoreLayers.m_Bits & (1u << (renderer->GetLayer() & 31))) != 0)
            continue;
        if (!IntersectAABBFrustum(node.transformInfo.worldAABB, matrices.planes))
            continue;
        const TransformInfo* transformInfo = &node.transformInfo;
        // The culling results may hold an outdated transform. The world box is requested only to
        // bring the renderer's own transform info up to date; the box itself is not used.
        if (renderer->IsTransformInfoDirty())
        {
            AABB refreshed;
            renderer->GetWorldAABB(refreshed);
            transformInfo = &renderer->GetTransformInfo();
        }
        const TransformInfo& transform = *transformInfo;
        // With the world matrix multiplied in, the shader can apply these directly to object-space
        // positions. They differ per renderer and must be set before the passes below.
        values.GetMatrix(kProjectorMatProjector) = ProjectorTimes(matrices.projector, transform.worldMatrix);
        values.GetMatrix(kProjectorMatDistance) = ProjectorTimes(matrices.distance, transform.worldMatrix);
        values.GetMatrix(kProjectorMatClip) = ProjectorTimes(matrices.clip, transform.worldMatrix);
        device->SetWorldMatrixAndType(transform.worldMatrix, transform.transformType);
        for (int pass = 0; pass < passCount; ++pass)
        {
            const VertexChannelBindings* bindings = material->ApplyPass(pass, global, subShaderIndex);
            if (bindings == nullptr)
                continue;
            // The renderer's materials only decide whether a slot receives the projection; the
            // drawing itself uses the projector's material bound above.
            for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
                if (!ShaderIgnoresProjector(renderer->GetMaterial(slot)))
                    renderer->Render(renderer->GetSubsetIndex(slot), *bindings);
        }
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

void AttachProjectorClass()
{
    // The initialiser handed over here is what registers the renamed fields.
    AttachClassImplementation(kClassProjector, {&ProduceClassInstance<Projector>, int(sizeof(Projector)),
                                                &InitializeProjectorClass, nullptr, nullptr});
}
