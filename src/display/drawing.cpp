#include "drawing.h"

#include "display.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

namespace kv512 {

QFont DisplayFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(19);
    return font;
}

namespace {

// Text with an opaque black background from its top-left corner, so a
// shorter label fully covers a longer one drawn there before. The background
// reaches past the advance by the font's largest overhang: the trailing
// blanks alone would leave the edge of a longer label's last letter.
void DrawLabel(QPainter& painter, QPoint topLeft, const QString& text)
{
    const QFontMetrics metrics(painter.font());
    const int overhang = qMax(0, -metrics.minRightBearing());
    const QRect box(topLeft, QSize(metrics.horizontalAdvance(text) + overhang, metrics.height()));
    painter.fillRect(box, Qt::black);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

QPen SegmentPen(bool lit)
{
    QPen pen(lit ? LitSegmentColor : UnlitSegmentColor, SegmentPenWidth, Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    return pen;
}

}  // namespace

void DrawReading(QPainter& painter, const TMeasurement& measurement)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::black);

    const TReading reading = ComposeReading(measurement.Frequency, measurement.Digits);
    for (int cell = 0; cell < 7; ++cell) {
        const uint8_t bits = reading.Cells[cell];
        const QPoint shift(cell * CellPitch, 0);
        for (int stroke = 0; stroke < 7; ++stroke) {
            painter.setPen(SegmentPen(bits & (1u << stroke)));
            painter.drawLine(SegmentLines[stroke].translated(shift));
        }
        painter.setPen(SegmentPen(bits & DecimalPointBit));
        painter.drawEllipse(DecimalPointBox.translated(shift));
    }

    painter.setFont(DisplayFont());
    painter.setPen(LitSegmentColor);
    DrawLabel(painter, UnitLabelPos, QString::fromUtf8(UnitLabel(reading.Unit)));
    DrawLabel(painter, NumeratorLabelPos, QStringLiteral("1"));
    DrawLabel(painter, DenominatorLabelPos, QString::fromStdString(PrescalerLabel(measurement.Prescaler)));

    painter.setPen(QPen(LitSegmentColor, 2));
    painter.drawLine(FractionBar);

    painter.setPen(LitSegmentColor);
    DrawLabel(painter, GateLabelPos, QString::fromStdString(GateLabel(measurement.GateMs)));
    painter.restore();
}

} // namespace kv512
