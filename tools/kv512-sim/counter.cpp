#include "counter.h"

#include <bit>

TFrame EncodeFrame(float mhz, uint8_t gateCode, uint8_t prescalerCode)
{
    const uint32_t bits = std::bit_cast<uint32_t>(mhz);
    TFrame f{uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits),
             gateCode, prescalerCode, 0};
    uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < FrameSize; ++i)
        sum = uint8_t(sum + f[i]);
    f[FrameSize - 1] = uint8_t(0x100 - sum);
    return f;
}

TCounter::TCounter(const TCounterOptions& options, uint32_t seed)
    : BaseMhz(options.FrequencyMhz), Mhz(options.FrequencyMhz), Drift(options.Drift),
      Gate(options.GateCode), Prescaler(options.PrescalerCode), Random(seed)
{
}

void TCounter::Obey(uint8_t command)
{
    if (command == PrescalerCommand)
        Prescaler = Prescaler % 9 + 1;
    else if (command == GateCommand)
        Gate = (Gate + 1) % 7;
}

TFrame TCounter::NextFrame()
{
    if (Drift) {
        // A slow random walk of a few parts per million, pulled back towards
        // the set frequency, so the last digits move like a real oscillator's.
        std::normal_distribution<double> step(0.0, 4e-6);
        Mhz += Mhz * step(Random) + 0.05 * (BaseMhz - Mhz);
    }
    return EncodeFrame(float(Mhz), uint8_t(Gate), uint8_t(Prescaler));
}
