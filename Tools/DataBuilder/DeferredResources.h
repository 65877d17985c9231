#pragma once
// The deferred paths' built-in resources: the shaders the graphics settings name for deferred shading,
// deferred reflections and the light pre-pass, "Hidden/Internal-CombineDepthNormals", and the light and
// probe volume meshes "Cube.fbx", "icosahedron.fbx", "icosphere.fbx" and "pyramid.fbx" at the path IDs
// of the player's built-in resource table.
#include <cstdint>
#include <functional>
#include <string>

#include "Tools/DataBuilder/DeferredShaders.h"
#include "Tools/DataBuilder/ProduceBuiltinObject.h"

class AssetFileWriter;
class GraphicsSettings;
class Object;
class ScriptMapper;
class Shader;

// How the builder makes a shader from its text and keeps it.
typedef std::function<Shader*(const char* text, std::string& error)> ProduceBuilderShader;

// The four shaders into the main file's script mapper and the graphics settings' three slots.
bool AddDeferredShaders(const ProduceBuilderShader& produceShader, ScriptMapper& mapper, GraphicsSettings& settings,
                        AssetFileWriter& writer, std::string& error);
// The four volume meshes into the built-in resource file.
bool AddLightVolumeMeshes(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);
