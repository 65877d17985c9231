/*
 * Draws a line through a list of points as a triangle strip that is rebuilt for the current camera
 * on every Render. Points are stored either in world space or relative to the Transform, and both
 * the bounds and the drawing branch on that flag. Setters change the points and mark the bounds
 * dirty; UpdateTransformInfo later derives the local and world boxes from them. Render brings the
 * points to world space, has the strip built into a dynamic vertex chunk, and draws it.
 */
#include "Runtime/Meshes/LineRenderer.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Serialization/FieldRenameTable.h"
#include "Runtime/Serialization/GradientTransfer.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

namespace
{
constexpr TransferMetaFlags kLineFieldMetaFlags = 2048;
StaticVertexFormat s_LineVertexFormat = {kStripVertexChannelMask, nullptr};

void InitializeLineRendererClass()
{
    // Lets data stored under the former field name m_WorldSpace still load into the field that
    // Transfer calls m_UseWorldSpace.
    RegisterRenamedField("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
}

} // namespace

// Only widths and colours are stored. The output pointer, bounds pointer and camera matrix in the
// same struct are working values that Render fills in for each draw.
template <class TransferFunction> void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(startWidth, "startWidth", kLineFieldMetaFlags);
    transfer.Transfer(endWidth, "endWidth", kLineFieldMetaFlags);
    transfer.Transfer(m_StartColor, "m_StartColor", kLineFieldMetaFlags);
    transfer.Transfer(m_EndColor, "m_EndColor", kLineFieldMetaFlags);
}
ZENTU_INSTANTIATE_TRANSFER(LineParameters)

LineRenderer::LineRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeLine, label, mode), m_UseWorldSpace(false), m_Positions(kMemRenderer)
{
}

template <class TransferFunction> void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions", kLineFieldMetaFlags);
    transfer.Transfer(m_Parameters, "m_Parameters", kLineFieldMetaFlags);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(LineRenderer)

void LineRenderer::Reset()
{
    // The default is a white world-space line one unit long along z. The constructor leaves the
    // flag false and the point list empty, so these values exist only after Reset.
    Super::Reset();
    m_UseWorldSpace = true;
    m_Positions.resize_uninitialized(2);
    m_Positions[0] = Vector3f(0, 0, 0);
    m_Positions[1] = Vector3f(0, 0, 1);
    m_Parameters.m_StartColor = m_Parameters.m_EndColor = PackedColorRGBA(255, 255, 255, 255);
    SetSceneVisibility(true);
}

void LineRenderer::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    // A line needs two points to have a segment; Render refuses fewer as well.
    SetSceneVisibility(m_Positions.size() > 1);
    if ((mode & 0x01) == 0)
        MarkBoundsDirty();
}

void LineRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    if (m_BoundsDirty)
        MarkBoundsDirty();
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    // A bad index logs an error and changes no point, yet the renderer is still listed and its
    // bounds marked dirty.
    SetInGlobalRendererList(true);
    if (index >= 0 && size_t(index) < m_Positions.size())
        m_Positions[size_t(index)] = position;
    else
        ErrorString("LineRenderer.SetPosition index out of bounds!");
    MarkBoundsDirty();
}

void LineRenderer::SetPositions(const Vector3f* points, int count)
{
    // A zero or negative count empties the line, and points is then not read.
    m_Positions.resize_uninitialized(size_t(count > 0 ? count : 0));
    for (size_t i = 0; i < m_Positions.size(); ++i)
        m_Positions[i] = points[i];
    SetInGlobalRendererList(true);
    MarkBoundsDirty();
}

void LineRenderer::UpdateTransformInfo()
{
    Transform& transform = GetBatchRootOrOwnTransform();
    // Must come before the box code, which uses this matrix to place a local line in the world.
    if (m_TransformDirty)
        m_TransformInfo.transformType = uint32_t(transform.GetLocalToWorldMatrix(m_TransformInfo.worldMatrix));
    if (!m_BoundsDirty)
    {
        // The point box holds; a local line's world box still follows its Transform.
        if (!m_UseWorldSpace)
            m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
        return;
    }
    MinMaxAABB box = MinMaxAABB::Empty();
    for (const Vector3f& point : m_Positions)
        box.Encapsulate(point);
    // Turns corners into centre and half size: x from 1 to 5 gives centre 3 and extent 2.
    const AABB pointBox((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
    // The box is exact in the space the points are stored in; the other box is that one
    // transformed, so it may be larger than the points need.
    if (m_UseWorldSpace)
    {
        m_TransformInfo.worldAABB = pointBox;
        m_TransformInfo.localAABB = TransformAABB(pointBox, transform.GetWorldToLocalMatrix());
    }
    else
    {
        m_TransformInfo.localAABB = pointBox;
        m_TransformInfo.worldAABB = TransformAABB(pointBox, m_TransformInfo.worldMatrix);
    }
}

void LineRenderer::Render(int, const VertexChannelBindings& channels)
{
    const int count = int(m_Positions.size());
    Camera* camera = GetRenderManager().GetCurrentCamera();
    GfxDevice* device = GetGfxDevice();
    if (count < 2 || camera == nullptr || device == nullptr)
        return;
    // Temporary room for the points in world space, so the stored points stay unchanged.
    StripPointStage stage(count);
    Vector3f* points = stage.Points();
    if (points == nullptr)
        return;
    if (m_UseWorldSpace)
        std::memcpy(static_cast<void*>(points), m_Positions.data(), size_t(count) * sizeof(Vector3f));
    else
    {
        GameObject* owner = GetGameObjectPtr();
        if (owner == nullptr)
            return;
        const Transform& transform = owner->GetTransform();
        for (int i = 0; i < count; ++i)
            points[i] = transform.TransformPoint(m_Positions[size_t(i)]);
    }
    // Each point yields two strip vertices and no indices are used: 5 points give 10 vertices,
    // hence 8 triangles.
    DynamicVBO* vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (vbo == nullptr ||
        !vbo->GetChunk(sizeof(StripVertex), uint32_t(2 * count), 0, kPrimitiveTriangleStrip, chunk))
        return;
    // The strip builder is given somewhere to put bounds, but the result is not used here; the
    // pointer is meant for this call only.
    MinMaxAABB scratch = MinMaxAABB::Empty();
    m_Parameters.vertexOutput = static_cast<StripVertex*>(chunk.vertices);
    m_Parameters.bounds = &scratch;
    m_Parameters.worldToCamera = camera->GetWorldToCameraMatrix();
    BuildStripVertices(m_Parameters, points, count);
    vbo->ReleaseChunk(chunk, uint32_t(2 * count), 0);
    // The strip was built with the world-to-camera matrix, so its vertices are in camera space and
    // the inverse has to serve as the world matrix.
    device->SetWorldMatrix(camera->GetCameraToWorldMatrix());
    if (m_CustomProperties != nullptr)
        device->SetShaderPropertyBlock(m_CustomProperties);
    MeshVertexFormat* format = GetStaticVertexFormat(s_LineVertexFormat);
    vbo->DrawChunk(chunk, channels, format != nullptr ? format->GetVertexDeclaration(channels.sourceMask) : nullptr);
}

void AttachLineRendererClass()
{
    AttachClassImplementation(kClassLineRenderer, {&ProduceClassInstance<LineRenderer>, int(sizeof(LineRenderer)),
                                                   &InitializeLineRendererClass, nullptr, nullptr});
}

void LineRenderer_INTERNAL_CALL_SetPosition(System::Object* self, int32_t index, const Vector3f* position)
{
    ScriptingObjectToNative<LineRenderer>(self).SetPosition(index, *position);
}
