/*
 * Hands the memory label to Object and enters the class's factory and instance size in the class
 * table, leaving the other hooks null.
 */
#include "Runtime/Objects/EditorExtension.h"

#include "Runtime/Objects/ClassTable.h"

EditorExtension::EditorExtension(MemoryLabel label, ObjectCreationMode) : Object(label)
{
}

void AttachEditorExtensionClass()
{
    ClassImplementation implementation = {};
    implementation.factory = &ProduceClassInstance<EditorExtension>;
    implementation.instanceSize = sizeof(EditorExtension);
    AttachClassImplementation(kClassEditorExtension, implementation);
}
