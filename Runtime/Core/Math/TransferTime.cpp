/*
 * Extrapolates the average rate: 300 of 400 bytes in 3 s leave 100 bytes at 100 per second, so 1
 * s.
 */
#include "Runtime/Core/Math/TransferTime.h"

#include <algorithm>

double TransferTimeRemaining(uint64_t receivedBytes, uint64_t expectedBytes, double startTime, double now)
{
    double elapsed = std::max(now - startTime, 0.1);
    double rate = double(receivedBytes) / elapsed;
    // Compared before subtracting, because the unsigned difference would wrap if more arrived than
    // expected.
    double remaining = expectedBytes > receivedBytes ? double(expectedBytes - receivedBytes) : 0.0;
    return remaining / rate;
}
