/*
 * Takes a dying manager out of the manager slots, passes the per-frame and quit calls to the
 * managers in the two network slots, and enters the three base classes in the class table. The
 * slots are the shared state: each is read at the moment of use and skipped when it is null.
 */
#include "Runtime/Objects/GameManager.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"

void GameManager::CleanupBeforeDelete()
{
    Object::CleanupBeforeDelete();
    // The loop goes on after a match, so a manager entered in two slots leaves both.
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
    {
        if (GetManagerInSlotOrNull(slot) == this)
            SetManagerInSlot(slot, nullptr);
    }
}

template <class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(GlobalGameManager)

template <class TransferFunction>
void LevelGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(LevelGameManager)

GameManager* GetGameManagerOrNull(int slot)
{
    return GetManagerInSlotOrNull(slot);
}

void CallNetworkManagersUpdate()
{
    for (int slot : {kNetworkManagerSlot, kMasterServerInterfaceSlot})
    {
        if (GameManager* manager = GetManagerInSlotOrNull(slot))
            manager->NetworkUpdate();
    }
}

void CallNetworkManagersApplicationQuit()
{
    for (int slot : {kNetworkManagerSlot, kMasterServerInterfaceSlot})
    {
        if (GameManager* manager = GetManagerInSlotOrNull(slot))
            manager->NetworkOnApplicationQuit();
    }
}

void AttachGameManagerClasses()
{
    // The factory is null because an abstract class has no instance to produce.
    AttachClassImplementation(kClassGameManager, {nullptr, int(sizeof(GameManager)), nullptr, nullptr, nullptr});
    AttachClassImplementation(kClassGlobalGameManager,
                              {nullptr, int(sizeof(GlobalGameManager)), nullptr, nullptr, nullptr});
    AttachClassImplementation(kClassLevelGameManager,
                              {nullptr, int(sizeof(LevelGameManager)), nullptr, nullptr, nullptr});
}

