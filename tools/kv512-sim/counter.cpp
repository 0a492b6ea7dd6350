#include "counter.h"

namespace kv512 {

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

} // namespace kv512
