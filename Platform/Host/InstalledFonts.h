#pragma once
// The device's installed fonts, as the font engine (Runtime/Text/FontEngine) asks for them: the list of
// every installed face, the best installed match for a family and traits, and the platform's own
// fallback names. Backed by fontconfig.
//
// Cost: ListInstalledFonts walks fontconfig's whole font list (milliseconds; the font engine calls it
// at most once per process); MatchInstalledFont runs one fontconfig match. Main thread.
#include <string>
#include <vector>

namespace host
{
struct SystemFontInfo
{
    std::string name;   // the face's full name
    std::string family; // empty in a record that matched nothing
    std::string style;
    std::string path;   // the font file
    bool bold = false;
    bool italic = false;
};

// Every installed face of every family. fontconfig lists faces in no fixed order and several files may
// share a family and traits (regular, condensed and light files of one family are all "regular"), while
// the font engine keeps the last record of a family and traits. So the list is sorted by family, then
// traits (bold | italic << 1), then by distance from the normal width and from the regular weight,
// largest first, then by path: the plainest face of each family and traits comes last on every machine.
std::vector<SystemFontInfo> ListInstalledFonts();

// The installed face fontconfig picks for the family and traits (it substitutes a similar family for
// one that is not installed); all fields empty when nothing matches.
SystemFontInfo MatchInstalledFont(const char* family, bool bold, bool italic);

// The platform's fallback names, in order, ending with null.
const char* const* GetPlatformFallbackFontNames();
} // namespace host
