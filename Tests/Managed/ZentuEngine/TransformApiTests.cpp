// The Transform members scripts call every frame: moving and turning in the two spaces, looking at
// targets, finding children by path and walking the children while they change.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/QuaternionMatrix.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/Interfaces.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Platform/ManagedRuntime/Records.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

// Works on real engine objects: a test creates game objects, obtains the managed wrappers of their
// transforms, calls the members as a script would and compares positions, rotations or names.
// NewTransform builds the hierarchy, EngineObjectOf leads from a wrapper back to its game object
// for parenting and destroying, and Destroyed yields a wrapper whose object is gone. Vectors and
// rotations are compared within a tolerance, since they pass through float quaternions. The
// expected numbers rest on one fact: a turn of 90 degrees about y takes x to -z and z to x.
ZM_DEFINE_IMAGE(TransformApiTestImage, "TransformApiTests");

// A wrapper of the rect-transform class's name, in an image the scripting manager never loads, so that
// no class table takes it for the engine's.
class TestRectTransformWrapper : public ZentuEngine::Transform
{
    ZM_CLASS(TestRectTransformWrapper, ZentuEngine::Transform)
};
ZM_BEGIN_CLASS(TestRectTransformWrapper, TransformApiTestImage, "ZentuEngine", "RectTransform")
ZM_END_CLASS()

using ZentuEngine::Quaternion;
using ZentuEngine::Space;
using ZentuEngine::Vector3;

namespace
{
class TransformApi : public InternalCallTest
{
protected:
    // The parent is an engine object and the result a managed wrapper, so building a child takes
    // EngineObjectOf of the parent's wrapper.
    ZentuEngine::Transform* NewTransform(const char* name, GameObject* parent = nullptr)
    {
        GameObject& gameObject = NewGameObject(name, parent);
        return static_cast<ZentuEngine::Transform*>(WrapperOf(gameObject.GetTransform()));
    }
    // Goes through the wrapper's cached native pointer and dereferences it, so it may be used only
    // while the engine object lives.
    GameObject& EngineObjectOf(ZentuEngine::Transform* transform)
    {
        // The unqualified Transform is the engine's own class, not the managed
        // ZentuEngine::Transform.
        return static_cast<Transform*>(transform->GetCachedPtr())->GetGameObject();
    }
    // The result is not a null pointer: the managed wrapper outlives the engine object, which is
    // what a script holds after a destroy.
    ZentuEngine::Transform* Destroyed(const char* name)
    {
        ZentuEngine::Transform* transform = NewTransform(name);
        DestroyObjectImmediate(&EngineObjectOf(transform));
        return transform;
    }
};

void ExpectNear(Vector3 expected, Vector3 actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

// Equal as rotations: q and -q turn alike.
void ExpectSameRotation(Quaternion expected, Quaternion actual, const char* what)
{
    // The dot product of unit quaternions is 1 for equal ones and -1 for opposite ones, so the
    // absolute value accepts both signs.
    EXPECT_NEAR(1.0f, std::fabs(Quaternion::Dot(expected, actual)), 1e-5f) << what;
}

// A null transform gets a text of its own, so that failed searches can stand in the same tables as
// found names.
std::string Name(ZentuEngine::Transform* transform)
{
    return transform ? Text(transform->get_name()) : "<none>";
}

TEST_F(TransformApi, TranslateMovesAlongTheOwnAxesForEverySpaceButWorld)
{
    // Only 0 moves along the world axes. From x = 10 a step of 1 along x ends at 11 in the world,
    // while along the own axes it leaves x at 10 and takes z to -1. The space is a plain number so
    // that a value outside the named ones can be tried.
    struct Case
    {
        const char* what;
        int32_t space;
        Vector3 expected;
    };
    // Turned 90 degrees about y: the own x axis points along world -z.
    const Case cases[] = {
        {"World", 0, {11.0f, 0.0f, 0.0f}},
        {"Self", 1, {10.0f, 0.0f, -1.0f}},
        {"any other value", 2, {10.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases)
    {
        ZentuEngine::Transform* diver = NewTransform("diver");
        diver->set_position({10.0f, 0.0f, 0.0f});
        diver->set_rotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
        diver->Translate(Vector3{1.0f, 0.0f, 0.0f}, Space(c.space));
        ExpectNear(c.expected, diver->get_position(), c.what);
    }
}

TEST_F(TransformApi, TranslateRelativeToAnotherTransformUsesItsAxesUnlessItIsGone)
{
    ZentuEngine::Transform* diver = NewTransform("diver");
    ZentuEngine::Transform* boat = NewTransform("boat");
    boat->set_rotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    // The moves add up across this test: -1 in z along the boat's x axis, then +1 in x for the
    // destroyed transform and +1 more for null, ending at (2, 0, -1).
    diver->Translate(Vector3{1.0f, 0.0f, 0.0f}, boat);
    ExpectNear({0.0f, 0.0f, -1.0f}, diver->get_position(), "along the boat's x axis");
    diver->Translate(Vector3{1.0f, 0.0f, 0.0f}, Destroyed("sunk"));
    ExpectNear({1.0f, 0.0f, -1.0f}, diver->get_position(), "destroyed: world space");
    // The cast picks the overload that takes a transform.
    diver->Translate(Vector3{1.0f, 0.0f, 0.0f}, static_cast<ZentuEngine::Transform*>(nullptr));
    ExpectNear({2.0f, 0.0f, -1.0f}, diver->get_position(), "null: world space");
}

TEST_F(TransformApi, RotateComposesWithTheLocalRotationInSelfAndAboutWorldAxesOtherwise)
{
    ZentuEngine::Transform* boat = NewTransform("boat");
    // The tilted parent makes the local and world rotations differ; without it the two ways of
    // composing could not be told apart as clearly.
    boat->set_rotation(Quaternion::Euler(30.0f, 0.0f, 0.0f));
    ZentuEngine::Transform* diver = NewTransform("diver", &EngineObjectOf(boat));
    const Quaternion local = Quaternion::Euler(0.0f, 0.0f, 45.0f);
    const Quaternion turn = Quaternion::Euler(0.0f, 90.0f, 0.0f);
    struct Case
    {
        const char* what;
        int32_t space;
        bool self;
    };
    const Case cases[] = {{"Self", 1, true}, {"World", 0, false}, {"any other value", 2, false}};
    for (const Case& c : cases)
    {
        // Undoes the turn of the previous case; the world rotation is then read before turning,
        // because the world result is built on it.
        diver->set_localRotation(local);
        const Quaternion worldBefore = diver->get_rotation();
        diver->Rotate(0.0f, 90.0f, 0.0f, Space(c.space));
        // The order of the product is the point. In Self the turn is multiplied on the right of
        // the local rotation, so it happens about the own axes; otherwise it goes on the left of
        // the world rotation, so it happens about the world's.
        if (c.self)
            ExpectSameRotation(local * turn, diver->get_localRotation(), c.what);
        else
            ExpectSameRotation(turn * worldBefore, diver->get_rotation(), c.what);
    }
}

TEST_F(TransformApi, RotateAboutAnAxisTurnsAboutTheOwnPosition)
{
    ZentuEngine::Transform* diver = NewTransform("diver");
    // Away from the origin, a turn about the world's centre instead of the own position would move
    // the diver.
    diver->set_position({0.0f, 0.0f, 5.0f});
    diver->set_rotation(Quaternion::Euler(0.0f, 0.0f, 90.0f));
    // Self: the local x axis is world y after the roll, so this turns about world y.
    diver->Rotate(Vector3{1.0f, 0.0f, 0.0f}, 90.0f);
    ExpectNear({0.0f, 0.0f, 5.0f}, diver->get_position(), "the position stays");
    ExpectSameRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f) * Quaternion::Euler(0.0f, 0.0f, 90.0f),
                       diver->get_rotation(), "Self axis");
    // The Self turn changed the rotation, so the roll is set again before the world case.
    diver->set_rotation(Quaternion::Euler(0.0f, 0.0f, 90.0f));
    // The same axis and angle now turn about world x, which the roll does not affect, so the
    // expected product starts with 90 degrees about x instead of y.
    diver->Rotate(Vector3{1.0f, 0.0f, 0.0f}, 90.0f, Space::World);
    ExpectSameRotation(Quaternion::Euler(90.0f, 0.0f, 0.0f) * Quaternion::Euler(0.0f, 0.0f, 90.0f),
                       diver->get_rotation(), "World axis");
}

TEST_F(TransformApi, LookAtTurnsTowardsALiveTargetAndIgnoresAbsentOnes)
{
    ZentuEngine::Transform* diver = NewTransform("diver");
    ZentuEngine::Transform* fish = NewTransform("fish");
    fish->set_position({5.0f, 0.0f, 0.0f});
    // Turned about three axes, so that a wrong reset to no rotation would show as well as a wrong
    // turn.
    const Quaternion start = Quaternion::Euler(10.0f, 20.0f, 30.0f);
    struct Case
    {
        const char* what;
        ZentuEngine::Transform* target;
    };
    // None of these gives a direction to look in: there is no target, its object is gone, or it
    // lies at the diver's own position.
    const Case unchanged[] = {{"null", nullptr}, {"destroyed", Destroyed("gone")}, {"itself", diver}};
    for (const Case& c : unchanged)
    {
        diver->set_rotation(start);
        diver->LookAt(c.target);
        ExpectSameRotation(start, diver->get_rotation(), c.what);
    }
    // The diver sits at the origin still holding the start rotation, so the fish at x = 5 lies
    // along world x, and the upright result shows that the 30 degree roll is removed.
    diver->LookAt(fish);
    ExpectNear({1.0f, 0.0f, 0.0f}, diver->get_forward(), "forward points at the fish");
    ExpectNear({0.0f, 1.0f, 0.0f}, diver->get_up(), "up stays up");
}

TEST_F(TransformApi, DirectionsAndEulerAnglesFollowTheWorldRotation)
{
    ZentuEngine::Transform* diver = NewTransform("diver");
    diver->set_eulerAngles({0.0f, 90.0f, 0.0f});
    ExpectNear({0.0f, 90.0f, 0.0f}, diver->get_eulerAngles(), "euler angles");
    ExpectNear({0.0f, 0.0f, -1.0f}, diver->get_right(), "right");
    ExpectNear({1.0f, 0.0f, 0.0f}, diver->get_forward(), "forward");
    // Facing -z is a half turn from the unrotated +z, hence 180 degrees about y.
    diver->set_forward({0.0f, 0.0f, -1.0f});
    ExpectNear({0.0f, 180.0f, 0.0f}, diver->get_eulerAngles(), "forward set");
}

TEST_F(TransformApi, FindFollowsPathsWithParentStepsAndAnEmptyPathIsTheTransform)
{
    ZentuEngine::Transform* reef = NewTransform("reef");
    ZentuEngine::Transform* cave = NewTransform("cave", &EngineObjectOf(reef));
    NewTransform("wreck", &EngineObjectOf(reef));
    NewTransform("pearl", &EngineObjectOf(cave));
    struct Case
    {
        const char* path;
        const char* found;
    };
    // Steps are taken one level at a time: "pearl" alone is not found because it lies below
    // "cave", and ".." climbs back, so "cave/.." ends at the start. If a later step fails, as in
    // "cave/shell", the result is null and not the part already reached.
    const Case cases[] = {
        {"", "reef"},        {"cave", "cave"},    {"cave/pearl", "pearl"},  {"cave/../wreck", "wreck"},
        {"cave/..", "reef"}, {"pearl", "<none>"}, {"cave/shell", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, Name(reef->Find(zm::NewString(c.path)))) << "'" << c.path << "'";
}

TEST_F(TransformApi, GetChildOutsideTheRangeRaises)
{
    ZentuEngine::Transform* reef = NewTransform("reef");
    NewTransform("cave", &EngineObjectOf(reef));
    EXPECT_EQ("cave", Name(reef->GetChild(0)));
    // With a single child, 0 is the one valid index, and these are its neighbours on both sides.
    for (int32_t index : {-1, 1})
        EXPECT_EQ("ZentuEngine.ZentuException: Transform child out of bounds", RaisedBy([&] { reef->GetChild(index); }))
            << index;
}

TEST_F(TransformApi, TheChildWalkReadsTheCountAtEveryStepAndStopsEarlyWhenChildrenGo)
{
    ZentuEngine::Transform* reef = NewTransform("reef");
    ZentuEngine::Transform* first = NewTransform("a", &EngineObjectOf(reef));
    NewTransform("b", &EngineObjectOf(reef));
    NewTransform("c", &EngineObjectOf(reef));
    auto* walk = static_cast<ZentuEngine::TransformEnumerator*>(reef->GetEnumerator());
    // A new walk stands before the first child, so reading it raises until MoveNext has been
    // called.
    EXPECT_EQ("ZentuEngine.ZentuException: Transform child out of bounds", RaisedBy([&] { walk->get_Current(); }))
        << "before the first step";
    std::string seen;
    while (walk->MoveNext())
    {
        auto* child = static_cast<ZentuEngine::Transform*>(walk->get_Current());
        // The name is taken before the object is destroyed below; a destroyed transform could not
        // give it.
        seen += Name(child);
        // Destroying "a" at index 0 shifts "b" to 0 and "c" to 1. The next step goes to index 1
        // and finds "c"; the step after that would be 2, which equals the new count, so the walk
        // ends.
        if (child == first)
            DestroyObjectImmediate(&EngineObjectOf(first));
    }
    // "b" moved into the place of the destroyed "a" and is skipped; the walk never reads past the end.
    EXPECT_EQ("ac", seen);
    // Back before the first child, the walk now starts at "b", which took index 0.
    walk->Reset();
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_EQ("b", Name(static_cast<ZentuEngine::Transform*>(walk->get_Current())));
}

// What a foreach over a transform does: the enumerable's and the enumerator's interface methods,
// dispatched to the transform's and its walk's own.
TEST_F(TransformApi, TheChildrenCanBeWalkedThroughTheEnumerationInterfaces)
{
    ZentuEngine::Transform* reef = NewTransform("reef");
    NewTransform("a", &EngineObjectOf(reef));
    NewTransform("b", &EngineObjectOf(reef));
    // Finds the interface's method by name with no parameters, then the target class's
    // implementation of it, so the call is dispatched on the object's real class as managed code
    // would do it.
    auto interfaceMethod = [](zm::ClassRecord* klass, const char* name, System::Object* target)
    { return zm::VirtualMethodFor(target->GetClass(), zm::FindMethod(klass, name, 0)); };
    System::Exception* exception = nullptr;
    System::Object* walk =
        zm::Invoke(interfaceMethod(zm::ClassOf<System::Collections::IEnumerable>(), "GetEnumerator", reef), reef,
                   nullptr, &exception);
    ASSERT_NE(nullptr, walk);
    zm::ClassRecord* enumerator = zm::ClassOf<System::Collections::IEnumerator>();
    std::string seen;
    // Invoke returns objects, so the bool comes back boxed and has to be unboxed before the loop
    // can test it.
    while (zm::Unbox<bool>(zm::Invoke(interfaceMethod(enumerator, "MoveNext", walk), walk, nullptr, &exception)))
        seen += Name(static_cast<ZentuEngine::Transform*>(
            zm::Invoke(interfaceMethod(enumerator, "get_Current", walk), walk, nullptr, &exception)));
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ("ab", seen);
}

TEST_F(TransformApi, SettingTheParentOfARectTransformWarnsAndStillReparentsKeepingTheWorldPosition)
{
    ZentuEngine::Transform* canvas = NewTransform("canvas");
    canvas->set_position({5.0f, 0.0f, 0.0f});
    ZentuEngine::Transform* panel = NewTransform("panel");
    panel->set_position({1.0f, 2.0f, 3.0f});
    // Panel is an ordinary transform. This second wrapper takes over its instance ID and native
    // pointer, so set_parent acts on panel while the managed class is named RectTransform.
    auto* rect = zm::New<TestRectTransformWrapper>();
    rect->m_InstanceID = panel->m_InstanceID;
    rect->m_CachedPtr = panel->m_CachedPtr;
    ConsoleCapture console;
    rect->set_parent(canvas);
    EXPECT_NE(std::string::npos, console.Text().find("parent of a RectTransform")) << console.Text();
    EXPECT_EQ("canvas", Name(panel->get_parent()));
    // The canvas stands at x = 5: had the local position been kept instead, the panel would now be
    // at x = 6.
    ExpectNear({1.0f, 2.0f, 3.0f}, panel->get_position(), "world position kept");

    // Without clearing, the earlier warning would still be found. The plain transform comes from
    // the same helper as panel, so the wrapper's class is what decides the warning.
    console.Clear();
    NewTransform("plain")->set_parent(canvas);
    EXPECT_EQ(std::string::npos, console.Text().find("RectTransform")) << "other transforms re-parent quietly";
}

TEST_F(TransformApi, EveryMemberOfADestroyedTransformRaisesNullReference)
{
    ZentuEngine::Transform* gone = Destroyed("gone");
    // The plus sign turns the lambdas into plain function pointers of one type; lambdas have a
    // type each and could not share this list.
    for (auto call : {+[](ZentuEngine::Transform* t) {
                          t->Translate(Vector3{1.0f, 0.0f, 0.0f});
                      },
                      +[](ZentuEngine::Transform* t) {
                          t->Rotate(Vector3{0.0f, 1.0f, 0.0f}, 10.0f);
                      },
                      +[](ZentuEngine::Transform* t) { t->get_forward(); }})
        EXPECT_EQ(0u, RaisedBy([&] { call(gone); }).rfind("System.NullReferenceException", 0));
}
} // namespace
