#include "main_form.h"

#include "accelerators.h"
#include "drawing.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

namespace kv512 {

namespace {

const QString OpenCaption = QStringLiteral("&Otwórz port");
const QString CloseCaption = QStringLiteral("&Zamknij port");

}  // namespace

QColor LampClosedColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

QPoint DraggedWindowPos(QPoint windowPos, QPoint dragOrigin, QPoint mouse)
{
    return windowPos + (mouse - dragOrigin);
}

TMainForm::TMainForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Częstościomierz KV512"));
    move(MainFormPos);
    setFixedSize(MainFormSize);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setFont(DisplayFont());

    QPalette blueCaption = palette();
    blueCaption.setColor(QPalette::ButtonText, QColor(0, 0, 255));

    Bevel1 = new TBevel(this);
    Bevel1->setGeometry(288, 80, 129, 25);
    SpeedButton1 = new TSpeedButton(this);
    SpeedButton1->setGeometry(288, 80, 129, 25);
    SpeedButton1->setText(QStringLiteral("PRESCALER"));
    SpeedButton1->setPalette(blueCaption);
    connect(SpeedButton1, &QAbstractButton::clicked, this, &TMainForm::SpeedButton1Click);

    Bevel2 = new TBevel(this);
    Bevel2->setGeometry(144, 80, 129, 25);
    SpeedButton2 = new TSpeedButton(this);
    SpeedButton2->setGeometry(144, 80, 129, 25);
    SpeedButton2->setText(QStringLiteral("BRAMKA"));
    SpeedButton2->setPalette(blueCaption);
    connect(SpeedButton2, &QAbstractButton::clicked, this, &TMainForm::SpeedButton2Click);

    Shape = new TShape(this);
    Shape->setGeometry(8, 80, 17, 25);
    Shape->SetBrushColor(LampClosedColor());

    Timer.setInterval(50);
    connect(&Timer, &QTimer::timeout, this, &TMainForm::TimerTimer);

    PopupMenu = new QMenu(this);
    PopupMenu->setFont(QApplication::font("QMenu"));
    OtwZamPort = PopupMenu->addAction(QStringLiteral("Otwórz port"), this, &TMainForm::OtwZamPortClick);
    PopupMenu->addSeparator();
    ComItems = new QActionGroup(this);
    ComItems->setExclusive(true);
    const auto addComItem = [this](const char* portName) {
        QAction* item = PopupMenu->addAction(QString::fromLatin1(portName));
        item->setCheckable(true);
        ComItems->addAction(item);
        connect(item, &QAction::triggered, this, [this, item, portName] { COMClick(item, portName); });
        return item;
    };
    COM11 = addComItem("COM1");
    COM21 = addComItem("COM2");
    COM31 = addComItem("COM3");
    COM41 = addComItem("COM4");
    COM11->setChecked(true);
    PopupMenu->addSeparator();
    Oprogramie1 = PopupMenu->addAction(QStringLiteral("O programie..."), this, &TMainForm::Oprogramie1Click);
    Koniec1 = PopupMenu->addAction(QStringLiteral("Koniec"), this, &TMainForm::Koniec1Click);
    connect(PopupMenu, &QMenu::aboutToShow, this, &TMainForm::AssignMenuAccelerators);
    // The port item is chosen by its caption, so it carries its accelerator
    // from the start, before the menu is first shown.
    AssignMenuAccelerators();
}

TMainForm::~TMainForm()
{
    // The reader may still hand over a measurement while it is being
    // stopped; this window is still whole here.
    ClosePort(PortState);
}

void TMainForm::AssignMenuAccelerators()
{
    const QList<QAction*> items = PopupMenu->actions();
    QStringList captions;
    for (const QAction* item : items)
        captions.append(item->text());
    const QStringList assigned = AssignAccelerators(captions);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i]->isSeparator() && items[i]->text() != assigned[i])
            items[i]->setText(assigned[i]);
    }
}

void TMainForm::MeasurementIntake(const TMeasurement& measurement)
{
    Reading = measurement;
    Shape->SetBrushColor(LampFlashColor);
    if (!Timer.isActive())
        Timer.start();
    repaint();
}

void TMainForm::OtwZamPortClick()
{
    if (OtwZamPort->text() == OpenCaption) {
        const bool opened = OpenPort(
            PortState, [this](const TMeasurement& measurement) { MeasurementIntake(measurement); },
            [this](const std::string& text, const std::string& title) { ShowOpenFailure(text, title); });
        if (!opened)
            return;
        OtwZamPort->setText(CloseCaption);
        SetComItemsEnabled(false);
        Shape->SetBrushColor(LampOpenColor);
    } else {
        ClosePortAndShow();
    }
}

void TMainForm::ClosePortAndShow()
{
    OtwZamPort->setText(OpenCaption);
    ClosePort(PortState);
    // A flash still running would turn the lamp green on a closed port.
    Timer.stop();
    SetComItemsEnabled(true);
    Shape->SetBrushColor(LampClosedColor());
}

void TMainForm::ShowOpenFailure(const std::string& text, const std::string& title)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok, this);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TMainForm::COMClick(QAction* item, const char* portName)
{
    item->setChecked(true);
    PortState.PortName = portName;
}

void TMainForm::SetComItemsEnabled(bool enabled)
{
    for (QAction* item : {COM11, COM21, COM31, COM41})
        item->setEnabled(enabled);
}

void TMainForm::SpeedButton1Click()
{
    SendCommand(PortState, PrescalerCommand);
}

void TMainForm::SpeedButton2Click()
{
    SendCommand(PortState, GateCommand);
}

void TMainForm::TimerTimer()
{
    Shape->SetBrushColor(LampOpenColor);
    Timer.stop();
}

void TMainForm::Oprogramie1Click()
{
    if (AboutBox)
        AboutBox->exec();
}

void TMainForm::Koniec1Click()
{
    close();
}

void TMainForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawReading(painter, Reading);
}

void TMainForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    DragOrigin = event->position().toPoint();
    Dragging = true;
}

void TMainForm::mouseMoveEvent(QMouseEvent* event)
{
    if (!Dragging)
        return;
    move(DraggedWindowPos(pos(), DragOrigin, event->position().toPoint()));
}

void TMainForm::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Dragging = false;
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu->popup(event->globalPos());
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        PopupMenu->popup(mapToGlobal(QPoint(0, 0)));
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // No measurement may reach a window that is going away: stop the reader
    // and close the device while the window is still whole.
    if (PortState.PortHandle >= 0)
        ClosePortAndShow();
    QWidget::closeEvent(event);
}

} // namespace kv512
