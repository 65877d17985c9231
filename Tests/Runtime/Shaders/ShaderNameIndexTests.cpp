/*
 * Tests finding a shader by name, including names that have since been changed. The index is
 * filled through its id-to-name map, rebuilt, and then searched; a callback turns each candidate
 * id into an object and its hide flags, which decides between shaders of the same name. A rename
 * table supplies a second name to try when the first one gives no loaded shader.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/Shaders/ShaderNameIndex.h"

namespace
{
// Loaded shaders by instance id with their hide flags; ids not listed are not loaded.
struct Objects
{
    std::map<int32_t, uint32_t> loaded;
    // Only the addresses matter: each element stands for the shader with that id, so ids must stay
    // within 0 to 15.
    int storage[16] = {};

    // Matches the plain callback the index takes, so the fixture arrives through the context
    // pointer. An id that is not listed returns the default result, which the lookup treats as not
    // loaded.
    static ShaderNameIndex::Resolved Resolve(int32_t id, void* context)
    {
        Objects& objects = *static_cast<Objects*>(context);
        ShaderNameIndex::Resolved resolved;
        auto it = objects.loaded.find(id);
        if (it != objects.loaded.end())
        {
            resolved.object = &objects.storage[id];
            resolved.hideFlags = it->second;
        }
        return resolved;
    }
    void* Object(int32_t id) { return &storage[id]; }
};
} // namespace

TEST(ShaderRenames, OldNamesMapByteForByte)
{
    // The leading space belongs to the old name: " Glossy" is renamed and "Glossy" is not. Case
    // counts too, so "diffuse" finds nothing.
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {" Glossy", "Legacy Shaders/Specular"},
        {"Glossy", nullptr},
        {"diffuse", nullptr},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
        {" Decal", "Legacy Shaders/Decal"},
    };
    for (const auto& c : cases)
    {
        const char* renamed = LookUpRenamedShaderName(c.name);
        if (c.expected == nullptr)
            EXPECT_EQ(nullptr, renamed) << c.name;
        else
            EXPECT_STREQ(c.expected, renamed) << c.name;
    }
}

TEST(ShaderNameIndex, OldNameFindsTheShaderUnderItsNewName)
{
    Objects objects;
    objects.loaded[2] = 0;
    ShaderNameIndex index;
    index.ObjectToName()[2] = "Legacy Shaders/Diffuse";
    index.RebuildNameIndex();
    EXPECT_EQ(objects.Object(2), index.FindShader("Diffuse", &Objects::Resolve, &objects));
    // Searching the index alone does not go through the rename table; only FindShader does.
    EXPECT_EQ(nullptr, index.FindShaderInIndex("Diffuse", &Objects::Resolve, &objects));

    // A shader listed under the old name but not loaded: the new name is tried next.
    index.ObjectToName()[3] = "Diffuse";
    index.RebuildNameIndex();
    EXPECT_EQ(objects.Object(2), index.FindShader("Diffuse", &Objects::Resolve, &objects));
    EXPECT_EQ(nullptr, index.FindShader("Nothing", &Objects::Resolve, &objects));
}

TEST(ShaderNameIndex, HiddenShadersLoseToVisibleOnesOfTheSameName)
{
    // With equal visibility the result depends on the flags: of two visible shaders the later one
    // wins, of two hidden ones the first stays. Flags of 60 differ from 61 only in the lowest bit
    // and count as visible, so {0, 60} gives 2 just like {0, 0}.
    const struct
    {
        uint32_t firstFlags, secondFlags;
        int32_t expected;
    } cases[] = {{0, 61, 1}, {61, 0, 2}, {0, 0, 2}, {61, 61, 1}, {0, 60, 2}};
    for (const auto& c : cases)
    {
        Objects objects;
        objects.loaded[1] = c.firstFlags;
        objects.loaded[2] = c.secondFlags;
        ShaderNameIndex index;
        index.ObjectToName()[1] = "Same";
        index.ObjectToName()[2] = "Same";
        index.RebuildNameIndex();
        EXPECT_EQ(objects.Object(c.expected), index.FindShader("Same", &Objects::Resolve, &objects))
            << c.firstFlags << " " << c.secondFlags;
    }
}
