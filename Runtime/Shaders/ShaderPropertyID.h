#pragma once
// The native side of the internal call "ZentuEngine.Shader::PropertyToID": a managed property-name
// string to the shader property ID. The shader system installs the name table
// (SetShaderPropertyNameTable); until it does there is no table to register names in and every name
// answers -1, like a null name. Main thread.
#include <cstdint>

// Registers the UTF-8 name in the global property-name table when new; answers its ID.
typedef int (*ShaderPropertyNameTable)(const char* name);
void SetShaderPropertyNameTable(ShaderPropertyNameTable table);

// units null is the null managed string (-1); otherwise length UTF-16 units, converted to UTF-8.
int ShaderPropertyNameToID(const uint16_t* units, int32_t length);
