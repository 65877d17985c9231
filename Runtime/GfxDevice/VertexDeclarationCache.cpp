/*
 * Finds declarations by layout and has the backend create and destroy them.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    DeclarationMap::iterator found = m_Declarations.find(layout);
    if (found != m_Declarations.end())
        return found->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    if (declaration != nullptr)
        m_Declarations.emplace(layout, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    for (DeclarationMap::value_type& entry : m_Declarations)
        DestroyVertexDeclaration(entry.second);
    // Emptied after the loop, so that no later lookup returns a destroyed declaration.
    m_Declarations.clear();
}
