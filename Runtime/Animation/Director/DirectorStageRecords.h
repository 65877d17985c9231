#pragma once
// The records through which the director manager drives players at its stages: what a player asks
// for (a callback at a stage), what the manager keeps per binding (stage entries to prepare, callback
// records to pass to the callbacks) and the managed callbacks of a scripted playable's class.
#include <cstdint>
#include <cstddef>

#include "Runtime/Mono/ScriptingAPI.h"

class DirectorPlayState;
class DirectorPlayer;
class Playable;

struct DirectorCallbackRecord
{
    DirectorPlayState* playState;
    DirectorPlayer* player;
    uint32_t outputIndex;
    Playable* root;
};

// Called once per stage with all records of the players that asked for it, on the main thread.
typedef void (*DirectorStageCallback)(const DirectorCallbackRecord* records, size_t count);

struct DirectorStageCallbackRequest
{
    DirectorStageCallback callback;
    int32_t stage; // 0-6
};

struct DirectorStageEntry
{
    DirectorPlayState* playState;
    DirectorPlayer* player;
    uint32_t outputIndex;
    Playable* root;
    uint64_t signature;   // at the last preparation
    uint8_t needsMainThread; // a job found a scripted playable in a graph that was job-safe
};

// The managed methods of one class; a null method is absent.
struct DirectorCallbackSet
{
    ScriptingMethodRef prepareFrame;
    ScriptingMethodRef processFrame;
    ScriptingMethodRef onSetTime;
    ScriptingMethodRef onSetPlayState;
};
