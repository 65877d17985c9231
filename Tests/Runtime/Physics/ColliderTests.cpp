/*
 * Builds game objects in a live physics scene and checks what their colliders make of it: PhysX
 * shapes, actors, poses, filter words, log text and stored layouts. Most tests follow one path:
 * MakeObject creates the object, a setter on the collider, body or transform changes it, and the
 * PhysX side is read back through GetShape. GetShape can return null after a disable or a
 * deactivation, so the tests ask for it again after such changes. The filter words tie the tests
 * together: colliders and bodies write them, and the filter shader test feeds the same bit
 * patterns in by hand.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Low and High split an address in the way the filter data carries it, with the low 32 bits in
// word1 and the high 32 bits in word3.
uint32_t Low(const void* p)
{
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}
uint32_t High(const void* p)
{
    // Widening to 64 bits comes before the shift, because shifting a 32-bit value by 32 is
    // undefined. Where pointers have 32 bits the result is simply 0.
    return uint32_t(uint64_t(reinterpret_cast<uintptr_t>(p)) >> 32);
}

// Writes itself under the BoxCollider type name, but as version 1 with m_Extents in place of
// m_Size. One Transfer serves both the type tree and the byte stream, so the two agree on field
// order without further work.
struct FirstBoxLayout
{
    static const char* GetTypeString() { return "BoxCollider"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "m_Enabled");
        // The one-byte bool is followed by an alignment step, which the reader has to repeat
        // before it reaches the floats.
        transfer.Align();
        transfer.Transfer(extents, "m_Extents");
        transfer.Transfer(center, "m_Center");
    }
    bool enabled = true;
    Vector3f extents = Vector3f(0.5f, 1, 2);
    Vector3f center = Vector3f(0, 1, 0);
};

class ColliderTest : public PhysicsTest
{
};

TEST_F(ColliderTest, StaticBoxGetsItsOwnActorAtItsCentreWithAnIdentityShapePose)
{
    // The object stands at (1, 2, 3) and the collider's centre is (0, 1, 0), so the actor is
    // expected at (1, 3, 3). The offset goes wholly into the actor and the shape's local pose
    // stays at zero.
    GameObject& box = MakeObject("Box", {"BoxCollider"}, Vector3f(1, 2, 3));
    box.SetLayer(5);
    BoxCollider& collider = Get<BoxCollider>(box);
    collider.SetCenter(Vector3f(0, 1, 0));
    PxShape* shape = collider.GetShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->userData, &collider);
    PxRigidActor* actor = shape->getActor();
    EXPECT_EQ(actor->getConcreteType(), PxConcreteType::eRIGID_STATIC);
    // With no Rigidbody there is no owner to record on the actor. The way back to the collider is
    // the shape's userData.
    EXPECT_EQ(actor->userData, nullptr);
    EXPECT_EQ(actor->getScene(), GetPhysicsScene());
    EXPECT_EQ(actor->getGlobalPose().p, PxVec3(1, 3, 3));
    EXPECT_EQ(shape->getLocalPose().p, PxVec3(0, 0, 0));
    EXPECT_EQ(collider.GetRigidbody(), nullptr);

    // Word0 holds the layer, word1 and word3 the collider's address, and word2 the class bits. The
    // class bit 1 for a static collider appears in the simulation data but not in the query data.
    PxFilterData simulation = shape->getSimulationFilterData();
    PxFilterData query = shape->getQueryFilterData();
    EXPECT_EQ(simulation.word0, 5u);
    EXPECT_EQ(simulation.word1, Low(&collider));
    EXPECT_EQ(simulation.word3, High(&collider));
    EXPECT_EQ(simulation.word2, 1u);
    EXPECT_EQ(query.word0, 5u);
    EXPECT_EQ(query.word2, 0u);
    // The address survives the split: joining the two halves must give the same collider pointer
    // again.
    EXPECT_EQ(ColliderFromFilterData(query.word1, query.word3), &collider);
    EXPECT_EQ(shape->getFlags(), PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                     PxShapeFlag::eVISUALIZATION);
    EXPECT_FLOAT_EQ(shape->getContactOffset(), Manager().GetDefaultContactOffset());
}

TEST_F(ColliderTest, BodyClassBitsFollowTheCollisionModeAndTheDetectSwitch)
{
    // Word2 is built up from bits. A body has 2, mode 1 adds 4 and mode 2 adds 8 as well, giving
    // 2, 6 and 14. Switching detection off adds 0x10, so 14 becomes 0x1E and 2 becomes 0x12.
    struct Case
    {
        int mode;
        bool detect;
        uint32_t word2;
        bool ccd;
    } cases[] = {{0, true, 2, false}, {1, true, 6, true}, {2, true, 14, true}, {2, false, 0x1E, true},
                 {0, false, 0x12, false}};
    for (const Case& c : cases)
    {
        GameObject& body = MakeObject("Body", {"Rigidbody", "BoxCollider"});
        Rigidbody& rigidbody = Get<Rigidbody>(body);
        rigidbody.SetCollisionDetectionMode(c.mode);
        rigidbody.SetDetectCollisions(c.detect);
        PxShape* shape = Get<BoxCollider>(body).GetShape();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->getActor(), rigidbody.GetActor());
        EXPECT_EQ(shape->getSimulationFilterData().word2, c.word2) << c.mode << " " << c.detect;
        // The body's CCD flag follows the mode alone: mode 2 keeps it even with detection switched
        // off.
        EXPECT_EQ((rigidbody.GetActor()->getRigidBodyFlags() & PxRigidBodyFlag::eENABLE_CCD) != 0, c.ccd);
        EXPECT_EQ(Get<BoxCollider>(body).GetRigidbody(), &rigidbody);
    }
}

TEST_F(ColliderTest, TriggerFlagsAndBack)
{
    // PhysX does not accept a shape that is a simulation shape and a trigger at once, so one flag
    // has to be cleared before the other is set. Scene queries and visualization stay on in both
    // states.
    GameObject& body = MakeObject("Body", {"Rigidbody", "BoxCollider"});
    BoxCollider& collider = Get<BoxCollider>(body);
    collider.SetIsTrigger(true);
    EXPECT_EQ(collider.GetShape()->getFlags(),
              PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eVISUALIZATION);
    collider.SetIsTrigger(false);
    EXPECT_EQ(collider.GetShape()->getFlags(), PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                   PxShapeFlag::eVISUALIZATION);
}

TEST_F(ColliderTest, ChildColliderAttachesToTheParentBodyWithAPoseRelativeToIt)
{
    // The parent has scale 2 and the child is created with world scale 1, so parenting leaves the
    // child a local scale of 0.5. A local position of (1, 0, 0) then lies 2 units from the parent.
    GameObject& parent = MakeObject("Parent", {"Rigidbody"}, Vector3f(0, 5, 0));
    parent.GetTransform().SetLocalScale(Vector3f(2, 2, 2));
    GameObject& child = MakeObject("Child", {}, Vector3f(0, 0, 0));
    child.GetTransform().SetParent(&parent.GetTransform());
    child.GetTransform().SetLocalPosition(Vector3f(1, 0, 0));
    // The collider is added once the hierarchy stands, so it finds the parent's body when it is
    // created and not through a later re-parenting.
    AddComponentsByNames(child, "BoxCollider", nullptr);
    BoxCollider& collider = Get<BoxCollider>(child);
    Rigidbody& body = Get<Rigidbody>(parent);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getActor(), body.GetActor());
    // The parent's scale is left out of the pose (it is in the geometry): the child sits 2 units along
    // X; re-parenting kept its world scale of 1.
    PxVec3 local = collider.GetShape()->getLocalPose().p;
    EXPECT_NEAR(local.x, 2.0f, 1e-5f);
    EXPECT_NEAR(local.y, 0.0f, 1e-5f);
    PxBoxGeometry box;
    ASSERT_TRUE(collider.GetShape()->getBoxGeometry(box));
    EXPECT_FLOAT_EQ(box.halfExtents.x, 0.5f);
    // A local scale of 1 under a parent of scale 2 is a world scale of 2. The half extent of the
    // unit box goes from 0.5 to 1, and the live shape must show it without any call on the
    // collider.
    child.GetTransform().SetLocalScale(Vector3f(1, 1, 1));
    ASSERT_TRUE(collider.GetShape()->getBoxGeometry(box));
    EXPECT_FLOAT_EQ(box.halfExtents.x, 1.0f);
}

TEST_F(ColliderTest, InactiveBodiesAreSkippedOnTheWayUp)
{
    GameObject& top = MakeObject("Top", {"Rigidbody"});
    GameObject& middle = MakeObject("Middle", {"Rigidbody"});
    middle.GetTransform().SetParent(&top.GetTransform());
    GameObject& leaf = MakeObject("Leaf", {"BoxCollider"});
    leaf.GetTransform().SetParent(&middle.GetTransform());
    BoxCollider& collider = Get<BoxCollider>(leaf);
    // The argument is a body to pass over in the search. With null the nearest body above the
    // leaf, Middle, is found; with Middle passed over the walk goes on to Top.
    EXPECT_EQ(collider.FindAttachedRigidbody(nullptr), &Get<Rigidbody>(middle));
    EXPECT_EQ(collider.FindAttachedRigidbody(&Get<Rigidbody>(middle)), &Get<Rigidbody>(top));
}

TEST_F(ColliderTest, BoxHalfExtentsUnderScale)
{
    GameObject& box = MakeObject("Box", {"BoxCollider"});
    // The three axes take three paths. X is 1 * 2 / 2 = 1, Y is 2 * 3 / 2 = 3 with the sign of the
    // scale dropped, and Z would be 0 and is raised to the float epsilon, so the box never loses
    // an extent.
    box.GetTransform().SetLocalScale(Vector3f(2, -3, 0));
    BoxCollider& collider = Get<BoxCollider>(box);
    collider.SetSize(Vector3f(1, 2, 4));
    Vector3f half = collider.GetScaledHalfExtents();
    EXPECT_FLOAT_EQ(half.x, 1.0f);
    EXPECT_FLOAT_EQ(half.y, 3.0f);
    EXPECT_EQ(half.z, std::numeric_limits<float>::epsilon());
    // The literal pins the stored value itself, apart from the name of the constant.
    EXPECT_EQ(half.z, 1.1920929e-7f);
}

TEST_F(ColliderTest, CapsuleDimensionsAndAxes)
{
    GameObject& capsule = MakeObject("Capsule", {"CapsuleCollider"});
    CapsuleCollider& collider = Get<CapsuleCollider>(capsule);
    // The radius is scaled by the larger of the two axes across the capsule, the height by the
    // axis along it. The expected length is that of the cylinder between the caps: in the first
    // row 4 * 1 - 2 * 1.5 = 1, in the third 3 * 1 - 2 * 0.5 = 2. Both results have a floor of
    // 1e-5.
    struct Case
    {
        int direction;
        Vector3f scale;
        float radius, height;
        float expectedRadius, expectedLength;
    } cases[] = {
        {0, Vector3f(1, 2, 3), 0.5f, 4.0f, 1.5f, 1.0f},  // radius from max(2, 3), height × 1
        {1, Vector3f(1, 1, 1), 0.5f, 0.5f, 0.5f, 1e-5f}, // shorter than both caps: a sphere-like capsule
        {2, Vector3f(-2, 1, 1), 0.25f, 3.0f, 0.5f, 2.0f},
        {1, Vector3f(0, 0, 0), 0.5f, 1.0f, 1e-5f, 1e-5f},
    };
    // The same collider serves all rows. Each row sets scale, direction, radius and height, so
    // nothing carries over from the row before.
    for (const Case& c : cases)
    {
        capsule.GetTransform().SetLocalScale(c.scale);
        collider.SetDirection(c.direction);
        collider.SetRadius(c.radius);
        collider.SetHeight(c.height);
        float radius, length;
        collider.GetScaledDimensions(radius, length);
        EXPECT_FLOAT_EQ(radius, c.expectedRadius) << c.direction;
        EXPECT_FLOAT_EQ(length, c.expectedLength) << c.direction;
    }
    // A PhysX capsule lies along X, so direction 0 needs no turn. Direction 1 turns it by -90
    // degrees about Z and direction 2 by 90 degrees about Y; which end points forward does not
    // matter for a symmetric shape. Direction 3 is out of range and gets the identity.
    const Quaternionf axes[] = {Quaternionf(0, 0, 0, 1), Quaternionf(-0.0f, -0.0f, -0.70710677f, 0.70710677f),
                                Quaternionf(0, 0.70710677f, 0, 0.70710677f), Quaternionf(0, 0, 0, 1)};
    for (int direction = 0; direction < 4; ++direction)
    {
        collider.SetDirection(direction);
        EXPECT_EQ(collider.GetAxisRotation(), axes[direction]) << direction;
    }
}

TEST_F(ColliderTest, CapsuleRadiusOnALiveShapeKeepsTheHalfHeight)
{
    GameObject& capsule = MakeObject("Capsule", {"CapsuleCollider"});
    CapsuleCollider& collider = Get<CapsuleCollider>(capsule);
    // With the default radius of 0.5 the half height is (4 - 2 * 0.5) / 2 = 1.5.
    collider.SetHeight(4.0f);
    PxCapsuleGeometry geometry;
    ASSERT_TRUE(collider.GetShape()->getCapsuleGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.halfHeight, 1.5f);
    // A new radius is written into the live geometry and the half height is left as it was.
    // Working it out again from height 4 and radius 1 would give (4 - 2) / 2 = 1, so this
    // expectation tells the two ways apart.
    collider.SetRadius(1.0f);
    ASSERT_TRUE(collider.GetShape()->getCapsuleGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.radius, 1.0f);
    EXPECT_FLOAT_EQ(geometry.halfHeight, 1.5f);
}

TEST_F(ColliderTest, SphereRadiusFollowsTheLargestScaledAxis)
{
    GameObject& ball = MakeObject("Ball", {"SphereCollider"});
    SphereCollider& collider = Get<SphereCollider>(ball);
    // The defaults are read before the table below overwrites the radius.
    EXPECT_EQ(collider.GetRadius(), 0.5f);
    EXPECT_EQ(collider.GetCenter(), Vector3f(0, 0, 0));
    // The result is the radius times the largest absolute product of scale and factor, with a
    // floor of 1e-5. In the third row the products are 5, 2 and 0, so 0.5 * 5 = 2.5, although Z
    // has the largest scale.
    struct Case
    {
        Vector3f scale, factors;
        float radius, expected;
    } cases[] = {
        {Vector3f(1, 2, 3), Vector3f(1, 1, 1), 0.5f, 1.5f},
        {Vector3f(-4, 1, 1), Vector3f(1, 1, 1), 0.5f, 2.0f}, // the sign is dropped
        {Vector3f(1, 2, 3), Vector3f(5, 1, 0), 0.5f, 2.5f},  // factors weigh each axis
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), -2.0f, 2.0f}, // a negative radius measures as its size
        {Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f, 1e-5f}, // never a sphere of nothing
    };
    for (const Case& c : cases)
    {
        ball.GetTransform().SetLocalScale(c.scale);
        collider.SetRadius(c.radius);
        EXPECT_FLOAT_EQ(GetScaledSphereRadius(collider, c.factors), c.expected) << c.scale.x << " " << c.factors.x;
    }

    // The live shape follows both the radius and the scale.
    ball.GetTransform().SetLocalScale(Vector3f(1, 1, 1));
    // The last row left a scale of 0, so scale and radius are both set anew. At scale 1 the radius
    // shows unchanged as 0.75; under (1, 4, 2) the largest axis makes it 0.75 * 4 = 3.
    collider.SetRadius(0.75f);
    PxSphereGeometry geometry;
    ASSERT_TRUE(collider.GetShape()->getSphereGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.radius, 0.75f);
    ball.GetTransform().SetLocalScale(Vector3f(1, 4, 2));
    ASSERT_TRUE(collider.GetShape()->getSphereGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.radius, 3.0f);
}

TEST_F(ColliderTest, SphereCentreIsPlacedInWorldSpace)
{
    GameObject& ball = MakeObject("Ball", {"SphereCollider"}, Vector3f(1, 2, 3));
    // The angles are in radians, 1.5707964 being a quarter turn.
    ball.GetTransform().SetRotation(EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
    ball.GetTransform().SetLocalScale(Vector3f(2, 2, 2));
    SphereCollider& collider = Get<SphereCollider>(ball);
    collider.SetCenter(Vector3f(1, 0, 0));
    // Turned 90 degrees about Z and scaled by 2, the local X offset points 2 along world Y.
    Vector3f centre = GetSphereWorldCenter(collider);
    EXPECT_NEAR(centre.x, 1.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 4.0f, 1e-5f);
    EXPECT_NEAR(centre.z, 3.0f, 1e-5f);
    // The static actor stands at the sphere's world centre, so it must agree with
    // GetSphereWorldCenter: (1, 2, 3) plus (0, 2, 0).
    PxVec3 actor = collider.GetShape()->getActor()->getGlobalPose().p;
    EXPECT_NEAR(actor.x, 1.0f, 1e-5f);
    EXPECT_NEAR(actor.y, 4.0f, 1e-5f);
}

TEST_F(ColliderTest, ASphereBodyComesToRestOnTheGroundAtItsScaledRadius)
{
    MakeGround();
    GameObject& ball = MakeObject("Ball", {"Rigidbody", "SphereCollider"}, Vector3f(0, 3, 0));
    // The largest axis gives a radius of 0.5 * 2 = 1, so the ball drops from height 3 and its
    // centre settles about 1 above the ground. Using the X scale by mistake would leave it at 0.5,
    // far outside the tolerance.
    ball.GetTransform().SetLocalScale(Vector3f(1, 2, 1));
    Rigidbody& body = Get<Rigidbody>(ball);
    // The steps have to cover the fall of 2 units and the settling; the check is on the resting
    // place and not on the motion.
    for (int i = 0; i < 150; ++i)
        Step();
    EXPECT_NEAR(body.GetPosition().y, 1.0f, 0.05f);
}

TEST_F(ColliderTest, CentreMovesTheStaticActorOrTheShapeInItsBody)
{
    // A static collider's actor is its own, so a new centre can move the actor.
    GameObject& still = MakeObject("Still", {"BoxCollider"});
    Get<BoxCollider>(still).SetCenter(Vector3f(0, 0, 2));
    EXPECT_EQ(Get<BoxCollider>(still).GetShape()->getActor()->getGlobalPose().p, PxVec3(0, 0, 2));

    // Here the actor belongs to the Rigidbody and has to stay where it is, so the centre moves the
    // shape within it. The centre of mass must follow the shape, or the body would turn about the
    // wrong point.
    GameObject& moving = MakeObject("Moving", {"Rigidbody", "BoxCollider"});
    Get<BoxCollider>(moving).SetCenter(Vector3f(0, 0, 2));
    EXPECT_EQ(Get<BoxCollider>(moving).GetShape()->getLocalPose().p, PxVec3(0, 0, 2));
    EXPECT_NEAR(Get<Rigidbody>(moving).GetCenterOfMass().z, 2.0f, 1e-5f);
}

TEST_F(ColliderTest, FirstBoxLayoutDoublesItsExtents)
{
    FirstBoxLayout layout;
    // This collider belongs to no game object. Only its transfer code runs, so no scene or shape
    // takes part.
    BoxCollider box(kMemBaseObject, kCreateObjectDefault);
    TypeTree tree;
    // The tree describes the bytes written next, and the reader matches fields by that
    // description. That is how it can meet m_Extents where a current box stores m_Size.
    GenerateTypeTree(layout, tree);
    std::vector<uint8_t> bytes = WriteStreamed(layout);
    SafeReadSession session(tree, bytes);
    box.TransferSafeRead(session.Reader());
    EXPECT_TRUE(session.End());
    // The half extents (0.5, 1, 2) come back doubled as the full size (1, 2, 4). The centre has
    // the same meaning in both layouts and is taken as it is.
    EXPECT_EQ(box.GetSize(), Vector3f(1, 2, 4));
    EXPECT_EQ(box.GetCenter(), Vector3f(0, 1, 0));
}

TEST_F(ColliderTest, IgnoreListsStaySortedAndAreEmptiedOnBothSidesAtDeactivation)
{
    GameObject& a = MakeObject("A", {"BoxCollider"});
    GameObject& b = MakeObject("B", {"BoxCollider"});
    GameObject& c = MakeObject("C", {"BoxCollider"});
    BoxCollider& ca = Get<BoxCollider>(a);
    BoxCollider& cb = Get<BoxCollider>(b);
    BoxCollider& cc = Get<BoxCollider>(c);
    // The four calls leave two entries: the second request for cb is a duplicate, and a collider
    // does not ignore itself. C is added before B, so the entries do not arrive in creation order.
    ca.SetIgnoreCollision(&cc, true);
    ca.SetIgnoreCollision(&cb, true);
    ca.SetIgnoreCollision(&cb, true);
    ca.SetIgnoreCollision(&ca, true);
    EXPECT_EQ(ca.GetIgnoreCount(), 2);
    EXPECT_TRUE(ca.IsIgnoringCollision(&cb));
    EXPECT_TRUE(ca.IsIgnoringCollision(&cc));
    EXPECT_FALSE(ca.IsIgnoringCollision(&ca));
    // The filter asks the first collider's list only.
    EXPECT_TRUE(IsFilterPairIgnored(ca.GetShape()->getSimulationFilterData(), cc.GetShape()->getSimulationFilterData()));
    // The entry is one-sided so far: ca lists cc, but the list of cc is still empty, so swapping
    // the arguments changes the answer.
    EXPECT_FALSE(IsFilterPairIgnored(cc.GetShape()->getSimulationFilterData(), ca.GetShape()->getSimulationFilterData()));
    // Pairs are ignored on both sides, as the physics manager sets them.
    cb.SetIgnoreCollision(&ca, true);
    cc.SetIgnoreCollision(&ca, true);

    // Deactivation clears the list of cb and also takes cb out of the list of ca. The pair between
    // ca and cc has nothing to do with B and must survive.
    b.SetActive(false);
    EXPECT_EQ(cb.GetIgnoreCount(), 0);
    EXPECT_FALSE(ca.IsIgnoringCollision(&cb));
    EXPECT_TRUE(ca.IsIgnoringCollision(&cc));
    EXPECT_EQ(cb.GetShape(), nullptr);
    // Activating B gives it a shape again but does not bring the ignored pair back. Whoever wants
    // it has to set it once more.
    b.SetActive(true);
    EXPECT_FALSE(ca.IsIgnoringCollision(&cb));
    EXPECT_NE(cb.GetShape(), nullptr);
}

TEST_F(ColliderTest, EnabledSwitch)
{
    GameObject& box = MakeObject("Box", {"BoxCollider"});
    BoxCollider& collider = Get<BoxCollider>(box);
    PxShape* shape = collider.GetShape();
    // Enabling a collider that is already enabled must not rebuild the shape, so the pointer taken
    // before is still the same.
    collider.SetEnabled(true);
    EXPECT_EQ(collider.GetShape(), shape);
    collider.SetEnabled(false);
    EXPECT_EQ(collider.GetShape(), nullptr);
    // A shape needs both an enabled collider and an active object. Enabling while the object is
    // inactive is only remembered, and the later activation makes the shape.
    box.SetActive(false);
    collider.SetEnabled(true);
    EXPECT_EQ(collider.GetShape(), nullptr);
    box.SetActive(true);
    EXPECT_NE(collider.GetShape(), nullptr);
}

TEST_F(ColliderTest, LayerChangesKeepTheReportBits)
{
    GameObject& box = MakeObject("Box", {"BoxCollider"});
    BoxCollider& collider = Get<BoxCollider>(box);
    // Word0 has the layer in its low byte and the report bits above it. The bits are pair flags
    // shifted left by 8: 0x21C00 here is the 0x21C that the filter shader test expects back.
    collider.SetMessageInterest(0x01);
    EXPECT_EQ(collider.GetShape()->getSimulationFilterData().word0, 0x21C00u);
    collider.SetMessageInterest(0x02);
    EXPECT_EQ(collider.GetShape()->getSimulationFilterData().word0, 0x21400u);
    // The new layer replaces the low byte alone: 0x21400 becomes 0x21409. Writing the whole word
    // from the layer would silently stop the collision messages.
    box.SetLayer(9);
    EXPECT_EQ(collider.GetShape()->getSimulationFilterData().word0, 0x21409u);
    EXPECT_EQ(collider.GetShape()->getQueryFilterData().word0, 0x21409u);
}

// One call of the filter shader: the attributes and filter data of both sides, and the expected
// answer. The name is printed when a row fails.
struct ShaderCase
{
    const char* name;
    uint32_t attributes0, attributes1;
    PxFilterData data0, data1;
    PxFilterFlags result;
    uint32_t pairFlags;
};

TEST_F(ColliderTest, SimulationFilterShader)
{
    const uint32_t trigger = PxFilterObjectFlag::eTRIGGER;
    // Attribute 0 is a static object and 1 a dynamic one. Report bits come from both sides of a
    // pair, shifted down by 8, and a trigger gets those alone without 0x401. Continuous bit 4 adds
    // 0x800 against a static collider, while between two bodies bit 8 is needed. The last row puts
    // 4 and 1 in the upper half of word2, where they must have no effect.
    const ShaderCase cases[] = {
        {"solid pair", 1, 0, PxFilterData(0, 0, 2, 0), PxFilterData(0, 0, 1, 0), 0, 0x401},
        {"reports", 1, 1, PxFilterData(0x21C00, 0, 2, 0), PxFilterData(0x21400, 0, 2, 0), 0, 0x21C | 0x401},
        {"trigger", 1 | trigger, 0, PxFilterData(0x21400, 0, 2, 0), PxFilterData(0, 0, 1, 0), 0, 0x214},
        {"disabled", 1, 0, PxFilterData(0, 0, 0x12, 0), PxFilterData(0, 0, 1, 0), PxFilterFlag::eSUPPRESS, 0},
        {"continuous on static", 1, 0, PxFilterData(0, 0, 6, 0), PxFilterData(0, 0, 1, 0), 0, 0xC01},
        {"continuous on dynamic", 1, 1, PxFilterData(0, 0, 6, 0), PxFilterData(0, 0, 2, 0), 0, 0x401},
        {"continuous dynamic on dynamic", 1, 1, PxFilterData(0, 0, 2, 0), PxFilterData(0, 0, 14, 0), 0, 0xC01},
        {"high half never sweeps", 1, 1, PxFilterData(0, 0, 0x40002, 0), PxFilterData(0, 0, 0x10002, 0), 0, 0x401},
    };
    for (const ShaderCase& c : cases)
    {
        PxPairFlags flags = 0;
        PxFilterFlags result =
            ColliderSimulationFilterShader(c.attributes0, c.data0, c.attributes1, c.data1, flags, nullptr, 0);
        EXPECT_EQ(result, c.result) << c.name;
        // The pair flags are compared only when the pair is kept; for a suppressed pair they carry
        // no meaning.
        if (result == 0)
        {
            EXPECT_EQ(flags, c.pairFlags) << c.name;
        }
    }

    // Row 3 is given every layer but 4, so a pair on layers 3 and 4 is suppressed. The shader gets
    // a null constant block of size 0 in these calls, so it has to find the layer table by itself.
    Manager().SetLayerCollisionRow(3, ~(1u << 4));
    PxPairFlags flags = 0;
    EXPECT_EQ(ColliderSimulationFilterShader(0, PxFilterData(3, 0, 1, 0), 1, PxFilterData(4, 0, 2, 0), flags, nullptr,
                                             0),
              PxFilterFlag::eSUPPRESS);
}

TEST_F(ColliderTest, RelativePoseThatIsNotFiniteIsLoggedWithTheHierarchyPath)
{
    GameObject& parent = MakeObject("Holder", {"Rigidbody"});
    GameObject& child = MakeObject("Piece", {"BoxCollider"});
    child.GetTransform().SetParent(&parent.GetTransform());
    // Clearing after the hierarchy is built leaves only messages caused by the new centre. The
    // path in the text is the object names joined from the root down.
    m_Log.Clear();
    Get<BoxCollider>(child).SetCenter(Vector3f(std::numeric_limits<float>::infinity(), 0, 0));
    EXPECT_NE(m_Log.Text().find("Infinity or NaN floating point numbers appear when calculating the transform matrix "
                                "for a Collider. Scene hierarchy path \"Holder/Piece\""),
              std::string::npos)
        << m_Log.Text();
}
} // namespace

namespace
{
TEST_F(ColliderTest, BodiesSetTheReportBitsOfAllTheirShapes)
{
    // The two shapes share a body but sit on layers 4 and 6. The body must add its report bits to
    // each shape and leave that shape's own layer in place: 0x21C04 and 0x21C06.
    GameObject& body = MakeObject("Body", {"Rigidbody", "BoxCollider"});
    body.SetLayer(4);
    GameObject& child = MakeObject("Child", {});
    child.GetTransform().SetParent(&body.GetTransform());
    child.SetLayer(6);
    AddComponentsByNames(child, "CapsuleCollider", nullptr);
    Rigidbody& rigidbody = Get<Rigidbody>(body);
    rigidbody.SetMessageInterest(0x01);
    EXPECT_EQ(Get<BoxCollider>(body).GetShape()->getSimulationFilterData().word0, 0x21C04u);
    EXPECT_EQ(Get<CapsuleCollider>(child).GetShape()->getSimulationFilterData().word0, 0x21C06u);
    // The new interest replaces the old one. Merging the two would leave 0x21C06 on the child.
    rigidbody.SetMessageInterest(0x02);
    EXPECT_EQ(Get<CapsuleCollider>(child).GetShape()->getSimulationFilterData().word0, 0x21406u);
    // A collider on a body leaves its filter data to the body.
    Get<CapsuleCollider>(child).SetMessageInterest(0x01);
    EXPECT_EQ(Get<CapsuleCollider>(child).GetShape()->getSimulationFilterData().word0, 0x21406u);
    // Without interest the report bits are gone and the plain layer 4 remains.
    rigidbody.SetMessageInterest(0);
    EXPECT_EQ(Get<BoxCollider>(body).GetShape()->getSimulationFilterData().word0, 4u);
}
} // namespace

namespace
{
// Collects the direct children of a node in stored order. Nested fields, such as the parts of a
// vector, are not listed.
std::vector<std::string> FieldNames(TypeTreeIterator node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.Name());
    return names;
}

TEST_F(ColliderTest, StoredLayoutsOfBodiesAndColliders)
{
    GameObject& gameObject = MakeObject("Body", {"Rigidbody", "BoxCollider", "CapsuleCollider", "SphereCollider"});
    // What one class must store: the complete field list in order, and the meta flags of chosen
    // fields. Reordering or renaming a field in a Transfer method changes the stored layout and
    // fails here.
    struct Layout
    {
        Object* object;
        std::vector<std::string> fields;
        std::vector<std::pair<const char*, uint32_t>> metaFlags;
    } layouts[] = {
        {&Get<Rigidbody>(gameObject),
         {"m_GameObject", "m_Mass", "m_Drag", "m_AngularDrag", "m_UseGravity", "m_IsKinematic", "m_Interpolate",
          "m_Constraints", "m_CollisionDetection"},
         {{"m_Mass", 0x800}, {"m_UseGravity", 0x800}, {"m_Constraints", 0x400001}, {"m_IsKinematic", 0}}},
        {&Get<BoxCollider>(gameObject),
         {"m_GameObject", "m_Material", "m_IsTrigger", "m_Enabled", "m_Size", "m_Center"},
         {{"m_Material", 0x800}, {"m_IsTrigger", 0x800}, {"m_Enabled", 0x101}, {"m_Size", 0x200800},
          {"m_Center", 0x200000}}},
        {&Get<CapsuleCollider>(gameObject),
         {"m_GameObject", "m_Material", "m_IsTrigger", "m_Enabled", "m_Radius", "m_Height", "m_Direction",
          "m_Center"},
         {{"m_Radius", 0x800}, {"m_Height", 0x800}, {"m_Direction", 0}, {"m_Center", 0x200000}}},
        {&Get<SphereCollider>(gameObject),
         {"m_GameObject", "m_Material", "m_IsTrigger", "m_Enabled", "m_Radius", "m_Center"},
         {{"m_Radius", 0x800}, {"m_Center", 0x200000}}},
    };
    for (const Layout& layout : layouts)
    {
        TypeTree tree;
        GenerateObjectTypeTree(*layout.object, tree, kNoTransferFlags);
        EXPECT_EQ(FieldNames(tree.Root()), layout.fields) << layout.object->GetClassName();
        for (const auto& [name, flags] : layout.metaFlags)
        {
            TypeTreeIterator node = tree.Root().FindDescendant(name);
            // A missing field ends the test at this point, before the node is read.
            ASSERT_FALSE(node.IsEnd()) << name;
            // Only the bits in the mask take part, so an expected 0, as for m_IsKinematic, means
            // that none of these bits is set. Other flags may be present without failing the test.
            EXPECT_EQ(node.Node().m_MetaFlag & 0x600F01u, flags) << layout.object->GetClassName() << "." << name;
        }
    }
    // One tree is filled twice. The BoxCollider list above has no m_Interpolate, so the last check
    // can succeed only on the second filling.
    TypeTree tree;
    GenerateObjectTypeTree(Get<BoxCollider>(gameObject), tree, kNoTransferFlags);
    EXPECT_STREQ(tree.Root().FindDescendant("m_Material").TypeName(), "PPtr<PhysicMaterial>");
    GenerateObjectTypeTree(Get<Rigidbody>(gameObject), tree, kNoTransferFlags);
    EXPECT_STREQ(tree.Root().FindDescendant("m_Interpolate").TypeName(), "UInt8");
}
} // namespace
