#pragma once
// How a loaded scene joins the scenes already loaded. Scene loading chooses it; modules that listen to
// scene events (the lightmap settings, say) read it from the scene callbacks.
enum SceneLoadMode : int
{
    kSceneLoadSingle = 0,   // replaces the loaded scenes
    kSceneLoadAdditive = 1,
    kSceneLoadFirstScene = 2 // the first scene at player start-up
};
