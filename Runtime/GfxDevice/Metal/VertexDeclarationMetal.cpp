/*
 * Copies a channel layout into a heap record and hands it out as an opaque pointer; destruction
 * casts it back to the real type before deleting it.
 */
#include "Runtime/GfxDevice/Metal/VertexDeclarationMetal.h"

#include "Runtime/Core/Memory/Memory.h"

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    VertexDeclarationMetal* declaration = ZentuNew<VertexDeclarationMetal>(kMemGfxDevice);
    declaration->layout = layout;
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    ZentuDelete(reinterpret_cast<VertexDeclarationMetal*>(declaration), kMemGfxDevice);
}
