#pragma once
// The system-font services the font system asks: which installed font file belongs to a family and
// style, which fonts are installed, and the platform's fallback names. Answered from the host's
// fontconfig services; unlike fontconfig's own matching, a family that is not installed is not
// substituted by a look-alike, so the font system falls back through its own list instead.
// Main thread.
#include <vector>

#include "Platform/Host/InstalledFonts.h"

using SystemFontInfo = host::SystemFontInfo;

// The installed face of the family with these traits; all fields empty and false when the family
// is not installed.
SystemFontInfo FindSystemFont(const char* familyName, bool bold, bool italic);

// Every installed face, grouped by family (families in name order, the plainest face of a family and
// traits last), as the font system builds its list of installed font names from it.
std::vector<SystemFontInfo> ListSystemFonts();

// The info of a face fontconfig described. The file path goes through a 256-byte buffer: a path of
// 256 bytes or more does not fit with its terminating zero and gives an empty path, so no consumer
// ever opens a cut-off path.
SystemFontInfo GetSystemFontInfo(const host::SystemFontInfo& face);

// The platform's fallback font names in order, ending with null.
const char* const* PlatformFallbackFontNames();
