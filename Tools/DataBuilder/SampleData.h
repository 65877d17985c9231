#pragma once
// The data builder: writes the sample bundle's Data folder with the engine's own object model and
// serialized-file writer, so a fresh checkout has a bundle the player runs on:
//
//   mainData               every global manager the manager slots have a class for (the six the
//                          player preloads, the time, tag and delayed-call managers, ...), each reset
//                          to its defaults, and scene 0: a small hierarchy of game objects
//   level0                 scene 1: a root with children and a grandchild
//   sharedassets0.assets   the shared assets of scene 0: the generated meshes "Prop Box" (stored
//                          plain) and "Sea Floor" (stored at compression level 2), the legacy clips
//                          of the test scenes (SampleClips.h), the game's generated sounds as
//                          audio clips (SampleSounds.h) and the game's textures (SampleTextures.h)
//   sharedassets0.resource the sounds' encoded data (WAV and Ogg Vorbis)
//   zentu default resources  the built-in resources: the error and clear shaders, the font
//                          "Arial.ttf" (DejaVu Sans as its data) and the spot cookie "Soft.psd"
//                          with the text and GUI shaders and the font's texture and material
//                          (BuiltinTextAndGUI.h), the game skin's textures
//                          (BuiltinGUISkinTextures.h) and the game skin (BuiltinGUISkin.h)
//
// mainData also holds the "Standard" shader and the two sky shaders (SampleSky.h), listed by name in
// the shader list manager, and the dive scene's script behaviour, whose script asset is stored first
// among the shared assets (SampleBehaviours.h).
//
// The object model and the managed runtime must be started (classes registered, manager slots
// resolved) before building.
// Main thread only.
#include <string>

// What scene 0 holds: the dive scene, or (the lit build, zentu-data-builder --lit-cubes) three cubes
// in front of the camera under one directional light, the picture the lit screenshot tests compare.
//
// The shadowed builds (--shadowed-sun, --shadowed-spot, --shadowed-point) put the cubes on a floor
// under one shadow-casting light of that kind, for the shadow screenshot tests.
enum SampleDataScene
{
    kSampleSceneDive,
    kSampleSceneLitCubes,
    kSampleSceneText, // the text build (zentu-data-builder --text): GUIText lines (SampleTextScene.h)
    kSampleSceneShadowedSun,
    kSampleSceneShadowedSpot,
    kSampleSceneShadowedPoint,
    kSampleScenePhysics, // the physics build (zentu-data-builder --physics): SamplePhysicsScene.h
    kSampleSceneTintBlur, // the lit cubes seen through the game's tint blur (--tint-blur), Samples.TintBlur
    kSampleSceneController, // walkers on a step and ramp course (--controller): SampleControllerScene.h
    kSampleSceneGUI, // the GUI build (zentu-data-builder --gui): the GUI showcase (SampleGUIScene.h)
    kSampleSceneFrameCounter, // a GUIText frame counter (--frame-counter): SampleTextScene.h
    kSampleSceneGUILayout, // the laid-out GUI build (--gui-layout): SampleGUIScene.h
    kSampleSceneGUIWindows, // two overlapping GUI windows (--gui-windows): SampleGUIScene.h
    kSampleSceneCloth, // a skinned grid above a sphere collider (--cloth): SampleClothScene.h
    kSampleSceneLines, // trace line, harpoon trail, nine-sliced panels, sprites (--lines): SampleLinesScene.h
    kSampleSceneLegacyAnimation, // a cube under a legacy Animation (--legacy-animation): SampleLegacyAnimationScene.h
    kSampleSceneDeferredCubes, // the lit cubes and a point light through deferred shading (--deferred-cubes)
    kSampleScenePrePassCubes, // the same through the light pre-pass (--prepass-cubes)
    // The lit cubes with eight important point lights, forward (--eight-lights-forward) and through
    // deferred shading (--eight-lights-deferred), for the rendering paths' benchmark.
    kSampleSceneEightLightsForward,
    kSampleSceneEightLightsDeferred,
    kSampleSceneRenderTexture, // the lit cubes seen through a render texture (--render-texture), Samples.RenderTextureView
    kSampleSceneLitSky, // skybox, fog, ambient and a caustics projector (--lit-sky): SampleLitSkyScene.h
    kSampleSceneTexturedQuads, // the game's textures on quads (--textured-quads): SampleTextures.h
    kSampleSceneAudioCheck, // a one-shot, then a distant 3D source, for --audio-wav runs (--audio-check): SampleAudioScene.h
    kSampleSceneSkinned, // two bone-bent bars, one with a blend shape (--skinned): SampleSkinnedScene.h
    kSampleScenePhysicsPile, // bodies on a bumpy mesh floor and rocks (--physics-pile): SamplePhysicsPileScene.h
};

// Writes the five files into dataFolder, which must exist. False with the reason in error when a class
// cannot be produced or a file cannot be written; files already written stay.
bool BuildSampleData(const std::string& dataFolder, std::string& error, SampleDataScene firstScene = kSampleSceneDive);

// The objects each file holds, as the player must find them after loading it.
struct SampleSceneShape
{
    const char* fileName;
    int gameObjectCount;
};
// Scene 0 in mainData, then scene 1 in level0.
extern const SampleSceneShape kSampleScenes[2];
