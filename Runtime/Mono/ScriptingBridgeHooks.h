#pragma once
// Fills the seams that the lower layers (object model, persistence, player) leave for the scripting
// bridge: GC handles and wrapper fields for engine objects, the managed classes and attribute queries
// of the component rules, managed wrappers for collision messages, the liveness pass of unused-asset
// unloading and the run-on-load lookups. Entries that belong to script components and script assets
// stay empty here and keep their "no script" answers until those classes exist.
//
// Main thread, at runtime start and stop (InitializeScriptingRuntime, CleanupScriptingRuntime).
void InstallScriptingBridgeHooks();
void RemoveScriptingBridgeHooks();
