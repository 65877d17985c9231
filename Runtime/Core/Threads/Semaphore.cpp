/*
 * Wraps an unnamed, process-private POSIX semaphore; m_Created records whether there is one to
 * destroy.
 */
#include "Runtime/Core/Threads/Semaphore.h"

#include <cerrno>

void Semaphore::Create()
{
    sem_init(&m_Semaphore, 0, 0);
    m_Created = true;
}

void Semaphore::WaitForSignal()
{
    // An interrupted wait has not taken a signal, so it starts over.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

void Semaphore::Signal()
{
    sem_post(&m_Semaphore);
}

void Semaphore::Reset()
{
    DestroyHandle();
    Create();
}

void Semaphore::DestroyHandle()
{
    if (m_Created)
        sem_destroy(&m_Semaphore);
    m_Created = false;
}
