#include "about_box.h"

#include "program_icon.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace kv512 {

QStringList AboutLines()
{
    return {
        QStringLiteral("Program monitora częstościomierza KV512"),
        QStringLiteral("wersja:       1.0"),
        QStringLiteral("Autor:        zespół kv512-monitor"),
        QStringLiteral("email:         nie podano"),
        QString(),
        QStringLiteral("Projekt kv512-monitor"),
        QStringLiteral("adres: nie podano"),
        QStringLiteral("kod i miejscowość: nie podano"),
        QStringLiteral("tel. nie podano"),
        QStringLiteral("www: nie podano"),
        QStringLiteral("e-mail: nie podano"),
    };
}

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("O programie"));
    move(249, 173);
    setFixedSize(310, 187);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    setFont(font);

    QPalette face = palette();
    face.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(112, 156, 81, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(64, 8, 241, 145);
    Memo1->setFrameShape(QFrame::NoFrame);
    // The text starts at the box's edge: with an inner margin the longest
    // line would wrap and the last line would fall below the box.
    Memo1->document()->setDocumentMargin(0);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
    QPalette menu = Memo1->palette();
    menu.setColor(QPalette::Base, QApplication::palette("QMenu").color(QPalette::Window));
    menu.setColor(QPalette::Text, QApplication::palette().color(QPalette::WindowText));
    Memo1->setPalette(menu);
    Memo1->setPlainText(AboutLines().join(u'\n'));

    Image1 = new QLabel(this);
    Image1->setPixmap(ProgramPixmap());
    Image1->setGeometry(16, 16, 32, 32);

    setTabOrder(Button1, Memo1);
    Button1->setFocus();
}

} // namespace kv512
