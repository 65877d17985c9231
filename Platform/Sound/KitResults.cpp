// Descriptions of the kit's result codes. Codes without a role of their own are reserved so that the table
// keeps one line per code from 0 to 95.
#include "Platform/Sound/SoundKit.h"

namespace
{
// Turns a result code into a fixed English sentence by direct lookup: the code itself is the array
// index, so the order of the entries is their meaning. Indexes without a role share one text, and
// FMOD_ErrorString checks the range before it indexes. Each text is a string literal, so a
// returned pointer stays valid for the whole run and is never freed.
constexpr const char* kReserved = "Reserved result code.";

// The number at the left of a row is the index of its first entry, and the row covers as many
// codes as it has entries: the row marked 11 holds seven, for 11 to 17, and the next starts at 18.
// One entry too many or too few shifts every description after it.
constexpr const char* kDescriptions[zsound::kResultCount] = {
    /* 0 */ "No errors.",
    /* 1 */ kReserved, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved,
    /* 10 */ "Every channel is in use; no channel could be allocated.",
    /* 11 */ kReserved, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved,
    /* 18 */ "Error reading a file, or a file handle that is not valid.",
    /* 19 */ "The file could not be seeked.",
    /* 20 */ kReserved,
    /* 21 */ "The end of the file was reached while reading.",
    /* 22 */ kReserved,
    /* 23 */ "The file was not found.",
    /* 24 */ kReserved,
    /* 25 */ "The data is not in a format the kit can read.",
    /* 26 */ kReserved, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved,
    /* 33 */ "An internal error of the sound kit.",
    /* 34 */ kReserved, kReserved,
    /* 36 */ "The object is not valid: released, ended or never created.",
    /* 37 */ "A parameter passed to the call is not valid.",
    /* 38 */ kReserved, kReserved, kReserved, kReserved, kReserved,
    /* 43 */ "Not enough memory.",
    /* 44 */ kReserved, kReserved, kReserved, kReserved, kReserved, kReserved,
    /* 50 */ "The system is not initialised; call init first.",
    /* 51 */ "The system is already initialised; this call is only valid before init.",
    /* 52 */ "Memory callbacks cannot change while a sound system exists.",
    /* 53 */ kReserved,
    /* 54 */ "The operation could not complete yet; try again later.",
    /* 55 */ kReserved, kReserved, kReserved, kReserved, kReserved,
    /* 60 */ "The output could not be opened.",
    /* 61 */ "The connection would form a loop or is not valid.",
    /* 62 */ kReserved,
    /* 63 */ "A channel group cannot be placed below itself or one of its children.",
    /* 64 */ "The speaker mode or channel count is not valid.",
    /* 65 */ "The output file could not be written.",
    /* 66 */ kReserved, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved,
    /* 74 */ "The operation is not supported by this object.",
    /* 75 */ kReserved, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved,
    /* 84 */ kReserved, kReserved, kReserved, kReserved, kReserved, kReserved,
    /* 90 */ "A failure injected by a test hook.",
    /* 91 */ kReserved, kReserved, kReserved, kReserved, kReserved,
};
// Missing entries would leave null pointers at the end of the array, which this catches at build
// time; surplus entries do not compile anyway. It proves the count, not the order.
static_assert(kDescriptions[zsound::kResultCount - 1] != nullptr, "one description per result code");
} // namespace

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    // As a plain int the code can be tested at both ends: -1 and 96 get the fallback text, while
    // 95 is still in the table.
    int code = int(result);
    if (code < 0 || code >= zsound::kResultCount)
        return "Unknown error.";
    return kDescriptions[code];
}
