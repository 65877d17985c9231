#pragma once
// PlayerLoopCallbacks: the slots through which optional modules take part in every frame. Each slot
// is a plain function without arguments; the loop calls it only when it is filled. Modules fill their
// slots once from their initialise callbacks during engine start-up; nothing clears them.
//
// Slots, in the order the frame reaches them (canvasScreenLayout and legacyAnimationUpdate run twice):
//   postTimeUpdateA, postTimeUpdateB     after the frame time update (stay empty)
//   loopEntered                          after the recursion guard is set (stays empty)
//   deviceFrameChecked                   after the device state check (stays empty)
//   textCacheCleanup                     text: drop cached text meshes unused for 5 frames
//   canvasScreenLayout                   canvas: fit screen-space canvases to the screen
//   physicsTimeScaleZero                 physics, when the time scale is (almost) 0
//   directorAdvancePlayStates            director, before the fixed steps
//   directorAdvanceFixedPlayStates       director, first in each fixed step
//   physicsBeforeFixedSteps              physics, in the frame's first fixed step only
//   directorStage0                       after the fixed behaviour update
//   legacyAnimationUpdate                animation, in each fixed step and after the update pass
//   physicsFixedStep, physics2DFixedStep physics steps in each fixed step
//   directorStage1                       last in each fixed step before its delayed calls
//   physicsInterpolation, physics2DInterpolation   after the fixed steps
//   imguiProcessEvents                   GUI: dispatch the queued GUI events
//   afterMouseEvents                     after the script mouse events (stays empty)
//   treeWindUpdate                       tree wind, before the update pass
//   directorStage2                       after the update pass
//   afterUpdateCoroutines                after the delayed calls that follow it (stays empty)
//   directorStage3, directorStage4       around the post-update animation
//   particlesBeginUpdate                 before the late update pass
//   canvasCameraLayout, canvasWillRender canvas, after the late update (cameras call them too)
//   afterLateUpdateA, afterLateUpdateB   (stay empty)
//   directorStage5                       last of the late block
//   legacyParticlesUpdate                after the audio update
//   physicsLateFrame                     when rendering with a valid device
//   particlesEndUpdate                   after it
//   globalIlluminationUpdate             after the renderers are prepared
//   directorStage6                       after the audio end-of-frame update, when rendering
//   canvasPrepareWorldSpace, canvasPrepareCameraSpace   around the main-thread job step
//   canvasRenderOverlay                  after all cameras rendered
//   imguiRepaint                         the GUI repaint, with sRGB writes off
//   endOfFrame                           last of the end-of-frame callbacks (stays empty)
//
// Main thread only: filled during start-up, read by the loop and by camera rendering.
typedef void (*PlayerLoopCallback)();

struct PlayerLoopCallbacks
{
    PlayerLoopCallback postTimeUpdateA;
    PlayerLoopCallback postTimeUpdateB;
    PlayerLoopCallback loopEntered;
    PlayerLoopCallback deviceFrameChecked;
    PlayerLoopCallback textCacheCleanup;
    PlayerLoopCallback canvasScreenLayout;
    PlayerLoopCallback physicsTimeScaleZero;
    PlayerLoopCallback directorAdvancePlayStates;
    PlayerLoopCallback directorAdvanceFixedPlayStates;
    PlayerLoopCallback physicsBeforeFixedSteps;
    PlayerLoopCallback directorStage0;
    PlayerLoopCallback legacyAnimationUpdate;
    PlayerLoopCallback physicsFixedStep;
    PlayerLoopCallback physics2DFixedStep;
    PlayerLoopCallback directorStage1;
    PlayerLoopCallback physicsInterpolation;
    PlayerLoopCallback physics2DInterpolation;
    PlayerLoopCallback imguiProcessEvents;
    PlayerLoopCallback afterMouseEvents;
    PlayerLoopCallback treeWindUpdate;
    PlayerLoopCallback directorStage2;
    PlayerLoopCallback afterUpdateCoroutines;
    PlayerLoopCallback directorStage3;
    PlayerLoopCallback directorStage4;
    PlayerLoopCallback particlesBeginUpdate;
    PlayerLoopCallback canvasCameraLayout;
    PlayerLoopCallback canvasWillRender;
    PlayerLoopCallback afterLateUpdateA;
    PlayerLoopCallback afterLateUpdateB;
    PlayerLoopCallback directorStage5;
    PlayerLoopCallback legacyParticlesUpdate;
    PlayerLoopCallback physicsLateFrame;
    PlayerLoopCallback particlesEndUpdate;
    PlayerLoopCallback globalIlluminationUpdate;
    PlayerLoopCallback directorStage6;
    PlayerLoopCallback canvasPrepareWorldSpace;
    PlayerLoopCallback canvasPrepareCameraSpace;
    PlayerLoopCallback canvasRenderOverlay;
    PlayerLoopCallback imguiRepaint;
    PlayerLoopCallback endOfFrame;
};

// The one global record, all null at program start.
PlayerLoopCallbacks& GetPlayerLoopCallbacks();

// Calls a slot when it is filled.
inline void CallPlayerLoopCallback(PlayerLoopCallback callback)
{
    if (callback)
        callback();
}
