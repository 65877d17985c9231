#pragma once
// MonoBehaviour (class 114): the component whose logic is a managed script. It binds its script asset
// (MonoScript) to the shared method cache of the class, owns the managed instance (which is also its
// managed wrapper) and calls the script's message methods by cache slot at the moments of the life
// cycle and of each frame:
//   Awake once; OnEnable at each enable; Main then Start once before the first frame call (queued as
//   a delayed call at enable); Update, FixedUpdate, LateUpdate only for classes that have them (the
//   update managers never see the others); OnDisable when disabled or deactivated; OnDestroy once.
// An exception in Awake disables the behaviour. Scripts may destroy their own behaviour inside any
// call: every sequence re-checks through the instance (kept on the stack) before it goes on.
//
// Main thread, except that the read transfers (and with them SetScript and the creation of the
// instance) run on the thread that reads the object. Per-frame cost: one indexed method load and one
// invocation built on the stack; no lookup by name.
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourList.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/GUIReceiver.h"

class AudioCustomFilter;
class MonoScript;
struct MessageData;
namespace FMOD
{
class DSP;
}

// Scripts with a GUI method are GUI receivers while enabled: the GUI module calls them in its passes.
class MonoBehaviour : public Behaviour, public GUIReceiver
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(MonoBehaviour, Behaviour)

public:
    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    int GetClassIDVirtual() const override { return kClassMonoBehaviour; }
    bool IsScriptBehaviour() const override { return true; }
    void CleanupBeforeDelete() override;
    void Awake(AwakeMode mode) override;
    // The game object's name when attached, else the behaviour's own (scriptable objects).
    const char* GetName() const override;
    void SetName(const char* name) override;
    // Destruction: OnDisable of scriptable objects, then OnDestroy.
    void WillDestroy() override;
    // Stops the behaviour's coroutines, then unregisters.
    void Deactivate(int mode) override;
    // The physics, rendering and animation messages the script handles (HandledMessageMask).
    uint32_t GetMessageInterest() const override;

    void Update() override { CallFrameMethod(kScriptUpdate); }
    void FixedUpdate() override { CallFrameMethod(kScriptFixedUpdate); }
    void LateUpdate() override { CallFrameMethod(kScriptLateUpdate); }

    // ---- Script binding ----
    // Binds the script asset (and creates the instance, or uses the given one); the same reference
    // only re-checks that it is present.
    void SetScript(PPtr<MonoScript> script, System::Object* instance = nullptr);
    PPtr<MonoScript> GetScript() const { return m_Script; }
    // For classes given directly (scripts added by class, scriptable objects made from code).
    void SetClassAndCreateInstance(zm::ClassRecord* klass, System::Object* instance = nullptr);
    void InitializeFromClone(MonoBehaviour& source);
    void RebuildScriptInstance(zm::ClassRecord* klass, System::Object* instance);
    void ReleaseScriptInstance();
    void CheckScriptMissing();

    // ---- Queries ----
    System::Object* GetInstance() const { return static_cast<System::Object*>(GetCachedScriptingObject()); }
    zm::ClassRecord* GetClass() const { return m_ScriptCache ? m_ScriptCache->klass : nullptr; }
    int GetScriptKind() const { return m_ScriptCache ? m_ScriptCache->scriptKind : kMonoScriptNotInitialized; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The method of a cache slot; null without an instance.
    ScriptingMethodRef GetMethod(int entry) const { return m_Methods ? m_Methods[entry] : ScriptingMethodRef(); }
    EngineString GetScriptClassName() const;
    EngineString GetScriptFullName() const;
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    bool IsDestroying() const { return m_IsDestroying; }
    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }
    // A persistent state-machine behaviour not shared between animators: asset data, never called.
    bool IsTemplateStateMachineBehaviour() const;

    // ---- Calls ----
    // Main, then Start, once; either may be a coroutine.
    void CallStartOnce();
    void CallOnRenderObject();
    // OnRenderImage(source, destination) with the textures' managed wrappers (null stays null).
    void CallOnRenderImage(Object* source, Object* destination);
    // The script's GUI method (Start first when it has not run); the exception it threw, unlogged, or
    // null. Nothing runs without an instance or a GUI method.
    System::Exception* CallGUIMethod() override;
    int32_t GetGUIOwnerInstanceID() const override { return GetInstanceID(); }
    // OnDisable/OnDisableINTERNAL of a scriptable object about to be unloaded; whether it still lives.
    bool WillUnloadScriptableObject();

    // ---- Messages and calls by name (MonoBehaviourMessages.cpp) ----
    bool CanHandleMessage(int messageIndex) const;
    void HandleMessage(int messageIndex, MessageData& data);
    uint32_t GetHandledMessageMask() const;
    // Instance methods of any parameter count, the class first, then its bases.
    ScriptingMethodRef FindScriptMethod(const char* name) const;
    // Runs a method without arguments, logging an exception; true when none was raised.
    bool InvokeMethodLogged(ScriptingMethodRef method);
    // Runs a method with no or one argument, converting numbers and falling back to the managed
    // SetupCoroutine.InvokeMember; the exception goes to *exception unlogged.
    System::Object* InvokeMethodWithArgumentCheck(ScriptingMethodRef method, System::Object* argument,
                                                  System::Exception** exception);
    // As above, logging an exception and starting a returned enumerator as a coroutine.
    System::Object* CallMethodHandlingCoroutine(ScriptingMethodRef method, System::Object* argument);
    // Parameterless methods, static or instance, by name; true when found (also when it threw).
    bool CallNamedMethodForInvoke(const char* name);
    void CancelInvoke(const char* name);
    void CancelAllInvokes();

    // ---- Coroutines (Coroutine.cpp) ----
    // Creates the record, appends it and runs its first step; null when it ended in that step or
    // could not be started.
    Coroutine* CreateCoroutine(System::Object* enumerator, ScriptingMethodRef sourceMethod);
    Coroutine* StartCoroutineByName(const char* name, System::Object* argument);
    // The natives of the managed StartCoroutine forms: the managed Coroutine or null.
    System::Object* StartCoroutineByNameManaged(const char* name, System::Object* argument);
    System::Object* StartCoroutineFromManaged(System::Object* enumerator);
    // Starts result as a coroutine when the method returns IEnumerator; null otherwise.
    Coroutine* TryStartCoroutineFromMethod(ScriptingMethodRef method, System::Object* result);
    void StopCoroutine(Coroutine* record);
    void StopCoroutineByEnumerator(System::Object* enumerator);
    void StopAllCoroutines();
    CoroutineList& GetCoroutineList() { return m_Coroutines; }

    // ---- Audio filter (the audio module's; null without one) ----
    // The script filter's unit; the filter is created first when the script has OnAudioFilterRead and
    // the game object is active in the hierarchy.
    FMOD::DSP* GetOrCreateAudioFilterDSP();
    // The existing unit, or null; creates nothing.
    FMOD::DSP* GetAudioFilterDSP() const;
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioCustomFilter; }

    static void InitializeClass();

protected:
    void RegisterWithUpdateManager() override;
    void UnregisterFromUpdateManager() override;

private:
    void CreateScriptInstance(zm::ClassRecord* klass, System::Object* instance, MonoScript* script);
    void EnsureScriptCache(zm::ClassRecord* klass, MonoScript* script);
    void CallAwake();
    void CallFrameMethod(int entry);
    void AddToManagers();
    void UnlinkFromManagers();
    void SetAudioFilterBypass(bool bypass);
    bool IsActiveAndAttached();

    PPtr<MonoScript> m_Script;
    EngineString m_Name;
    MonoScriptCache* m_ScriptCache;
    const ScriptingMethodRef* m_Methods;
    // Beside the method table and the update node, which each frame call reads too: one cache line
    // fewer per behaviour and frame.
    bool m_DidAwake;
    bool m_DidStart;
    bool m_UseGUILayout;
    bool m_IsDestroying;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    AudioCustomFilter* m_AudioCustomFilter;
    CoroutineList m_Coroutines;
};

ZENTU_OBJECT_CLASS_TRAITS(MonoBehaviour)

// The script asset of a reference: the loaded object, else loaded from its file; null when the
// reference names nothing or something that is no script.
MonoScript* DereferenceScriptPPtr(PPtr<MonoScript> script);

// Where coroutines attach: starting a method's enumerator result, and stopping a behaviour's
// coroutines at deactivation. Installed by the coroutine runner; without it a returned enumerator is
// dropped and there is nothing to stop.
struct MonoBehaviourCoroutineHooks
{
    System::Object* (*tryStartCoroutineFromMethod)(MonoBehaviour& behaviour, ScriptingMethodRef method,
                                                   System::Object* result);
    void (*stopAllCoroutines)(MonoBehaviour& behaviour);
};
void SetMonoBehaviourCoroutineHooks(const MonoBehaviourCoroutineHooks* hooks);
// The render manager's list of behaviours whose script has OnRenderObject: a behaviour joins it
// (linked true) when it joins the update managers and leaves it when it leaves them. Installed by the
// camera module while its render manager exists; null: no list.
typedef void (*RenderObjectListHook)(MonoBehaviour& behaviour, bool linked);
void SetRenderObjectListHook(RenderObjectListHook hook);
// The camera module's image-effect chains: a behaviour whose script has OnRenderImage joins its game
// object's camera (add true, with the method's "ImageEffectTransformsToLDR" and "ImageEffectOpaque"
// attributes) when it is enabled and leaves it when disabled. Null: no chains.
typedef void (*ImageFilterHook)(MonoBehaviour& behaviour, bool add, bool transformsToLDR, bool opaque);
void SetImageFilterHook(ImageFilterHook hook);
System::Object* TryStartCoroutineFromMethod(MonoBehaviour& behaviour, ScriptingMethodRef method,
                                            System::Object* result);

// The bridge side of CallScriptMethodByName (ScriptComponentHooks.h): calls the named method with one
// string argument (the payload) on the game object's enabled script
// behaviours; false when none has a method of that name. Safe against calls that add or destroy
// components.
bool CallScriptMethodByNameInBehaviours(GameObject& gameObject, const char* method, const char* payload, int length);

void AttachMonoBehaviourClass();
