#pragma once
// The font engine under every font: FreeType 2 on the engine's allocator (label "Font"), the table of
// installed faces, the search for a face that can draw a character, font metrics and the rasterising
// of one character into an 8-bit coverage bitmap.
//
// A face is searched among the font's names (its own data first), then its fallback fonts' open faces,
// then the system fallback names and finally the built-in "Arial.ttf" font. Faces stay open for the
// life of their font, and both the process-wide table of installed faces and each font's cache
// remember misses, so a character that no face has costs lookups, not file opens; a font file is
// enumerated at most once per process.
//
// Start-up and shutdown are the Font class's callbacks (InitializeFontEngine, CleanupFontEngine).
// Main thread only: the tables, the conversion bitmap and every face cache are unsynchronised.
#include <cstdint>
#include <vector>

#include "Platform/Host/InstalledFonts.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Text/FontFaceCache.h"

class Font;

void InitializeFontEngine();
void CleanupFontEngine();
// Starts FreeType with the engine's allocator; 0 or FreeType's error (7 when its memory record cannot
// be allocated).
int InitFreeTypeWithEngineMemory();

// Installed face names: the family for a regular face, else followed by " Bold", " Italic" or
// " Bold Italic"; bytewise by name, then style. The platform's list is read once per process, and only
// when no face lookup created the table first.
void GetOSInstalledFontNames(std::vector<EngineString>& names);

// The first face that has the character: the font's names (each as asked and with " Bold" / " Italic"
// turned into style bits), then the system fallback names. Null when none has it.
FontFaceHandle FindFaceForCharacter(FontFaceCache& cache, const std::vector<EngineString>& names,
                                    const std::vector<PPtr<Font>>& fallbackFonts, int style, uint32_t code);

// Opens the faces of the font's own data (when its cache is empty) and, when m_Ascent is 0, computes
// m_Ascent and m_LineSpacing from the first face of its names. m_FontNames must not be empty.
void SetupFontFacesAndMetrics(Font& font);

// One rasterised character.
struct RenderedCharacter
{
    int width = 0;
    int rows = 0;
    int pitch = 0;
    Rectf vert;      // (left bearing, top bearing - ascent, width, -rows)
    int advance = 0; // whole pixels
};
// Rasterises code at size (0: the font's size) and style (bold and italic are synthesised on a face
// without them). The coverage pixels, valid until the next call, or null for an empty glyph (whose
// metrics are still filled in). Null with out untouched when no face has the character or FreeType
// fails.
const uint8_t* RenderCharacterBitmap(Font& font, uint32_t code, int size, int style, RenderedCharacter& out);

// FreeType's load flags for a font rendering mode (an unknown mode is logged and loads as mode 0).
int32_t GetFreeTypeLoadFlags(int renderingMode);

// Closes every face of the cache and empties it (after CleanupFontEngine the faces are already gone).
void CloseFontFaces(FontFaceCache& cache);

// Where the installed fonts come from: the host's fontconfig services unless a test gives its own.
struct InstalledFontSource
{
    std::vector<host::SystemFontInfo> (*list)();
    host::SystemFontInfo (*match)(const char* family, bool bold, bool italic);
};
// Replaces the source and forgets the installed-face table, the enumerated files and the fallback
// names (tests, with no font open).
void SetInstalledFontSource(const InstalledFontSource& source);
InstalledFontSource GetHostInstalledFontSource();

// Font files opened with FreeType so far in this process (tests and benchmarks).
uint64_t GetFontFileOpenCount();
