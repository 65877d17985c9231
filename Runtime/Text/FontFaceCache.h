#pragma once
// The keys and caches of font faces shared by the font asset (Font.h) and the font engine
// (FontEngine.h): a face is found by (family name, FontStyle bits), and each font keeps the faces it
// opened in its own cache, where a null face is a remembered failure that is never retried.
#include <map>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"

struct FT_FaceRec_;
typedef FT_FaceRec_* FontFaceHandle;

struct FontFaceKey
{
    EngineString name;
    int style = 0;

    // Names bytewise (a shorter name before a longer one with the same start), then style.
    bool operator<(const FontFaceKey& other) const
    {
        const int byName = name.compare(other.name);
        return byName != 0 ? byName < 0 : style < other.style;
    }
    bool operator==(const FontFaceKey& other) const { return style == other.style && name == other.name; }
};

typedef std::map<FontFaceKey, FontFaceHandle, std::less<FontFaceKey>,
                 stl_allocator<std::pair<const FontFaceKey, FontFaceHandle>, kMemFont>>
    FontFaceCache;
