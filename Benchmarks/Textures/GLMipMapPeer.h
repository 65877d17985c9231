#pragma once
// The glGenerateMipmap peer: an OpenGL ES 3 context on Mesa's surfaceless EGL platform (llvmpipe
// without a GPU) holding one RGBA8 texture.
#include <cstdint>
#include <string>

class GLMipMapPeer
{
public:
    // Creates the context and a width x height texture with level 0 from pixels (RGBA bytes).
    // Empty Error() on success.
    GLMipMapPeer(int width, int height, const uint8_t* pixels);
    ~GLMipMapPeer();
    const std::string& Error() const { return m_Error; }
    const char* Renderer() const;
    // Rebuilds levels 1..n-1 from level 0 and waits until the device has finished.
    void GenerateMipMaps();
    // Reads level 0's top-left pixel of the given level back (a check that the work happened).
    uint32_t ReadPixel(int level);

private:
    std::string m_Error;
    void* m_Display = nullptr;
    void* m_Context = nullptr;
    unsigned m_Texture = 0;
    unsigned m_Framebuffer = 0;
};
