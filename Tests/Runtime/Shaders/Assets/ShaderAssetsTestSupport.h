#pragma once
// What the shader asset tests share: the object model with the shader classes, shaders made from text,
// the built-in error shader handed in as the player's resources would provide it, and the shader list
// manager in its slot.
#include <string>

#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

// A shader made from code with the text parsed.
Shader* NewShaderFromText(const std::string& text);
// Makes the built-in error shader the error shader once per program; returns it.
Shader* EnsureTestErrorShader();
// The shader list manager, created in its slot on first use.
ScriptMapper& TestScriptMapper();
// Deletes every object the test made, in any order.
void DeleteTestObject(Object* object);

// A pass with GLES3 programs and the given extra commands (tags, render state).
std::string TestPassText(const std::string& extra = "");
// A shader text with one drawable pass (GLES3 programs) and the given extra blocks.
std::string TestShaderText(const std::string& name, const std::string& properties = "",
                           const std::string& subShaderExtra = "", const std::string& tail = "");

// Linear colour space for the test's lifetime.
class ScopedLinearColorSpace
{
public:
    ScopedLinearColorSpace();
    ~ScopedLinearColorSpace();
};
