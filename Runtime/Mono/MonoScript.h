#pragma once
// MonoScript (class 115): the asset that stands for one script class, named by assembly, namespace and
// class name, with the script's execution order (the key of its behaviours in the update managers).
// When it wakes it resolves the managed class and takes a reference on the class's method cache
// (MonoScriptCache.h), which its behaviours then share.
//
// Serialized (version 4): m_ExecutionOrder, m_PropertiesHash, m_ClassName, m_Namespace,
// m_AssemblyName, m_IsEditorScript; the text fields of TextAsset are not stored. Read on the loading
// thread too; resolving and the cache are safe there (the cache map has its own lock).
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingManager.h" // the class traits of MonoScript
#include "Runtime/Mono/TextAsset.h"

class MonoScript : public TextAsset
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(MonoScript, TextAsset)

public:
    MonoScript(MemoryLabel label, ObjectCreationMode mode);
    ~MonoScript() override;

    int GetClassIDVirtual() const override { return kClassMonoScript; }
    void CleanupBeforeDelete() override;
    // Resolves the class.
    void Awake(AwakeMode mode) override;
    const EngineString& GetDeclaredName() const override { return m_ClassName; }

    // Finds the class by the stored names and rebuilds the cache from it (a missing class gives the
    // shared "missing" cache).
    void Resolve();
    void RebuildCache(zm::ClassRecord* klass);

    zm::ClassRecord* GetClass() const { return m_Cache ? m_Cache->klass : nullptr; }
    int GetScriptKind() const { return m_Cache ? m_Cache->scriptKind : kMonoScriptNotInitialized; }
    MonoScriptCache* GetScriptCache() const { return m_Cache; }
    // "Namespace.Class", or the class name alone without a namespace.
    EngineString GetScriptFullClassName() const;

    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    const EngineString& GetScriptClassName() const { return m_ClassName; }
    const EngineString& GetNamespace() const { return m_Namespace; }
    const EngineString& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    // Sets the text and names, clears the properties hash and lists the script in the scripting
    // manager.
    void Init(const EngineString& text, const EngineString& className, const EngineString& namespaze,
              const EngineString& assemblyName, bool editorScript);
    void InitFromClass(zm::ClassRecord* klass);

private:
    void ReadOldAssemblyIdentifier(SafeReader& transfer);

    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_Cache;
    EngineString m_ClassName;
    EngineString m_Namespace;
    EngineString m_AssemblyName;
    bool m_IsEditorScript;
};

// A new run-time script asset for a class that no stored asset describes, resolved and listed.
MonoScript* CreateMonoScriptForClass(zm::ClassRecord* klass);

void AttachMonoScriptClass();
