#pragma once
// The player's game service: the local stand-in made at launch from the device profile (whether the
// device has the service, its system version), keeping its store "GameService.db" in the library
// folder (in memory when that cannot be opened), and installed for the game-service requests. The
// input timeline's "gameservice" events reach it through ApplyPlayerGameServiceEvent.
//
// Main thread: the shell starts it before the engine, stops it when the run loop has ended.

void StartPlayerGameService(bool available, const char* systemVersion);
// The text of a "gameservice" event (GameService::ApplyEvent lists the words); others are logged.
void ApplyPlayerGameServiceEvent(const char* text);
// Uninstalls the service and lets its last completions finish.
void StopPlayerGameService();
