#pragma once
// Grab passes: a pass that copies what the camera has drawn so far into a temporary render texture,
// which the passes after it sample as "_GrabTexture" or under the pass's own name. Every default grab
// copies anew; a named grab copies once per frame and later passes of that name reuse the copy. The
// textures come from the temporary pool and go back when the camera has rendered.
//
// Main thread (render loops). A grab allocates only when the pool makes a new texture.
#include "Runtime/Core/Math/Rect.h"

struct ShaderGlobalState;
namespace Fragscape
{
class RuntimePass;
}

// What a grab needs of the camera being rendered; the camera module answers it.
struct GrabPassCamera
{
    float pixelWidth; // of the camera's pixel rectangle
    float pixelHeight;
    RectInt targetRect; // the camera's render-target rectangle in whole pixels, as the device takes it
    bool hdr;           // the camera renders into a high-dynamic-range target
};
// False without a camera being rendered.
typedef bool (*GrabPassCameraQuery)(GrabPassCamera& camera);
void SetGrabPassCameraQuery(GrabPassCameraQuery query);

// The grab of a grab pass, set as a global texture of the shader state. Nothing without a camera.
void PerformGrabPass(const Fragscape::RuntimePass& pass, ShaderGlobalState& global);
// Gives the frame's grab textures back to the temporary pool (after a camera has rendered).
void ReleaseGrabPassTextures();
// Forgets them without giving them back: the pool destroyed them itself.
void ForgetGrabPassTextures();
