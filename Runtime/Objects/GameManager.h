#pragma once
// The bases of the engine's singleton managers, which live in the manager slots (ManagerSlots.h).
// GlobalGameManager: the managers that live for the whole run and are read from the main data file.
// LevelGameManager: the managers that belong to one scene and are destroyed with it. All three classes
// are abstract and add no serialized field; a manager's fields begin with its own.
//
// Main thread only.
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"

class GameManager : public Object
{
public:
    explicit GameManager(MemoryLabel label) : Object(label) {}

    // Empties every manager slot that holds this manager, so no slot keeps a dangling pointer.
    // Managers with a clean-up of their own call this one too.
    void CleanupBeforeDelete() override;
    int GetClassIDVirtual() const override { return kClassGameManager; }

    // True for every manager; the player uses it to tell managers from other objects without the class
    // registry.
    virtual bool IsGameManager() const { return true; }
    // The player calls these on the network managers (slots 13 and 14) when it quits and once per
    // frame; only those managers do anything here.
    virtual void NetworkOnApplicationQuit() {}
    virtual void NetworkUpdate() {}
};

class GlobalGameManager : public GameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(GlobalGameManager, GameManager)

public:
    GlobalGameManager(MemoryLabel label, ObjectCreationMode) : GameManager(label) {}
    // Every manager is named after its class.
    const char* GetName() const override { return GetClassName(); }
    int GetClassIDVirtual() const override { return kClassGlobalGameManager; }
};

class LevelGameManager : public GameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(LevelGameManager, GameManager)

public:
    LevelGameManager(MemoryLabel label, ObjectCreationMode) : GameManager(label) {}
    const char* GetName() const override { return GetClassName(); }
    int GetClassIDVirtual() const override { return kClassLevelGameManager; }
};

ZENTU_OBJECT_CLASS_TRAITS(GameManager)
ZENTU_OBJECT_CLASS_TRAITS(GlobalGameManager)
ZENTU_OBJECT_CLASS_TRAITS(LevelGameManager)

// The manager in a slot, or null (the player loop and scene loading use it).
GameManager* GetGameManagerOrNull(int slot);

// Once per frame: the network managers' per-frame work, when those slots are filled.
void CallNetworkManagersUpdate();
// At quit: the network managers shut their connections down, when those slots are filled.
void CallNetworkManagersApplicationQuit();

// Attaches the instance sizes of the three abstract classes to the class table.
void AttachGameManagerClasses();
