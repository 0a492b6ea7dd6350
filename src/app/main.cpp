// kv512-monitor: shows the readings of a KV512 frequency counter on a serial
// line. The port is chosen and opened from the window's menu; the command line
// has only --help, --version, --log FILE, --chart, --no-settings and --mqtt URL
// with its companions (command_line.h).
#include "application.h"
#include "command_line.h"
#include "display_check.h"
#include "main_form.h"
#include "monitor_settings.h"
#include "quit_signals.h"
#include "translation.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    using namespace kv512;
    TMonitorOptions options;
    std::string out, err;
    if (const std::optional<int> exitCode = AnswerCommandLine(argc, argv, out, err, options)) {
        std::fputs(out.c_str(), stdout);
        std::fputs(err.c_str(), stderr);
        return *exitCode;
    }
    if (const std::optional<std::string> problem = DisplayProblem(argc, argv)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    BlockQuitSignals();  // before any thread starts (quit_signals.h)
    TApplication application(argc, argv);
    InstallTranslation(application, UserWantsEnglish(std::getenv));
    try {
        const auto store = options.NoSettings ? std::make_unique<TSettingsStore>()
                                              : std::make_unique<TSettingsStore>(TSettingsStore::DefaultFile());
        TMonitorSettings settings(*store);
        TMainForm MainForm(nullptr, &settings);
        // SIGTERM, SIGINT, SIGHUP: as "Koniec", also while a box or the About
        // window waits for the user.
        const TQuitSignals quitSignals([&MainForm] {
            for (int i = 0; i < 8; ++i) {  // a box over the About window, at most
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal || !modal->close())
                    break;
            }
            MainForm.close();
        });
        MainForm.show();
        if (!options.LogPath.empty())
            MainForm.StartLog(options.LogPath);
        if (options.Mqtt.Wanted())
            MainForm.StartMqtt(options.Mqtt);
        if (options.Chart)
            MainForm.ShowChart();
        application.exec();
        // Every reading lost anywhere (the log, the broker) makes the exit
        // status 1; each outlet has said its own count above.
        if (const TReadingLosses losses = MainForm.FinishReading(); losses.Any()) {
            std::fprintf(stderr, "kv512-monitor: %s\n", DescribeLosses(losses).c_str());
            return 1;
        }
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    }
    return 0;
}
