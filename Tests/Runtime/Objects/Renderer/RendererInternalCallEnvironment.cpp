// The renderer natives' test program: the natives environment with the renderer library's classes, the
// test renderer in MeshRenderer's place, a plain named object in Material's place and the renderer
// module's natives.
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/Renderer/RendererModule.h"
#include "Runtime/Objects/Renderer/RendererModuleClasses.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"
#include "Tests/Runtime/Objects/Renderer/RendererTestSupport.h"

namespace
{
class StandInMaterial : public NamedObject
{
public:
    StandInMaterial(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassMaterial; }
};

void RegisterRendererNativesProgramClasses()
{
    RegisterRendererModuleClasses();
    AttachTestRendererClass();
    AttachClassImplementation(kClassMaterial, {&ProduceClassInstance<StandInMaterial>, int(sizeof(StandInMaterial)),
                                               nullptr, nullptr, nullptr});
}

const bool s_RendererNativesEnvironment =
    AddNativesTestEnvironment({&RegisterRendererNativesProgramClasses, &RegisterRendererModule, nullptr, nullptr});
} // namespace
