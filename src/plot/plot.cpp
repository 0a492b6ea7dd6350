#include "plot.h"

#include "report.h"
#include "svg_text.h"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace kv512 {
namespace {

constexpr const char* PlotFontFamily = "DejaVu Sans";
constexpr int HeaderHeight = 56;
// More points than pixels only slow the drawing: the frequency trace is cut
// into this many bins, each drawn by its lowest and highest reading.
constexpr std::size_t TraceBins = 1500;

struct TUnit {
    const char* Name;
    double Scale;
};

// ppm for anything that moves by a part per million or more, else ppb.
TUnit FractionalUnit(const std::vector<TPlotRun>& runs)
{
    double reach = 0;
    for (const TPlotRun& run : runs) {
        const TAnalysis& a = *run.Analysis;
        reach = std::max({reach, std::fabs(a.MaxMhz - a.ReferenceMhz) / std::fabs(a.ReferenceMhz),
                          std::fabs(a.MinMhz - a.ReferenceMhz) / std::fabs(a.ReferenceMhz)});
    }
    return reach >= 1e-6 ? TUnit{"ppm", 1e6} : TUnit{"ppb", 1e9};
}

// 1, 2 or 5 times a power of ten, at least step.
double NiceStep(double step)
{
    const double decade = std::pow(10, std::floor(std::log10(step)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * decade >= step)
            return m * decade;
    return 10 * decade;
}

// Three significant digits, without an exponent for numbers people read whole.
QString Readable(double v)
{
    const double magnitude = std::fabs(v);
    const int digits = magnitude >= 1 ? std::max(3, int(std::floor(std::log10(magnitude))) + 1) : 3;
    return QString::number(v, 'g', digits);
}

TUnit TimeUnit(double spanS)
{
    if (spanS >= 3 * 86400)
        return {"d", 86400};
    if (spanS >= 3 * 3600)
        return {"h", 3600};
    if (spanS >= 3 * 60)
        return {"min", 60};
    return {"s", 1};
}

// Qt's own warnings go to standard error like the program's; the one about
// a missing XDG_RUNTIME_DIR (usual without a desktop session) means nothing here.
void QtMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.startsWith("QStandardPaths:"))
        return;
    std::fprintf(stderr, "kv512-stats: %s\n", message.toLocal8Bit().constData());
}

// The application Qt Charts needs, when the caller has none: offscreen, and
// gone again when the plot is written.
std::unique_ptr<QApplication> MakeApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    qInstallMessageHandler(QtMessage);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kv512-stats";
    static char* argv[] = {name, nullptr};
    auto application = std::make_unique<QApplication>(argc, argv);
    // One font that has every character drawn (σ, τ, −, ·), so that no text
    // is cut into pieces of different fonts; SVG viewers fall back to their
    // own sans-serif.
    QApplication::setFont(QFont(QString::fromLatin1(PlotFontFamily)));
    return application;
}

void StyleChart(QChart* chart, const QString& title)
{
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setTitle(title);
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(12);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->legend()->setAlignment(Qt::AlignBottom);
    QFont legendFont = chart->legend()->font();
    legendFont.setPointSizeF(10);
    chart->legend()->setFont(legendFont);
}

void StyleAxis(QAbstractAxis* axis, const QString& title)
{
    axis->setTitleText(title);
    QFont font = axis->titleFont();
    font.setPointSizeF(10.5);
    axis->setTitleFont(font);
    QFont labels = axis->labelsFont();
    labels.setPointSizeF(9.5);
    axis->setLabelsFont(labels);
}

const QColor RunColours[] = {QColor(31, 119, 180),  QColor(255, 127, 14), QColor(44, 160, 44),   QColor(214, 39, 40),
                             QColor(148, 103, 189), QColor(140, 86, 75),  QColor(227, 119, 194), QColor(127, 127, 127),
                             QColor(188, 189, 34),  QColor(23, 190, 207)};

QColor RunColour(std::size_t run)
{
    return RunColours[run % std::size(RunColours)];
}

// Each run's fractional frequency, cut into TraceBins bins each drawn by its
// lowest and highest reading.
QLineSeries* Trace(const TReadings& r, const TAnalysis& a, TUnit unit, TUnit time)
{
    auto* trace = new QLineSeries;
    const std::size_t n = r.Count();
    const std::size_t bins = std::min(n, TraceBins);
    auto y = [&](std::size_t i) { return (r.FrequencyMhz[i] - a.ReferenceMhz) / a.ReferenceMhz * unit.Scale; };
    auto t = [&](std::size_t i) { return SecondsFromStart(r, i, a.Tau0) / time.Scale; };
    QList<QPointF> points;
    for (std::size_t b = 0; b < bins; ++b) {
        const std::size_t begin = b * n / bins, end = (b + 1) * n / bins;
        std::size_t low = begin, high = begin;
        for (std::size_t i = begin; i < end; ++i) {
            if (r.FrequencyMhz[i] < r.FrequencyMhz[low])
                low = i;
            if (r.FrequencyMhz[i] > r.FrequencyMhz[high])
                high = i;
        }
        const std::size_t first = std::min(low, high), second = std::max(low, high);
        points.append(QPointF(t(first), y(first)));
        if (second != first)
            points.append(QPointF(t(second), y(second)));
    }
    trace->replace(points);
    return trace;
}

QChart* FrequencyChart(const std::vector<TPlotRun>& runs)
{
    auto* chart = new QChart;
    const TUnit unit = FractionalUnit(runs);
    double longest = 0;
    for (const TPlotRun& run : runs)
        longest = std::max(longest, SecondsFromStart(*run.Readings, run.Readings->Count() - 1, run.Analysis->Tau0));
    const TUnit time = TimeUnit(longest);
    StyleChart(chart, "Fractional frequency");
    const bool several = runs.size() > 1;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const TReadings& r = *runs[k].Readings;
        const TAnalysis& a = *runs[k].Analysis;
        QLineSeries* trace = Trace(r, a, unit, time);
        if (several) {
            trace->setName(QString::fromStdString(runs[k].Name));
            trace->setPen(QPen(RunColour(k), 1.2));
        } else {
            trace->setName(QString("(f − %1 MHz) / %1 MHz").arg(a.ReferenceMhz, 0, 'g', 10));
            trace->setPen(QPen(RunColour(0), 1.2));
        }
        chart->addSeries(trace);
    }
    if (!several) {
        const TReadings& r = *runs.front().Readings;
        const TAnalysis& a = *runs.front().Analysis;
        auto* drift = new QLineSeries;
        drift->setName(
            QString("drift line, %1 %2 per day").arg(Readable(a.DriftFractionalPerDay * unit.Scale)).arg(unit.Name));
        drift->setPen(QPen(QColor(214, 39, 40), 2.0));
        const double spanS = SecondsFromStart(r, r.Count() - 1, a.Tau0);
        for (double s : {0.0, spanS}) {
            const double f = a.MeanMhz + a.DriftMhzPerS * (s - a.MeanTimeS);
            drift->append(s / time.Scale, (f - a.ReferenceMhz) / a.ReferenceMhz * unit.Scale);
        }
        chart->addSeries(drift);
    }

    const TAnalysis& a = *runs.front().Analysis;
    auto* x = new QValueAxis;
    StyleAxis(x, several ? QString("time from each run's first reading (%1)").arg(time.Name)
                 : a.Timed
                     ? QString("time since %1 UTC (%2)")
                           .arg(QString::fromStdString(FormatUtcTime(a.FirstUs)).left(19).replace('T', ' '), time.Name)
                     : QString("time from the first reading (%1)").arg(time.Name));
    const double end = std::max(longest / time.Scale, 1e-9);
    x->setRange(0, end);
    x->setLabelFormat("%.4g");
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(0);
    x->setTickInterval(NiceStep(end / 6));
    auto* yAxis = new QValueAxis;
    StyleAxis(yAxis, QString("fractional frequency (%1)").arg(unit.Name));
    yAxis->setLabelFormat("%.4g");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(yAxis);
    }
    yAxis->applyNiceNumbers();
    return chart;
}

// Ticks on a log axis: the values of 1, 2 and 5 (or 1 to 9, or only 1) in
// each decade that fall within [low, high], the densest set of at most
// `most` labels; at least the two ends when no such value falls inside.
std::vector<double> LogTicks(double low, double high, int most)
{
    const std::vector<std::vector<double>> sets{{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 5}, {1, 3}, {1}};
    std::vector<double> ticks;
    for (const std::vector<double>& mantissas : sets) {
        ticks.clear();
        for (int e = int(std::floor(std::log10(low))); e <= int(std::ceil(std::log10(high))); ++e)
            for (double m : mantissas) {
                const double v = m * std::pow(10.0, e);
                if (v >= low * (1 - 1e-9) && v <= high * (1 + 1e-9))
                    ticks.push_back(v);
            }
        if (int(ticks.size()) <= most)
            break;
    }
    // Even one per decade is too many: every k-th decade.
    if (int(ticks.size()) > most) {
        const std::size_t step = (ticks.size() + std::size_t(most) - 1) / std::size_t(most);
        std::vector<double> sparse;
        for (std::size_t i = 0; i < ticks.size(); i += step)
            sparse.push_back(ticks[i]);
        ticks = sparse;
    }
    if (ticks.size() < 2)
        ticks = {low, high};
    return ticks;
}

// 2×10⁻¹¹, 10⁻¹¹; plain numbers from 0.01 to 99999 when `plain`.
QString PowerLabel(double v, bool plain)
{
    if (plain && v >= 0.01 && v < 1e5)
        return QString::number(v, 'g', 5);
    const int exponent = int(std::floor(std::log10(v) + 1e-9));
    const double mantissa = v / std::pow(10.0, exponent);
    static const char16_t* const Superscripts[] = {u"⁰", u"¹", u"²", u"³", u"⁴", u"⁵", u"⁶", u"⁷", u"⁸", u"⁹"};
    QString power;
    for (QChar c : QString::number(std::abs(exponent)))
        power += QString::fromUtf16(Superscripts[c.digitValue()]);
    if (exponent < 0)
        power.prepend(QString::fromUtf16(u"⁻"));
    const QString ten = QString("10") + power;
    if (std::fabs(mantissa - 1) < 1e-6)
        return ten;
    return QString::number(mantissa, 'g', 2) + QString::fromUtf16(u"×") + ten;
}

// A log axis drawn as a category axis over log10 of the values, labelled
// where LogTicks says; the axis ends where the data does.
QCategoryAxis* LogAxis(double low, double high, int most, bool plain)
{
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(std::log10(low), std::log10(high));
    axis->setStartValue(std::log10(low));
    for (double v : LogTicks(low, high, most))
        axis->append(PowerLabel(v, plain), std::log10(v));
    return axis;
}

// A figure's own averaging time (Theo1's is 0.75 m tau0).
double OwnTau(const TStabilityRow& row, TKind kind)
{
    return row[kind].Tau > 0 ? row[kind].Tau : row.Tau;
}

// The fractional-frequency deviation drawn with its intervals: OADEV, or
// the first of the others asked for (TDEV, TTOTDEV, TIE rms and MTIE are in
// seconds and are not drawn).
std::optional<TKind> MainKind(const TAnalysis& a)
{
    for (TKind k : {TKind::Oadev, TKind::Adev, TKind::Mdev, TKind::Ohdev, TKind::Hdev, TKind::Totdev, TKind::Mtotdev,
                    TKind::Htotdev, TKind::Theo1})
        if (a.Kinds.Has(k))
            return k;
    return std::nullopt;
}

// The figure at every averaging time that has it, on the log-log axes.
void AppendDeviation(QXYSeries& series, const TAnalysis& a, TKind figure)
{
    for (const TStabilityRow& row : a.Stability)
        if (row[figure].Value > 0)
            series.append(std::log10(OwnTau(row, figure)), std::log10(row[figure].Value));
}

QLineSeries* DeviationCurve(QChart* chart, const TAnalysis& a, const QString& name, TKind figure, const QPen& pen)
{
    auto* curve = new QLineSeries;
    curve->setName(name);
    curve->setPen(pen);
    AppendDeviation(*curve, a, figure);
    chart->addSeries(curve);
    return curve;
}

QChart* StabilityChart(const std::vector<TPlotRun>& runs)
{
    auto* chart = new QChart;
    const TAnalysis& first = *runs.front().Analysis;
    const bool several = runs.size() > 1;
    const QString confidence = QString::number(first.Confidence * 100, 'g', 3) + " %";
    if (several)
        StyleChart(chart, QString("Stability: %1 of %2 runs, %3 intervals")
                              .arg(MainKind(first) ? KindLabel(*MainKind(first)) : "")
                              .arg(runs.size())
                              .arg(confidence));
    else
        StyleChart(chart, QString("Stability: %1 readings%2")
                              .arg(first.StretchCount)
                              .arg(first.StretchIsWholeRun ? "" : " without a gap"));
    double low = INFINITY, high = 0, tauLow = INFINITY, tauHigh = 0;
    const std::optional<TKind> main = MainKind(first);
    if (!main) {
        chart->setTitle(chart->title() + ": no deviation of the fractional frequency asked for");
        return chart;
    }
    const TKind kind = *main;
    std::vector<QAbstractSeries*> unnamed;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const TAnalysis& a = *runs[r].Analysis;
        const QColor colour = RunColour(r);
        for (const TStabilityRow& row : a.Stability)
            for (TKind k : {kind, TKind::Adev, TKind::Mdev})
                if (row[k].Value > 0 && (k == kind || !several)) {
                    low = std::min(low, row[k].Value);
                    high = std::max(high, row[k].Value);
                    tauLow = std::min(tauLow, OwnTau(row, k));
                    tauHigh = std::max(tauHigh, OwnTau(row, k));
                }
        const QString name = several ? QString::fromStdString(runs[r].Name)
                                     : QString("%1 with its %2 interval").arg(KindLabel(kind)).arg(confidence);
        DeviationCurve(chart, a, name, kind, QPen(colour, 2.2));
        auto* markers = new QScatterSeries;
        markers->setMarkerSize(7);
        markers->setColor(colour);
        markers->setBorderColor(colour);
        AppendDeviation(*markers, a, kind);
        chart->addSeries(markers);
        unnamed.push_back(markers);
        if (!several && kind == TKind::Oadev) {
            if (a.Kinds.Has(TKind::Adev))
                DeviationCurve(chart, a, "ADEV", TKind::Adev, QPen(QColor(44, 160, 44), 1.6, Qt::DashLine));
            if (a.Kinds.Has(TKind::Mdev))
                DeviationCurve(chart, a, "MDEV", TKind::Mdev, QPen(QColor(148, 103, 189), 1.6, Qt::DashDotLine));
        }
        // Intervals: one small polyline each (cap, stem, cap), kept out of
        // the legend.
        for (const TStabilityRow& row : a.Stability) {
            const TDeviation& d = row[kind];
            if (!(d.Value > 0) || !(d.Low > 0) || !(d.High > 0))
                continue;
            low = std::min(low, d.Low);
            high = std::max(high, d.High);
            auto* series = new QLineSeries;
            series->setPen(QPen(colour, 1.2));
            const double t = std::log10(OwnTau(row, kind)), bottom = std::log10(d.Low), top = std::log10(d.High);
            const double w = 0.03;
            for (QPointF p : {QPointF(t - w, bottom), QPointF(t + w, bottom), QPointF(t, bottom), QPointF(t, top),
                              QPointF(t - w, top), QPointF(t + w, top)})
                series->append(p);
            chart->addSeries(series);
            unnamed.push_back(series);
        }
    }
    if (!(high > 0)) {
        chart->setTitle(chart->title() + ": too few readings for any τ");
        return chart;
    }
    // The axes end at the data, with room for the markers.
    auto widen = [](double& a, double& b, double least) {
        const double margin = std::max(0.04 * std::log10(b / a), least);
        a /= std::pow(10.0, margin);
        b *= std::pow(10.0, margin);
    };
    widen(tauLow, tauHigh, 0.06);
    widen(low, high, 0.04);
    QCategoryAxis* x = LogAxis(tauLow, tauHigh, 9, true);
    StyleAxis(x, "averaging time τ (s)");
    QCategoryAxis* y = LogAxis(low, high, 12, false);
    StyleAxis(y, "deviation σy(τ) (fractional)");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    for (QAbstractSeries* s : unnamed)
        for (QLegendMarker* m : chart->legend()->markers(s))
            m->setVisible(false);
    return chart;
}

QString Title(const std::vector<TPlotRun>& runs)
{
    if (runs.size() > 1) {
        QStringList names;
        for (const TPlotRun& run : runs)
            names << QString::fromStdString(run.Name);
        QString title = QString("%1 runs: %2").arg(runs.size()).arg(names.join(", "));
        return title.size() > 120 ? title.left(119) + QString::fromUtf16(u"…") : title;
    }
    const TAnalysis& a = *runs.front().Analysis;
    QString title = QString("%1 readings over %2").arg(a.Count).arg(QString::fromStdString(FormatSpan(a.SpanS)));
    if (a.Timed)
        title +=
            QString(", from %1 UTC").arg(QString::fromStdString(FormatUtcTime(a.FirstUs)).left(19).replace('T', ' '));
    title += QString(" · mean %1 MHz · τ0 = %2 s").arg(a.MeanMhz, 0, 'f', 7).arg(a.Tau0, 0, 'g', 4);
    return title;
}

void Paint(QPainter& painter, QGraphicsScene& scene, const QString& title)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, PlotWidth, PlotHeight), Qt::white);
    QFont font = painter.font();
    font.setPointSizeF(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, PlotWidth, HeaderHeight), Qt::AlignCenter, title);
    scene.render(&painter, QRectF(0, HeaderHeight, PlotWidth, PlotHeight - HeaderHeight), scene.sceneRect());
}

}  // namespace

bool WritePlot(const std::string& path, const std::vector<TPlotRun>& runs, std::string& error)
{
    if (runs.empty()) {
        error = "no run to plot";
        return false;
    }
    const std::unique_ptr<QApplication> application = MakeApplication();
    QGraphicsScene scene;
    const double panelHeight = PlotHeight - HeaderHeight;
    scene.setSceneRect(0, 0, PlotWidth, panelHeight);
    QChart* frequency = FrequencyChart(runs);
    QChart* stability = StabilityChart(runs);
    scene.addItem(frequency);
    scene.addItem(stability);
    frequency->setGeometry(0, 0, PlotWidth / 2.0, panelHeight);
    stability->setGeometry(PlotWidth / 2.0, 0, PlotWidth / 2.0, panelHeight);
    QCoreApplication::processEvents();  // lets the charts lay themselves out

    const QString title = Title(runs);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString name = QString::fromStdString(path);
    if (name.endsWith(".svg", Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(PlotWidth, PlotHeight));
        svg.setResolution(96);  // the CSS pixel: the page is 1200 x 800 px, as the PNG
        svg.setViewBox(QRect(0, 0, PlotWidth, PlotHeight));
        svg.setTitle("kv512-stats");
        svg.setDescription(title);
        {
            QPainter painter(&svg);
            Paint(painter, scene, title);
        }
        buffer.close();
        const std::string joined = WithPageSize(JoinSvgText(bytes.toStdString()), PlotWidth, PlotHeight);
        bytes = QByteArray(joined.data(), qsizetype(joined.size()));
    } else {
        QImage image(PlotWidth, PlotHeight, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            Paint(painter, scene, title);
        }
        if (!image.save(&buffer, "PNG")) {
            error = "cannot encode the plot as PNG";
            return false;
        }
    }
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = "cannot write the plot to " + path + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

bool WriteSvg(const std::string& path, int width, int height, const std::string& title,
              const std::function<void(QPainter&)>& draw, std::string& error)
{
    QSvgGenerator svg;
    svg.setFileName(QString::fromStdString(path));
    svg.setSize(QSize(width, height));
    svg.setViewBox(QRect(0, 0, width, height));
    svg.setTitle(QString::fromStdString(title));
    QPainter painter;
    if (!painter.begin(&svg)) {
        error = "cannot write " + path;
        return false;
    }
    draw(painter);
    painter.end();
    return true;
}

}  // namespace kv512

// What kv512-stats looks up when it opens this module (plot_module.h).
#ifndef KV512_VERSION
#error "KV512_VERSION comes from the project's version in CMake"
#endif
extern "C" __attribute__((visibility("default")))
const kv512::TPlotModuleEntry kv512_plot_entry{KV512_VERSION, &kv512::WritePlot, &kv512::WriteSvg};
