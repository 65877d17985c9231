#pragma once
// The player's two steps around a scene change, called by a scene's activation on the main thread:
// UnloadCurrentScene before a single-mode scene's objects are registered, PlayerAfterSceneLoaded after
// a scene's objects were registered and awoken.

// Destroys the loaded level: the scene records of loaded scenes, every game object that is neither
// persistent (an asset) nor marked as not to be saved (hide flag 4: the objects kept across level
// changes carry it during the change), and the level managers; then prints "UnloadTime: <ms> ms".
void UnloadCurrentScene();
// Runs the after-load event list, releases pooled render textures, resets graphics state and the
// logged-once messages, collects managed garbage, updates renderers, awakens the physics manager again,
// runs the calls waiting for a scene load and applies the quality settings.
void PlayerAfterSceneLoaded();

// Steps both the after-load step and the first scene's activation take, each skipped when its manager
// is missing: the physics manager awakened again (mode 0), the delayed calls that wait for a scene load,
// the quality settings applied.
void AwakePhysicsManagerAgain();
void RunCallsWaitingForSceneLoad();
void ApplyQualitySettingsAfterLoad();
