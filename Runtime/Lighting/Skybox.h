#pragma once
// The skybox's vertex buffers, deleted at engine cleanup. None are created until the skybox renders.
void ReleaseSkyboxBuffers();
