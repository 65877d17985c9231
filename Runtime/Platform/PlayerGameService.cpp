/*
 * Owns the player's single game service and lends it to the game-service requests as a raw
 * pointer. Starting replaces any running service, and a failed start with a store file is followed
 * by a second one without it. Events are applied to the running service, with failures logged.
 */
#include "Runtime/Platform/PlayerGameService.h"

#include <sys/stat.h>

#include <memory>
#include <string>

#include "Platform/GameService/GameService.h"
#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Platform/GameCenterServices.h"

namespace
{
const char* const kGameServiceStoreName = "GameService.db";

std::unique_ptr<gameservice::GameService> s_PlayerGameService;

std::string GameServiceStorePath()
{
    const char* folder = AppGetLibraryPath();
    if (folder == nullptr || *folder == 0)
        return {};
    // The result is ignored because mkdir also fails when the folder already exists, which is the
    // normal case after the first launch.
    mkdir(folder, 0755);
    return std::string(folder) + "/" + kGameServiceStoreName;
}
} // namespace

void StartPlayerGameService(bool available, const char* systemVersion)
{
    StopPlayerGameService();
    gameservice::GameServiceSettings settings;
    settings.available = available;
    settings.storePath = available ? GameServiceStorePath() : std::string();
    s_PlayerGameService = std::make_unique<gameservice::GameService>(settings);
    std::string error;
    // The retry makes sense only if a store path was in use; an unavailable service has none and
    // is installed as it is.
    if (!s_PlayerGameService->Start(error) && !settings.storePath.empty())
    {
        ErrorString(FormatString("The game service keeps its data in memory only: %s", error.c_str()).c_str());
        settings.storePath.clear();
        s_PlayerGameService = std::make_unique<gameservice::GameService>(settings);
        s_PlayerGameService->Start(error);
    }
    SetGameCenterService(s_PlayerGameService.get(), systemVersion);
}

void ApplyPlayerGameServiceEvent(const char* text)
{
    std::string error;
    if (s_PlayerGameService == nullptr)
        WarningString("A game-service event arrived, but the player has no game service.");
    else if (!s_PlayerGameService->ApplyEvent(text != nullptr ? text : "", error))
        ErrorString(FormatString("gameservice: %s", error.c_str()).c_str());
}

void StopPlayerGameService()
{
    if (s_PlayerGameService == nullptr)
        return;
    // Uninstalled before it is destroyed, so the requests never hold a pointer to a dead service.
    SetGameCenterService(nullptr, nullptr);
    s_PlayerGameService.reset();
}
