#pragma once
// The object model's start-up in the engine's order, for benchmark programs that run without the
// player. attachClasses runs before registration, where subsystems attach their class implementations;
// beforeMessageTables runs after the class initialise callbacks, where message handlers can still be
// added. Call once per program.
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectRegistry.h"

inline void StartObjectModel(void (*attachClasses)() = nullptr, void (*beforeMessageTables)() = nullptr)
{
    CreateObjectModelRegistries();
    AttachObjectModelClasses();
    if (attachClasses != nullptr)
        attachClasses();
    RegisterAllClasses();
    CallClassRegisterFunctions();
    AppendBuiltinMessageIdentifiers();
    CreateMessageHandler();
    CallClassInitializeCallbacks();
    if (beforeMessageTables != nullptr)
        beforeMessageTables();
    BuildMessageTables();
}
