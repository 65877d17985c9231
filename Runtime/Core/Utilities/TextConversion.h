#pragma once
// Conversion between the engine's UTF-8 strings and the UTF-16 text of managed strings and text
// layout. UTF8ToUTF16 refuses ill-formed UTF-8 as a whole, but writes each character beyond U+FFFF
// as the one unit 0xFFFD instead of a surrogate pair, so it never writes more units than it reads
// bytes. UTF16ToUTF8 accepts every input; a lone surrogate becomes the three-byte form of its value.
// Single pass, no allocation, no state between calls; callable from any thread.
#include <cstdint>

enum UTFConversionResult
{
    kUTFConversionOK = 0,
    kUTFSourceExhausted = 1, // the input ends inside a multi-byte sequence
    kUTFTargetExhausted = 2, // the next character does not fit before the output end
    kUTFSourceIllegal = 3    // ill-formed input
};

// Decodes UTF-8 from *input up to inputEnd into *output, one unit per character. Returns 0, 1 or 3;
// on every return both cursors are stored back, the input cursor at the first byte not converted.
// The output has no end: it needs room for one unit per input byte.
UTFConversionResult DecodeUTF8Span(const uint8_t** input, const uint8_t* inputEnd, uint16_t** output);
// Encodes UTF-16 from *input up to inputEnd into *output, never past outputEnd. Returns 0 or 2.
UTFConversionResult EncodeUTF16Span(const uint16_t** input, const uint16_t* inputEnd, uint8_t** output,
                                    uint8_t* outputEnd);
// True when the length (1 to 4) bytes at first form one shortest-form UTF-8 character of at most
// U+10FFFF that is not a surrogate.
bool IsWellFormedUTF8Sequence(const uint8_t* first, int length);

// output needs room for length units. Ill-formed input: false with a count of 0. A sequence cut off
// by the end of the input is dropped and what came before is kept (true). A negative length is
// refused like ill-formed input.
bool UTF8ToUTF16(const char* bytes, int length, uint16_t* output, int* outCount);
// output needs room for 4 bytes per input unit; converts the whole input of any count of 0 or more.
bool UTF16ToUTF8(const uint16_t* units, int count, char* output, int* outLength);

// The name under which the core's own callers (UTF16String) know UTF8ToUTF16.
inline bool ConvertUTF8ToUTF16(const char* bytes, int length, uint16_t* output, int* outCount)
{
    return UTF8ToUTF16(bytes, length, output, outCount);
}
