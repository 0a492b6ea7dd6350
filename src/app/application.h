// The application object. An exception that escapes an event handler is
// shown in the standard error box and the event loop goes on.
#pragma once

#include <QApplication>
#include <QString>

namespace kv512 {

// The error box's text: the message, with a full stop added when it ends in
// a letter or a digit.
QString ErrorBoxText(const QString& message);

// The standard error box: the message, the application's title, an error
// icon and OK. Modal; returns when the user has closed it.
void ShowErrorBox(const QString& message);

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kv512
