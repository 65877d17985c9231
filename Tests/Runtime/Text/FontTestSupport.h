#pragma once
// Fonts for the font tests: a stand-in for the installed fonts over Debian's DejaVu files (so a test
// decides what is "installed" and what the platform matches), and fonts made and deleted per test.
#include <string>
#include <vector>

#include "Platform/Host/InstalledFonts.h"
#include "Runtime/Text/Font.h"

inline const std::string kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

// The installed fonts a test declares. match answers exact (family, bold, italic) records first, then
// the alias when one is set, else nothing.
struct TestInstalledFonts
{
    static inline std::vector<host::SystemFontInfo> installed;
    static inline std::vector<host::SystemFontInfo> matchable;
    static inline host::SystemFontInfo alias;

    static std::vector<host::SystemFontInfo> List() { return installed; }
    static host::SystemFontInfo Match(const char* family, bool bold, bool italic);
    // Installs the stand-in with nothing installed and empty tables.
    static void Reset();
};

host::SystemFontInfo DejaVuRecord(const char* family, const char* file, bool bold, bool italic);
std::vector<char> ReadFontFile(const std::string& path);
// The face a font cached under (name, style); null when none is cached.
FontFaceHandle CachedFace(const Font& font, const char* name, int style);

// A font made from code (reset, not awakened); the fixture deletes what it made.
class FontTestFixtureBase
{
protected:
    Font* MakeFont(bool dynamic = false, int fontSize = 16);
    Font* MakeDynamicFont(std::vector<EngineString> names, int fontSize = 16);
    void DeleteFonts();
    std::vector<int> m_Made;
};
