#include "Runtime/Objects/GlobalCallbacks.h"

GlobalCallbacks& GetGlobalCallbacks()
{
    // Constant-initialised: modules may register from static initialisers.
    static constinit GlobalCallbacks s_Callbacks;
    return s_Callbacks;
}
