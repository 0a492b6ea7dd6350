#include "run_store.h"

#include <bit>

namespace kv512 {

TTimedMeasurement TRunReading::Measurement() const
{
    TTimedMeasurement m;
    m.Frequency = FrequencyMhz;
    m.GateMs = GateMs;
    m.Digits = Digits;
    m.Prescaler = PrescalerCode == 0 ? UnknownPrescaler : PrescalerTable[PrescalerCode - 1];
    m.Arrived = TArrivalTime(std::chrono::microseconds(TimeUs));
    return m;
}

TRunReading RunReadingOf(const TTimedMeasurement& m)
{
    TRunReading r;
    r.TimeUs = m.Arrived.time_since_epoch().count();
    r.FrequencyMhz = m.Frequency;
    r.GateMs = uint16_t(m.GateMs);
    r.Digits = m.Digits;
    r.PrescalerCode = 0;
    for (std::size_t k = 0; k < PrescalerTable.size(); ++k)
        if (PrescalerTable[k] == m.Prescaler)
            r.PrescalerCode = uint8_t(k + 1);
    return r;
}

TRunStore::~TRunStore()
{
    const std::size_t used = (Count() + BlockSize - 1) / BlockSize;
    for (std::size_t b = 0; b < used; ++b)
        delete[] Blocks[b];
}

bool TRunStore::Append(const TRunReading& reading)
{
    const std::size_t n = Size.load(std::memory_order_relaxed);
    const std::size_t block = n / BlockSize;
    if (block >= MaxBlocks)
        return false;
    if (n % BlockSize == 0)
        Blocks[block] = new TRunReading[BlockSize];
    Blocks[block][n % BlockSize] = reading;
    Size.store(n + 1, std::memory_order_release);
    return true;
}

std::size_t TRunStore::BytesHeld() const
{
    const std::size_t n = Count();
    return (n + BlockSize - 1) / BlockSize * BlockSize * sizeof(TRunReading);
}

}  // namespace kv512
