/*
 * Converts between UTF-8 and UTF-16 in two span functions that advance the caller's pointers, with
 * two wrappers that take lengths and report counts. When a span function stops early, its pointers
 * stand after the last complete character, so the caller can see what was consumed and written. No
 * terminating zero is read or written.
 */
#include "Runtime/Core/Utilities/TextConversion.h"

#include <array>
#include <cstddef>

namespace
{
// Trailing bytes announced by each lead byte. 0x80-0xBF count as single bytes here and are refused
// by the well-formedness check; 0xF8-0xFF announce the five- and six-byte forms that no longer exist.
constexpr std::array<uint8_t, 256> MakeTrailingByteCounts()
{
    std::array<uint8_t, 256> counts{};
    for (int b = 0; b < 256; ++b)
        counts[b] = b < 0xC0 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : b < 0xFC ? 4 : 5;
    return counts;
}
// Computed at compile time, so it can be used during static initialisation.
constexpr std::array<uint8_t, 256> kTrailingByteCounts = MakeTrailingByteCounts();

// Value bits of a lead byte, by trailing byte count.
constexpr uint8_t kLeadValueMask[4] = {0x7F, 0x1F, 0x0F, 0x07};
// Marks of a lead byte, by encoded byte count - 1.
constexpr uint8_t kLeadMarks[4] = {0x00, 0xC0, 0xE0, 0xF0};

constexpr uint32_t kReplacementCharacter = 0xFFFD;
} // namespace

// The caller must make sure that length bytes are readable, and takes length from the lead byte's
// table entry plus one.
bool IsWellFormedUTF8Sequence(const uint8_t* s, int length)
{
    if (length < 1 || length > 4)
        return false;
    if (length >= 4 && (s[3] < 0x80 || s[3] > 0xBF))
        return false;
    if (length >= 3 && (s[2] < 0x80 || s[2] > 0xBF))
        return false;
    if (length >= 2)
    {
        uint8_t b = s[1];
        if (b > 0xBF)
            return false;
        switch (s[0])
        {
        case 0xE0: // overlong three-byte forms
            // With 0xA0 the value starts at 0x800, the first that needs three bytes; 0x9F would
            // reach only 0x7FF.
            if (b < 0xA0)
                return false;
            break;
        case 0xED: // encoded surrogates
            if (b > 0x9F)
                return false;
            break;
        case 0xF0: // overlong four-byte forms
            if (b < 0x90)
                return false;
            break;
        case 0xF4: // above U+10FFFF
            if (b > 0x8F)
                return false;
            break;
        default:
            if (b < 0x80)
                return false;
        }
    }
    // Refuses lone trailing bytes, 0xC0 and 0xC1, which could only encode values below 0x80, and
    // leads above 0xF4.
    return s[0] < 0x80 || (s[0] >= 0xC2 && s[0] <= 0xF4);
}

// Has no output limit: each character takes at least one byte and gives exactly one unit, so room
// for as many units as input bytes is enough. Characters above U+FFFF become one U+FFFD.
UTFConversionResult DecodeUTF8Span(const uint8_t** input, const uint8_t* inputEnd, uint16_t** output)
{
    const uint8_t* in = *input;
    uint16_t* out = *output;
    UTFConversionResult result = kUTFConversionOK;
    while (in < inputEnd)
    {
        int trailing = kTrailingByteCounts[*in];
        // Must come before the check below, which reads all trailing bytes.
        if (trailing >= inputEnd - in)
        {
            result = kUTFSourceExhausted;
            break;
        }
        if (!IsWellFormedUTF8Sequence(in, trailing + 1))
        {
            result = kUTFSourceIllegal;
            break;
        }
        // Passing the check means trailing is at most 3, within the mask table. C3 A9 gives 3,
        // then 3 << 6 | 0x29, which is 0xE9.
        uint32_t character = *in++ & kLeadValueMask[trailing];
        for (int i = 0; i < trailing; ++i)
            character = character << 6 | (*in++ & 0x3F);
        *out++ = uint16_t(character > 0xFFFF ? kReplacementCharacter : character);
    }
    *input = in;
    *output = out;
    return result;
}

UTFConversionResult EncodeUTF16Span(const uint16_t** input, const uint16_t* inputEnd, uint8_t** output,
                                    uint8_t* outputEnd)
{
    const uint16_t* in = *input;
    uint8_t* out = *output;
    UTFConversionResult result = kUTFConversionOK;
    while (in < inputEnd)
    {
        uint32_t character = in[0];
        int consumed = 1;
        // A pair such as D83D DE00 becomes 0xF400 + 0x200 + 0x10000 = 0x1F600. A surrogate without
        // its partner is encoded alone as three bytes.
        if (character >= 0xD800 && character <= 0xDBFF && in + 1 < inputEnd && in[1] >= 0xDC00 && in[1] <= 0xDFFF)
        {
            character = ((character - 0xD800) << 10) + (in[1] - 0xDC00) + 0x10000;
            consumed = 2;
        }
        int count = character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
        // Tested before the first byte is written, so a character is never split at the end of the
        // output.
        if (outputEnd - out < count)
        {
            result = kUTFTargetExhausted;
            break;
        }
        // U+20AC takes three bytes: 2 | 0xE0 gives E2, and the following six-bit groups give 82
        // and AC.
        out[0] = uint8_t((character >> (6 * (count - 1))) | kLeadMarks[count - 1]);
        for (int i = 1; i < count; ++i)
            out[i] = uint8_t(0x80 | ((character >> (6 * (count - 1 - i))) & 0x3F));
        out += count;
        in += consumed;
    }
    *input = in;
    *output = out;
    return result;
}

bool UTF8ToUTF16(const char* bytes, int length, uint16_t* output, int* outCount)
{
    if (length < 0)
    {
        *outCount = 0;
        return false;
    }
    const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes);
    uint16_t* out = output;
    // Only an illegal sequence fails; one cut off by the end of the input is left out and the call
    // still succeeds. After a failure output may hold units although the count is 0.
    if (DecodeUTF8Span(&in, in + length, &out) == kUTFSourceIllegal)
    {
        *outCount = 0;
        return false;
    }
    *outCount = int(out - output);
    return true;
}

bool UTF16ToUTF8(const uint16_t* units, int count, char* output, int* outLength)
{
    if (count < 0)
    {
        *outLength = 0;
        return false;
    }
    const uint16_t* in = units;
    uint8_t* out = reinterpret_cast<uint8_t*>(output);
    // The result can be ignored: a single unit needs at most three bytes and a pair four, so this
    // limit is never reached. The caller's buffer must hold 3 * count bytes.
    EncodeUTF16Span(&in, in + count, &out, out + 4 * size_t(count));
    *outLength = int(out - reinterpret_cast<uint8_t*>(output));
    return true;
}
