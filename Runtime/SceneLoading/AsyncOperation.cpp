/*
 * Counts references to an operation and holds its one completion callback. The target is kept as
 * an instance ID and looked up again only when the callback is invoked. Invoking and cancelling
 * both clear the two function pointers first and run the cleanup last, so one registration never
 * has its cleanup run twice.
 */
#include "Runtime/SceneLoading/AsyncOperation.h"

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"

void AsyncOperation::Retain()
{
    __atomic_add_fetch(&m_ReferenceCount, 1, __ATOMIC_SEQ_CST);
}

void AsyncOperation::Release()
{
    if (__atomic_sub_fetch(&m_ReferenceCount, 1, __ATOMIC_SEQ_CST) == 0)
        delete this;
}

void AsyncOperation::SetCompletionCallback(CompletionCallback completion, Object* target, void* userData,
                                           CleanupCallback cleanup)
{
    m_Completion = completion;
    m_Target = target != nullptr ? target->GetInstanceID() : 0;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::InvokeCompletionCallback()
{
    if (m_Completion == nullptr)
        return;
    // Cleared before the calls, so a callback that queues or waits on this operation again does not
    // see itself still pending.
    CompletionCallback completion = m_Completion;
    CleanupCallback cleanup = m_Cleanup;
    m_Completion = nullptr;
    m_Cleanup = nullptr;
    if (Object* target = DereferenceInstanceID(m_Target))
        completion(target, m_UserData);
    if (cleanup != nullptr)
        cleanup(m_UserData);
}

void AsyncOperation::CancelCompletionCallback()
{
    // The completion pointer alone marks a callback as pending: a cleanup stored with a null
    // completion is not run.
    if (m_Completion == nullptr)
        return;
    CleanupCallback cleanup = m_Cleanup;
    m_Completion = nullptr;
    m_Cleanup = nullptr;
    if (cleanup != nullptr)
        cleanup(m_UserData);
}
