/*
 * Keeps a timed history of an object's world positions and draws it as a ribbon. A transform
 * message sets m_Moved, which lets the next UpdateRenderer record a point through RecordAndExpire
 * and grow the stored box. UpdateTransformInfo derives world and local bounds from that box, while
 * Render builds the strip and replaces the box with one fitted to the drawn points. m_Positions
 * and m_Times run in parallel and have to change together.
 */
#include "Runtime/Meshes/TrailRenderer.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/GradientTransfer.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

namespace
{
constexpr TransferMetaFlags kTrailFieldMetaFlags = 2048;
StaticVertexFormat s_TrailVertexFormat = {kStripVertexChannelMask, nullptr};

// The receiver arrives untyped; the cast holds because the handler is registered for
// kClassTrailRenderer.
void HandleTrailTransformChanged(void* receiver, int, MessageData&)
{
    static_cast<TrailRenderer*>(receiver)->OnTransformChanged();
}

void InitializeTrailRendererClass()
{
    RegisterMessageHandler(kClassTrailRenderer, kOnTransformChanged, &HandleTrailTransformChanged,
                           MessageIdentifier::kParameterInt);
}
} // namespace

template <class TransferFunction> void TrailGradient::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(m_Color[i], kNames[i]);
}

TrailRenderer::TrailRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeTrail, label, mode), m_Time(0.0f), m_MinVertexDistance(0.0f), m_Autodestruct(false),
      m_Colors{}, m_Moved(false), m_HadTrail(false), m_StoredBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
{
}

template <class TransferFunction> void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time", kTrailFieldMetaFlags);
    // The widths live in m_Parameters but are transferred one by one, so the start and end colours
    // of LineParameters stay out of the trail's data.
    transfer.Transfer(m_Parameters.startWidth, "m_StartWidth", kTrailFieldMetaFlags);
    transfer.Transfer(m_Parameters.endWidth, "m_EndWidth", kTrailFieldMetaFlags);
    transfer.Transfer(m_Colors, "m_Colors", kTrailFieldMetaFlags);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    // Loading with autodestruct off forgets an earlier trail. If it is switched on later, the
    // history must hold two points again before its end can destroy the object.
    if constexpr (TransferFunction::kIsReading)
        if (!m_Autodestruct)
            m_HadTrail = false;
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(TrailRenderer)

void TrailRenderer::Reset()
{
    Super::Reset();
    for (int i = 0; i < 4; ++i)
        m_Colors.m_Color[i] = PackedColorRGBA(255, 255, 255, 255);
    // Keys 0 to 3 are equal, so the fade happens in the last quarter of the ribbon.
    m_Colors.m_Color[4] = PackedColorRGBA(255, 255, 255, 0);
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    // Lets the first update record a point even if the transform has not changed since.
    m_Moved = true;
    m_Positions.clear();
    m_Times.clear();
}

// Widths are interpolated between start and end, so half of the larger one bounds the offset at
// every point.
float TrailRenderer::HalfWidth() const
{
    const float widest = m_Parameters.startWidth > m_Parameters.endWidth ? m_Parameters.startWidth : m_Parameters.endWidth;
    return 0.5f * widest;
}

void TrailRenderer::OnTransformChanged()
{
    MarkTransformDirty();
    m_Moved = true;
}

void TrailRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    // Game time, so that expiry follows the time scale.
    const float now = GetManagerInSlotOrNull(kTimeManagerSlot) != nullptr ? float(GetTimeManager().GetCurTime()) : 0.0f;
    RecordAndExpire(now);
}

void TrailRenderer::RecordAndExpire(float now)
{
    // A point exactly m_Time old is kept.
    while (!m_Times.empty() && now > m_Times.back() + m_Time)
    {
        // The oldest entry is at the back. With m_Time 5, a point recorded at 2.0 survives at 7.0
        // and is dropped at 7.1.
        m_Times.pop_back();
        m_Positions.pop_back();
    }
    GameObject* owner = GetGameObjectPtr();
    if (m_Moved && owner != nullptr && owner->FindTransformComponent() != nullptr)
    {
        const Vector3f position = owner->GetTransform().GetPosition();
        // The emptiness test comes first because front() needs an element. Distances are compared
        // squared: a minimum of 0.1 means more than 0.01 here.
        if (m_Positions.empty() || SqrMagnitude(position - m_Positions.front()) > m_MinVertexDistance * m_MinVertexDistance)
        {
            m_Positions.push_front(position);
            m_Times.push_front(now);
        }
        // The list cannot be empty at this point, since an empty one has just received the
        // position. The box can only grow here; Render is what shrinks it.
        const Vector3f newest = m_Positions.front();
        const float h = HalfWidth();
        m_StoredBounds.m_Min = Min(m_StoredBounds.m_Min, newest - Vector3f(h, h, h));
        m_StoredBounds.m_Max = Max(m_StoredBounds.m_Max, newest + Vector3f(h, h, h));
        MarkBoundsDirty();
    }
    // Two points make a drawable trail. Autodestruct waits until such a trail has existed and has
    // shrunk again to one point or none, so a fresh object is not destroyed before it moves. It is
    // the owning game object that goes, not just this renderer.
    if (m_Positions.size() > 1)
        m_HadTrail = true;
    else if (m_Autodestruct && m_HadTrail && ApplicationIsPlaying() && owner != nullptr)
        DestroyObjectDelayed(owner, -100.0f);
    SetInGlobalRendererList(true);
    // Cleared even if the step was too short to record. Short steps still add up, because the
    // distance is measured from the last recorded point.
    m_Moved = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    GameObject* owner = GetGameObjectPtr();
    if (owner == nullptr || owner->FindTransformComponent() == nullptr)
        return;
    Transform& transform = owner->GetTransform();
    m_TransformInfo.transformType = uint32_t(transform.GetLocalToWorldMatrix(m_TransformInfo.worldMatrix));
    // The stored corners become centre and half size: 0 to 4 on an axis gives centre 2, extent 2.
    m_TransformInfo.worldAABB =
        AABB((m_StoredBounds.m_Min + m_StoredBounds.m_Max) * 0.5f, (m_StoredBounds.m_Max - m_StoredBounds.m_Min) * 0.5f);
    // The history is in world space, so the local box is worked out backwards, from position and
    // rotation without scale.
    m_TransformInfo.localAABB =
        InverseTransformAABB(m_TransformInfo.worldAABB, transform.GetPosition(), transform.GetRotation());
}

void TrailRenderer::Render(int, const VertexChannelBindings& channels)
{
    const int count = int(m_Positions.size());
    Camera* camera = GetRenderManager().GetCurrentCamera();
    GfxDevice* device = GetGfxDevice();
    GameObject* owner = GetGameObjectPtr();
    if (count < 2 || camera == nullptr || device == nullptr || owner == nullptr ||
        owner->FindTransformComponent() == nullptr)
        return;
    // Scratch space is obtained before the vertex chunk, so a failed allocation returns with no
    // chunk held.
    StripPointStage stage(count);
    Vector3f* points = stage.Points();
    if (points == nullptr)
        return;
    int i = 0;
    // BuildStripVertices needs contiguous points, which a list does not offer.
    for (const Vector3f& position : m_Positions)
        points[i++] = position;
    // The ribbon always reaches the object, also between recorded points.
    points[0] = owner->GetTransform().GetPosition();

    DynamicVBO* vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (vbo == nullptr ||
        !vbo->GetChunk(sizeof(StripVertex), uint32_t(2 * count), 0, kPrimitiveTriangleStrip, chunk))
        return;
    MinMaxAABB box = MinMaxAABB::Empty();
    m_Parameters.vertexOutput = static_cast<StripVertex*>(chunk.vertices);
    m_Parameters.gradient = m_Colors.m_Color;
    m_Parameters.bounds = &box;
    m_Parameters.worldToCamera = camera->GetWorldToCameraMatrix();
    BuildStripVertices(m_Parameters, points, count);
    // The vertices must be complete before the release, and the release comes before the draw. A
    // strip of 10 points hands back 20 vertices and no indices.
    vbo->ReleaseChunk(chunk, uint32_t(2 * count), 0);

    // The builder grew the box by the centre line alone; this padding makes room for the ribbon's
    // width.
    const float h = HalfWidth();
    box.m_Min = box.m_Min - Vector3f(h, h, h);
    box.m_Max = box.m_Max + Vector3f(h, h, h);
    // Bounds are marked dirty only if the box changed, so a resting trail causes no repeated
    // bounds update.
    if (std::memcmp(&box, &m_StoredBounds, sizeof(box)) != 0)
    {
        m_StoredBounds = box;
        MarkBoundsDirty();
    }
    device->SetWorldMatrix(camera->GetCameraToWorldMatrix());
    if (m_CustomProperties != nullptr)
        device->SetShaderPropertyBlock(m_CustomProperties);
    MeshVertexFormat* format = GetStaticVertexFormat(s_TrailVertexFormat);
    vbo->DrawChunk(chunk, channels, format != nullptr ? format->GetVertexDeclaration(channels.sourceMask) : nullptr);
}

void AttachTrailRendererClass()
{
    AttachClassImplementation(kClassTrailRenderer, {&ProduceClassInstance<TrailRenderer>, int(sizeof(TrailRenderer)),
                                                    &InitializeTrailRendererClass, nullptr, nullptr});
}
