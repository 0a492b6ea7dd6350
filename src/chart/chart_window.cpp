#include "chart_window.h"

#include "chart_drawing.h"
#include "chart_view.h"
#include "csv.h"
#include "plot_module.h"
#include "record_format.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kv512 {

namespace {

// "12.5", "12,5" (a Polish keyboard's decimal comma), "" for none.
bool ParseNominal(const QString& text, double& mhz)
{
    const QString t = text.trimmed().replace(u',', u'.');
    if (t.isEmpty()) {
        mhz = 0;
        return true;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0)
        return false;
    mhz = v;
    return true;
}

}  // namespace

TChartWindow::TChartWindow(TLiveRun& run, TRecordingQuery recording, TChartMemory memory, QWidget* parent)
    : QWidget(parent, Qt::Window),
      Run(run),
      Recording(std::move(recording)),
      Remember(std::move(memory.Remember))
{
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(tr("Wykres — Częstościomierz KV512"));
    setAttribute(Qt::WA_QuitOnClose, false);

    Charts = new TChartView(this);
    Charts->setObjectName(QStringLiteral("Charts"));

    Nominal = new QLineEdit(this);
    Nominal->setObjectName(QStringLiteral("Nominal"));
    Nominal->setPlaceholderText(tr("średnia przebiegu"));
    Nominal->setToolTip(
        tr("Częstotliwość nominalna w MHz, względem której liczy się odchyłkę; pusta: średnia przebiegu"));
    Unit = new QComboBox(this);
    Unit->setObjectName(QStringLiteral("Unit"));
    Unit->addItem(tr("względnie (ppm, ppb, ppt)"));
    Unit->addItem(tr("w hercach (Hz)"));

    auto* side = new QVBoxLayout;
    auto* settingsForm = new QFormLayout;
    settingsForm->addRow(tr("Nominalna [MHz]:"), Nominal);
    settingsForm->addRow(tr("Jednostka:"), Unit);
    side->addLayout(settingsForm);

    auto* figures = new QFormLayout;
    const TRecordingState none;
    TRunStatistics empty;
    TChartData blank;
    blank.Statistics = &empty;
    int index = 0;
    for (const auto& [label, value] : ChartFigures(blank, none, false)) {
        auto* v = new QLabel(value, this);
        v->setObjectName(QStringLiteral("Figure%1").arg(index++));
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setWordWrap(true);
        figures->addRow(label + u':', v);
        FigureValues.push_back(v);
    }
    side->addLayout(figures);

    const auto button = [&](const char* name, const QString& caption, void (TChartWindow::*handler)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, handler);
        side->addWidget(b);
        return b;
    };
    button("ClearButton", tr("&Wyczyść (nowy przebieg)"), &TChartWindow::ClearRun);
    button("SavePictureButton", tr("Zapisz &obraz..."), &TChartWindow::AskForPicture);
    button("SaveReadingsButton", tr("Zapisz &odczyty..."), &TChartWindow::AskForReadings);
    auto* copy = new QPushButton(tr("&Kopiuj liczby"), this);
    copy->setObjectName(QStringLiteral("CopyButton"));
    connect(copy, &QPushButton::clicked, this, [this] { CopyFigures(); });
    side->addWidget(copy);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setWordWrap(true);
    side->addWidget(Status);
    side->addStretch(1);

    auto* sideBox = new QWidget(this);
    sideBox->setLayout(side);
    sideBox->setMaximumWidth(360);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Charts, 1);
    layout->addWidget(sideBox);
    resize(1000, 640);

    const TChartSettings& remembered = memory.Remembered;
    Nominal->setText(remembered.Nominal);
    ParseNominal(remembered.Nominal, EnteredNominal);
    Unit->setCurrentIndex(remembered.Unit == TTrendUnit::Hertz ? 1 : 0);
    if (!remembered.Geometry.isEmpty())
        GeometryRestored = restoreGeometry(remembered.Geometry);
    connect(Nominal, &QLineEdit::editingFinished, this, &TChartWindow::NominalEdited);
    connect(Unit, &QComboBox::currentIndexChanged, this, &TChartWindow::UnitChosen);

    Worker = std::make_unique<TStabilityWorker>(
        this, [this](uint64_t runNumber, const TRunStability& result) { StabilityReady(runNumber, result); });
    const auto singleShot = [this](const char* name, void (TChartWindow::*handler)()) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, handler);
        return timer;
    };
    RefreshTimer = singleShot("RefreshTimer", &TChartWindow::Refresh);
    // A request falls due at any moment: it draws nothing, so that the charts
    // are drawn only in the line's silence after a reading or when readings
    // have stopped.
    StabilityTimer = singleShot("StabilityTimer", &TChartWindow::StabilityFallsDue);
    IdleTimer = singleShot("IdleTimer", &TChartWindow::Refresh);
    ShownRun = Run.RunNumber() + 1;  // shows the run on the first look
    Refresh();
}

TChartWindow::~TChartWindow()
{
    // A line edit losing its focus while the window goes away still says so.
    Nominal->disconnect(this);
    Unit->disconnect(this);
    Worker.reset();
    if (Saver.joinable())
        Saver.join();
}

double TChartWindow::NominalMhz() const
{
    return EnteredNominal > 0 ? EnteredNominal : Run.Statistics().MeanMhz();
}

TChartData TChartWindow::Data() const
{
    Digest.Follow(Run.Held(), Run.Count(), Run.RunNumber());
    TChartData d;
    d.Digest = &Digest;
    d.Store = &Run.Held();
    d.Count = Run.Count();
    d.Statistics = &Run.Statistics();
    d.Stability = LatestRun == Run.RunNumber() ? &Latest : nullptr;
    d.NominalMhz = NominalMhz();
    d.Unit = Unit->currentIndex() == 1 ? TTrendUnit::Hertz : TTrendUnit::Fractional;
    return d;
}

void TChartWindow::ReadingTaken()
{
    SinceReading.start();
    // A result waiting to be shown goes with this reading, not a second after
    // the last one.
    if (IdleTimer->isActive())
        IdleTimer->start(StabilityEveryMs);
    if (RefreshTimer->isActive())
        return;
    const qint64 since = SinceRefresh.isValid() ? SinceRefresh.elapsed() : RedrawMs;
    RefreshTimer->start(int(std::max<qint64>(0, RedrawMs - since)));
}

void TChartWindow::Refresh()
{
    const std::size_t n = Run.Count();
    const uint64_t run = Run.RunNumber();
    // With a look after a reading on its way, the charts wait for it.
    if (!RefreshTimer->isActive() && (n != ShownCount || run != ShownRun || Dirty)) {
        SinceRefresh.start();
        ShownCount = n;
        ShownRun = run;
        Dirty = false;
        ShowFigures();
    }
    RequestStabilityIfDue();
}

void TChartWindow::StabilityFallsDue()
{
    // While readings come, the computation starts with the look after the
    // next one, in the line's silence, like the charts.
    // Should no reading come after all, it starts once a second has passed
    // since the last one.
    if (SinceReading.isValid() && SinceReading.elapsed() < StabilityEveryMs) {
        StabilityTimer->start(int(StabilityEveryMs - SinceReading.elapsed()));
        return;
    }
    RequestStabilityIfDue();
}

void TChartWindow::RequestStabilityIfDue()
{
    const std::size_t n = Run.Count();
    const uint64_t run = Run.RunNumber();
    // Closed, the window leaves the stability until it is shown again.
    if (isVisible() && n >= 8 && (n != RequestedCount || run != RequestedRun) && !Worker->Busy()) {
        const qint64 wait = SinceRequest.isValid() ? StabilityPauseMs() - SinceRequest.elapsed() : 0;
        const double reference = NominalMhz();
        if (wait > 0) {
            if (!StabilityTimer->isActive())
                StabilityTimer->start(int(wait));
        } else if (std::isfinite(reference) && reference != 0) {
            Worker->Request(Run.Store(), n, reference, run);
            RequestedCount = n;
            RequestedRun = run;
            ++Requests;
            SinceRequest.start();
        }
    }
}

int TChartWindow::StabilityPauseMs() const
{
    return std::max(StabilityEveryMs, int(std::ceil(StabilityShare * Worker->LastComputationCpuMs())));
}

void TChartWindow::StabilityReady(uint64_t runNumber, const TRunStability& result)
{
    // A result for a run since cleared is dropped.
    if (runNumber == Run.RunNumber()) {
        Latest = result;
        LatestRun = runNumber;
        // On the charts with the next reading, in the line's silence; or in
        // a second, if readings have stopped.
        Dirty = true;
        IdleTimer->start(StabilityEveryMs);
    }
    // Readings that came meanwhile want a new computation.
    if ((Run.Count() != RequestedCount || Run.RunNumber() != RequestedRun) && !StabilityTimer->isActive())
        StabilityTimer->start(
            SinceRequest.isValid() ? int(std::max<qint64>(0, StabilityPauseMs() - SinceRequest.elapsed())) : 0);
}

void TChartWindow::ShowFigures()
{
    const TChartData data = Data();
    Charts->SetData(data);
    const auto figures = ChartFigures(data, Recording ? Recording() : TRecordingState{}, EnteredNominal > 0);
    for (std::size_t i = 0; i < FigureValues.size() && i < std::size_t(figures.size()); ++i)
        if (FigureValues[i]->text() != figures[qsizetype(i)].second)
            FigureValues[i]->setText(figures[qsizetype(i)].second);
    if (isVisible())
        Charts->update();
}

void TChartWindow::ClearRun()
{
    Run.Clear();
    Latest = TRunStability{};
    RequestedCount = 0;
    SinceRequest.invalidate();
    Dirty = true;
    SetStatus(tr("Nowy przebieg."));
    Refresh();
}

QString TChartWindow::FiguresText() const
{
    return kv512::FiguresText(Data(), Recording ? Recording() : TRecordingState{}, EnteredNominal > 0);
}

void TChartWindow::CopyFigures() const
{
    QApplication::clipboard()->setText(FiguresText());
    const_cast<TChartWindow*>(this)->SetStatus(tr("Liczby skopiowane do schowka."));
}

void TChartWindow::NominalEdited()
{
    double mhz = 0;
    if (!ParseNominal(Nominal->text(), mhz)) {
        SetStatus(tr("Niepoprawna częstotliwość nominalna: %1").arg(Nominal->text()));
        return;
    }
    if (mhz == EnteredNominal)
        return;
    EnteredNominal = mhz;
    SetStatus(QString());
    RememberSettings();
    RequestedCount = 0;  // the stability again, against the new reference
    SinceRequest.invalidate();
    Dirty = true;
    Refresh();
}

void TChartWindow::UnitChosen()
{
    RememberSettings();
    ShowFigures();
}

bool TChartWindow::SavePicture(const QString& path, QString& error)
{
    const TChartData data = Data();
    const QSize size = Charts->size().isValid() && !Charts->size().isEmpty() ? Charts->size() : Charts->sizeHint();
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        // Qt Svg comes with the plot module, loaded on the first picture.
        std::string why;
        if (!WriteSvgWithModule(
                path.toStdString(), size.width(), size.height(), windowTitle().toStdString(),
                [&](QPainter& painter) { DrawCharts(painter, QRectF(QPointF(0, 0), size), data); }, why)) {
            error = tr("Nie można zapisać pliku %1: %2").arg(path, QString::fromStdString(why));
            return false;
        }
        if (QFileInfo probe(path); !probe.exists() || probe.size() == 0) {
            error = tr("Nie można zapisać pliku %1.").arg(path);
            return false;
        }
        return true;
    }
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        DrawCharts(painter, QRectF(image.rect()), data);
    }
    if (!image.save(path, "PNG")) {
        error = tr("Nie można zapisać pliku %1.").arg(path);
        return false;
    }
    return true;
}

QString TChartWindow::WriteReadings(const TRunStore& store, std::size_t count, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    std::FILE* file = std::fopen(name.constData(), "w");
    if (!file)
        return tr("Nie można zapisać pliku %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    std::string out;
    out.reserve(1 << 20);
    out.append(CsvHeader).push_back('\n');
    bool ok = true;
    store.ForEachPiece(0, count, [&](const TRunReading* r, std::size_t n) {
        for (std::size_t i = 0; i < n && ok; ++i) {
            out += FormatCsvRecord(RecordOf(r[i].Measurement()));
            out.push_back('\n');
            if (out.size() > (1 << 20) - 256) {
                ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
                out.clear();
            }
        }
    });
    if (ok && !out.empty())
        ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    int writeError = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        writeError = errno;
    }
    if (!ok)
        return tr("Nie można zapisać pliku %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(writeError)));
    return QString();
}

void TChartWindow::SaveReadings(const QString& path)
{
    if (Saver.joinable())
        Saver.join();
    const std::shared_ptr<const TRunStore> store = Run.Store();
    const std::size_t count = Run.Count();
    SetStatus(tr("Zapisywanie %1 odczytów...").arg(count));
    Saver = std::thread([this, store, count, path] {
        const QString error = WriteReadings(*store, count, path);
        QMetaObject::invokeMethod(
            this,
            [this, error, count, path] {
                SetStatus(error.isEmpty() ? tr("Zapisano %1 odczytów do %2.").arg(count).arg(path) : error);
            },
            Qt::QueuedConnection);
    });
}

void TChartWindow::AskForPicture()
{
    QString chosen;
    const QString path = QFileDialog::getSaveFileName(this, tr("Zapisz obraz"), tr("wykres.png"),
                                                      tr("Obraz PNG (*.png);;Obraz SVG (*.svg)"), &chosen);
    if (path.isEmpty())
        return;
    QString error;
    if (SavePicture(path, error))
        SetStatus(tr("Zapisano obraz %1.").arg(path));
    else
        SetStatus(error);
}

void TChartWindow::AskForReadings()
{
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Zapisz odczyty"), tr("odczyty.csv"), tr("Plik CSV (*.csv)"));
    if (!path.isEmpty())
        SaveReadings(path);
}

void TChartWindow::SetStatus(const QString& text)
{
    Status->setText(text);
}

void TChartWindow::RememberSettings()
{
    if (!Remember)
        return;
    TChartSettings s;
    s.Geometry = saveGeometry();
    s.Nominal = EnteredNominal > 0 ? QString::number(EnteredNominal, 'g', 15) : QString();
    s.Unit = Unit->currentIndex() == 1 ? TTrendUnit::Hertz : TTrendUnit::Fractional;
    Remember(s);
}

void TChartWindow::showEvent(QShowEvent* event)
{
    Refresh();
    ShowFigures();
    QWidget::showEvent(event);
}

void TChartWindow::closeEvent(QCloseEvent* event)
{
    RememberSettings();
    QWidget::closeEvent(event);
}

}  // namespace kv512
