#pragma once
// The Metal device's vertex declarations: a copy of the channel layout a declaration was made for,
// handed out as the opaque VertexDeclaration of the device interface, and the cache that makes one
// per layout. The pipeline key holds the declaration's address; the vertex descriptor of a pipeline
// is built from its channels.
//
// Main thread.
#include "Runtime/GfxDevice/VertexChannelLayout.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

struct VertexDeclarationMetal
{
    VertexChannelLayout layout;
};
inline const VertexDeclarationMetal* ToDeclarationMetal(const VertexDeclaration* declaration)
{
    return reinterpret_cast<const VertexDeclarationMetal*>(declaration);
}

class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheMetal() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
