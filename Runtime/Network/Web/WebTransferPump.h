#pragma once
// The transfer pump: every running request's transfer lives on one libcurl multi handle, advanced by
// PumpWebTransfers once per frame from the player loop (main thread). A pump never waits for the
// network: it asks the kernel which of the transfers' sockets are ready (one poll() with no timeout),
// lets libcurl move those bytes and run its due timers, runs the requests' callbacks and ends finished
// transfers. With no request alive it costs one atomic read; with transfers that wait for the
// network, about the poll() (3.5 us for ten on the benchmark machine).
#include <cstddef>

// Main thread, once per frame. Also destroys requests whose last reference was dropped on another
// thread since the previous pump.
void PumpWebTransfers();
// Requests alive (created and not yet destroyed), for tests and the shutdown check.
size_t GetLiveWebRequestCount();
// Player shutdown (main thread): destroys queued releases, then frees the multi handle once no
// request is left (a request still held keeps it for its transfer).
void ShutdownWebTransfers();
