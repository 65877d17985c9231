// zentu-player: the program entry.
#include "Classes/Zentu/ShellProgram.h"

int main(int argc, char** argv)
{
    return RunShellProgram(argc, argv);
}
