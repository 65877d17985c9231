/*
 * Checks which b2Body a collider's fixtures live on and when they are rebuilt. A collider under a
 * Body2D, its own or a parent's, attaches there, and one without a body goes on the shared ground
 * body in world coordinates. Rebuilds are observed through the test collider's createCount,
 * compared before and after a transform change or a step. The last tests cover the link to a
 * contact modifier and the loss of a body.
 */
#include <cmath>

#include <box2d/box2d.h>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Tests/Runtime/Physics2D/Physics2DTestSupport.h"

namespace
{
class Collider2DTest : public Physics2DTest
{
};

Quaternionf AboutZ(float angle)
{
    return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
}
} // namespace

TEST_F(Collider2DTest, ACollidersShapesSitOnItsBodyOrOnTheGroundBody)
{
    // A body type of -1 makes the box without a Body2D, here and in the other tests.
    GameObject& loose = MakeBox("Loose", Vector3f(3, 0, 0), -1);
    GameObject& carried = MakeBox("Carried", Vector3f(0, 0, 0));
    EXPECT_EQ(BoxOf(loose).GetShapeBody(), GetBox2DGroundBody());
    EXPECT_EQ(BoxOf(loose).GetAttachedBody(), nullptr);
    EXPECT_EQ(BoxOf(carried).GetAttachedBody(), &BodyOf(carried));
    // The fixture's user data leads from a Box2D fixture back to its collider.
    EXPECT_EQ(BoxOf(carried).GetShapes()[0]->GetUserData().pointer, reinterpret_cast<uintptr_t>(&BoxOf(carried)));
    // The loose box is in world coordinates on the ground body.
    EXPECT_TRUE(BoxOf(loose).OverlapPoint(Vector2f(3.2f, 0.2f)));
    // The loose box spans x from 2.5 to 3.5. The origin would be inside only if its shape ignored
    // the transform's position.
    EXPECT_FALSE(BoxOf(loose).OverlapPoint(Vector2f(0.0f, 0.0f)));

    loose.SetActive(false);
    EXPECT_TRUE(BoxOf(loose).GetShapes().empty());
    EXPECT_FALSE(BoxOf(loose).OverlapPoint(Vector2f(3.2f, 0.2f)));
    loose.SetActive(true);
    EXPECT_EQ(BoxOf(loose).GetShapes().size(), 1u);
}

TEST_F(Collider2DTest, MovingAColliderWithItsOwnBodyDoesNotRebuildIt)
{
    GameObject& box = MakeBox("Box", Vector3f(0, 0, 0));
    const int creates = BoxOf(box).createCount;
    // The fixtures are stored relative to the body, and the body moves with the transform, so
    // their local geometry stays the same.
    box.GetTransform().SetPosition(Vector3f(2, 1, 0));
    box.GetTransform().SetRotation(AboutZ(0.5f));
    EXPECT_EQ(BoxOf(box).createCount, creates);
}

TEST_F(Collider2DTest, RotatingAChildColliderOrScalingItsBodyRebuildsIt)
{
    GameObject& parent = MakeObject("Parent", {"Body2D"});
    GameObject& child = MakeBox("Child", Vector3f(1, 0, 0), -1);
    child.GetTransform().SetParent(&parent.GetTransform());
    TestBoxCollider2D& box = BoxOf(child);
    EXPECT_EQ(box.GetAttachedBody(), &BodyOf(parent));
    int creates = box.createCount;

    // The child turns relative to the parent's body, so its shape in body space changes; exactly
    // one rebuild is expected.
    child.GetTransform().SetLocalRotation(AboutZ(0.4f));
    EXPECT_EQ(box.createCount, creates + 1);
    creates = box.createCount;

    parent.GetTransform().SetLocalScale(Vector3f(2, 2, 1));
    // Only a rise is required here, so a scale change may rebuild the collider more than once.
    EXPECT_GT(box.createCount, creates);
    creates = box.createCount;

    // Below the tolerance: nothing.
    child.GetTransform().SetLocalPosition(child.GetTransform().GetLocalPosition() + Vector3f(1e-7f, 0, 0));
    EXPECT_EQ(box.createCount, creates);
}

TEST_F(Collider2DTest, ReparentingUnderABodyMovesTheShapesOntoIt)
{
    GameObject& carrier = MakeObject("Carrier", {"Body2D"}, Vector3f(0, 0, 0));
    GameObject& box = MakeBox("Box", Vector3f(0, 0, 0), -1);
    EXPECT_EQ(BoxOf(box).GetShapeBody(), GetBox2DGroundBody());
    box.GetTransform().SetParent(&carrier.GetTransform());
    EXPECT_EQ(BoxOf(box).GetAttachedBody(), &BodyOf(carrier));
    box.GetTransform().SetParent(nullptr);
    EXPECT_EQ(BoxOf(box).GetShapeBody(), GetBox2DGroundBody());
}

TEST_F(Collider2DTest, PosesWrittenByTheStepNeverRebuildColliders)
{
    GameObject& parent = MakeBox("Parent", Vector3f(0, 0, 0));
    GameObject& child = MakeBox("Child", Vector3f(2, 0, 0), -1);
    child.GetTransform().SetParent(&parent.GetTransform());
    // At 3 rad/s, five steps of 0.02 s turn the parent by up to 0.3 rad and carry the child along,
    // so both transforms really change.
    BodyOf(parent).GetBox2DBody()->SetAngularVelocity(3.0f);
    const int parentCreates = BoxOf(parent).createCount;
    const int childCreates = BoxOf(child).createCount;
    Step(5);
    EXPECT_EQ(BoxOf(parent).createCount, parentCreates);
    EXPECT_EQ(BoxOf(child).createCount, childCreates);
    // The manager's transform message switch must be on again after the step.
    EXPECT_TRUE(Manager().GetTransformMessageEnabled());
}

TEST_F(Collider2DTest, RemovingAnyContactModifierClearsTheCollidersModifier)
{
    GameObject& box = MakeBox("Box", Vector3f(0, 0, 0), -1);
    AddComponentsByNames(box, "ContactModifier2D", nullptr);
    Component* first = box.FindComponentByClassID(kClassContactModifier2D);
    EXPECT_EQ(static_cast<Object*>(BoxOf(box).GetContactModifier()), static_cast<Object*>(first));

    // Another modifier (the object model keeps one per game object, so it is announced by hand): the
    // collider follows the newest, and removing any modifier clears it.
    Object* second = ProduceObject(kClassContactModifier2D, 0, kMemBaseObject, kCreateObjectDefault);
    BoxOf(box).OnAddComponent(second);
    EXPECT_EQ(static_cast<Object*>(BoxOf(box).GetContactModifier()), second);
    // The first modifier is removed while the second is the current one, and the link is still
    // cleared, not kept on the second.
    BoxOf(box).OnRemoveComponent(first);
    EXPECT_EQ(BoxOf(box).GetContactModifier(), nullptr);
    DestroyObjectImmediate(second);

    BoxOf(box).OnAddComponent(first);
    // A component that is not a modifier must leave the link alone.
    BoxOf(box).OnAddComponent(&box.GetTransform());
    EXPECT_EQ(static_cast<Object*>(BoxOf(box).GetContactModifier()), static_cast<Object*>(first));
    // No removal is announced by hand here: destroying the component must reach the collider by
    // itself.
    DestroyObjectImmediate(first);
    EXPECT_EQ(BoxOf(box).GetContactModifier(), nullptr);
}

TEST_F(Collider2DTest, DestroyingABodyMovesItsCollidersToTheGround)
{
    GameObject& box = MakeBox("Box", Vector3f(1, 1, 0));
    DestroyObjectImmediate(&BodyOf(box));
    ASSERT_EQ(BoxOf(box).GetShapes().size(), 1u);
    EXPECT_EQ(BoxOf(box).GetShapeBody(), GetBox2DGroundBody());
    // The rebuilt box must keep its world place: centred on (1, 1), it spans 0.5 to 1.5 on both
    // axes.
    EXPECT_TRUE(BoxOf(box).OverlapPoint(Vector2f(1.2f, 1.2f)));
}
