#pragma once
// The web-request library's start-up: registers the natives of the managed WWW and Network and
// installs the coroutine wait on a request. Called once by the player's module initialisation,
// before any script runs.
void RegisterWebModule();
