// The writes of one in-place change of an archive, recorded through the
// container's write hook, and the file images that the change leaves when
// it is cut off: after any byte of any write, or by a power cut that keeps
// only some sectors of the writes made since the last sync.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "package/ZipArchive.h"

namespace mirvex {

struct TRecordedWrite {
    TZipWrite::TKind Kind;
    std::uint64_t Offset;  // Write: where; Truncate: the new size
    TBytes Data;
};

// Runs `change` with every write it makes recorded (and made).
inline std::vector<TRecordedWrite> RecordWrites(const std::function<void()>& change) {
    std::vector<TRecordedWrite> writes;
    SetZipWriteHook([&](const TZipWrite& w) {
        writes.push_back({w.Kind, w.Offset, TBytes(w.Data, w.Data + w.Size)});
        return true;
    });
    change();
    SetZipWriteHook(nullptr);
    return writes;
}

inline void ApplyWrite(TBytes& image, const TRecordedWrite& w, std::size_t from, std::size_t to) {
    if (w.Kind == TZipWrite::TKind::Truncate) {
        image.resize(static_cast<std::size_t>(w.Offset));
        return;
    }
    if (w.Kind != TZipWrite::TKind::Write || from >= to) return;
    const auto end = static_cast<std::size_t>(w.Offset) + to;
    if (image.size() < end) image.resize(end);  // a hole reads as zeros
    std::copy(w.Data.begin() + static_cast<std::ptrdiff_t>(from), w.Data.begin() + static_cast<std::ptrdiff_t>(to),
              image.begin() + static_cast<std::ptrdiff_t>(w.Offset + from));
}

// The image after the writes before `op` and the first `bytes` bytes of
// write `op`: a process killed in the middle of a write.
inline TBytes CutImage(TBytes image, const std::vector<TRecordedWrite>& writes, std::size_t op, std::size_t bytes) {
    for (std::size_t i = 0; i < op && i < writes.size(); ++i) ApplyWrite(image, writes[i], 0, writes[i].Data.size());
    if (op < writes.size()) ApplyWrite(image, writes[op], 0, std::min(bytes, writes[op].Data.size()));
    return image;
}

// The image after a power cut right before write `op`: everything up to
// the last sync before it is on the disk; of each write since, only the
// 512-byte sectors `rng` picks, and a truncation only when it picks so.
inline TBytes PowerCutImage(TBytes image, const std::vector<TRecordedWrite>& writes, std::size_t op, std::mt19937& rng) {
    std::size_t synced = 0;
    for (std::size_t i = 0; i < op && i < writes.size(); ++i)
        if (writes[i].Kind == TZipWrite::TKind::Sync) synced = i + 1;
    for (std::size_t i = 0; i < synced; ++i) ApplyWrite(image, writes[i], 0, writes[i].Data.size());
    for (std::size_t i = synced; i < op && i < writes.size(); ++i) {
        const TRecordedWrite& w = writes[i];
        if (w.Kind == TZipWrite::TKind::Truncate) {
            if (rng() % 2) ApplyWrite(image, w, 0, 0);
            continue;
        }
        // Disk sectors lie at multiples of 512 in the file.
        for (std::size_t at = 0; at < w.Data.size();) {
            const std::size_t next = std::min<std::size_t>(w.Data.size(), 512 - (w.Offset + at) % 512 + at);
            if (rng() % 2) ApplyWrite(image, w, at, next);
            at = next;
        }
    }
    return image;
}

}  // namespace mirvex
