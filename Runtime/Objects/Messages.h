#pragma once
// Messages: how engine classes register native handlers for messages and how the tables are built at
// start-up. Senders go through GameObject::SendMessageToComponents, Component::SendMessageToGameObject
// or SendMessageToComponent; delivery costs one bit test per component plus an indirect call for the
// components that handle the message. Nothing is looked up by name at send time.
//
// Start-up order, main thread (StartObjectModel, ObjectModelStartup.h): the class register functions;
// CreateMessageHandler (numbers the messages); the classes' initialise and post-initialise callbacks
// register their handlers; BuildMessageTables. Registrations after BuildMessageTables have no effect.
// GameObject's class cleanup callback calls DestroyMessageHandler.
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"

class Component;

// Creates the handler and the empty registration entries and numbers the identifier list's messages.
MessageHandler& CreateMessageHandler();
void DestroyMessageHandler();
// Null before CreateMessageHandler.
MessageHandler* GetMessageHandlerTable();

// parameterClassID 0 accepts any message; any other value must equal the message's parameter, or the
// handler is dropped (and logged) when the tables are built.
void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageHandlerFunction handler,
                            int parameterClassID);
// The fallback that forwards script-visible messages to script methods, and its query.
void RegisterScriptMessageHandlers(int classID, MessageHandlerFunction fallback, ScriptMessageQuery query);
// The highest class ID deriving from Component; computed once, -1 before any class is registered.
int GetHighestComponentClassID();
// Inherits every class's entry from its bases (nearest first) and resolves the bit matrix.
void BuildMessageTables();

// Delivers to one component when its class handles the message.
void SendMessageToComponent(Component& component, const MessageIdentifier& message, MessageData& data);
