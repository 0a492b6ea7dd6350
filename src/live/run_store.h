// The readings of one run, held compactly as they arrive: the arrival time,
// the frequency as the counter sent it (single precision) and the gate,
// digits and prescaler, 16 bytes a reading. Kept in fixed blocks, so growing
// never copies what is held and a run of ten million readings costs 160 MB
// with no peak above it.
//
// Threads: one writer (the user-interface thread's intake) appends; any
// number of readers may read the first Count() readings at the same time,
// from any thread. A reading, once counted, never changes. Clearing is not a
// store's business: a new run is a new store, and readers keep the old one
// alive through their shared_ptr as long as they need it.
#pragma once

#include "protocol.h"
#include "timed_measurement.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kv512 {

struct TRunReading {
    int64_t TimeUs = 0;  // arrival, microseconds since 1970-01-01 UTC
    float FrequencyMhz = 0;
    uint16_t GateMs = 0;
    uint8_t Digits = 0;
    uint8_t PrescalerCode = 0;  // k for the ratio 2^(k-1), 0 when unknown

    TTimedMeasurement Measurement() const;
};
static_assert(sizeof(TRunReading) == 16);

TRunReading RunReadingOf(const TTimedMeasurement& measurement);

class TRunStore {
public:
    static constexpr std::size_t BlockSize = std::size_t(1) << 16;  // readings per block (1 MiB)
    static constexpr std::size_t MaxBlocks = 8192;                  // 536 million readings at most

    // Not "= default": that would have make_shared zero the table. Inline,
    // so the monitor's start runs none of the chart's code.
    TRunStore() {}
    ~TRunStore();
    TRunStore(const TRunStore&) = delete;
    TRunStore& operator=(const TRunStore&) = delete;

    // The writer only. Returns false (and keeps nothing) once the store is full.
    bool Append(const TRunReading& reading);

    // Readings 0 .. Count() - 1 may be read from any thread.
    std::size_t Count() const { return Size.load(std::memory_order_acquire); }
    const TRunReading& operator[](std::size_t i) const { return Blocks[i / BlockSize][i % BlockSize]; }

    // Calls visit(const TRunReading*, std::size_t n) for consecutive pieces of
    // readings [begin, end), block by block.
    template <typename Visit>
    void ForEachPiece(std::size_t begin, std::size_t end, Visit&& visit) const
    {
        while (begin < end) {
            const std::size_t block = begin / BlockSize, at = begin % BlockSize;
            const std::size_t n = std::min(end - begin, BlockSize - at);
            visit(Blocks[block] + at, n);
            begin += n;
        }
    }

    // Bytes held for readings (whole blocks).
    std::size_t BytesHeld() const;

private:
    // Only the blocks below Count() rounded up are set: the table (64 KiB)
    // is left untouched, so a run of a few readings holds one page of it.
    TRunReading* Blocks[MaxBlocks];
    std::atomic<std::size_t> Size{0};
};

}  // namespace kv512
