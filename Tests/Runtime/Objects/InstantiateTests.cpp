/*
 * Checks that Instantiate copies an object together with what belongs to it. For a GameObject or a
 * component this is the whole GameObject with its components and children; an asset is copied
 * alone. The tests build a small hierarchy, copy it, and compare both sides, looking at names,
 * transforms, references, active state, hide flags and script data. References to objects inside
 * the copied hierarchy have to lead to the copies, and others have to stay as they were.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Instantiate.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Tests/Runtime/Objects/ComponentRulesTestSupport.h"

namespace
{
class Instantiation : public ObjectLifeTest
{
protected:
    // Cube (Transform, MeshFilter, Light) with children A and B; A has a child A1.
    GameObject& NewCube()
    {
        GameObject& cube = CreateGameObject("Cube", "Transform", "MeshFilter", "Light", nullptr);
        Track(cube);
        GameObject& a = NewChildObject(cube, "A");
        NewChildObject(cube, "B");
        NewChildObject(a, "A1");
        return cube;
    }
    static std::vector<std::string> ChildNames(GameObject& gameObject)
    {
        std::vector<std::string> names;
        for (Transform* child : gameObject.GetTransform().GetChildren())
            names.push_back(child->GetName());
        return names;
    }
    // Meant for GameObject sources only, since CastToGameObject returns null for other types.
    // Tests that copy a component or an asset call Instantiate themselves.
    GameObject& Copy(Object& source)
    {
        Object* copy = Instantiate(source);
        EXPECT_NE(nullptr, copy);
        Track(*copy);
        return *CastToGameObject(copy);
    }

    TestScripting m_Scripting;
};

TEST_F(Instantiation, AGameObjectIsCopiedWithItsComponentsAndChildren)
{
    GameObject& cube = NewCube();
    cube.GetTransform().SetLocalPosition(Vector3f(1, 2, 3));
    cube.GetTransform().GetChild(0).SetLocalScale(Vector3f(2, 2, 2));
    cube.SetLayer(5);

    GameObject& copy = Copy(cube);
    // Only the root gets the "(Clone)" suffix; the children below keep their plain names, and the
    // source is not renamed.
    EXPECT_STREQ("Cube(Clone)", copy.GetName());
    EXPECT_STREQ("Cube", cube.GetName());
    EXPECT_EQ(ComponentClassNames(cube), ComponentClassNames(copy));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), ChildNames(copy));
    EXPECT_EQ(5u, copy.GetLayer());
    EXPECT_EQ(Vector3f(1, 2, 3), copy.GetTransform().GetLocalPosition());
    Transform& copiedA = copy.GetTransform().GetChild(0);
    EXPECT_EQ(Vector3f(2, 2, 2), copiedA.GetLocalScale());
    // The copied child must hang under the copied root and not under the source, which a plain
    // copy of the parent pointer would give.
    EXPECT_EQ(&copy.GetTransform(), copiedA.GetParent());
    ASSERT_EQ(1, copiedA.GetChildCount());
    EXPECT_STREQ("A1", copiedA.GetChild(0).GetName());
    // Equal values alone would also hold if the source child were shared, so the identity is
    // compared too.
    EXPECT_NE(&cube.GetTransform().GetChild(0), &copiedA);
    for (int i = 0; i < copy.GetComponentCount(); ++i)
        EXPECT_EQ(&copy, copy.GetComponentAtIndex(i).GetGameObjectPtr());
    EXPECT_TRUE(copy.IsActiveInHierarchy());
}

TEST_F(Instantiation, InternalReferencesFollowTheCopiesExternalOnesStay)
{
    GameObject& cube = NewCube();
    GameObject& outside = NewObject("Outside");
    TestMaterial* material =
        static_cast<TestMaterial*>(ProduceObject(kClassMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    Track(*material);
    // kClassCharacterController yields a ReferenceHolder here, a component with two references and
    // a plain value. One goes on the root and one on child B.
    auto* inner = static_cast<ReferenceHolder*>(AddComponent(cube, kClassCharacterController, nullptr, nullptr));
    auto* toOutside = static_cast<ReferenceHolder*>(
        AddComponent(cube.GetTransform().GetChild(1).GetGameObject(), kClassCharacterController, nullptr, nullptr));
    ASSERT_NE(nullptr, inner);
    ASSERT_NE(nullptr, toOutside);
    Transform& a1 = cube.GetTransform().GetChild(0).GetChild(0);
    // Points down the tree to a grandchild, whereas the holder on B points up to the root.
    // Together they require remapping to work whichever end is copied first.
    inner->m_Child = &a1;
    // The material is not part of the hierarchy, so the copy must keep referring to this very
    // object.
    inner->m_Target = PPtr<Object>(material);
    inner->m_Value = 7.5f;
    toOutside->m_Target = PPtr<Object>(&outside);
    toOutside->m_Child = &cube.GetTransform();

    GameObject& copy = Copy(cube);
    auto* innerCopy = static_cast<ReferenceHolder*>(copy.FindComponentByClassID(kClassCharacterController));
    ASSERT_NE(nullptr, innerCopy);
    Transform& copiedA1 = copy.GetTransform().GetChild(0).GetChild(0);
    EXPECT_EQ(&copiedA1, innerCopy->m_Child.Get());
    // Compared by instance ID, which shows that the copy refers to the same material and not to a
    // duplicate.
    EXPECT_EQ(material->GetInstanceID(), innerCopy->m_Target.GetInstanceID());
    EXPECT_EQ(7.5f, innerCopy->m_Value);

    auto* outsideCopy = static_cast<ReferenceHolder*>(
        copy.GetTransform().GetChild(1).GetGameObject().FindComponentByClassID(kClassCharacterController));
    ASSERT_NE(nullptr, outsideCopy);
    EXPECT_EQ(outside.GetInstanceID(), outsideCopy->m_Target.GetInstanceID());
    EXPECT_EQ(&copy.GetTransform(), outsideCopy->m_Child.Get()) << "the copied root's Transform";
}

TEST_F(Instantiation, AComponentIsCopiedWithItsGameObjectsSubtreeOnly)
{
    GameObject& cube = NewCube();
    GameObject& a = cube.GetTransform().GetChild(0).GetGameObject();
    Component* light = AddComponent(a, kClassLight, nullptr, nullptr);
    ASSERT_NE(nullptr, light);

    // Copying a component copies its whole GameObject but returns the component's counterpart, so
    // the new GameObject is reached through it and that is what gets tracked.
    Object* copy = Instantiate(*light);
    ASSERT_NE(nullptr, copy);
    ASSERT_TRUE(copy->IsDerivedFrom(kClassLight));
    GameObject& copiedA = static_cast<Component*>(copy)->GetGameObject();
    Track(copiedA);
    EXPECT_NE(light, copy);
    EXPECT_STREQ("A(Clone)", copiedA.GetName());
    EXPECT_EQ(nullptr, copiedA.GetTransform().GetParent()) << "the root copy is a root";
    EXPECT_EQ((std::vector<std::string>{"A1"}), ChildNames(copiedA));
    // Cube still has two children, so the copy of A was not added beside its source.
    EXPECT_EQ(2, cube.GetTransform().GetChildCount());
}

TEST_F(Instantiation, AnInactiveSourceGivesAnInactiveCopy)
{
    GameObject& cube = NewCube();
    cube.Deactivate(0);
    GameObject& copy = Copy(cube);
    EXPECT_FALSE(copy.IsActive());
    EXPECT_FALSE(copy.IsActiveInHierarchy());
    // The child was not deactivated itself; it is inactive because its copied root is.
    EXPECT_FALSE(copy.GetTransform().GetChild(0).GetGameObject().IsActiveInHierarchy());
}

TEST_F(Instantiation, AnAssetIsCopiedAlone)
{
    TestMaterial* material =
        static_cast<TestMaterial*>(ProduceObject(kClassMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    material->SetName("Hull");
    Track(*material);
    Object* copy = Instantiate(*material);
    ASSERT_NE(nullptr, copy);
    Track(*copy);
    EXPECT_EQ(kClassMaterial, copy->GetClassID());
    // An asset gets the same name suffix as a GameObject.
    EXPECT_STREQ("Hull(Clone)", copy->GetName());
    EXPECT_STREQ("Hull", material->GetName());
}

TEST_F(Instantiation, PlacementSetsTheRootsWorldValuesOnly)
{
    GameObject& cube = NewCube();
    cube.GetTransform().GetChild(0).SetLocalPosition(Vector3f(0, 1, 0));
    // Half of 90 degrees has sine and cosine 0.7071, so y and w describe a quarter turn about the
    // Y axis.
    Quaternionf quarterTurn(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    Object* copy = InstantiateWithPositionAndRotation(cube, Vector3f(10, 0, 0), quarterTurn);
    ASSERT_NE(nullptr, copy);
    GameObject& copied = *CastToGameObject(copy);
    Track(copied);
    EXPECT_EQ(Vector3f(10, 0, 0), copied.GetTransform().GetPosition());
    // The copy has no parent, so its local rotation is also its world rotation. It is compared
    // with a tolerance because the values may pass through floating-point arithmetic.
    Quaternionf rotation = copied.GetTransform().GetLocalRotation();
    EXPECT_NEAR(quarterTurn.y, rotation.y, 1e-6f);
    EXPECT_NEAR(quarterTurn.w, rotation.w, 1e-6f);
    // The child keeps its local offset and moves along with the root; applying the placement to
    // each object would have changed this value.
    EXPECT_EQ(Vector3f(0, 1, 0), copied.GetTransform().GetChild(0).GetLocalPosition());
}

TEST_F(Instantiation, CopiesAreAwakenedWithHideFlagsCleared)
{
    GameObject& cube = NewCube();
    cube.SetHideFlags(1);
    GameObject& copy = Copy(cube);
    // The source keeps its flags at 1; the copy starts at 0, and so does its component.
    EXPECT_EQ(0, copy.GetHideFlags());
    auto& copiedFilter = static_cast<TestComponent&>(*copy.FindComponentByClassID(kClassMeshFilter));
    EXPECT_EQ(0, copiedFilter.GetHideFlags());
    // The list has exactly one entry, so the component was awakened once, in the mode for objects
    // added from code.
    EXPECT_EQ(std::vector<int>{kAwakeAddedFromCode}, copiedFilter.m_AwakeModes);
}

TEST_F(Instantiation, ScriptBehavioursArePreparedFromTheirSource)
{
    ScriptingClass& script = m_Scripting.AddScript("Mover");
    GameObject& ship = NewObject("Ship");
    Component* behaviour = AddComponent(ship, kClassMonoBehaviour, &script, nullptr);
    ASSERT_NE(nullptr, behaviour);
    GameObject& copy = Copy(ship);
    Component* copiedBehaviour = copy.FindComponentByClassID(kClassMonoBehaviour);
    // Each record pairs the copy with its source, in that order. A single script component must be
    // prepared exactly once.
    ASSERT_EQ(1u, m_Scripting.clonedBehaviours.size());
    EXPECT_EQ(copiedBehaviour, m_Scripting.clonedBehaviours[0].first);
    EXPECT_EQ(behaviour, m_Scripting.clonedBehaviours[0].second);
}
} // namespace
