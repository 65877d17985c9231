#pragma once
// The native of the managed GL class: whether the device draws with the front faces flipped (mirror
// cameras and reflections render with the winding reversed). Keys in ZENTU_GL_INTERNAL_CALLS;
// RegisterCameraNatives registers them.
//
// Main thread (scripts). Without a graphics device it does nothing.

void GL_SetRevertBackfacing(bool revertBackFaces);

// clang-format off
#define ZENTU_GL_INTERNAL_CALLS(X) \
    X(GL_SetRevertBackfacing, "ZentuEngine.GL::SetRevertBackfacing", void, (bool revertBackFaces))
// clang-format on
