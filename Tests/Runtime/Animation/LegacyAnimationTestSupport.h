#pragma once
// What the legacy animation tests share: legacy clips with linear curves made in code, and a fixture
// with a root game object carrying an Animation and one child, the time manager, and clean-up of
// everything a test made.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Renderer/Renderer.h"

class GameObject;

// The log messages written while it lives, with their modes.
struct LegacyLoggedMessage
{
    std::string text;
    unsigned mode;
    int instanceID;
};
class LegacyLogCapture
{
public:
    LegacyLogCapture();
    ~LegacyLogCapture();
    const std::vector<LegacyLoggedMessage>& Messages() const;
    bool Contains(const char* text) const;
};

// A concrete renderer in MeshRenderer's place (its own implementation lives in another library), so
// renderer culling and material curves have something to watch and write.
class LegacyTestRenderer : public Renderer
{
public:
    LegacyTestRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererTypeMesh, label, mode) {}
    int GetClassIDVirtual() const override { return kClassMeshRenderer; }
    void Render(int, const VertexChannelBindings&) override {}
};
void AttachLegacyTestRendererClass();

// The change masks of the "OnTransformChanged" messages Animation components received (a handler the
// test programs register for them), oldest first; tests clear it.
std::vector<int32_t>& AnimationTransformChangeMasks();
void RegisterLegacyTestMessageHandlers();

// A legacy clip named name with the wrap mode, not yet awoken.
AnimationClip* NewLegacyClip(const char* name, int32_t wrapMode = 0);
// Two keys with the slopes of the straight line between them.
void AddPositionCurve(AnimationClip& clip, const char* path, float t0, const Vector3f& v0, float t1,
                      const Vector3f& v1);
void AddScaleCurve(AnimationClip& clip, const char* path, float t0, const Vector3f& v0, float t1, const Vector3f& v1);
void AddRotationCurve(AnimationClip& clip, const char* path, float t0, const Quaternionf& q0, float t1,
                      const Quaternionf& q1);
void AddFloatCurve(AnimationClip& clip, const char* path, int classID, const char* attribute, float t0, float v0,
                   float t1, float v1);

class LegacyAnimationTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Awakes the clip (its range) and appends it to the component's clips.
    AnimationClip& AddClip(AnimationClip* clip);
    // A game object with a Transform, parented under parent when given.
    GameObject& MakeChild(const char* name, Transform* parent);
    Transform& RootTransform();
    // A new game object with a Transform and an Animation; its component.
    Animation* AddComponentsAndFind();

    GameObject* m_Root = nullptr;
    Animation* m_Animation = nullptr;
    std::vector<int> m_Created;
};
