#pragma once
// TrailRenderer (class ID 96, renderer type 6): a fading ribbon behind a moving game object. Each
// renderer update records the object's world position (when it moved farther than
// m_MinVertexDistance from the newest point) with the game time, and forgets points older than m_Time
// seconds; Render draws the history, newest first and starting at the object itself, as a
// camera-facing strip (BuildStripVertices) with m_StartWidth and colour key 0 at the object.
//
// Main thread. Serialized: Renderer's fields, m_Time, m_StartWidth, m_EndWidth, m_Colors ("Gradient"
// of five keys), m_MinVertexDistance, m_Autodestruct. The history is never stored.
#include <list>

#include "Runtime/Meshes/StripBuilder.h"
#include "Runtime/Objects/Renderer/Renderer.h"

// The trail's five colour keys, from the object (0) to the oldest end (4).
struct TrailGradient
{
    PackedColorRGBA m_Color[5];

    static const char* GetTypeString() { return "Gradient"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class TrailRenderer : public Renderer
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(TrailRenderer, Renderer)

public:
    TrailRenderer(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassTrailRenderer; }
    // White keys fading to alpha 0 at the end, 5 seconds, 0.1 units; records at the next update.
    void Reset() override;
    // The renderer update, then RecordAndExpire at the game time; re-queues itself every time.
    void UpdateRenderer() override;
    // From the own Transform (never a batch root) and the stored box, without looking at dirty flags.
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    // The transform changed: transform info and bounds are dirty and the next update may record.
    void OnTransformChanged();

    // One update at game time now: expiry, recording, autodestruct.
    void RecordAndExpire(float now);

    size_t GetPointCount() const { return m_Positions.size(); }
    const std::list<Vector3f>& GetPositions() const { return m_Positions; }
    const MinMaxAABB& GetStoredBounds() const { return m_StoredBounds; }
    bool HadTrail() const { return m_HadTrail; }
    float m_Time;
    float m_MinVertexDistance;
    bool m_Autodestruct;
    TrailGradient m_Colors;
    LineParameters& GetParameters() { return m_Parameters; }

private:
    float HalfWidth() const;

    bool m_Moved;
    bool m_HadTrail;
    std::list<Vector3f> m_Positions; // newest first
    std::list<float> m_Times;        // game time of each position, newest first
    MinMaxAABB m_StoredBounds;
    LineParameters m_Parameters; // startWidth and endWidth are m_StartWidth and m_EndWidth
};

ZENTU_OBJECT_CLASS_TRAITS(TrailRenderer)

void AttachTrailRendererClass();
