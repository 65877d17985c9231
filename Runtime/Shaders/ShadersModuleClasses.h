#pragma once
// The classes the shaders library implements: Material, Shader and the shader list (ScriptMapper).
// Passed to StartObjectModel by every program built on this library (ObjectModelStartup.h); main
// thread, before the class table is registered.
void RegisterShadersModuleClasses();
