#pragma once
// The object model's one start-up and shut-down, used by the player, the data builder, the test
// programs and the benchmarks. A program passes what it adds: the class registration of every library
// it is built from (RegisterObjectsModuleClasses first, then the higher libraries' own calls) and its
// test classes, plus two steps of its own between the fixed ones.
//
// StartObjectModel, main thread, once per run of the object model:
//   the registries; each class registration in the given order; RegisterAllClasses and
//   CallClassRegisterFunctions (ascending class ID, then the derived-from matrix); the report of
//   classes of built modules without an implementation; the message handler, which numbers the
//   messages; the classes' initialise callbacks (they register their message handlers); the manager
//   slots bound by class name; afterClassesInitialized; the post-initialise callbacks;
//   beforeMessageTables; BuildMessageTables.
// StopObjectModel, main thread, after the program destroyed its objects:
//   the classes' cleanup callbacks (GameObject's frees the message tables); afterClassCleanup; the
//   registries.
#include <initializer_list>

typedef void (*ObjectModelStartupStep)();

// Returns how many classes of the built modules lack an implementation (each is logged as an error);
// test programs fail on any. Null steps are skipped.
int StartObjectModel(std::initializer_list<ObjectModelStartupStep> classRegistrations,
                     ObjectModelStartupStep afterClassesInitialized = nullptr,
                     ObjectModelStartupStep beforeMessageTables = nullptr);
void StopObjectModel(ObjectModelStartupStep afterClassCleanup = nullptr);
