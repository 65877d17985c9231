#pragma once
// What the animator binding tests share: a component with animatable fields of every kind (attached
// in the Light class's place, which this program does not build) and a fixture that builds
// hierarchies in code and destroys them afterwards.
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectTransfer.h"

class AnimationClip;
class GameObject;

struct BoundFieldsPart
{
    float m_Weight = 0.0f;
    bool m_Flag = false;
    static const char* GetTypeString() { return "BoundFieldsPart"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
    }
};

inline constexpr int kBoundFieldsClassID = kClassLight;

class BoundFieldsComponent : public Component
{
public:
    BoundFieldsComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ZENTU_DECLARE_OBJECT_TRANSFERS(BoundFieldsComponent, Component)
    int GetClassIDVirtual() const override { return kBoundFieldsClassID; }

    float m_Speed = 0.0f;
    BoundFieldsPart m_Part;
    uint8_t m_Toggle = 0;    // shown as a check box
    uint8_t m_Count = 0;     // a plain byte
    float m_Internal = 0.0f; // never animated
    int32_t m_Mode = 0;
};

void AttachBoundFieldsClass();

class AnimationBindingTest : public testing::Test
{
protected:
    void TearDown() override;

    // A game object with a Transform and, when asked, a BoundFieldsComponent; under parent when given.
    GameObject& MakeObject(const char* name, GameObject* parent, bool withFields = true);
    static BoundFieldsComponent& Fields(GameObject& gameObject);

    std::vector<int> m_Created;
};

// An animator clip (not awoken) with these bindings whose first sampledCurves curves are sampled and
// whose remaining curves take the constants in order.
AnimationClip* NewBoundClip(const std::vector<GenericBinding>& bindings, uint32_t sampledCurves,
                            const std::vector<float>& constants);

// The hash of an attribute or path text.
uint32_t AttributeHash(const char* text);
