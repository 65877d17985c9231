/*
 * Attaches the object model's own classes as one module, a step StartObjectModel runs before
 * RegisterAllClasses builds on what was attached.
 */
#include "Runtime/Objects/ObjectsModuleClasses.h"

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"

void RegisterObjectsModuleClasses()
{
    // Classes attached between this call and the matching end belong to this module, so a new
    // attach call goes inside the pair.
    BeginClassModuleRegistration(kClassModuleObjects);
    AttachEditorExtensionClass();
    AttachGameObjectClass();
    AttachComponentClass();
    AttachTransformClass();
    AttachRectTransformClass();
    AttachBehaviourClass();
    AttachGameManagerClasses();
    AttachNamedObjectClass();
    AttachTagManagerClass();
    AttachDelayedCallManagerClass();
    // StartObjectModel ends the module again after each registration, so on that path the end call
    // runs twice.
    EndClassModuleRegistration();
}
