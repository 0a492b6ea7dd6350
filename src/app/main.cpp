// kv512-monitor: shows the readings of a KV512 frequency counter on a serial
// line. No arguments; the port is chosen and opened from the window's menu.
#include "about_box.h"
#include "application.h"
#include "main_form.h"

#include <exception>

int main(int argc, char** argv)
{
    using namespace kv512;
    TApplication application(argc, argv);
    try {
        TMainForm MainForm;
        TAboutBox AboutBox(&MainForm);
        MainForm.SetAboutBox(&AboutBox);
        MainForm.show();
        application.exec();
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    }
    return 0;
}
