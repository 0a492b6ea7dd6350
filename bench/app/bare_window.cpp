// The floor for start-up and memory: a Qt program that opens one empty
// frameless window of the monitor's size at the monitor's place, and nothing
// else. startup_bench takes the first paint as the moment a window shows more
// than one colour (an unpainted window shows the black root), so the paint
// fills the window and draws one line: the least that test can see.
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class TBareWindow final : public QWidget {
public:
    TBareWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        move(202, 129);
        setFixedSize(445, 111);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::darkGray);
        painter.setPen(Qt::white);
        painter.drawLine(0, 0, width() - 1, 0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TBareWindow window;
    window.show();
    return application.exec();
}
