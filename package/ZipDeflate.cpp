// Deflate, inflate and CRC-32 for the zip container.
#include "ZipDeflate.h"

#include <zlib.h>

#include <algorithm>

namespace mirvex {

std::uint32_t Crc32Of(const void* data, std::size_t size) { return Crc32Update(0, data, size); }

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), size));
}

TBytes DeflateRaw(const void* data, std::size_t size) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    TBytes out(deflateBound(&z, static_cast<uLong>(size)));
    z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : TBytes{};
}

TBytes DeflateContinuable(const std::uint8_t* data, std::size_t size, const std::uint8_t* history,
                          std::size_t historySize) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    const std::size_t window = std::min<std::size_t>(historySize, 32768);
    if (window > 0 && deflateSetDictionary(&z, history + historySize - window, static_cast<uInt>(window)) != Z_OK) {
        deflateEnd(&z);
        return {};
    }
    // The flush adds an empty stored block (at most 5 bytes with its
    // header bits), the final block two more.
    TBytes out(deflateBound(&z, static_cast<uLong>(size)) + 16);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_SYNC_FLUSH);
    if (rc == Z_OK && z.avail_in == 0) rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : TBytes{};
}

struct TInflater::State {
    z_stream Z{};
    // Where the last byte-aligned block boundary of a non-final block lay.
    std::int64_t BoundaryIn = -1;
    std::uint64_t BoundaryOut = 0;
};

TInflater::TInflater(std::size_t limit, bool trackFlushPoint)
    : m_state(new State), m_track(trackFlushPoint), m_limit(limit) {
    m_started = inflateInit2(&m_state->Z, -15) == Z_OK;
    // One byte beyond the limit shows a stream that does not stop there.
    m_out.resize(limit + 1);
}

TInflater::~TInflater() {
    if (m_started) inflateEnd(&m_state->Z);
    delete m_state;
}

std::uint64_t TInflater::InputUsed() const { return m_state->Z.total_in; }

TInflater::TResult TInflater::Feed(const std::uint8_t* data, std::size_t size) {
    if (!m_started) return TResult::Damaged;
    z_stream& z = m_state->Z;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    for (;;) {
        if (z.total_out >= m_out.size()) return TResult::Full;
        z.next_out = m_out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(m_out.size() - z.total_out);
        // Z_BLOCK stops at every block boundary, which is where a flush
        // point can be seen; it decodes as fast as Z_NO_FLUSH in between.
        const int rc = inflate(&z, m_track ? Z_BLOCK : Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            // A continuable stream: an empty final block of two bytes right
            // after a byte-aligned boundary, and nothing more.
            if (m_track && m_state->BoundaryIn >= 0 && m_state->BoundaryOut == z.total_out &&
                static_cast<std::uint64_t>(m_state->BoundaryIn) + 2 == z.total_in)
                m_flushPoint = m_state->BoundaryIn;
            m_out.resize(z.total_out);
            return TResult::Ended;
        }
        // No progress: more input is needed, or the output is full.
        if (rc == Z_BUF_ERROR) {
            if (z.avail_in == 0) return TResult::More;
            if (z.avail_out == 0) continue;
            return TResult::Damaged;
        }
        if (rc != Z_OK) return TResult::Damaged;
        // data_type: unused bits of the last byte, +64 inside the final
        // block, +128 at a block boundary. Z_OK with all input used goes
        // round once more: the stream's end is only reported then.
        if (m_track && (z.data_type & 128) && !(z.data_type & 64) && (z.data_type & 7) == 0) {
            m_state->BoundaryIn = static_cast<std::int64_t>(z.total_in);
            m_state->BoundaryOut = z.total_out;
        }
    }
}

}  // namespace mirvex
