#pragma once
// RuntimeInitializeOnLoadManager: the global manager (slot 18) that lists the static managed methods
// the player runs at start-up, by assembly, namespace, class and method name, in execution order.
// The player's start-up calls ExecuteMethods twice: phase 1 before the first scene is loaded, phase
// 0 after it.
//
// The order lists run exactly as stored; nothing is sorted at run time. Each list is copied just
// before it is walked, so a method that changes the lists does not change the walk under way.
// Methods whose class or method the scripting bridge does not find are skipped without a message;
// entries whose stored indices lie outside the lists they index are skipped with an error. A method
// that raises a managed exception has it logged by the invocation, and the next entries still run.
//
// Main thread only, during start-up; the methods run synchronously.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Objects/GameManager.h"

// The scripting bridge's lookups and invocation, installed when it starts. Without them (or with a
// null entry) every class and method is "not found" and nothing runs.
struct RuntimeInitializeOnLoadScripting
{
    // The class by namespace and name: the core library first, then each loaded assembly in the
    // scripting manager's order. The assembly name is passed on and does not narrow the search.
    void* (*findClass)(const char* assemblyName, const char* namespaceName, const char* className);
    // The first method of that name in the class or else its bases; parameterCount -1 takes any.
    void* (*findMethod)(void* managedClass, const char* methodName, int parameterCount);
    // Runs a static method without arguments; a managed exception is logged with its stack trace.
    void (*invokeStatic)(void* method);
};
void SetRuntimeInitializeOnLoadScripting(const RuntimeInitializeOnLoadScripting* scripting);

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(RuntimeInitializeOnLoadManager, GlobalGameManager)

public:
    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        EngineString m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsZentuClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        EngineString m_MethodName;
        int32_t m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    typedef std::vector<EngineString> NameList;
    typedef std::vector<int32_t> OrderList;

    enum Phase
    {
        kAfterSceneLoad = 0,
        kBeforeSceneLoad = 1
    };

    RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassRuntimeInitializeOnLoadManager; }

    // Phase 1 runs the "before" lists, any other value the "after" lists; the engine's own classes'
    // list first in both.
    void ExecuteMethods(int phase);
    // Runs the methods one order list names, in list order; the count is taken once, at the start.
    void ExecuteMethodList(const OrderList& list);

    NameList m_AssemblyNames;
    NameList m_NamespaceNames;
    std::vector<ClassInfo> m_ClassInfos;
    std::vector<ClassMethodInfo> m_ClassMethodInfos;
    OrderList m_BeforeZentuMethodExecutionOrders;
    OrderList m_AfterZentuMethodExecutionOrders;
    OrderList m_BeforeMethodExecutionOrders;
    OrderList m_AfterMethodExecutionOrders;

private:
    void ExecuteCopyOf(const OrderList& list);
    void ExecuteEntry(int32_t methodIndex);
};

ZENTU_OBJECT_CLASS_TRAITS(RuntimeInitializeOnLoadManager)

// The manager in slot 18, or null when the slot is empty.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();

// Attaches the class to the class table (called by RegisterPlayerModuleClasses).
void AttachRuntimeInitializeOnLoadManagerClass();
