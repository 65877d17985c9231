/*
 * Keeps a script asset's names together with a counted reference on the method cache of the class
 * they lead to. The names arrive through Transfer or Init, and Awake then looks the class up by
 * them, so names changed after the wake have no effect on the cache until Resolve runs again. The
 * reference is given back on a rebuild, in the cleanup before deletion and in the destructor.
 */
#include "Runtime/Mono/MonoScript.h"

#include <type_traits>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/Hash128SerializeTraits.h"

MonoScript::MonoScript(MemoryLabel label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ExecutionOrder(0), m_Cache(nullptr), m_IsEditorScript(false)
{
}

MonoScript::~MonoScript()
{
    // After CleanupBeforeDelete the pointer is null and this does nothing; it matters for an
    // object destroyed without that step.
    ReleaseScriptCache(m_Cache);
}

void MonoScript::CleanupBeforeDelete()
{
    ReleaseScriptCache(m_Cache);
    // Nulled so that the destructor does not release the same reference a second time.
    m_Cache = nullptr;
    Super::CleanupBeforeDelete();
}

void MonoScript::Awake(AwakeMode mode)
{
    // Loaded scripts (mode bit 2) resolve in the same wake: this object model has no second wake entry
    // to do it later, and their behaviours may need the class first.
    Super::Awake(mode);
    Resolve();
}

void MonoScript::Resolve()
{
    RebuildCache(FindScriptingClass(m_AssemblyName.c_str(), m_Namespace.c_str(), GetDeclaredName().c_str()));
}

void MonoScript::RebuildCache(zm::ClassRecord* klass)
{
    MonoScriptCache* previous = m_Cache;
    // The instance ID ties errors logged during a build to this script. A null klass is allowed
    // and leads to a cache of the missing kind.
    m_Cache = AcquireScriptMethodCache(klass, GetInstanceID());
    // Released after the new reference is taken, so a rebuild for the same class keeps its cache.
    ReleaseScriptCache(previous);
}

EngineString MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

void MonoScript::Init(const EngineString& text, const EngineString& className, const EngineString& namespaze,
                      const EngineString& assemblyName, bool editorScript)
{
    SetTextAndProcess(text);
    m_ClassName = className;
    m_Namespace = namespaze;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = editorScript;
    m_PropertiesHash = Hash128();
    // With no manager in its slot the script is set up all the same, but it is not listed for the
    // manager's finders.
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->RegisterScript(*this);
}

void MonoScript::InitFromClass(zm::ClassRecord* klass)
{
    EngineString assembly = GetScriptingClassAssemblyName(klass);
    // The size is tested first because size() - 4 would wrap around on a shorter name. "Game"
    // becomes "Game.dll", and "Game.dll" stays as it is.
    if (assembly.size() < 4 || assembly.compare(assembly.size() - 4, 4, ".dll") != 0)
        assembly += ".dll";
    Init(EngineString(), klass->name, klass->namespaze, assembly, false);
}

MonoScript* CreateMonoScriptForClass(zm::ClassRecord* klass)
{
    auto* script =
        static_cast<MonoScript*>(ProduceObject(kClassMonoScript, 0, kMemScriptManager, kCreateObjectDefault));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    // The names must be in place before Awake, which resolves the class from them.
    script->InitFromClass(klass);
    script->Awake(kAwakeAddedFromCode);
    return script;
}

constexpr TransferMetaFlags kScriptFieldMetaFlags = TransferMetaFlags(16);

template <class TransferFunction> void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text fields of TextAsset are not stored for scripts: the NamedObject part comes directly.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    if constexpr (TransferFunction::kIsRemapping)
        return;
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kScriptFieldMetaFlags);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kScriptFieldMetaFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kScriptFieldMetaFlags);
    // A string can end at any byte, so the stream is realigned before the next field. Moving or
    // dropping an Align would shift the fields after it in stored data.
    transfer.Align();
    transfer.Transfer(m_Namespace, "m_Namespace", kScriptFieldMetaFlags);
    transfer.Align();
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kScriptFieldMetaFlags);
    transfer.Align();
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", TransferMetaFlags(1));
    transfer.Align();
    // Comes after the other fields, so that names derived from the old identifier replace what
    // those transfers left.
    if constexpr (std::is_same_v<TransferFunction, SafeReader>)
        if (transfer.FileVersionAtMost(1))
            ReadOldAssemblyIdentifier(transfer);
}

// The first layout named the assembly by an identifier of its own.
void MonoScript::ReadOldAssemblyIdentifier(SafeReader& transfer)
{
    EngineString identifier;
    transfer.Transfer(identifier, "m_AssemblyIdentifier");
    // Without the old field the names read so far stay. With it, an identifier "Tools" gives
    // "Assembly - Tools.dll" and leaves the namespace alone; the two special identifiers set both.
    if (!transfer.DidReadLastField())
        return;
    if (identifier == "Zentu Engine Special")
    {
        m_AssemblyName = "ZentuEngine.dll";
        m_Namespace = "ZentuEngine";
    }
    else if (identifier == "Zentu Editor Special")
    {
        m_AssemblyName = "ZentuEditor.dll";
        m_Namespace = "ZentuEditor";
    }
    else
        m_AssemblyName = "Assembly - " + identifier + ".dll";
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(MonoScript)

void AttachMonoScriptClass()
{
    AttachClassImplementation(kClassMonoScript,
                              {&ProduceClassInstance<MonoScript>, int(sizeof(MonoScript)), nullptr, nullptr, nullptr});
}
