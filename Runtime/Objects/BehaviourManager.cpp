#include "Runtime/Objects/BehaviourManager.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Objects/Behaviour.h"

BaseBehaviourManager::~BaseBehaviourManager() = default;

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int key)
{
    KeyLists& lists = m_Lists[key];
    node.Unlink();
    lists.pending.PushBack(node);
}

void BaseBehaviourManager::IntegrateLateAddedBehaviours()
{
    for (auto& entry : m_Lists)
        entry.second.main.SpliceBack(entry.second.pending);
}

void BaseBehaviourManager::RunPass(BehaviourCall call)
{
    IntegrateLateAddedBehaviours();
    for (auto& entry : m_Lists)
    {
        BehaviourList& main = entry.second.main;
        // The private list holds the behaviours still to be called in this pass. Each node goes back to
        // the main list before its behaviour runs, so whatever the behaviour does to itself or to others
        // (remove, add again, destroy) acts on the lists as if no pass were running.
        BehaviourList remaining;
        remaining.SpliceBack(main);
        while (BehaviourListNode* node = remaining.Front())
        {
            node->Unlink();
            main.PushBack(*node);
            call(*node->behaviour);
        }
    }
}

void BehaviourManager::Update()
{
    ZENTU_ASSERT_MAIN_THREAD();
    RunPass([](Behaviour& behaviour) { behaviour.Update(); });
}

void FixedBehaviourManager::Update()
{
    RunPass([](Behaviour& behaviour) { behaviour.FixedUpdate(); });
}

void LateBehaviourManager::Update()
{
    RunPass([](Behaviour& behaviour) { behaviour.LateUpdate(); });
}

void UpdateManager::Update()
{
    RunPass([](Behaviour& behaviour) { behaviour.Update(); });
}

namespace
{
BehaviourManager* s_BehaviourManager;
FixedBehaviourManager* s_FixedBehaviourManager;
LateBehaviourManager* s_LateBehaviourManager;
UpdateManager* s_UpdateManager;
} // namespace

BehaviourManager& GetBehaviourManager()
{
    return *s_BehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *s_FixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *s_LateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    return *s_UpdateManager;
}

void CreateBehaviourManagers()
{
    // Initialisation may run again for classes added later: managers that exist keep their behaviours.
    if (s_BehaviourManager != nullptr)
        return;
    s_BehaviourManager = ZentuNew<BehaviourManager>(kMemBaseObject);
    s_FixedBehaviourManager = ZentuNew<FixedBehaviourManager>(kMemBaseObject);
    s_LateBehaviourManager = ZentuNew<LateBehaviourManager>(kMemBaseObject);
    s_UpdateManager = ZentuNew<UpdateManager>(kMemBaseObject);
}

void DestroyBehaviourManagers()
{
    ZentuDelete(s_BehaviourManager, kMemBaseObject);
    ZentuDelete(s_FixedBehaviourManager, kMemBaseObject);
    ZentuDelete(s_LateBehaviourManager, kMemBaseObject);
    ZentuDelete(s_UpdateManager, kMemBaseObject);
    s_BehaviourManager = nullptr;
    s_FixedBehaviourManager = nullptr;
    s_LateBehaviourManager = nullptr;
    s_UpdateManager = nullptr;
}
