#pragma once
// The estimated time left of a download, as web requests report it.
#include <cstdint>

// Seconds left at the average rate so far. Times are seconds on the engine's real-time clock
// (ElapsedSecondsSinceStart): the caller passes the start of the transfer and the current time. The
// elapsed time counts as at least 0.1 s. Nothing received yet (a zero rate) gives infinity.
double TransferTimeRemaining(uint64_t receivedBytes, uint64_t expectedBytes, double startTime, double now);
