/*
 * Builds the object model, shaders and shader text that the shader asset tests run on. Two global
 * environments are registered during static initialisation, so the object model is up before a
 * test asks for a shader. The error shader and the script mapper are made on the first call that
 * needs them and then shared, while shaders from NewShaderFromText belong to the calling test,
 * which deletes them with DeleteTestObject.
 */
#include "Tests/Runtime/Shaders/Assets/ShaderAssetsTestSupport.h"

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterShaderAssetTestClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterMonoModuleClasses();
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
}

// Kept as an ID, not a pointer, so each use resolves it afresh; 0 means no error shader has been
// made yet.
int32_t s_TestErrorShaderID = 0;

// Deletes the error shader the tests share before the object model stops (environments are torn
// down in the reverse order of their registration, both here).
class TestErrorShaderEnvironment : public testing::Environment
{
public:
    void TearDown() override
    {
        DeleteTestObject(PPtr<Shader>(s_TestErrorShaderID).Dereference());
        s_TestErrorShaderID = 0;
    }
};

const testing::Environment* const s_ShaderAssetsObjectModel =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterShaderAssetTestClasses));
// Must stay below the object model's registration: swapped, the model would stop first and
// TearDown would dereference and delete a shader without it.
const testing::Environment* const s_TestErrorShader =
    testing::AddGlobalTestEnvironment(new TestErrorShaderEnvironment());

int LinearColorSpaceForTests()
{
    return kLinearColorSpace;
}
} // namespace

Shader* NewShaderFromText(const std::string& text)
{
    Shader* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetTextAndProcess(EngineString(text.c_str(), text.size()));
    return shader;
}

Shader* EnsureTestErrorShader()
{
    if (Shader* shader = PPtr<Shader>(s_TestErrorShaderID).Dereference())
        return shader;
    Shader* shader = NewShaderFromText(FindBuiltinShaderText("Internal-ErrorShader.shader"));
    shader->SetHideFlags(61);
    Shader::SetErrorShader(*shader);
    s_TestErrorShaderID = shader->GetInstanceID();
    return shader;
}

ScriptMapper& TestScriptMapper()
{
    if (ScriptMapper* mapper = GetScriptMapperOrNull())
        return *mapper;
    ScriptMapper* mapper =
        static_cast<ScriptMapper*>(ProduceObject(kClassScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInSlot(kScriptMapperSlot, mapper);
    return *mapper;
}

void DeleteTestObject(Object* object)
{
    if (object != nullptr)
        DeleteObject(object);
}

std::string TestPassText(const std::string& extra)
{
    // The words "vertex" and "fragment" matter beyond labelling: a test device can tell the stages
    // apart by searching the program text for them.
    return "Pass {\n" + extra +
           "\nProgram \"vp\" { SubProgram \"gles3 \" { \"!!GLES3 vertex\" } }\n"
           "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3 fragment\" } }\n}\n";
}

std::string TestShaderText(const std::string& name, const std::string& properties, const std::string& subShaderExtra,
                           const std::string& tail)
{
    // The tail lands after the subshader's closing brace but still inside the shader block, which
    // is where Fallback and Dependency commands go.
    return "Shader \"" + name + "\" {\nProperties {\n" + properties + "\n}\nSubShader {\n" + subShaderExtra + "\n" +
           TestPassText() + "}\n" + tail + "\n}\n";
}

ScopedLinearColorSpace::ScopedLinearColorSpace()
{
    SetActiveColorSpaceProvider(&LinearColorSpaceForTests);
}

ScopedLinearColorSpace::~ScopedLinearColorSpace()
{
    // Clears the provider instead of putting an earlier one back, so one scope should not be
    // opened inside another.
    SetActiveColorSpaceProvider(nullptr);
}
