// The player loop's test program start-up: the classes of every library the player is built from, and
// the recording message handlers of the game-object tests.
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(
    new ObjectModelEnvironment(&RegisterEngineClasses, &RegisterTestMessageHandlers));
} // namespace
