#pragma once
// Managed classes of the bridge's tests, in an image of their own ("MonoTestScripts.dll") that the test
// scripting manager loads after the engine assembly, and look-alikes of other libraries' classes in a
// second image ("MonoTestLookalikes.dll") that it loads last: lookups must not take them for the real
// ones, unless a test puts that image first.
#include "Managed/ZentuEngine/Component.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Image.h"

ZM_DECLARE_IMAGE(MonoTestScriptsImage);
ZM_DECLARE_IMAGE(MonoTestLookalikesImage);

// A script behaviour that records what the tests call on it.
class TestDiver : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(TestDiver, ZentuEngine::MonoBehaviour)
public:
    int32_t updates;
    int32_t lastInt;
    float lastFloat;
    System::String* lastText;

    void Update() { ++updates; }
    void TakeInt(int32_t value) { lastInt = value; }
    void TakeIntAndFloat(int32_t value, float other)
    {
        lastInt = value;
        lastFloat = other;
    }
    void TakeText(System::String* text) { lastText = text; }
    bool IsReady() { return updates > 0; }
    // Raises InvalidOperationException "harpoon jammed".
    void Jam();
    // Logs through Debug.Log.
    void Report();
};

// Derives from TestDiver and hides Update with its own.
class TestDeepDiver : public TestDiver
{
    ZM_CLASS(TestDeepDiver, TestDiver)
public:
    void Update() { updates += 10; }
    static int32_t Depth(int32_t metres) { return metres * 2; }
};

// Counts calls of a static method, for run-on-load and static invocations.
class TestStatics : public System::Object
{
    ZM_CLASS(TestStatics, System::Object)
public:
    static int32_t calls;
    static ZentuEngine::Object* lastReceived;
    static void Touch() { ++calls; }
    static void Receive(ZentuEngine::Object* object) { lastReceived = object; }
};

// Requires a Component and a Behaviour and allows one instance per game object; its subclass adds a
// third requirement.
class TestHarpoonGun : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(TestHarpoonGun, ZentuEngine::MonoBehaviour)
};
class TestSpearGun : public TestHarpoonGun
{
    ZM_CLASS(TestSpearGun, TestHarpoonGun)
};

// Named like the native Transform but no engine object: the class-ID table must ignore it.
class TestTransformLookalike : public System::Object
{
    ZM_CLASS(TestTransformLookalike, System::Object)
};

// Named like the core library's String: the core library is searched first.
class TestStringLookalike : public System::Object
{
    ZM_CLASS(TestStringLookalike, System::Object)
};

// A StackTraceUtility whose extraction logs (to test the hook's re-entrancy guard) and whose exception
// reading raises.
class FakeStackTraceUtility : public System::Object
{
    ZM_CLASS(FakeStackTraceUtility, System::Object)
public:
    static System::String* ExtractStackTrace();
    static void ExtractStringFromExceptionInternal(System::Object* exception, System::String*& message,
                                                   System::String*& stackTrace);
};
