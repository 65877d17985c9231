#pragma once
// Fills the seams that the lower layers (object model, persistence, player) leave for the scripting
// bridge: GC handles and wrapper fields for engine objects, the managed classes and attribute queries
// of the component rules, managed wrappers for collision messages, the liveness pass of unused-asset
// unloading, the run-on-load lookups, and the script assets and script behaviours of this library.
//
// Main thread, at runtime start and stop (InitializeScriptingRuntime, CleanupScriptingRuntime).
void InstallScriptingBridgeHooks();
void RemoveScriptingBridgeHooks();
