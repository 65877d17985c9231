#pragma once
// Script classes of the script-asset and script-behaviour tests, in the test scripts' image. Each
// records its calls into one shared journal ("<class>.<method>") that the tests read.
#include <string>
#include <vector>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Platform/ManagedRuntime/Interfaces.h"

std::vector<std::string>& ScriptJournal();

// Every life-cycle method; Awake can be told to throw or to destroy its own behaviour.
class LifeCycleScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(LifeCycleScript, ZentuEngine::MonoBehaviour)
public:
    static bool throwInAwake;
    static bool destroyInAwake;
    static bool throwInUpdate;
    void Awake();
    void OnEnable();
    void Main();
    void Start();
    void Update();
    void FixedUpdate();
    void LateUpdate();
    void OnDisable();
    void OnDestroy();
};

// Start only: never in the update managers.
class StartOnlyScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(StartOnlyScript, ZentuEngine::MonoBehaviour)
public:
    void Start();
};

// OnRenderObject only: joins the render-object list, never the update managers.
class RenderObjectScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(RenderObjectScript, ZentuEngine::MonoBehaviour)
public:
    void OnRenderObject();
};

// An opaque image effect: its OnRenderImage carries ImageEffectOpaque.
class RenderImageScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(RenderImageScript, ZentuEngine::MonoBehaviour)
public:
    void OnRenderImage(ZentuEngine::RenderTexture* source, ZentuEngine::RenderTexture* destination);
};

// Signatures the cache must take or drop.
class SignatureScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(SignatureScript, ZentuEngine::MonoBehaviour)
public:
    System::Collections::IEnumerator* Start() { return nullptr; }
    System::Collections::IEnumerator* Update() { return nullptr; }
    void Main(int32_t) {}
    void OnRenderImage(ZentuEngine::Object*) {}
    static void LateUpdate() {}
    void FixedUpdate() {}
};

// Messages and calls by name.
class MessageScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(MessageScript, ZentuEngine::MonoBehaviour)
public:
    float lastFloat;
    int32_t lastInt;
    System::String* lastText;
    int32_t calls;
    void TakeFloat(float value)
    {
        lastFloat = value;
        ++calls;
    }
    void TakeInt(int32_t value)
    {
        lastInt = value;
        ++calls;
    }
    void TakeText(System::String* text)
    {
        lastText = text;
        ++calls;
    }
    void TakeTwo(int32_t, int32_t) { ++calls; }
    void Poke() { ++calls; }
    void OnApplicationPause(bool paused) { lastInt = paused ? 7 : 3; }
    void OnWillRenderObject() { ++calls; }
    // Destroys every other script behaviour of its game object, then counts.
    void Sweep(System::String* text);
};

// Static methods the run-on-load tests list.
class RunOnLoadScripts : public System::Object
{
    ZM_CLASS(RunOnLoadScripts, System::Object)
public:
    static void Engine() { ScriptJournal().push_back("Engine"); }
    static void Game() { ScriptJournal().push_back("Game"); }
    static void Throws();
};

// A state-machine script that declares OnStateEnter, one below it that inherits it, and a shared one.
class TestStateScript : public ZentuEngine::StateMachineBehaviour
{
    ZM_CLASS(TestStateScript, ZentuEngine::StateMachineBehaviour)
public:
    void OnStateEnter() {}
};
class TestLeafStateScript : public TestStateScript
{
    ZM_CLASS(TestLeafStateScript, TestStateScript)
};
class TestSharedStateScript : public ZentuEngine::StateMachineBehaviour
{
    ZM_CLASS(TestSharedStateScript, ZentuEngine::StateMachineBehaviour)
};
