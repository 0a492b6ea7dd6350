// The simulated counter's state: what it measures, its gate and prescaler
// codes, and the frames it sends. Pure computation.
#pragma once

#include "protocol.h"

#include <cstdint>
#include <random>

namespace kv512 {

struct TCounterOptions {
    double FrequencyMhz = 12.5;
    bool Drift = false;
    int GateCode = 3;       // 0..6
    int PrescalerCode = 1;  // 1..9
};

class TCounter {
public:
    TCounter(const TCounterOptions& options, uint32_t seed);

    // A command byte from the computer: "P" steps the prescaler code
    // 1 -> 2 -> ... -> 9 -> 1, "B" the gate code 0 -> ... -> 6 -> 0. Others are ignored.
    void Obey(uint8_t command);

    // The frame of the next measurement (drifting the frequency when asked).
    TFrame NextFrame();

    int GateCode() const { return Gate; }
    int PrescalerCode() const { return Prescaler; }
    uint32_t GateMs() const { return GateTable[Gate].GateMs; }

private:
    const double BaseMhz;
    double Mhz;
    const bool Drift;
    int Gate;
    int Prescaler;
    std::mt19937 Random;
};

} // namespace kv512
