/*
 * Checks that UTF-16 property names are converted to UTF-8 and passed to a replaceable name table,
 * which returns their ids. A null name, or no table at all, gives -1.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Shaders/ShaderPropertyID.h"

namespace
{
// The table callback captures nothing, so it reaches the test's local map through this pointer.
std::map<std::string, int>* s_PropertyNames = nullptr;

TEST(ShaderPropertyID, NamesGetOneIDEachAndNullGivesMinusOne)
{
    std::map<std::string, int> names;
    s_PropertyNames = &names;
    SetShaderPropertyNameTable(
        [](const char* name)
        {
            // The size is read before the insertion, so new names get 100, 101, 102 in turn; a
            // known name inserts nothing and keeps its id.
            auto inserted = s_PropertyNames->emplace(name, int(s_PropertyNames->size()) + 100);
            return inserted.first->second;
        });
    const uint16_t color[] = {'_', 'C', 'o', 'l', 'o', 'r'};
    const uint16_t accented[] = {'_', 0xE9};
    int first = ShaderPropertyNameToID(color, 6);
    EXPECT_EQ(first, ShaderPropertyNameToID(color, 6));
    EXPECT_NE(first, ShaderPropertyNameToID(accented, 2));
    EXPECT_EQ(1u, names.count("_\xC3\xA9")) << "the name reaches the table as UTF-8";
    EXPECT_EQ(-1, ShaderPropertyNameToID(nullptr, 0));
    EXPECT_EQ(102, ShaderPropertyNameToID(color, 0)) << "the empty name is a name";
    // The table must be removed before the local map it uses is destroyed.
    SetShaderPropertyNameTable(nullptr);
    EXPECT_EQ(-1, ShaderPropertyNameToID(color, 6));
    s_PropertyNames = nullptr;
}
} // namespace
