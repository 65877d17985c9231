#pragma once
// The device without a rendering backend for both families, so that the graphics start succeeds and
// frames run where no real backend can: Metal (not built yet), and the tests that drive the shell
// without a GL context. The player registers the OpenGL ES device after this call, which replaces the
// OpenGL ES family's entry.
void RegisterInterimGfxDevices();
