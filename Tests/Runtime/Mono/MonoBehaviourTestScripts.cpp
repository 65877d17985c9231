/*
 * Scripts for the MonoBehaviour tests, whose callbacks leave a trace for a test to read. Life
 * cycle and render callbacks add their names to one shared journal, so both the calls made and
 * their order can be checked. Static switches make LifeCycleScript throw or destroy itself at
 * chosen moments. The class tables register the scripts with the test image under the names by
 * which the runtime can find them, and a new callback needs an entry there as well as a body.
 */
#include "Tests/Runtime/Mono/MonoBehaviourTestScripts.h"

#include "Managed/ZentuEngine/Attributes.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"

std::vector<std::string>& ScriptJournal()
{
    // Created on first use and shared by all scripts here; entries pile up until a test clears
    // them.
    static std::vector<std::string> journal;
    return journal;
}

namespace
{
void Note(const char* what)
{
    ScriptJournal().push_back(what);
}

Object* NativeOf(ZentuEngine::Object* wrapper)
{
    // The wrapper holds the pointer to its native object at byte 24, so a change to the wrapper's
    // layout must be followed here.
    return *reinterpret_cast<Object**>(reinterpret_cast<char*>(wrapper) + 24);
}
} // namespace

// The switches are static, start as false and apply to every instance, so a test that sets one has
// to clear it again.
bool LifeCycleScript::throwInAwake;
bool LifeCycleScript::destroyInAwake;
bool LifeCycleScript::throwInUpdate;

void LifeCycleScript::Awake()
{
    ZM_FRAME();
    // Noted before anything can go wrong, so the journal shows the call even when the script then
    // destroys itself or throws. If both switches are set, destruction wins.
    Note("Awake");
    if (destroyInAwake)
        DestroyObjectImmediate(NativeOf(this));
    else if (throwInAwake)
        zm::RaiseException("System", "InvalidOperationException", "no air");
}
void LifeCycleScript::OnEnable()
{
    Note("OnEnable");
}
void LifeCycleScript::Main()
{
    Note("Main");
}
void LifeCycleScript::Start()
{
    Note("Start");
}
void LifeCycleScript::Update()
{
    Note("Update");
    // The journal entry is already made, so an update that throws still counts as a call.
    if (throwInUpdate)
        zm::RaiseException("System", "InvalidOperationException", "lost the current");
}
void LifeCycleScript::FixedUpdate()
{
    Note("FixedUpdate");
}
void LifeCycleScript::LateUpdate()
{
    Note("LateUpdate");
}
void LifeCycleScript::OnDisable()
{
    Note("OnDisable");
}
void LifeCycleScript::OnDestroy()
{
    Note("OnDestroy");
}

void StartOnlyScript::Start()
{
    Note("StartOnly.Start");
}

void RenderObjectScript::OnRenderObject()
{
    Note("RenderObject.OnRenderObject");
}

void RenderImageScript::OnRenderImage(ZentuEngine::RenderTexture* source, ZentuEngine::RenderTexture* destination)
{
    // The suffix appears as soon as one of the two textures is given, which lets a test tell a
    // call with textures from one without.
    Note(source == nullptr && destination == nullptr ? "RenderImage.OnRenderImage" : "RenderImage.OnRenderImage textures");
}

void MessageScript::Sweep(System::String*)
{
    // Destroys the other MonoBehaviours on the same game object while this script is handling a
    // message.
    auto* self = static_cast<::Component*>(NativeOf(this));
    GameObject& owner = self->GetGameObject();
    // Runs from the last index down, because destroying a component shortens the list; components
    // still to be visited keep their index.
    for (int i = owner.GetComponentCount() - 1; i >= 0; --i)
    {
        ::Component& component = owner.GetComponentAtIndex(i);
        if (&component != self && component.IsDerivedFrom(kClassMonoBehaviour))
            DestroyObjectImmediate(&component);
    }
    // Written after the sweep, which spares this component, so the count also shows that the
    // script came through.
    ++calls;
}

ZM_BEGIN_CLASS(LifeCycleScript, MonoTestScriptsImage, "", "LifeCycleScript")
    ZM_METHOD(Awake, zm::MethodAttr::Private)
    ZM_METHOD(OnEnable, zm::MethodAttr::Private)
    ZM_METHOD(Main, zm::MethodAttr::Private)
    ZM_METHOD(Start, zm::MethodAttr::Private)
    ZM_METHOD(Update, zm::MethodAttr::Private)
    ZM_METHOD(FixedUpdate, zm::MethodAttr::Private)
    ZM_METHOD(LateUpdate, zm::MethodAttr::Private)
    ZM_METHOD(OnDisable, zm::MethodAttr::Private)
    ZM_METHOD(OnDestroy, zm::MethodAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(StartOnlyScript, MonoTestScriptsImage, "", "StartOnlyScript")
    ZM_METHOD(Start, zm::MethodAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(RenderObjectScript, MonoTestScriptsImage, "", "RenderObjectScript")
    ZM_METHOD(OnRenderObject, zm::MethodAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(RenderImageScript, MonoTestScriptsImage, "", "RenderImageScript")
    ZM_METHOD(OnRenderImage, zm::MethodAttr::Private)
    ZM_MEMBER_ATTRIBUTE(ZentuEngine::ImageEffectOpaque)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SignatureScript, MonoTestScriptsImage, "", "SignatureScript")
    ZM_METHOD(Start, zm::MethodAttr::Private)
    ZM_METHOD(Update, zm::MethodAttr::Private)
    ZM_METHOD(Main, zm::MethodAttr::Private)
    ZM_METHOD(OnRenderImage, zm::MethodAttr::Private)
    ZM_METHOD(LateUpdate, zm::MethodAttr::Private)
    ZM_METHOD(FixedUpdate, zm::MethodAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(MessageScript, MonoTestScriptsImage, "", "MessageScript")
    ZM_FIELD(lastFloat, zm::FieldAttr::Public)
    ZM_FIELD(lastInt, zm::FieldAttr::Public)
    ZM_FIELD(lastText, zm::FieldAttr::Public)
    ZM_FIELD(calls, zm::FieldAttr::Public)
    ZM_METHOD(TakeFloat, zm::MethodAttr::Public)
    ZM_METHOD(TakeInt, zm::MethodAttr::Public)
    ZM_METHOD(TakeText, zm::MethodAttr::Public)
    ZM_METHOD(TakeTwo, zm::MethodAttr::Public)
    ZM_METHOD(Poke, zm::MethodAttr::Public)
    ZM_METHOD(OnApplicationPause, zm::MethodAttr::Private)
    ZM_METHOD(OnWillRenderObject, zm::MethodAttr::Private)
    ZM_METHOD(Sweep, zm::MethodAttr::Public)
ZM_END_CLASS()

void RunOnLoadScripts::Throws()
{
    // Leaves its journal entry first and then raises, so a test can tell a method that threw from
    // one that was not called.
    ZM_FRAME();
    ScriptJournal().push_back("Throws");
    zm::RaiseException("System", "InvalidOperationException", "tide turned");
}

// Unlike the scripts above, this class is registered inside a namespace, so a lookup needs "Tides"
// as well as the class name.
ZM_BEGIN_CLASS(RunOnLoadScripts, MonoTestScriptsImage, "Tides", "RunOnLoadScripts")
    ZM_METHOD(Engine, zm::MethodAttr::Public)
    ZM_METHOD(Game, zm::MethodAttr::Public)
    ZM_METHOD(Throws, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(TestStateScript, MonoTestScriptsImage, "", "TestStateScript")
    ZM_METHOD(OnStateEnter, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(TestLeafStateScript, MonoTestScriptsImage, "", "TestLeafStateScript")
ZM_END_CLASS()

ZM_BEGIN_CLASS(TestSharedStateScript, MonoTestScriptsImage, "", "TestSharedStateScript")
    ZM_CLASS_ATTRIBUTE(ZentuEngine::SharedBetweenAnimatorsAttribute)
ZM_END_CLASS()
