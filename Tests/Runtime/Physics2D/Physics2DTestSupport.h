#pragma once
// What the 2D physics tests share: the test-only classes the player does not register (a Body2D, a box
// collider of one or two fixtures, a contact modifier and a message recorder), a fixture with the time
// manager and the 2D settings in their slots, game objects destroyed after each test, and a captured log.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Body2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/ContactModifier2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/ConsoleCapture.h"

constexpr int kClassTestBoxCollider2D = 58;
constexpr int kClassMessageRecorder2D = 59;

// A box of size × size (each fixture), centred at offset in the collider's own space; with two fixtures
// the second sits one size further along x.
class TestBoxCollider2D : public Collider2D
{
public:
    TestBoxCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}
    int GetClassIDVirtual() const override { return kClassTestBoxCollider2D; }
    void CreateShapes(Body2D* disregarded) override;

    Vector2f size{1.0f, 1.0f};
    Vector2f offset;
    float density = 1.0f;
    int fixtureCount = 1;
    int createCount = 0;
};

class TestContactModifier2D : public ContactModifier2D
{
public:
    TestContactModifier2D(MemoryLabel label, ObjectCreationMode mode) : ContactModifier2D(label, mode) {}
    int GetClassIDVirtual() const override { return kClassContactModifier2D; }
    void OnContactBegin(ContactModifier2DContact& contact) override;
    void OnContactPreSolve(ContactModifier2DContact&) override { ++preSolves; }
    bool TracksContacts() const override { return tracks; }
    bool RejectsAllContacts() const override { return rejectsAll; }

    bool tracks = true;
    bool rejectsAll = false;
    bool holdDisabled = false;
    int begins = 0;
    int preSolves = 0;

protected:
    void RegisterWithUpdateManager() override {}
    void UnregisterFromUpdateManager() override {}
};

// Logs the 2D contact messages its game object receives as "Object:Message(other)" into
// Message2DLog(); collision messages keep the view of the last record.
class MessageRecorder2D : public Component
{
public:
    MessageRecorder2D(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassMessageRecorder2D; }

    std::function<void(const char* message)> onMessage;
    Collision2DView lastCollision{};
    ContactRecord2D lastRecord{};
};
std::vector<std::string>& Message2DLog();

// Registers the test classes (their IDs, bases, factories and message handlers).
void RegisterPhysics2DTestClasses();

class Physics2DTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with the named components, at a world position.
    GameObject& MakeObject(const char* name, std::initializer_list<const char*> components,
                           const Vector3f& position = Vector3f(0, 0, 0));
    // A game object with a box collider (and a body unless bodyType is -1).
    GameObject& MakeBox(const char* name, const Vector3f& position, int bodyType = Body2D::kDynamic,
                        const Vector2f& size = Vector2f(1, 1), int fixtureCount = 1, bool trigger = false);
    template <class T>
    T& Get(GameObject& gameObject, int classID)
    {
        return *static_cast<T*>(gameObject.FindComponentByClassID(classID));
    }
    Body2D& BodyOf(GameObject& gameObject) { return Get<Body2D>(gameObject, kClassBody2D); }
    TestBoxCollider2D& BoxOf(GameObject& gameObject) { return Get<TestBoxCollider2D>(gameObject, kClassTestBoxCollider2D); }
    void Step(int count = 1);

    Physics2DManager& Manager() { return *GetPhysics2DManager(); }
    Physics2DSettings& Settings() { return GetPhysics2DSettings(); }
    CollisionListener2D& Listener() { return *GetCollisionListener2D(); }
    ConsoleCapture m_Log;

private:
    std::vector<int> m_Created;
};

// Drives the time manager with a fake clock, like the player loop's time update and fixed steps.
class FakeFrameClock
{
public:
    FakeFrameClock();
    ~FakeFrameClock();
    // Advances the clock and runs the fixed steps the time manager asks for, then the interpolation.
    int RunFrame(double seconds);
};
