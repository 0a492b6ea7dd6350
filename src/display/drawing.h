// The reading drawn on a window: seven slanted seven-segment cells in red on
// black, the unit, the prescaler ratio as a fraction and the gate time.
#pragma once

#include "protocol.h"

#include <QFont>
#include <QLine>
#include <QRect>
#include <QColor>
#include <array>

class QPainter;

namespace kv512 {

// Strokes 0..6 (segments a..g) of cell 0 in window pixels; cell i lies
// i * CellPitch pixels further right.
inline constexpr int CellPitch = 55;
inline constexpr int SegmentPenWidth = 6;

inline constexpr std::array<QLine, 7> SegmentLines{{
    {19, 10, 45, 10},  // a, top
    {50, 15, 47, 35},  // b, upper right
    {46, 45, 43, 65},  // c, lower right
    {12, 70, 38, 70},  // d, bottom
    {7, 65, 10, 45},   // e, lower left
    {11, 35, 14, 15},  // f, upper left
    {15, 40, 42, 40},  // g, middle
}};

// The decimal point: an ellipse in the box from (50,68) to (54,72).
inline constexpr QRect DecimalPointBox{50, 68, 4, 4};

inline const QColor LitSegmentColor{255, 0, 0};
inline const QColor UnlitSegmentColor{63, 0, 0};

inline constexpr QPoint UnitLabelPos{399, 7};
inline constexpr QPoint NumeratorLabelPos{389, 35};
inline constexpr QPoint DenominatorLabelPos{406, 55};
inline constexpr QPoint GateLabelPos{30, 80};
inline constexpr QLine FractionBar{392, 73, 415, 40};

// Bold sans-serif, 19 px character height: the labels' and buttons' font.
QFont DisplayFont();

// Draws everything, over what stands there: the background is not cleared,
// but each label paints its own black background, trailing blanks included.
void DrawReading(QPainter& painter, const TMeasurement& measurement);

} // namespace kv512
