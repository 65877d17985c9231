#pragma once
// Mesa's own decoding of compressed blocks, to hold our decoders against: uploads the blocks with
// glCompressedTexImage2D on a surfaceless OpenGL ES 3 context (llvmpipe without a GPU), draws every
// texel with texelFetch into an RGBA8 framebuffer and reads it back. Rows come back in storage
// order, as our decoders write them; values a unorm target cannot hold (negative signed EAC) clamp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MesaCompressedSampler
{
public:
    MesaCompressedSampler();
    ~MesaCompressedSampler();
    MesaCompressedSampler(const MesaCompressedSampler&) = delete;
    MesaCompressedSampler& operator=(const MesaCompressedSampler&) = delete;

    // Empty when the context and the program are ready; otherwise why not.
    const std::string& Error() const { return m_Error; }
    bool HasExtension(const char* name) const;
    // False when GL refused the upload or the draw.
    bool Sample(unsigned internalFormat, int width, int height, const uint8_t* data, size_t size,
                std::vector<uint8_t>& rgba);

private:
    std::string m_Error;
    void* m_Display = nullptr;
    void* m_Context = nullptr;
    unsigned m_Program = 0;
};
