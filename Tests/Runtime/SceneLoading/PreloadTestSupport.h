#pragma once
// Operations for the loading-thread tests that record what the preload manager does with them, and a
// bounded wait for a condition another thread makes true.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/SceneLoading/PreloadManager.h"

// What happened, in order, across threads.
class OperationJournal
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.push_back(entry);
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }
    // The entries that start with prefix, with the prefix removed.
    std::vector<std::string> With(const std::string& prefix);

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Entries;
};

class RecordingOperation : public PreloadManagerOperation
{
public:
    RecordingOperation(OperationJournal& journal, const char* name, int priority = 0)
        : m_Journal(journal), m_Name(name)
    {
        SetPriority(priority);
    }
    ~RecordingOperation() override
    {
        if (m_Deleted != nullptr)
            *m_Deleted = true;
    }

    void Perform() override;
    bool IntegrateTimeSliced(int budgetMilliseconds) override;
    void IntegrateMainThread() override;
    bool MustCompleteImmediately() override { return m_MustComplete; }
    bool MayProceedBeforeIntegration() override { return m_MayProceed; }
    bool GetAllowIntegration() override { return m_Allow.load(); }
    void SetAllowIntegration(bool allow) override { m_Allow = allow; }

    OperationJournal& m_Journal;
    std::string m_Name;
    // When set, Perform waits for it to be signalled first.
    Semaphore* m_Gate = nullptr;
    std::atomic<bool> m_InPerform{false};
    bool m_MustComplete = false;
    bool m_MayProceed = true;
    std::atomic<bool> m_Allow{true};
    int m_MainThreadMilliseconds = 0; // IntegrateMainThread sleeps this long
    bool* m_Deleted = nullptr;
};

// Polls until the condition holds, for at most 10 seconds; false when it never did.
bool WaitUntil(const std::function<bool()>& condition);
