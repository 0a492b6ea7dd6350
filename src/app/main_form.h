// The main window: a borderless black panel with the display, the PRESCALER
// and BRAMKA buttons, the lamp and, on the right button, the context menu
// that opens and closes the port.
//
// Everything here runs on the user-interface thread, the measurement intake
// included (the reader hands each measurement over and waits meanwhile).
#pragma once

#include "controls.h"
#include "protocol.h"
#include "serial_port.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

class QAction;
class QActionGroup;
class QDialog;
class QMenu;

namespace kv512 {

inline const QColor LampOpenColor{0, 128, 0};
inline const QColor LampFlashColor{0, 255, 0};
QColor LampClosedColor();  // the system's scroll-bar grey

inline constexpr QPoint MainFormPos{202, 129};
inline constexpr QSize MainFormSize{445, 111};

// The window's top-left corner after the mouse moved to `mouse` (client
// coordinates) during a drag that started at `dragOrigin`.
QPoint DraggedWindowPos(QPoint windowPos, QPoint dragOrigin, QPoint mouse);

class TMainForm : public QWidget {
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Shown modally by "O programie...".
    void SetAboutBox(QDialog* aboutBox) { AboutBox = aboutBox; }

    // Stores the measurement, flashes the lamp and has it on screen before
    // it returns.
    void MeasurementIntake(const TMeasurement& measurement);

    const TMeasurement& Measurement() const { return Reading; }
    const TPortState& Port() const { return PortState; }

    // Controls, in the order they lie on the window (later ones on top).
    TBevel* Bevel1;
    TSpeedButton* SpeedButton1;
    TBevel* Bevel2;
    TSpeedButton* SpeedButton2;
    TShape* Shape;
    QTimer Timer;
    QMenu* PopupMenu;
    QAction* OtwZamPort;
    QAction* COM11;
    QAction* COM21;
    QAction* COM31;
    QAction* COM41;
    QAction* Oprogramie1;
    QAction* Koniec1;

    // Handlers.
    void OtwZamPortClick();
    void COMClick(QAction* item, const char* portName);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void TimerTimer();
    void Oprogramie1Click();
    void Koniec1Click();

    // Puts the accelerators on the menu's captions; runs before every showing.
    void AssignMenuAccelerators();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ClosePortAndShow();
    void SetComItemsEnabled(bool enabled);
    void ShowOpenFailure(const std::string& text, const std::string& title);

    QPoint DragOrigin;
    bool Dragging = false;
    TPortState PortState;
    TMeasurement Reading;
    QActionGroup* ComItems;
    QDialog* AboutBox = nullptr;
};

} // namespace kv512
