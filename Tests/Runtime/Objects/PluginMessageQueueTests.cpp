/*
 * Checks how script messages requested by name wait in a queue until the main thread drains it.
 * Each test queues requests, drains, and compares the recorded deliveries, which read as object,
 * method and payload. The later tests queue from inside a delivery and from other threads, where
 * the thread making the request decides which drain delivers it.
 */
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/PluginMessageQueue.h"
#include "Tests/Runtime/Objects/ComponentRulesTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class PluginMessages : public ObjectLifeTest
{
protected:
    void SetUp() override
    {
        ObjectLifeTest::SetUp();
        // Methods that count as having a receiver. Another name is still recorded as a delivery
        // but also costs a console line.
        m_Scripting.methods = {"OnAdLoaded", "OnPurchase"};
    }
    static void Drain() { DrainPluginMessageQueue(GetPluginMessageQueue()); }

    TestScripting m_Scripting;
};

typedef std::vector<std::string> Lines;

TEST_F(PluginMessages, QueuedRequestsAreDeliveredInOrderInTheNextDrain)
{
    GameObject& ads = NewObject("Ads");
    NewChildObject(ads, "Banner");
    QueuePluginMessage("Ads", "OnAdLoaded", "first");
    QueuePluginMessage("Ads/Banner", "OnAdLoaded", "second");
    // A null payload arrives as an empty string, hence the empty parentheses below.
    QueuePluginMessage("Ads", "OnPurchase", nullptr);
    EXPECT_TRUE(m_Scripting.deliveries.empty());

    Drain();
    EXPECT_EQ((Lines{"Ads.OnAdLoaded(first)", "Banner.OnAdLoaded(second)", "Ads.OnPurchase()"}), m_Scripting.deliveries);
    EXPECT_EQ(0u, GetPluginMessageQueue().GetPendingCount());
    // A drained request must not be delivered again, so the count stays at three.
    Drain();
    EXPECT_EQ(3u, m_Scripting.deliveries.size());
}

TEST_F(PluginMessages, MissingReceiversAndMethodsCostAConsoleLine)
{
    GameObject& sleeping = NewObject("Sleeping");
    // An inactive object is reported in the same words as one that does not exist.
    sleeping.Deactivate(0);
    NewObject("Awake");
    QueuePluginMessage("Sleeping", "OnAdLoaded", "x");
    QueuePluginMessage("Nobody", "OnAdLoaded", "x");
    QueuePluginMessage("Awake", "OnUnknown", "x");

    ConsoleCapture console;
    Drain();
    EXPECT_EQ("SendMessage: object Sleeping not found!\n"
              "SendMessage: object Nobody not found!\n"
              "SendMessage: object Awake does not have receiver for function OnUnknown!\n",
              console.Text());
    EXPECT_EQ(Lines{"Awake.OnUnknown(x)"}, m_Scripting.deliveries);
}

// The delivered "Requeue" method queues one request on the main thread and starts a plugin thread
// that queues another while the drain still holds the queue.
std::thread s_PluginThread;
// The hooks in place before the test: the replacement forwards to them, and they are put back at
// the end.
ScriptComponentHooks s_PlainHooks;

bool CallRequeueingMethod(GameObject& gameObject, const char* method, const char* payload, int length)
{
    if (std::string(method) == "Requeue")
    {
        QueuePluginMessage("Store", "OnPurchase", "main");
        // Joined after the drain and not here, since the new thread may have to wait for the queue
        // that the drain is holding.
        s_PluginThread = std::thread([] { QueuePluginMessage("Store", "OnPurchase", "plugin"); });
    }
    return s_PlainHooks.callScriptMethodByName(gameObject, method, payload, length);
}

TEST_F(PluginMessages, MainThreadRequestsDuringADrainJoinItOthersWaitForTheNext)
{
    NewObject("Store");
    m_Scripting.methods.push_back("Requeue");
    s_PlainHooks = GetScriptComponentHooks();
    ScriptComponentHooks hooks = s_PlainHooks;
    hooks.callScriptMethodByName = &CallRequeueingMethod;
    SetScriptComponentHooks(&hooks);

    QueuePluginMessage("Store", "Requeue", "");
    Drain();
    // The join makes sure the plugin request is queued before the second drain looks for it.
    s_PluginThread.join();
    EXPECT_EQ((Lines{"Store.Requeue()", "Store.OnPurchase(main)"}), m_Scripting.deliveries);
    Drain();
    EXPECT_EQ((Lines{"Store.Requeue()", "Store.OnPurchase(main)", "Store.OnPurchase(plugin)"}), m_Scripting.deliveries);
    SetScriptComponentHooks(&s_PlainHooks);
}

TEST_F(PluginMessages, PluginThreadsQueueConcurrentlyWithoutLoss)
{
    NewObject("Sink");
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            // kEach needs no capture because it is a compile-time constant.
            for (int i = 0; i < kEach; ++i)
                QueuePluginMessage("Sink", "OnAdLoaded", "p");
        });
    // The main thread drains while they queue; whatever a drain misses waits for the next.
    for (int round = 0; round < 20; ++round)
        Drain();
    for (std::thread& thread : threads)
        thread.join();
    // With the threads joined nothing more can arrive, so this drain takes the rest of the 4 * 200
    // = 800 requests.
    Drain();
    EXPECT_EQ(size_t(kThreads * kEach), m_Scripting.deliveries.size());
}
} // namespace
