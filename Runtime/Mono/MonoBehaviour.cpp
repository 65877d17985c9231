/*
 * Ties a native behaviour to its managed script instance and carries the engine's events to it.
 * Reading, cloning or setting a script leads to CreateScriptInstance, which acquires the method
 * cache, creates the managed object and runs its constructor. Registration then links the
 * behaviour into the frame lists and calls Awake and OnEnable; CallFrameMethod later runs Start,
 * if still due, before the first frame method. A script call may destroy the behaviour, so code
 * that goes on after one keeps the managed instance in a local and asks IsAlive first.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Platform/ManagedRuntime/Invoke.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingStackTraces.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/IAudio.h"
#include "Runtime/Player/IIMGUI.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// Each hook stays null until the layer that owns it sets it. The code below tests before calling,
// so behaviours also work without coroutines, render-object lists or image filters.
const MonoBehaviourCoroutineHooks* s_CoroutineHooks;
RenderObjectListHook s_RenderObjectListHook;
ImageFilterHook s_ImageFilterHook;

// The script may have destroyed its behaviour: the instance (kept by the caller) says so.
bool IsAlive(System::Object* instance)
{
    // Asks the managed object and not the behaviour, since after a destruction even reading a
    // member of the behaviour would touch freed memory. The caller must therefore fetch the
    // instance before it calls the script.
    return GetNativeObjectFromWrapper(instance) != nullptr;
}

// The address of this function is also the key by which UnregisterFromUpdateManager cancels the
// call. The cast is unchecked and relies on the call being scheduled with the instance ID of a
// MonoBehaviour, as RegisterWithUpdateManager does.
void CallStartOnceCallback(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->CallStartOnce();
}

// Start is due at once and runs in the next pass of modes 1, 2 or 4, unless a frame call is first.
constexpr int kStartCallModes = kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame;
constexpr float kStartCallDelay = -10.0f;
} // namespace

void SetImageFilterHook(ImageFilterHook hook)
{
    s_ImageFilterHook = hook;
}

void SetRenderObjectListHook(RenderObjectListHook hook)
{
    s_RenderObjectListHook = hook;
}

void SetMonoBehaviourCoroutineHooks(const MonoBehaviourCoroutineHooks* hooks)
{
    s_CoroutineHooks = hooks;
}

System::Object* TryStartCoroutineFromMethod(MonoBehaviour& behaviour, ScriptingMethodRef method, System::Object* result)
{
    // The table may be set and still leave this entry empty, hence the two tests.
    if (s_CoroutineHooks == nullptr || s_CoroutineHooks->tryStartCoroutineFromMethod == nullptr)
        return nullptr;
    return s_CoroutineHooks->tryStartCoroutineFromMethod(behaviour, method, result);
}

MonoScript* DereferenceScriptPPtr(PPtr<MonoScript> script)
{
    // An ID of 0 means no script is referenced. An object of another class under the ID also gives
    // null, so callers have a single case to handle for a missing script.
    if (script.GetInstanceID() == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(script.GetInstanceID());
    return object && object->IsDerivedFrom(kClassMonoScript) ? static_cast<MonoScript*>(object) : nullptr;
}

// A new behaviour has no managed instance: the cache and the method table stay null until
// SetScript or SetClassAndCreateInstance binds one. The list nodes receive the address of this
// object.
MonoBehaviour::MonoBehaviour(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Script(0), m_ScriptCache(nullptr), m_Methods(nullptr), m_DidAwake(false),
      m_DidStart(false), m_UseGUILayout(true), m_IsDestroying(false), m_UpdateNode(this), m_FixedUpdateNode(this),
      m_LateUpdateNode(this), m_AudioCustomFilter(nullptr)
{
}

MonoBehaviour::~MonoBehaviour()
{
    // CleanupBeforeDelete nulls the pointer after releasing the cache, so the cache is not
    // released a second time here.
    ReleaseScriptCache(m_ScriptCache);
}

void MonoBehaviour::CleanupBeforeDelete()
{
    // Unlinked first, so that no frame list still leads to the behaviour while its filter and its
    // method cache go away.
    UnlinkFromManagers();
    if (IAudio* audio = GetAudioInterface())
        audio->DestroyCustomFilter(m_AudioCustomFilter);
    m_AudioCustomFilter = nullptr;
    ReleaseScriptCache(m_ScriptCache);
    m_ScriptCache = nullptr;
    // This pointer leads into the cache's own storage and would dangle once the cache is released.
    m_Methods = nullptr;
    Super::CleanupBeforeDelete();
}

const char* MonoBehaviour::GetName() const
{
    // An attached behaviour goes by its game object's name; m_Name counts only without one.
    // SetName follows the same split, so renaming an attached behaviour renames the game object
    // and leaves m_Name as it was.
    return GetGameObjectPtr() ? GetGameObjectPtr()->GetName() : m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr())
        GetGameObjectPtr()->SetName(name);
    else
        m_Name = name;
}

bool MonoBehaviour::IsActiveAndAttached()
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

bool MonoBehaviour::IsTemplateStateMachineBehaviour() const
{
    // Awake, registration and the frame calls pass over such a behaviour without calling its
    // script. The answer is true for a persistent state machine behaviour whose class is not
    // shared between animators, and false for the same class once it is shared or the object is
    // not persistent. Without a cache it is false.
    return m_ScriptCache && m_ScriptCache->isStateMachineBehaviour && !m_ScriptCache->isSharedBetweenAnimators &&
           IsPersistent();
}

// ---- Script binding --------------------------------------------------------------------------------

void MonoBehaviour::SetScript(PPtr<MonoScript> script, System::Object* instance)
{
    // Setting the same script again keeps the present instance and its field values, and the
    // instance passed in is not used. A fresh behaviour holds ID 0, so an empty reference also
    // ends here, with at most a warning.
    if (script.GetInstanceID() == m_Script.GetInstanceID())
    {
        CheckScriptMissing();
        return;
    }
    // Stored before the rebuild, because RebuildScriptInstance finds the script through m_Script.
    m_Script = script;
    MonoScript* asset = DereferenceScriptPPtr(script);
    // A script read from the same file is not awake yet when its behaviour is read.
    if (asset != nullptr && asset->GetScriptCache() == nullptr)
        asset->Resolve();
    // A missing asset passes a null class on, so that the previous instance is still released.
    RebuildScriptInstance(asset ? asset->GetClass() : nullptr, instance);
}

void MonoBehaviour::SetClassAndCreateInstance(zm::ClassRecord* klass, System::Object* instance)
{
    if (klass == nullptr)
    {
        CheckScriptMissing();
        return;
    }
    // The script asset is preferred over the bare class, because going through SetScript records
    // it in m_Script. A class for which the manager knows no script is bound directly, and
    // m_Script keeps its value.
    MonoManager* manager = GetMonoManagerPtr();
    auto* script = static_cast<MonoScript*>(manager ? manager->FindScriptForClass(klass) : nullptr);
    if (script != nullptr)
    {
        if (!IsValidScriptKind(script->GetScriptKind()))
            ErrorString(FormatString("Instance of %s couldn't be created. The the script class needs to derive from "
                                     "ScriptableObject.",
                                     klass->name)
                            .c_str());
        else if (script->GetClass() != nullptr)
        {
            SetScript(PPtr<MonoScript>(script->GetInstanceID()), instance);
            return;
        }
        else
            ErrorString(FormatString("Instance of %s couldn't be created. All script needs to successfully compile "
                                     "first!",
                                     klass->name)
                            .c_str());
    }
    RebuildScriptInstance(klass, instance);
}

void MonoBehaviour::InitializeFromClone(MonoBehaviour& source)
{
    // The clone gets a managed object of its own, since no instance is passed; field values are
    // not copied here. If the script asset cannot be found, the source's class still allows an
    // instance to be made.
    if (DereferenceScriptPPtr(source.m_Script) != nullptr)
        SetScript(source.m_Script, nullptr);
    else
        SetClassAndCreateInstance(source.GetClass(), nullptr);
}

void MonoBehaviour::RebuildScriptInstance(zm::ClassRecord* klass, System::Object* instance)
{
    // Unregistered while the old instance and its methods are still bound, so that the old script
    // receives its OnDisable. Registration has to wait for the new method table, which decides the
    // lists to join. The flag is read again afterwards because script code has run in between.
    if (IsAddedToManager())
        UnregisterFromUpdateManager();
    CreateScriptInstance(klass, instance, DereferenceScriptPPtr(m_Script));
    if (IsAddedToManager())
        RegisterWithUpdateManager();
}

void MonoBehaviour::EnsureScriptCache(zm::ClassRecord* klass, MonoScript* script)
{
    if (m_ScriptCache != nullptr)
        return;
    // The asset's class takes precedence over the class passed in. The cache is requested by class
    // and script ID, with 0 for a class that has no asset.
    zm::ClassRecord* cacheClass = script ? script->GetClass() : klass;
    m_ScriptCache = AcquireScriptMethodCache(cacheClass, script ? script->GetInstanceID() : 0);
}

void MonoBehaviour::CreateScriptInstance(zm::ClassRecord* klass, System::Object* instance, MonoScript* script)
{
    // Must come first: EnsureScriptCache keeps a cache that is already there, so without the
    // release the new script would run with the old one's methods.
    ReleaseScriptInstance();
    EnsureScriptCache(klass, script);
    int kind = m_ScriptCache->scriptKind;
    bool playing = ApplicationIsPlaying();
    // Leaves the cache in place but no instance and no method table, so later calls find nothing
    // to run. The reason is reported only while playing.
    if (!IsValidScriptKind(kind))
    {
        if (playing)
            WarningString(GetScriptKindErrorMessage(kind, GetScriptFullName().c_str()).c_str(), GetInstanceID());
        return;
    }
    // A raw pointer into the cache's vector, valid only as long as the behaviour holds the cache.
    m_Methods = m_ScriptCache->methods.data();
    if (instance != nullptr)
    {
        // An object handed in by the caller is bound as it is; its constructor is not run from
        // here.
        BindScriptingWrapper(instance, *this);
        return;
    }
    System::Object* created = CreateScriptingObject(m_ScriptCache->klass);
    if (created == nullptr)
    {
        if (playing)
            WarningString(
                FormatString("The script behaviour '%s' could not be instantiated!", GetScriptFullName().c_str())
                    .c_str(),
                GetInstanceID());
        return;
    }
    // Bound before its constructor runs, so that the constructor already reaches its native object.
    BindScriptingWrapper(created, *this);
    System::Exception* exception = nullptr;
    RunScriptingDefaultConstructor(created, &exception);
    // A constructor that throws is only logged: the object stays bound and keeps whatever it had
    // set up until then. The ID is read from the managed object, not from this behaviour.
    if (exception != nullptr)
        LogScriptingException(exception, GetInstanceIDFromWrapper(created), "");
}

void MonoBehaviour::ReleaseScriptInstance()
{
    if (GetCachedScriptingObject() != nullptr)
        SetScriptingObject(nullptr);
    m_Methods = nullptr;
    ReleaseScriptCache(m_ScriptCache);
    m_ScriptCache = nullptr;
}

void MonoBehaviour::CheckScriptMissing()
{
    // A cache without a class counts as missing too, as when the script asset exists but its class
    // could not be found.
    if ((m_ScriptCache == nullptr || m_ScriptCache->klass == nullptr) && ApplicationIsPlaying())
        WarningString("The referenced script on this Behaviour is missing!", GetInstanceID());
}

EngineString MonoBehaviour::GetScriptClassName() const
{
    {
        // The name is copied out while the lock is held. The inner braces end the lock before the
        // fallback to the bound class, which does not need the registry.
        ObjectRegistryLock lock;
        Object* object = FindObjectInMap(m_Script.GetInstanceID());
        if (object && object->IsDerivedFrom(kClassMonoScript))
            return static_cast<MonoScript*>(object)->GetDeclaredName();
    }
    return GetClass() ? EngineString(GetClass()->name) : EngineString();
}

EngineString MonoBehaviour::GetScriptFullName() const
{
    {
        ObjectRegistryLock lock;
        Object* object = FindObjectInMap(m_Script.GetInstanceID());
        if (object && object->IsDerivedFrom(kClassMonoScript))
            return static_cast<MonoScript*>(object)->GetScriptFullClassName();
    }
    zm::ClassRecord* klass = GetClass();
    if (klass == nullptr)
        return EngineString();
    if (klass->namespaze[0] == '\0')
        return klass->name;
    // Class Door in namespace Game gives "Game.Door"; with an empty namespace the branch above
    // gives just "Door".
    return EngineString(klass->namespaze) + "." + klass->name;
}

// ---- Life cycle ------------------------------------------------------------------------------------

void MonoBehaviour::CallAwake()
{
    // Set before the call, so that a script which re-enables its behaviour from within Awake does
    // not receive Awake twice.
    m_DidAwake = true;
    ScriptingMethodRef awake = GetMethod(kScriptAwake);
    // When Awake fails, the behaviour is switched off. RegisterWithUpdateManager then finds it
    // disabled and leaves out OnEnable.
    if (awake && !InvokeMethodLogged(awake))
    {
        System::Object* instance = GetInstance();
        if (IsAlive(instance))
            SetEnabled(false);
    }
}

void MonoBehaviour::Awake(AwakeMode mode)
{
    // The script (and with it the messages it handles) is bound after the behaviour joined its game
    // object.
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->UpdateMessageInterest();
    System::Object* instance = GetInstance();
    if (instance == nullptr)
    {
        Super::Awake(mode);
        return;
    }
    bool isTemplate = IsTemplateStateMachineBehaviour();
    if ((mode & 16) != 0 && IsActiveAndAttached() && !isTemplate)
    {
        if (ScriptingMethodRef applied = GetMethod(kScriptOnDidApplyAnimationProperties))
        {
            InvokeMethodLogged(applied);
            if (!IsAlive(instance))
                return;
        }
    }
    // An enabled behaviour on an active game object does not get Awake here:
    // RegisterWithUpdateManager calls it, directly before OnEnable.
    if (!isTemplate && GetEnabled() && IsActiveAndAttached())
    {
        Super::Awake(mode);
        return;
    }
    // A disabled behaviour on an active game object still gets its Awake, just without OnEnable.
    bool awakeNow = !m_DidAwake && !isTemplate && IsActiveAndAttached();
    bool enableNow = false;
    if (!m_DidAwake && m_ScriptCache != nullptr)
    {
        const MonoScriptCache& cache = *m_ScriptCache;
        // Objects that no update manager enables get OnEnable here, right after Awake. A state
        // machine behaviour qualifies if its class is shared or it is not persistent: persistent
        // and unshared gives false, shared gives true either way. Any other script qualifies by
        // kind, so kind 2 does and kind 3 does not.
        enableNow = cache.isStateMachineBehaviour ? (cache.isSharedBetweenAnimators || !IsPersistent())
                                                  : (cache.scriptKind == 1 || cache.scriptKind == 2);
    }
    if (!awakeNow && !enableNow)
    {
        Super::Awake(mode);
        return;
    }
    CallAwake();
    if (!IsAlive(instance))
        return;
    if (enableNow)
        if (ScriptingMethodRef onEnable = GetMethod(kScriptOnEnable))
        {
            InvokeMethodLogged(onEnable);
            if (!IsAlive(instance))
                return;
        }
    Super::Awake(mode);
}

void MonoBehaviour::RegisterWithUpdateManager()
{
    // Start is only scheduled here, so it comes after the Awake and OnEnable called further down.
    // Enabling a behaviour again schedules it again, but CallStartOnce then returns at once
    // because m_DidStart is set.
    System::Object* instance = GetInstance();
    if (instance == nullptr || IsTemplateStateMachineBehaviour())
        return;
    // Without a delayed-call manager (tools, tests) the first frame call runs Start.
    if (GetMethod(kScriptStart) || GetMethod(kScriptMain))
        if (GameManager* calls = GetManagerInSlotOrNull(kDelayedCallManagerSlot))
            static_cast<DelayedCallManager*>(calls)->Schedule(&CallStartOnceCallback, GetInstanceID(), nullptr, nullptr,
                                                              kStartCallModes, kStartCallDelay, 0.0f);
    // Linked before Awake runs: if the script disables its behaviour there, unregistering finds
    // the nodes and unlinks them. Linking afterwards would put a disabled behaviour back into the
    // lists. The check below then skips OnEnable.
    AddToManagers();
    if (!m_DidAwake)
    {
        CallAwake();
        if (!IsAlive(instance) || !GetEnabled())
            return;
    }
    if (ScriptingMethodRef onEnable = GetMethod(kScriptOnEnable); onEnable && IsActiveAndAttached())
        InvokeMethodLogged(onEnable);
    if (ScriptingMethodRef onRenderImage = GetMethod(kScriptOnRenderImage); onRenderImage && s_ImageFilterHook)
    {
        const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
        // An attribute class that was not found is null and counts as not carried.
        auto carries = [&](zm::ClassRecord* attribute)
        { return attribute != nullptr && ScriptingMethodHasAttribute(onRenderImage, attribute); };
        s_ImageFilterHook(*this, true, carries(common.imageEffectTransformsToLDR), carries(common.imageEffectOpaque));
    }
    SetAudioFilterBypass(false);
}

// An enabled behaviour's filter processes; a disabled one's unit passes its input on unchanged.
void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    // Fetching the unit may create it, so enabling a script that has OnAudioFilterRead is also
    // what builds its filter. Scripts without that method get null and nothing happens.
    if (IAudio* audio = GetAudioInterface())
        if (FMOD::DSP* dsp = GetOrCreateAudioFilterDSP())
            audio->SetDSPBypass(dsp, bypass);
}

FMOD::DSP* MonoBehaviour::GetOrCreateAudioFilterDSP()
{
    IAudio* audio = GetAudioInterface();
    if (audio == nullptr)
        return nullptr;
    if (m_AudioCustomFilter == nullptr)
    {
        // These conditions guard only the creation. A filter that exists is returned even when the
        // game object has become inactive, which lets the bypass still be set while the behaviour
        // is being switched off.
        if (!GetMethod(kScriptOnAudioFilterRead) || GetGameObjectPtr() == nullptr ||
            !GetGameObject().IsActiveInHierarchy())
            return nullptr;
        m_AudioCustomFilter = audio->CreateCustomFilter(this);
    }
    return audio->GetOrCreateCustomFilterDSP(m_AudioCustomFilter);
}

FMOD::DSP* MonoBehaviour::GetAudioFilterDSP() const
{
    // Unlike GetOrCreateAudioFilterDSP, this only looks up and never creates, so it gives null
    // until the filter has been made.
    IAudio* audio = GetAudioInterface();
    return audio != nullptr && m_AudioCustomFilter != nullptr ? audio->GetCustomFilterDSP(m_AudioCustomFilter)
                                                              : nullptr;
}

void MonoBehaviour::AddToManagers()
{
    MonoScript* script = DereferenceScriptPPtr(m_Script);
    // The execution order belongs to the script asset; a class bound without one uses 0.
    int key = script ? script->GetExecutionOrder() : 0;
    // A behaviour joins only the lists whose method its script has, so a script with nothing but
    // Update costs nothing in the fixed and late passes. The method table must be set by now,
    // which is why RebuildScriptInstance registers last.
    if (GetMethod(kScriptUpdate))
        GetBehaviourManager().AddBehaviour(m_UpdateNode, key);
    if (GetMethod(kScriptFixedUpdate))
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, key);
    if (GetMethod(kScriptLateUpdate))
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, key);
    if (s_RenderObjectListHook != nullptr && GetMethod(kScriptOnRenderObject))
        s_RenderObjectListHook(*this, true);
    IIMGUI* gui = GetIMGUIInterface();
    if (gui != nullptr && GetMethod(kScriptOnGUI))
        gui->AddGUIReceiver(*this);
}

void MonoBehaviour::UnlinkFromManagers()
{
    // Unlinks without asking which methods the script has, so it does not depend on the method
    // table. Nodes that were never linked are unlinked too, and the hook is told to remove
    // behaviours it may never have been given.
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    m_GUIReceiverNode.Unlink();
    if (s_RenderObjectListHook != nullptr)
        s_RenderObjectListHook(*this, false);
}

void MonoBehaviour::UnregisterFromUpdateManager()
{
    // Leaves the lists before the script hears of it, so nothing that OnDisable sets off can bring
    // another frame call through them.
    UnlinkFromManagers();
    if (s_ImageFilterHook != nullptr)
        s_ImageFilterHook(*this, false, false, false);
    SetAudioFilterBypass(true);
    System::Object* instance = GetInstance();
    if (IsTemplateStateMachineBehaviour() || instance == nullptr)
        return;
    // A script that never had Awake does not get OnDisable either.
    if (ScriptingMethodRef onDisable = GetMethod(kScriptOnDisable); onDisable && m_DidAwake)
        InvokeMethodLogged(onDisable);
    if (!IsAlive(instance))
        return;
    if (ScriptingMethodRef onDisableInternal = GetMethod(kScriptOnDisableInternal); onDisableInternal && m_DidAwake)
        InvokeMethodLogged(onDisableInternal);
    if (!IsAlive(instance))
        return;
    // Cancels a Start that is still waiting. If a behaviour is enabled and disabled again before
    // the delayed call runs, its Start does not run now but is scheduled anew at the next
    // registration.
    if (GetMethod(kScriptStart) || GetMethod(kScriptMain))
        if (GameManager* calls = GetManagerInSlotOrNull(kDelayedCallManagerSlot))
            static_cast<DelayedCallManager*>(calls)->CancelCalls(GetInstanceID(), &CallStartOnceCallback, nullptr,
                                                                 nullptr);
}

void MonoBehaviour::Deactivate(int mode)
{
    // Coroutines end here and not in UnregisterFromUpdateManager, so merely unregistering the
    // behaviour does not stop them.
    if (s_CoroutineHooks && s_CoroutineHooks->stopAllCoroutines)
        s_CoroutineHooks->stopAllCoroutines(*this);
    Super::Deactivate(mode);
}

void MonoBehaviour::WillDestroy()
{
    // OnDisable or OnDestroy may itself ask for immediate destruction and lead back here. The
    // second entry is reported and ignored, so the script gets its farewell calls once.
    if (m_IsDestroying)
    {
        ErrorString("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour");
        return;
    }
    m_IsDestroying = true;
    System::Object* instance = GetInstance();
    if (instance == nullptr || !m_DidAwake)
        return;
    // The counterpart of Awake, which gives OnEnable directly to these same two kinds. For other
    // kinds, OnDisable comes from UnregisterFromUpdateManager.
    if (m_ScriptCache && (m_ScriptCache->scriptKind == 1 || m_ScriptCache->scriptKind == 2))
    {
        if (ScriptingMethodRef onDisable = GetMethod(kScriptOnDisable))
            InvokeMethodLogged(onDisable);
        if (!IsAlive(instance))
            return;
        if (ScriptingMethodRef onDisableInternal = GetMethod(kScriptOnDisableInternal))
            InvokeMethodLogged(onDisableInternal);
    }
    if (!IsAlive(instance))
        return;
    if (ScriptingMethodRef onDestroy = GetMethod(kScriptOnDestroy))
        InvokeMethodLogged(onDestroy);
}

bool MonoBehaviour::WillUnloadScriptableObject()
{
    // The result says whether the native object still exists: false means a script call destroyed
    // it, and the caller must not touch it again. Without a script or an instance nothing is
    // called and the answer is true. OnDestroy is not sent from here.
    System::Object* instance = GetInstance();
    if (DereferenceScriptPPtr(m_Script) == nullptr || instance == nullptr)
        return true;
    bool stateMachine = m_ScriptCache && m_ScriptCache->isStateMachineBehaviour;
    // Follows the choice made in Awake: a template never received OnEnable and so gets no
    // OnDisable, while other scripts need kind 1 or 2.
    bool needsCalls =
        m_ScriptCache && (stateMachine ? !IsTemplateStateMachineBehaviour()
                                       : (m_ScriptCache->scriptKind == 1 || m_ScriptCache->scriptKind == 2));
    if (needsCalls)
    {
        if (ScriptingMethodRef onDisable = GetMethod(kScriptOnDisable))
            InvokeMethodLogged(onDisable);
        if (IsAlive(instance))
            if (ScriptingMethodRef onDisableInternal = GetMethod(kScriptOnDisableInternal))
                InvokeMethodLogged(onDisableInternal);
    }
    return IsAlive(instance);
}

// ---- Frame calls -----------------------------------------------------------------------------------

void MonoBehaviour::CallStartOnce()
{
    // Reached both from the scheduled call and from the first frame, render or GUI call; whichever
    // comes first runs Start and the other returns here.
    if (m_DidStart)
        return;
    // Set before the script runs, so that a frame call made from within Main or Start does not
    // start the script again.
    m_DidStart = true;
    // No liveness check between the two: a destruction Main asks for takes effect later.
    if (ScriptingMethodRef main = GetMethod(kScriptMain))
        CallMethodHandlingCoroutine(main, nullptr);
    if (ScriptingMethodRef start = GetMethod(kScriptStart))
        CallMethodHandlingCoroutine(start, nullptr);
}

void MonoBehaviour::CallFrameMethod(int entry)
{
    // The entry indexes the method table without a range check, so callers must pass one of the
    // script method constants. Templates and behaviours without an instance end here, before the
    // table is read.
    System::Object* instance = GetInstance();
    if (instance == nullptr || IsTemplateStateMachineBehaviour())
        return;
    if (!m_DidStart)
    {
        CallStartOnce();
        if (!IsAlive(instance))
            return;
    }
    // Registered means enabled on a game object active in the hierarchy, and is kept current by every
    // change of either: the flag answers without touching the game object.
    ScriptingMethodRef method = m_Methods[entry];
    // Tested after Start, because Start may have disabled the behaviour; its Update must then not
    // run in the same pass.
    if (!method || !IsAddedToManager())
        return;
    InvokeFrameMethod(method, instance, GetInstanceID());
}

void MonoBehaviour::CallOnRenderObject()
{
    System::Object* instance = GetInstance();
    if (instance == nullptr)
        return;
    if (!m_DidStart)
    {
        CallStartOnce();
        if (!IsAlive(instance))
            return;
    }
    // Asks the game object directly, where CallFrameMethod relies on the registration flag.
    if (ScriptingMethodRef method = GetMethod(kScriptOnRenderObject); method && IsActiveAndAttached())
        InvokeMethodLogged(method);
}

void MonoBehaviour::CallOnRenderImage(Object* source, Object* destination)
{
    // Does not run Start first, in contrast to the other per-frame calls. The two arguments are
    // added in the order of the script's parameters, source before destination.
    System::Object* instance = GetInstance();
    ScriptingMethodRef method = GetMethod(kScriptOnRenderImage);
    if (instance == nullptr || !method)
        return;
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.AddObjectArgument(GetOrCreateScriptingWrapper(source));
    invocation.AddObjectArgument(GetOrCreateScriptingWrapper(destination));
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
}

System::Exception* MonoBehaviour::CallGUIMethod()
{
    // A null result means only that there is no exception to handle; it is also the answer when no
    // OnGUI was run.
    System::Object* instance = GetInstance();
    ScriptingMethodRef onGUI = GetMethod(kScriptOnGUI);
    if (instance == nullptr || !onGUI)
        return nullptr;
    if (!m_DidStart)
    {
        CallStartOnce();
        if (!IsAlive(instance))
            return nullptr;
    }
    // Not reported here: the GUI module decides, and its own exit exception is never reported.
    System::Exception* exception = nullptr;
    zm::Invoke(onGUI.method, instance, nullptr, &exception);
    return exception;
}

// ---- Transfer --------------------------------------------------------------------------------------

constexpr TransferMetaFlags kNameMetaFlags = TransferMetaFlags(1);

template <class TransferFunction> void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Read into a copy, because SetScript compares the new reference with m_Script. Reading
    // straight into the member would make the two equal, and no instance would be built.
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    // A pass that only remaps references has no use for the name, so it skips both the string and
    // the padding after it. Reading and writing must keep the same order and alignment, or the
    // fields that follow shift.
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_Name, "m_Name", kNameMetaFlags);
        transfer.Align();
    }
    // The script is bound before its fields are read, so that they land in the right instance.
    if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemapping)
        SetScript(script);
    // Which fields follow depends on the class bound above, so they come last. Without an instance
    // no script field is transferred.
    if constexpr (ScriptFieldsTransferable<TransferFunction>)
        if (System::Object* instance = GetInstance())
            TransferScriptFields(transfer, instance, GetClass(), m_ScriptCache);
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(MonoBehaviour)

void AttachMonoBehaviourClass()
{
    // The size is taken from the type itself, so it follows when a member is added. The last
    // function cleans up the property binding, which is kept outside this class.
    AttachClassImplementation(kClassMonoBehaviour, {&ProduceClassInstance<MonoBehaviour>, int(sizeof(MonoBehaviour)),
                                                    &MonoBehaviour::InitializeClass, nullptr,
                                                    &CleanupMonoBehaviourPropertyBinding});
}
