// The deflate and CRC-32 side of the zip container, on zlib: compression
// at level 6, one inflater for whole and partial reads, and deflate streams
// that a later write continues instead of compressing everything again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/Stream.h"

namespace mirvex {

std::uint32_t Crc32Of(const void* data, std::size_t size);
// The CRC-32 of the bytes behind `crc` followed by `data`.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size);

// Deflates `size` bytes into a raw deflate stream at level 6; empty when
// zlib fails.
TBytes DeflateRaw(const void* data, std::size_t size);

// A raw deflate stream at level 6 that ends with a flush point (an empty
// stored block) and then an empty final block, the two bytes 03 00. Cutting
// those two bytes off leaves a stream that another one can follow. The
// stream's back-references may reach into `history`, the content that the
// stream continues (its last 32 KiB are used; none for a fresh stream).
TBytes DeflateContinuable(const std::uint8_t* data, std::size_t size, const std::uint8_t* history,
                          std::size_t historySize);

// Inflates a raw deflate stream fed in pieces. The output stops at `limit`
// bytes; one more byte of room tells a stream that goes on beyond it.
class TInflater {
public:
    enum class TResult { More, Ended, Full, Damaged };

    // `trackFlushPoint`: remember whether the stream ends as
    // DeflateContinuable writes it (see FlushPoint).
    TInflater(std::size_t limit, bool trackFlushPoint);
    ~TInflater();
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    bool Started() const { return m_started; }
    // Feeds compressed bytes. More: wants more input; Ended: the stream
    // ended; Full: the limit was reached first; Damaged: not deflate data.
    TResult Feed(const std::uint8_t* data, std::size_t size);
    TBytes& Output() { return m_out; }
    std::uint64_t InputUsed() const;
    // The offset in the stream of the byte-aligned block boundary that
    // comes right before a last, empty final block, or -1 when the stream
    // did not end that way. Valid once Feed returned Ended.
    std::int64_t FlushPoint() const { return m_flushPoint; }

private:
    struct State;
    State* m_state;
    bool m_started = false;
    bool m_track;
    std::size_t m_limit;
    TBytes m_out;
    std::int64_t m_boundary = -1;
    std::int64_t m_flushPoint = -1;
};

}  // namespace mirvex
