#pragma once
// ITextRendering: the text module (TextRenderingModule) as the core sees it. Engine shutdown calls
// Cleanup while it holds the object-registry lock, before the remaining objects are deleted.
class ITextRendering
{
public:
    virtual ~ITextRendering() = default;
    virtual void Cleanup() = 0;
};
