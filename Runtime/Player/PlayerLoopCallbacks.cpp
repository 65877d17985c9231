#include "Runtime/Player/PlayerLoopCallbacks.h"

PlayerLoopCallbacks& GetPlayerLoopCallbacks()
{
    // Zero-initialised static storage: modules may fill slots from static initialisers too.
    static constinit PlayerLoopCallbacks s_Callbacks = {};
    return s_Callbacks;
}
