#include "display.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kv512 {

namespace {

bool Displayable(float f)
{
    // -0.0 passes (it compares equal to 0); NaN fails every comparison.
    return f >= 0.0f && f < 2147483648.0f;
}

} // namespace

TReading ComposeReading(float frequencyMHz, uint8_t digits)
{
    TReading r;
    if (!Displayable(frequencyMHz))
        return r;
    if (digits < 5 || digits > 7)
        digits = 7;

    int p = 7 - digits;  // leading cells stay dark

    // Every step is held in a float so that each product and difference is
    // rounded to single precision before the next: 0.01 MHz must read
    // 10.00000 kHz, which wider intermediates would turn into 9.999999.
    float f = frequencyMHz;
    if (f < 1.0f) {
        f = f * 1000.0f;
        r.Unit = UnitKHz;
        if (f < 1.0f) {
            f = f * 1000.0f;
            r.Unit = UnitHz;
        }
    }

    const int32_t whole = static_cast<int32_t>(f);
    f = f - static_cast<float>(whole);

    const int32_t n = whole % 1000;
    if (n >= 100)
        r.Cells[p++] = DigitPatterns[n / 100];
    if (n >= 10)
        r.Cells[p++] = DigitPatterns[n / 10 % 10];
    r.Cells[p++] = DigitPatterns[n % 10];
    r.Cells[p - 1] |= DecimalPointBit;

    while (p < 7) {
        f = f * 10.0f;
        // f < 1 before the product, so d <= 9 in single precision.
        const int32_t d = std::min(static_cast<int32_t>(f), 9);
        f = f - static_cast<float>(d);
        r.Cells[p++] = DigitPatterns[d];
    }
    return r;
}

std::string DisplayText(const DisplayCells& cells)
{
    std::string text;
    for (uint8_t cell : cells) {
        const uint8_t segments = cell & static_cast<uint8_t>(~DecimalPointBit);
        if (segments == 0) {
            text += ' ';
        } else {
            const auto* hit = std::find(DigitPatterns.begin(), DigitPatterns.end(), segments);
            if (hit == DigitPatterns.end())
                throw std::logic_error("display cell holds no digit pattern");
            text += static_cast<char>('0' + (hit - DigitPatterns.begin()));
        }
        if (cell & DecimalPointBit)
            text += '.';
    }
    return text;
}

const char* UnitLabel(UnitIndex unit)
{
    switch (unit) {
    case UnitMHz: return "MHz ";
    case UnitKHz: return "kHz ";
    case UnitHz: return "Hz   ";
    }
    return "MHz ";
}

std::string PrescalerLabel(int32_t prescaler)
{
    return std::to_string(prescaler) + "    ";
}

std::string GateLabel(uint32_t gateMs)
{
    return "B: " + std::to_string(gateMs / 1000) + "." + std::to_string(gateMs % 1000 / 100) + " sek  ";
}

std::string TrimRight(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

} // namespace kv512
