// The KV512 counter's wire format: one seven-byte frame per measurement,
// two one-byte commands back. Pure computation, no input or output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// One decoded measurement.
struct TMeasurement {
    float Frequency = 0.0f;  // MHz, IEEE-754 single precision
    uint32_t GateMs = 100;
    int32_t Prescaler = 1;
    uint8_t Digits = 7;      // significant digit cells to show: 5, 6 or 7

    friend bool operator==(const TMeasurement&, const TMeasurement&) = default;
};

inline constexpr std::size_t FrameSize = 7;
using TFrame = std::array<uint8_t, FrameSize>;

// Frame layout: frequency as a big-endian float at 0..3, gate code at 4,
// prescaler code at 5, check byte at 6.
inline constexpr std::size_t FrameGateOffset = 4;
inline constexpr std::size_t FramePrescalerOffset = 5;

struct TGateRow {
    uint32_t GateMs;
    uint8_t Digits;
};

// Indexed by gate code modulo 7: longer gates give more digits.
inline constexpr std::array<TGateRow, 7> GateTable{{
    {100, 5}, {200, 5}, {500, 6}, {1000, 6}, {2000, 6}, {5000, 7}, {10000, 7},
}};

// Indexed by prescaler code minus one: the ratio for code k is 2^(k-1).
inline constexpr std::array<int32_t, 9> PrescalerTable{1, 2, 4, 8, 16, 32, 64, 128, 256};

// A frame carrying a prescaler code outside 1..9 is still shown; its ratio
// is unknown, so it reads as 0 ("1/0" on the display) rather than any real ratio.
inline constexpr int32_t UnknownPrescaler = 0;

inline constexpr uint8_t PrescalerCommand = 'P';
inline constexpr uint8_t GateCommand = 'B';

// A frame is valid when its seven bytes add up to zero modulo 256.
bool IsValidFrame(std::span<const uint8_t, FrameSize> frame);

// Decodes a valid frame. Never fails: every code maps to a defined value.
TMeasurement DecodeFrame(std::span<const uint8_t, FrameSize> frame);
