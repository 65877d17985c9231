/*
 * Supplies the font tests with a table of installed fonts they control, with font files read into
 * memory, and with fonts that are tracked for deletion. Reset empties the table and makes it the
 * engine's source, after which a test fills in its records. MakeFont notes each font's instance
 * ID, and DeleteFonts works through those IDs.
 */
#include "Tests/Runtime/Text/FontTestSupport.h"

#include <fstream>
#include <iterator>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Text/FontEngine.h"

host::SystemFontInfo TestInstalledFonts::Match(const char* family, bool bold, bool italic)
{
    // The first record that fits wins, and the family is compared as exact text. With only a
    // regular record listed, a bold request falls through to the alias.
    for (const host::SystemFontInfo& record : matchable)
        if (record.family == family && record.bold == bold && record.italic == italic)
            return record;
    return alias;
}

void TestInstalledFonts::Reset()
{
    // The tables are static, so records from an earlier test would stay in force without this.
    installed.clear();
    matchable.clear();
    alias = host::SystemFontInfo();
    SetInstalledFontSource({&TestInstalledFonts::List, &TestInstalledFonts::Match});
}

host::SystemFontInfo DejaVuRecord(const char* family, const char* file, bool bold, bool italic)
{
    host::SystemFontInfo record;
    record.family = family;
    record.name = family;
    record.path = kDejaVuFolder + file;
    record.bold = bold;
    record.italic = italic;
    return record;
}

std::vector<char> ReadFontFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, not an error.
    return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

Font* FontTestFixtureBase::MakeFont(bool dynamic, int fontSize)
{
    Font* font = static_cast<Font*>(ProduceObject(kClassFont, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    if (dynamic)
        font->m_ConvertCase = kDynamicFont;
    font->m_FontSize = fontSize;
    m_Made.push_back(font->GetInstanceID());
    return font;
}

Font* FontTestFixtureBase::MakeDynamicFont(std::vector<EngineString> names, int fontSize)
{
    Font* font = MakeFont(true, fontSize);
    font->m_FontNames = std::move(names);
    return font;
}

void FontTestFixtureBase::DeleteFonts()
{
    // Newest first, the reverse of the order in which they were made.
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        DeleteObjectByInstanceID(*it);
    m_Made.clear();
}

FontFaceHandle CachedFace(const Font& font, const char* name, int style)
{
    // Uses find so that looking never adds an entry. Name and style must both match.
    auto found = font.m_FaceCache.find(FontFaceKey{name, style});
    return found != font.m_FaceCache.end() ? found->second : nullptr;
}
