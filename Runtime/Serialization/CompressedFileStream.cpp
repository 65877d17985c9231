/*
 * Turns compressed blocks into payload bytes as they arrive. The first Write parses the stream
 * header, which sizes the decoder and creates the output buffer; that call and later ones then
 * decode one window at a time and hand each to OnDecompressedData, which passes it on to the file
 * extraction. The processed count is both the progress shown to callers and the payload position
 * of the next window, so the order of its updates matters. A decoding error or an abort makes
 * later writes return at once.
 */
#include "Runtime/Serialization/CompressedFileStream.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Serialization/WebArchive.h"

CompressedFileStream::~CompressedFileStream()
{
    ReleaseDecoder();
}

bool CompressedFileStream::ReadStreamHeader(const uint8_t*& bytes, size_t& count)
{
    // A header split over two blocks is not collected: fewer than 13 bytes in the first block is
    // an error.
    if (count < kLzmaStreamHeaderSize)
    {
        SetError(FormatString("Invalid Zentu Web File (LZMA header to short, got %d, needed %d).", int(count),
                              int(kLzmaStreamHeaderSize))
                     .c_str());
        return false;
    }
    // Only the low 32 bits of the size field count: payloads stay below 4 GiB.
    uint32_t size = uint32_t(bytes[5]) | (uint32_t(bytes[6]) << 8) | (uint32_t(bytes[7]) << 16) |
                    (uint32_t(bytes[8]) << 24);
    // The limit is tested before Allocate, so a header that claims too large a payload costs no
    // decoder memory and is reported as a memory error.
    int error = size > GetWebArchiveLimits().maxDecompressedSize ? int(kLzmaErrorMemory)
                                                                  : m_Decoder.Allocate(bytes, size);
    if (error != kLzmaErrorNone)
    {
        SetError(FormatString("Invalid Zentu Web File (Couldn't Decode LZMA Header, Error %d, props: "
                              "%02x%02x%02x%02x%02x)",
                              error, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4])
                     .c_str());
        return false;
    }
    m_TotalSize.store(size, std::memory_order_relaxed);
    m_OutputBuffer = static_cast<uint8_t*>(
        AllocateWithLabel(kOutputBufferSize, 16, kMemFile, kAllocateNone, __FILE__, __LINE__));
    // Both parameters are references, so Write goes on with the first compressed byte after the
    // header.
    bytes += kLzmaStreamHeaderSize;
    count -= kLzmaStreamHeaderSize;
    return true;
}

void CompressedFileStream::Write(const uint8_t* bytes, size_t count)
{
    if (m_Aborted || HasError())
        return;
    if (!m_Decoder.IsReady() && !m_DecoderFinished && !ReadStreamHeader(bytes, count))
        return;
    // The loop can go on with no input left, because input already consumed may still yield
    // output; it stops for more input only when a pass produced nothing.
    while (!m_DecoderFinished)
    {
        uint64_t processed = GetProcessedSize();
        // Never asks for more than the payload still lacks: with a total of 600000 and full
        // windows the sizes are 262144, 262144 and 75712. A window of 0 ends decoding without
        // calling the decoder.
        uint64_t window = std::min<uint64_t>(kOutputBufferSize, GetTotalSize() - processed);
        size_t consumed = 0, produced = 0;
        LzmaDecoder::Result result = window == 0 ? LzmaDecoder::kDecodeEnd
                                                 : m_Decoder.Decode(bytes, count, m_OutputBuffer, size_t(window),
                                                                    consumed, produced);
        if (result == LzmaDecoder::kDecodeError)
        {
            SetError("Invalid Zentu Web File (Decompression Failure).");
            return;
        }
        bytes += consumed;
        count -= consumed;
        if (produced > 0)
        {
            // Must run before the count is advanced, since the handler reads GetProcessedSize() as
            // the position of this window's first byte.
            OnDecompressedData(produced);
            m_ProcessedSize.store(processed + produced, std::memory_order_relaxed);
        }
        // Trailing input after the last payload byte is ignored.
        if (result == LzmaDecoder::kDecodeEnd || GetProcessedSize() == GetTotalSize())
            m_DecoderFinished = true;
        else if (produced == 0 && (count == 0 || consumed == 0))
            break; // more input needed
    }
}

void CompressedFileStream::Finish()
{
    if (FinishFiles())
        ReleaseDecoder();
}

void CompressedFileStream::Abort()
{
    m_Aborted = true;
    ReleaseDecoder();
}

void CompressedFileStream::ReleaseDecoder()
{
    // Finish, Abort and the destructor all come here, so it can run more than once for a stream;
    // the cleared pointer keeps a later run from freeing the same buffer again.
    m_Decoder.Release();
    FreeWithLabel(m_OutputBuffer, kMemFile);
    m_OutputBuffer = nullptr;
}

void CompressedFileStreamMemory::OnDecompressedData(size_t count)
{
    ProcessPayloadBlock(GetOutputBuffer(), count, GetProcessedSize());
}
