// zentu-player: the program entry. Reads the command line and runs the headless shell.
#include <cstdio>
#include <string>

#include "Classes/Zentu/HeadlessPlayer.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"

int main(int argc, char** argv)
{
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerOptions(argc - 1, argv + 1, options, error))
    {
        std::fprintf(stderr, "zentu-player: %s\n%s", error.c_str(), PlayerUsage());
        return 2;
    }
    if (options.showHelp)
    {
        std::fputs(PlayerUsage(), stdout);
        return 0;
    }
    RuntimeInitialize();
    StoreCommandLine(argc, argv);
    return RunHeadlessPlayer(options);
}
