#pragma once
// The builder's check that an object is stored as it was described: written, read back into a new
// object of its class and written again, it must give the same bytes. Main thread only.
#include <cstdint>
#include <vector>

class Object;

// Writes object, reads the bytes into scratch and writes that again; true when the read used every
// byte without failing and the two writes agree. The first write is returned in bytes.
bool StreamRoundTrips(Object& object, Object& scratch, std::vector<uint8_t>& bytes);
