// Animator curves on script behaviour fields: the behaviour is found by its script, fields bind from
// the managed instance's layout, and the behaviour's own native fields are not the script table's.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/KnownNames.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Runtime/Animation/AnimationEventTestScripts.h"

namespace
{
// Gives each test a "runner" object carrying an AnimatedFieldsScript behaviour, plus the ID of the
// script that bindings use to find that behaviour.
class ScriptBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_GameObject = &CreateGameObjectWithHideFlags("runner", true, 0, "Transform", nullptr);
        m_Objects.push_back(m_GameObject->GetInstanceID());
        zm::ClassRecord* klass = AnimatedFieldsScript::StaticClass();
        Object* script = FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass));
        // A script already registered for the class is reused. Only one created here goes on the
        // m_Objects list, so TearDown leaves a shared script alone.
        if (script == nullptr)
        {
            script = CreateMonoScriptForClass(klass);
            m_Objects.push_back(script->GetInstanceID());
        }
        m_ScriptID = script->GetInstanceID();
        EngineString error;
        m_Behaviour = static_cast<MonoBehaviour*>(
            AddComponent(*m_GameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error));
        ASSERT_TRUE(error.empty()) << error;
    }
    void TearDown() override
    {
        // The list keeps IDs instead of pointers, so an object that is already gone by now is
        // simply skipped.
        for (int id : m_Objects)
            if (Object* object = FindObjectInMap(id))
                DestroyObjectImmediate(object);
    }

    // Makes a binding the way a clip describes one, with the attribute as a hash and the script as
    // an object ID, and resolves it on the runner's own transform. The objectReference flag sets
    // the curve type and picks the matching bind function together, as the two must agree.
    int Bind(const char* attribute, int scriptID, GenericBoundCurve& bound, bool objectReference = false)
    {
        GenericBinding binding;
        binding.classID = kClassMonoBehaviour;
        binding.attribute = kinemot::HashName(attribute);
        binding.script = PPtr<Object>(scriptID);
        binding.isPPtrCurve = objectReference ? 1 : 0;
        Transform& transform = m_GameObject->GetTransform();
        return objectReference ? BindObjectReferenceCurve(m_Cache, binding, transform, bound)
                               : BindFloatCurve(m_Cache, binding, transform, bound);
    }
    // The cast holds because SetUp added the behaviour with this very class. The reference leads
    // to the live instance, so tests can see what a bound curve wrote.
    AnimatedFieldsScript& Instance() { return *static_cast<AnimatedFieldsScript*>(m_Behaviour->GetInstance()); }

    AnimationBindingCache m_Cache;
    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    int m_ScriptID = 0;
    std::vector<int> m_Objects;
};
} // namespace

TEST_F(ScriptBindingTest, FieldsOfTheManagedInstanceBind)
{
    ASSERT_NE(nullptr, m_Behaviour->GetInstance());
    GenericBoundCurve speed;
    ASSERT_EQ(kBoundTypeFloat, Bind("speed", m_ScriptID, speed));
    EXPECT_EQ(kBindingFloat, speed.kind);
    EXPECT_EQ(m_Behaviour, speed.targetObject);
    // The curve points straight at the field in the managed instance, so the write of 2.5 below
    // shows up there without any copy back.
    EXPECT_EQ(&Instance().speed, speed.valueAddress);
    EXPECT_TRUE(SetBoundFloatValue(speed, 2.5f));
    EXPECT_EQ(2.5f, Instance().speed);

    GenericBoundCurve sprinting;
    ASSERT_EQ(kBoundTypeBool, Bind("sprinting", m_ScriptID, sprinting));
    // Bool fields are written through the same float call: 1.0 turns the flag on.
    SetBoundFloatValue(sprinting, 1.0f);
    EXPECT_TRUE(Instance().sprinting);
}

TEST_F(ScriptBindingTest, WhatTheScriptTableDoesNotHold)
{
    GenericBoundCurve bound;
    EXPECT_EQ(kBoundTypeNone, Bind("laps", m_ScriptID, bound));
    // The behaviour's enabled flag lives in the native object: a curve reaches it through the custom
    // binding of behaviours, not the script's table.
    EXPECT_EQ(kBoundTypeNone, Bind("m_Enabled", m_ScriptID, bound));
    EXPECT_EQ(kBoundTypeNone, Bind("speed", 0, bound)) << "no script";
    // An ID that belongs to an object of another type is refused just like ID 0; the binder does
    // not fall back to any behaviour that has such a field.
    EXPECT_EQ(kBoundTypeNone, Bind("speed", m_GameObject->GetInstanceID(), bound)) << "not a script";
    // The same variable went through all the failed binds, and none of them left a kind behind.
    EXPECT_EQ(kBindingUnbound, bound.kind);
}

TEST_F(ScriptBindingTest, ObjectReferenceFieldsHoldWrappers)
{
    GenericBoundCurve target;
    // For references the result is the class ID of the field's type, here a transform, where float
    // curves return one of the kBoundType values.
    ASSERT_EQ(kClassTransform, Bind("target", m_ScriptID, target, true));
    EXPECT_EQ(kBindingScriptObjectReference, target.kind);
    // The address is that of the field holding the wrapper, not of the wrapper, so the field can
    // be pointed at another object or set to null.
    EXPECT_EQ(static_cast<void*>(&Instance().target), target.valueAddress);

    const int transformID = m_GameObject->GetTransform().GetInstanceID();
    EXPECT_TRUE(SetBoundObjectReferenceValue(target, transformID));
    // The result reports a change, not success: setting the ID the field already refers to returns
    // false.
    EXPECT_FALSE(SetBoundObjectReferenceValue(target, transformID));
    ASSERT_NE(nullptr, Instance().target);
    EXPECT_EQ(transformID, GetBoundObjectReferenceValue(target));
    // ID 0 clears the field to null, which counts as a change, and reading it back gives 0.
    EXPECT_TRUE(SetBoundObjectReferenceValue(target, 0));
    EXPECT_EQ(nullptr, Instance().target);
    EXPECT_EQ(0, GetBoundObjectReferenceValue(target));

    GenericBoundCurve other;
    EXPECT_EQ(kBoundTypeNone, Bind("buddy", m_ScriptID, other, true)) << "behaviours are not bindable";
    EXPECT_EQ(kBoundTypeNone, Bind("target", m_ScriptID, other)) << "a float curve on a reference";
    EXPECT_EQ(kBoundTypeNone, Bind("speed", m_ScriptID, other, true)) << "a reference curve on a float";
}
