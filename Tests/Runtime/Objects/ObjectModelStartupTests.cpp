#include <gtest/gtest.h>

#include <string>

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Messages.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
ClassModuleSet ModuleBit(ClassModule module)
{
    return ClassModuleSet(1) << module;
}

TEST(ObjectModelStartup, TheObjectModelsOwnClassesAreComplete)
{
    EXPECT_NE(0u, GetBuiltClassModules() & ModuleBit(kClassModuleObjects));
    ConsoleCapture console;
    EXPECT_EQ(0, ReportMissingClassImplementations(ModuleBit(kClassModuleObjects))) << console.Text();
}

// This program is not built with the camera library: were it, its graphics settings, GUI textures and
// halos would have no way to be produced (the component tests attach their own flare layer), and
// start-up says so instead of leaving a slot that silently stays empty.
TEST(ObjectModelStartup, AConcreteClassOfABuiltModuleWithoutImplementationIsReported)
{
    EXPECT_EQ(0u, GetBuiltClassModules() & ModuleBit(kClassModuleCamera));
    ConsoleCapture console;
    EXPECT_EQ(3, ReportMissingClassImplementations(ModuleBit(kClassModuleCamera)));
    EXPECT_NE(std::string::npos,
              console.Text().find("Class 'GraphicsSettings' (30) of the Camera module has no implementation"))
        << console.Text();
    EXPECT_NE(std::string::npos,
              console.Text().find("Class 'GUITexture' (131) of the Camera module has no implementation"))
        << console.Text();
}

TEST(ObjectModelStartup, AModuleCannotAttachAClassTheTableGivesToAnother)
{
    ConsoleCapture console;
    BeginClassModuleRegistration(kClassModuleObjects);
    AttachClassImplementation(kClassGraphicsSettings, {&ProduceClassInstance<EditorExtension>,
                                                       int(sizeof(EditorExtension)), nullptr, nullptr, nullptr});
    EndClassModuleRegistration();
    EXPECT_NE(std::string::npos, console.Text().find("Class 'GraphicsSettings' (30) is attached by the Objects "
                                                     "module, but the class table gives it to the Camera module"))
        << console.Text();
    EXPECT_EQ(3, ReportMissingClassImplementations(ModuleBit(kClassModuleCamera))) << "nothing was attached";
}

// The message handler exists before the classes' initialise callbacks run, so the handlers they register
// are kept, and the tables are built at the end of start-up.
TEST(ObjectModelStartup, HandlersRegisteredByClassInitialisationAreInTheTables)
{
    ASSERT_NE(nullptr, GetMessageHandlerTable());
    ASSERT_GE(kOnTransformChanged.messageID, 0);
    EXPECT_TRUE(GetMessageHandlerTable()->HasMessageCallback(kOnTransformChanged.messageID, kClassRectTransform));
    EXPECT_FALSE(GetMessageHandlerTable()->HasMessageCallback(kOnTransformChanged.messageID, kClassTransform));
}
} // namespace
