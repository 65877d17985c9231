/*
 * Gives the binding tests a component with known fields, hierarchies that hold it, and clips with
 * chosen bindings. AttachBoundFieldsClass puts BoundFieldsComponent behind the Light class ID. It
 * has to run before MakeObject is asked for fields, because the object is created with "Light" by
 * name and Fields casts what it finds to BoundFieldsComponent. Root objects are remembered by
 * instance ID and destroyed when the test ends.
 */
#include "Tests/Runtime/Animation/AnimationBindingTestSupport.h"

#include <new>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/KnownNames.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Runtime/Animation/AnimationClipTestSupport.h"

template <class TransferFunction> void BoundFieldsComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Part, "m_Part");
    // Only the flag sets this transfer apart from that of m_Count, and the tests expect m_Toggle
    // to bind as a bool and m_Count not at all.
    transfer.Transfer(m_Toggle, "m_Toggle", 0x100);
    transfer.Transfer(m_Count, "m_Count");
    transfer.Align();
    transfer.Transfer(m_Internal, "m_Internal", 0x800000);
    transfer.Transfer(m_Mode, "m_Mode");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(BoundFieldsComponent)

void AttachBoundFieldsClass()
{
    AttachClassImplementation(kBoundFieldsClassID, {&ProduceClassInstance<BoundFieldsComponent>,
                                                    int(sizeof(BoundFieldsComponent)), nullptr, nullptr, nullptr});
}

void AnimationBindingTest::TearDown()
{
    // Each root is looked up by ID, so one the test has already destroyed is skipped; the last
    // made goes first.
    for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
        if (Object* object = FindObjectInMap(*it))
            DestroyObjectImmediate(object);
    m_Created.clear();
}

GameObject& AnimationBindingTest::MakeObject(const char* name, GameObject* parent, bool withFields)
{
    GameObject& object = withFields ? CreateGameObject(name, "Transform", "Light", nullptr)
                                    : CreateGameObject(name, "Transform", nullptr);
    // Only roots are recorded for TearDown; a child goes with its parent.
    if (parent != nullptr)
        object.GetTransform().SetParent(&parent->GetTransform(), Transform::kLocalPositionStays);
    else
        m_Created.push_back(object.GetInstanceID());
    return object;
}

BoundFieldsComponent& AnimationBindingTest::Fields(GameObject& gameObject)
{
    return *static_cast<BoundFieldsComponent*>(gameObject.FindComponentDerivedFrom(kBoundFieldsClassID));
}

uint32_t AttributeHash(const char* text)
{
    return kinemot::HashName(text);
}

AnimationClip* NewBoundClip(const std::vector<GenericBinding>& bindings, uint32_t sampledCurves,
                            const std::vector<float>& constants)
{
    AnimationClip* clip = NewClip();
    for (const GenericBinding& binding : bindings)
        clip->m_ClipBindingConstant.genericBindings.push_back(binding);
    kinemot::memory::Allocator& allocator = clip->GetClipAllocator();
    clip->m_MuscleClip = kinemot::CreateClipMuscleConstant(allocator);
    clip->m_MuscleClipSize = 1;
    kinemot::Clip* curves = new (allocator.Allocate(sizeof(kinemot::Clip), alignof(kinemot::Clip))) kinemot::Clip();
    // Only the curve count is set, no key data. With sampledCurves 2 and constants {5, 6}, curves
    // 0 and 1 count as sampled and curves 2 and 3 take 5 and 6.
    curves->m_StreamedClip.curveCount = sampledCurves;
    if (!constants.empty())
    {
        // The copy lives in the clip's own allocator, so it does not depend on the caller's
        // vector.
        float* data = static_cast<float*>(allocator.Allocate(constants.size() * sizeof(float), alignof(float)));
        std::copy(constants.begin(), constants.end(), data);
        curves->m_ConstantClip.m_DataCount = uint32_t(constants.size());
        curves->m_ConstantClip.m_Data.Set(data);
    }
    clip->m_MuscleClip->m_Clip.Set(curves);
    return clip;
}
