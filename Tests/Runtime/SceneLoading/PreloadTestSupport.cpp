/*
 * Records what is done to an operation in a shared journal, so a test can compare the order of
 * work across threads, and polls for conditions that another thread brings about.
 */
#include "Tests/Runtime/SceneLoading/PreloadTestSupport.h"

#include <chrono>
#include <thread>

std::vector<std::string> OperationJournal::With(const std::string& prefix)
{
    std::vector<std::string> out;
    // Entries() returns a copy, so the loop runs without holding the journal's mutex.
    for (const std::string& entry : Entries())
        if (entry.compare(0, prefix.size(), prefix) == 0)
            out.push_back(entry.substr(prefix.size()));
    return out;
}

void RecordingOperation::Perform()
{
    // Set before the gate, so a test can tell Perform has begun while it is still held.
    m_InPerform = true;
    if (m_Gate != nullptr)
        m_Gate->WaitForSignal();
    m_Journal.Add("perform " + m_Name);
}

bool RecordingOperation::IntegrateTimeSliced(int)
{
    return true;
}

void RecordingOperation::IntegrateMainThread()
{
    if (m_MainThreadMilliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_MainThreadMilliseconds));
    m_Journal.Add("integrate " + m_Name);
}

bool WaitUntil(const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
