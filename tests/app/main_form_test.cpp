#include "about_box.h"
#include "application.h"
#include "main_form.h"

#include "segment_probe.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace kv512;

namespace {

using namespace std::chrono_literals;

const QPoint LampMiddle(8 + 8, 80 + 12);

// A pseudo-terminal standing in for the counter; COM1 is mapped to it.
class FakeCounter {
public:
    FakeCounter()
    {
        char name[256] = {};
        if (openpty(&Master, &Slave, name, nullptr, nullptr) != 0)
            ADD_FAILURE() << "openpty failed";
        Path = name;
        // Kept open so the line stays up when the monitor closes its end.
        qputenv("KV512_COM1", Path.c_str());
    }
    ~FakeCounter()
    {
        qunsetenv("KV512_COM1");
        close(Master);
        close(Slave);
    }

    void Send(std::initializer_list<uint8_t> bytes)
    {
        const std::vector<uint8_t> frame(bytes);
        ASSERT_EQ(write(Master, frame.data(), frame.size()), ssize_t(frame.size()));
    }

    // What the monitor sent, collected while the event loop runs, for up to
    // `wait` or until `expected` bytes have come.
    std::string Received(std::chrono::milliseconds wait, size_t expected = 0)
    {
        std::string bytes;
        (void)QTest::qWaitFor(
            [&] {
                pollfd fd{Master, POLLIN, 0};
                while (poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN)) {
                    char c;
                    if (read(Master, &c, 1) != 1)
                        break;
                    bytes += c;
                }
                return expected > 0 && bytes.size() >= expected;
            },
            int(wait.count()));
        return bytes;
    }

    std::string Path;

private:
    int Master = -1;
    int Slave = -1;
};

// Runs `inspect` on the next modal box the code under test shows, then closes it.
void OnNextModalBox(std::function<void(QMessageBox*)> inspect)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        inspect(box);
        box->close();
    });
    poll->start();
}

QStringList Captions(const QMenu& menu)
{
    QStringList captions;
    for (const QAction* item : menu.actions())
        captions.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    return captions;
}

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    }

    QColor Lamp() const { return Form.Shape->BrushColor(); }
    // The captions as the menu shows them (its accelerator pass has run).
    QStringList ShownCaptions()
    {
        Form.PopupMenu->popup(QPoint(300, 300));
        Form.PopupMenu->close();
        return Captions(*Form.PopupMenu);
    }
    bool ComItemsEnabled() const
    {
        return Form.COM11->isEnabled() && Form.COM21->isEnabled() && Form.COM31->isEnabled() &&
               Form.COM41->isEnabled();
    }

    TMainForm Form;
};

TEST_F(MainFormTest, StartsAsABorderlessBlackWindowShowingTheStartReading)
{
    EXPECT_EQ(Form.pos(), QPoint(202, 129));
    EXPECT_EQ(Form.size(), QSize(445, 111));
    EXPECT_TRUE(Form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(Form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Częstościomierz KV512"));

    const QImage image = Form.grab().toImage();
    ExpectDisplayShows(image, "0.000000");
    EXPECT_EQ(image.pixelColor(LampMiddle), LampClosedColor());
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::black));
    EXPECT_EQ(Form.SpeedButton1->text(), "PRESCALER");
    EXPECT_EQ(Form.SpeedButton1->geometry(), QRect(288, 80, 129, 25));
    EXPECT_EQ(Form.SpeedButton2->text(), "BRAMKA");
    EXPECT_EQ(Form.SpeedButton2->geometry(), QRect(144, 80, 129, 25));
    EXPECT_EQ(Form.Bevel1->geometry(), Form.SpeedButton1->geometry());
    EXPECT_EQ(Form.Bevel2->geometry(), Form.SpeedButton2->geometry());
    EXPECT_TRUE(AnyPixel(image, QRect(290, 82, 125, 21), QColor(0, 0, 255))) << "blue PRESCALER caption";
    EXPECT_TRUE(AnyPixel(image, QRect(146, 82, 125, 21), QColor(0, 0, 255))) << "blue BRAMKA caption";
    // The lamp: a circle 17 px across, 4 px from the top of its 17 x 25 box.
    EXPECT_EQ(image.pixelColor(16, 84), QColor(Qt::black)) << "outline at the top";
    EXPECT_EQ(image.pixelColor(16, 100), QColor(Qt::black)) << "outline at the bottom";
    EXPECT_EQ(image.pixelColor(16, 83), QColor(Qt::black)) << "window above the circle";
    EXPECT_EQ(image.pixelColor(16, 85), LampClosedColor());
}

TEST_F(MainFormTest, IntakeStoresReadingAndPaintsBeforeReturning)
{
    int paints = 0;
    struct PaintCounter : QObject {
        int& count;
        explicit PaintCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } counter(paints);
    Form.installEventFilter(&counter);

    const TMeasurement reading{12.5f, 1000, 1, 6};
    Form.MeasurementIntake(reading);
    EXPECT_EQ(paints, 1) << "painted within the intake, not later";
    EXPECT_EQ(Form.Measurement(), reading);

    const QImage image = Form.grab().toImage();
    ExpectDisplayShows(image, " 12.5000");
    EXPECT_EQ(image.pixelColor(LampMiddle), LampFlashColor);
    Form.removeEventFilter(&counter);
}

TEST_F(MainFormTest, MenuCarriesAcceleratorsBeforeAndAfterShowing)
{
    const QStringList expected{QStringLiteral("&Otwórz port"), "-", "&COM1", "CO&M2", "COM&3", "COM&4", "-",
                               "O &programie...", "&Koniec"};
    EXPECT_EQ(Captions(*Form.PopupMenu), expected) << "before the first showing";
    Form.PopupMenu->popup(QPoint(300, 300));
    EXPECT_TRUE(Form.PopupMenu->isVisible());
    Form.PopupMenu->close();
    EXPECT_EQ(Captions(*Form.PopupMenu), expected) << "after showing";
    EXPECT_TRUE(Form.COM11->isChecked());
    EXPECT_TRUE(Form.COM11->isCheckable() && Form.COM41->isCheckable());
}

// The context-menu key is turned into a menu request by the X11 platform
// itself; the end-to-end tests press it.
TEST_F(MainFormTest, RightClickAndShiftF10OpenTheMenu)
{
    // Through the window, as the window system delivers them.
    QWindow* window = Form.windowHandle();
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(100, 40));
    EXPECT_TRUE(Form.PopupMenu->isVisible()) << "right button";
    Form.PopupMenu->close();

    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(16, 92));
    EXPECT_TRUE(Form.PopupMenu->isVisible()) << "right button on the lamp";
    Form.PopupMenu->close();

    QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(Form.PopupMenu->isVisible()) << "Shift+F10";
    Form.PopupMenu->close();

}

TEST_F(MainFormTest, ComItemsFormOneRadioGroupAndChooseThePort)
{
    Form.COM31->trigger();
    EXPECT_TRUE(Form.COM31->isChecked());
    EXPECT_FALSE(Form.COM11->isChecked() || Form.COM21->isChecked() || Form.COM41->isChecked());
    EXPECT_EQ(Form.Port().PortName, "COM3");
    Form.COM41->trigger();
    EXPECT_FALSE(Form.COM31->isChecked());
    EXPECT_EQ(Form.Port().PortName, "COM4");
    Form.COM11->trigger();
    EXPECT_EQ(Form.Port().PortName, "COM1");
}

TEST_F(MainFormTest, FailedOpenShowsTheMessageAndChangesNothing)
{
    qputenv("KV512_COM2", "/nonexistent/kv512-device");
    Form.COM21->trigger();
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::Critical;
    int buttons = 0;
    OnNextModalBox([&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        buttons = int(box->buttons().size());
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    });
    Form.OtwZamPort->trigger();
    qunsetenv("KV512_COM2");

    EXPECT_EQ(text, QStringLiteral("Nie można otworzyć wybranego portu komunikacyjnego"));
    EXPECT_EQ(title, QStringLiteral("Błąd portu szeregowego"));
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(Form.OtwZamPort->text(), QStringLiteral("&Otwórz port"));
    EXPECT_EQ(Lamp(), LampClosedColor());
    EXPECT_TRUE(ComItemsEnabled());
    EXPECT_TRUE(Form.COM21->isChecked());
    EXPECT_EQ(Form.Port().PortHandle, -1);
}

TEST_F(MainFormTest, LampFollowsOpenIntakeTimerAndClose)
{
    FakeCounter counter;
    Form.OtwZamPort->trigger();
    ASSERT_GE(Form.Port().PortHandle, 0);
    EXPECT_EQ(Form.OtwZamPort->text(), QStringLiteral("&Zamknij port"));
    EXPECT_FALSE(Form.COM11->isEnabled() || Form.COM21->isEnabled() || Form.COM31->isEnabled() ||
                 Form.COM41->isEnabled());
    EXPECT_EQ(Lamp(), LampOpenColor);
    EXPECT_EQ(ShownCaptions(), (QStringList{QStringLiteral("&Zamknij port"), "-", "&COM1", "CO&M2", "COM&3",
                                            "COM&4", "-", "O &programie...", "&Koniec"}));

    Form.MeasurementIntake({1.0f, 100, 1, 5});
    EXPECT_EQ(Lamp(), LampFlashColor);
    EXPECT_TRUE(Form.Timer.isActive());
    EXPECT_EQ(Form.Timer.interval(), 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Lamp() == LampOpenColor; }, 2000)) << "the flash ends";
    EXPECT_FALSE(Form.Timer.isActive());

    // Closing during a flash ends it: the lamp stays grey.
    Form.MeasurementIntake({1.0f, 100, 1, 5});
    Form.OtwZamPort->trigger();
    EXPECT_EQ(Lamp(), LampClosedColor());
    QTest::qWait(150);
    EXPECT_EQ(Lamp(), LampClosedColor());
    EXPECT_EQ(ShownCaptions(), (QStringList{QStringLiteral("&Otwórz port"), "-", "&COM1", "CO&M2", "COM&3",
                                            "COM&4", "-", "O &programie...", "&Koniec"}));
    EXPECT_TRUE(ComItemsEnabled());
    EXPECT_EQ(Form.Port().PortHandle, -1);
    EXPECT_EQ(Form.Measurement(), (TMeasurement{1.0f, 100, 1, 5})) << "the last reading stays";
}

TEST_F(MainFormTest, FrameOnTheLineReachesTheDisplay)
{
    FakeCounter counter;
    Form.OtwZamPort->trigger();
    ASSERT_GE(Form.Port().PortHandle, 0);
    counter.Send({0x41, 0x48, 0x00, 0x00, 0x03, 0x01, 0x73});  // 12.5 MHz, 1000 ms, prescaler 1
    const TMeasurement expected{12.5f, 1000, 1, 6};
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form.Measurement() == expected; }, 5000));
    ExpectDisplayShows(Form.grab().toImage(), " 12.5000");
    Form.OtwZamPort->trigger();
}

TEST_F(MainFormTest, FramesStillArriveWhileTheAboutWindowIsOpen)
{
    FakeCounter counter;
    TAboutBox about(&Form);
    Form.SetAboutBox(&about);
    Form.OtwZamPort->trigger();
    ASSERT_GE(Form.Port().PortHandle, 0);

    const TMeasurement expected{12.5f, 1000, 1, 6};
    bool arrivedWhileOpen = false;
    auto* watch = new QTimer(&about);
    watch->setInterval(10);
    QObject::connect(watch, &QTimer::timeout, [&] {
        if (!about.isVisible())
            return;
        if (Form.Measurement() == expected) {
            arrivedWhileOpen = true;
            about.accept();
        }
    });
    QTimer::singleShot(50, [&] { counter.Send({0x41, 0x48, 0x00, 0x00, 0x03, 0x01, 0x73}); });
    QTimer::singleShot(10000, &about, [&] { about.reject(); });  // give up rather than hang
    watch->start();
    Form.Oprogramie1->trigger();  // modal until the frame has been taken in

    EXPECT_TRUE(arrivedWhileOpen);
    EXPECT_EQ(Form.Measurement(), expected);
    Form.OtwZamPort->trigger();
}

TEST_F(MainFormTest, ButtonsSendTheirCommandOnlyWhileThePortIsOpen)
{
    FakeCounter counter;
    QTest::mouseClick(Form.SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(Form.SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(counter.Received(300ms), "") << "port closed";

    Form.OtwZamPort->trigger();
    ASSERT_GE(Form.Port().PortHandle, 0);
    QTest::mouseClick(Form.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(counter.Received(5000ms, 1), "P");
    QTest::mouseClick(Form.SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(counter.Received(5000ms, 1), "B");

    Form.OtwZamPort->trigger();
    QTest::mouseClick(Form.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(counter.Received(300ms), "") << "port closed again";
}

TEST_F(MainFormTest, ClosingTheWindowClosesTheOpenPort)
{
    FakeCounter counter;
    Form.OtwZamPort->trigger();
    ASSERT_GE(Form.Port().PortHandle, 0);
    counter.Send({0x41, 0x48, 0x00, 0x00, 0x03, 0x01, 0x73});
    Form.close();
    EXPECT_EQ(Form.Port().PortHandle, -1);
    EXPECT_FALSE(Form.Port().ReaderThread);
    EXPECT_FALSE(Form.Timer.isActive());
}

TEST(DragArithmetic, WindowFollowsTheMouse)
{
    EXPECT_EQ(DraggedWindowPos({202, 129}, {100, 50}, {130, 70}), QPoint(232, 149));
    EXPECT_EQ(DraggedWindowPos({202, 129}, {100, 50}, {40, 10}), QPoint(142, 89));
    EXPECT_EQ(DraggedWindowPos({5, 5}, {100, 50}, {-20, -60}), QPoint(-115, -105));
    EXPECT_EQ(DraggedWindowPos({202, 129}, {100, 50}, {100, 50}), QPoint(202, 129));
}

void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at)
{
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST_F(MainFormTest, LeftButtonDragMovesTheWindowByTheMouseMovement)
{
    SendMouse(&Form, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {100, 50});
    SendMouse(&Form, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {130, 70});
    EXPECT_EQ(Form.pos(), QPoint(232, 149));
    // Outside the window: the drag goes on.
    SendMouse(&Form, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {-50, 150});
    EXPECT_EQ(Form.pos(), QPoint(82, 249));
    SendMouse(&Form, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {100, 50});
    SendMouse(&Form, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {200, 90});
    EXPECT_EQ(Form.pos(), QPoint(82, 249)) << "after the release";
}

TEST_F(MainFormTest, OnlyTheLeftButtonOnTheWindowsOwnSurfaceDrags)
{
    SendMouse(&Form, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {100, 50});
    SendMouse(&Form, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, {130, 70});
    SendMouse(&Form, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {130, 70});
    EXPECT_EQ(Form.pos(), QPoint(202, 129)) << "right button";

    for (QWidget* control : std::initializer_list<QWidget*>{Form.Shape, Form.SpeedButton1, Form.Bevel2}) {
        SendMouse(control, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {5, 5});
        SendMouse(&Form, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {60, 60});
        SendMouse(control, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {5, 5});
        EXPECT_EQ(Form.pos(), QPoint(202, 129)) << control->metaObject()->className();
    }
}

TEST(AboutBox, LayoutAndLines)
{
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("O programie"));
    EXPECT_EQ(box.pos(), QPoint(249, 173));
    EXPECT_EQ(box.size(), QSize(310, 187));
    EXPECT_TRUE(box.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(box.Image1->geometry(), QRect(16, 16, 32, 32));
    EXPECT_EQ(box.Image1->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(box.Button1->geometry(), QRect(112, 156, 81, 25));
    EXPECT_EQ(box.Button1->text(), "OK");
    EXPECT_TRUE(box.Button1->isDefault());
    EXPECT_EQ(box.Memo1->geometry(), QRect(64, 8, 241, 145));
    EXPECT_EQ(box.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(box.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(box.Memo1->isReadOnly());
    EXPECT_EQ(box.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(box.Button1->nextInFocusChain(), box.Memo1) << "OK first in tab order, then the text";

    const QStringList lines = box.Memo1->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], QStringLiteral("Program monitora częstościomierza KV512"));
    EXPECT_EQ(lines[1], QStringLiteral("wersja:       1.0"));
    EXPECT_EQ(lines[2], QStringLiteral("Autor:        zespół kv512-monitor"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("email:         "))) << lines[3].toStdString();
    EXPECT_EQ(lines[4], QString());
    EXPECT_TRUE(lines[8].startsWith(QStringLiteral("tel. "))) << lines[8].toStdString();

    // Every line fits: none wraps and none is hidden below the box.
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.Memo1->document()->lineCount(), 11);
    EXPECT_EQ(box.Memo1->verticalScrollBar()->maximum(), 0);
}

TEST(AboutBox, OkAndEnterCloseIt)
{
    TAboutBox box;
    EXPECT_EQ(box.focusWidget(), box.Button1) << "OK has the focus when the window opens";
    QTimer::singleShot(0, &box, [&] { QTest::keyClick(box.Button1, Qt::Key_Return); });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    EXPECT_TRUE(box.isHidden());
    QTimer::singleShot(0, &box, [&] { box.Button1->click(); });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
}

TEST(ErrorBox, FullStopAddedAfterALetterOrDigit)
{
    EXPECT_EQ(ErrorBoxText("Brak pamięci"), QStringLiteral("Brak pamięci."));
    EXPECT_EQ(ErrorBoxText("kod 7"), "kod 7.");
    EXPECT_EQ(ErrorBoxText("Gotowe."), "Gotowe.");
    EXPECT_EQ(ErrorBoxText("Co teraz?"), "Co teraz?");
    EXPECT_EQ(ErrorBoxText(""), "");
}

TEST(ErrorBox, ExceptionFromAnEventHandlerIsShownAndTheLoopGoesOn)
{
    struct Throwing : QObject {
        bool event(QEvent* event) override
        {
            if (event->type() == QEvent::User)
                throw std::runtime_error("Uszkodzony stan okna");
            return QObject::event(event);
        }
    } receiver;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    OnNextModalBox([&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
    });
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 5000));
    EXPECT_EQ(text, QStringLiteral("Uszkodzony stan okna."));
    EXPECT_EQ(title, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(icon, QMessageBox::Critical);

    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, 2000)) << "the loop goes on";
}

}  // namespace
