#pragma once
// The update managers: ordered collections of behaviours that the player loop walks once per pass.
//   BehaviourManager       Behaviour::Update      once per frame, after the fixed-step loop
//   FixedBehaviourManager  Behaviour::FixedUpdate once per fixed step, before the physics step
//   LateBehaviourManager   Behaviour::LateUpdate  once per frame, after animation
//   UpdateManager          Behaviour::Update      once per frame near its end (nothing registers yet)
// Behaviours are grouped by a key, their execution order; lower keys run first, and within a key in
// registration order. A pass is safe against behaviours that enable, disable, add or destroy others
// while it runs: a node removed before its turn is skipped, a node added during the pass waits in its
// key's pending list until the next pass of the same manager.
//
// Main thread only. Adding and removing are constant time; the only allocation is a key's entry the
// first time the key is used. A pass visits each registered behaviour once plus one map step per key.
#include <cstdint>
#include <map>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Objects/BehaviourList.h"

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;
    virtual ~BaseBehaviourManager();

    // Unlinks the node from wherever it is and appends it to the key's pending list.
    void AddBehaviour(BehaviourListNode& node, int key);
    // Unlinks the node from whichever list holds it (main, pending or a running pass); nothing when
    // it is not linked.
    static void RemoveBehaviour(BehaviourListNode& node) { node.Unlink(); }

    // One pass: integrate the pending behaviours, then call each registered behaviour once.
    virtual void Update() = 0;

    // For every key in order, moves the pending list to the end of the main list.
    void IntegrateLateAddedBehaviours();

protected:
    typedef void (*BehaviourCall)(Behaviour& behaviour);
    void RunPass(BehaviourCall call);

private:
    struct KeyLists
    {
        BehaviourList main;
        BehaviourList pending;
    };
    typedef std::map<int, KeyLists, std::less<int>, stl_allocator<std::pair<const int, KeyLists>, kMemBaseObject>>
        KeyMap;
    KeyMap m_Lists;
};

class BehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

class FixedBehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

class LateBehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

class UpdateManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

// The four managers exist between the Behaviour class's initialise and clean-up callbacks.
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();

void CreateBehaviourManagers();
void DestroyBehaviourManagers();
