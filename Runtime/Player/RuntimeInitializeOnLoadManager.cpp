/*
 * Runs the managed start-up methods recorded in serialized tables. An order list holds indices
 * into the method records, each method record points to a class record, and that one points to the
 * assembly and namespace names. ExecuteMethods picks two lists by phase, and ExecuteEntry follows
 * this chain for one index at a time, ending in the scripting bridge installed through
 * SetRuntimeInitializeOnLoadScripting. Managed code can run between any two entries, so nothing
 * looked up for one entry is kept for the next.
 */
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"

namespace
{
const RuntimeInitializeOnLoadScripting s_NoScripting = {};
// Never null: it starts at a table whose entries are all null, so ExecuteEntry tests the entries
// and not the pointer.
const RuntimeInitializeOnLoadScripting* s_Scripting = &s_NoScripting;

// With three elements the indices 0 to 2 pass while -1 and 3 fail; an empty list rejects every
// index.
template <class List>
bool InRange(const List& list, int32_t index)
{
    return index >= 0 && size_t(index) < list.size();
}
} // namespace

// Only the pointer is kept, so the caller's table must outlive its use here. Passing null goes
// back to the empty table.
void SetRuntimeInitializeOnLoadScripting(const RuntimeInitializeOnLoadScripting* scripting)
{
    s_Scripting = scripting != nullptr ? scripting : &s_NoScripting;
}

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Transfer(m_IsZentuClass, "m_IsZentuClass");
    // The bool before this takes less than an alignment unit, so the position is realigned before
    // the next record.
    transfer.Align();
}
ZENTU_INSTANTIATE_TRANSFER(RuntimeInitializeOnLoadManager::ClassInfo)

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
}
ZENTU_INSTANTIATE_TRANSFER(RuntimeInitializeOnLoadManager::ClassMethodInfo)

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

void RuntimeInitializeOnLoadManager::ExecuteMethods(int phase)
{
    // The second list is copied only after the first has run: a method of the first may change it.
    if (phase == kBeforeSceneLoad)
    {
        ExecuteCopyOf(m_BeforeZentuMethodExecutionOrders);
        ExecuteCopyOf(m_BeforeMethodExecutionOrders);
    }
    else
    {
        ExecuteCopyOf(m_AfterZentuMethodExecutionOrders);
        ExecuteCopyOf(m_AfterMethodExecutionOrders);
    }
}

void RuntimeInitializeOnLoadManager::ExecuteCopyOf(const OrderList& list)
{
    // The copy is a local that lives until the last method has returned, which keeps the count and
    // the element reads of ExecuteMethodList valid even if a method reassigns the member list.
    OrderList copy(list);
    ExecuteMethodList(copy);
}

void RuntimeInitializeOnLoadManager::ExecuteMethodList(const OrderList& list)
{
    size_t count = list.size();
    for (size_t i = 0; i < count; ++i)
        ExecuteEntry(list[i]);
}

// Resolves one entry and invokes it. Entry 4, for example, reads method record 4; if its class
// index is 2, class record 2 supplies the class name and the two name indices. Each failed step
// returns from this entry alone, so the walk goes on with the next one.
void RuntimeInitializeOnLoadManager::ExecuteEntry(int32_t methodIndex)
{
    // The records are looked up again for every entry: a method run before may have changed them.
    if (!InRange(m_ClassMethodInfos, methodIndex))
    {
        ErrorString(FormatString("Skipped a start-up method: its index %d is outside the %d method records",
                                 methodIndex, int(m_ClassMethodInfos.size()))
                        .c_str());
        return;
    }
    const ClassMethodInfo& method = m_ClassMethodInfos[size_t(methodIndex)];
    if (!InRange(m_ClassInfos, method.m_ClassIndex))
    {
        ErrorString(FormatString("Skipped the start-up method %s: its class index %d is outside the %d class records",
                                 method.m_MethodName.c_str(), method.m_ClassIndex, int(m_ClassInfos.size()))
                        .c_str());
        return;
    }
    const ClassInfo& classInfo = m_ClassInfos[size_t(method.m_ClassIndex)];
    // A class without a namespace still needs a valid index into the namespace list; -1 is
    // rejected, not read as "none".
    if (!InRange(m_AssemblyNames, classInfo.m_AssemblyNameIndex) || !InRange(m_NamespaceNames, classInfo.m_NamespaceIndex))
    {
        ErrorString(FormatString("Skipped the start-up method %s.%s: its assembly or namespace index is out of range",
                                 classInfo.m_ClassName.c_str(), method.m_MethodName.c_str())
                        .c_str());
        return;
    }
    // Tested after the indices, so damaged records are reported even when no scripting bridge is
    // installed.
    if (s_Scripting->findClass == nullptr || s_Scripting->findMethod == nullptr || s_Scripting->invokeStatic == nullptr)
        return;
    // Copies: the invoked method may change the records these point into.
    EngineString methodName = method.m_MethodName;
    void* managedClass = s_Scripting->findClass(m_AssemblyNames[size_t(classInfo.m_AssemblyNameIndex)].c_str(),
                                                m_NamespaceNames[size_t(classInfo.m_NamespaceIndex)].c_str(),
                                                classInfo.m_ClassName.c_str());
    if (managedClass == nullptr)
        return;
    void* managedMethod = s_Scripting->findMethod(managedClass, methodName.c_str(), -1);
    if (managedMethod == nullptr)
        return;
    // The invocation comes last: the references to the method and class records may dangle once
    // managed code has run.
    s_Scripting->invokeStatic(managedMethod);
}

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    // The base class's data comes first, and the order of the calls below fixes the order of the
    // fields in the stored data.
    Super::Transfer(transfer);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Transfer(m_BeforeZentuMethodExecutionOrders, "m_BeforeZentuMethodExecutionOrders");
    transfer.Transfer(m_AfterZentuMethodExecutionOrders, "m_AfterZentuMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(RuntimeInitializeOnLoadManager)

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    // The cast checks no type, so the slot must hold this class; an empty slot's null stays null.
    return static_cast<RuntimeInitializeOnLoadManager*>(GetManagerInSlotOrNull(kRuntimeInitializeOnLoadManagerSlot));
}

void AttachRuntimeInitializeOnLoadManagerClass()
{
    AttachClassImplementation(kClassRuntimeInitializeOnLoadManager,
                              {&ProduceClassInstance<RuntimeInitializeOnLoadManager>,
                               int(sizeof(RuntimeInitializeOnLoadManager)), nullptr, nullptr, nullptr});
}
