// The About window: the program's title, version and contact lines. Created
// once at start, hidden, and shown modally from the main window's menu.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kv512 {

// The text box's lines, blanks exactly as shown.
QStringList AboutLines();

class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* Image1;
    QPushButton* Button1;
    QPlainTextEdit* Memo1;
};

} // namespace kv512
