// Processor time of an open port on a silent line: the reader thread polls
// one byte per pass (10 ms pause, 40 ms read). Goal: under 0.1 % of one core.
// Usage: bench_reader_idle [seconds]   (default 20)
#include "bench_pty.h"
#include "serial_device.h"
#include "serial_port.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <poll.h>

using namespace kv512;

namespace {

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

struct TShare {
    double CpuMs, WallMs;
    double Percent() const { return 100.0 * CpuMs / WallMs; }
};

// Processor time of the whole process while `during` runs for `seconds`.
template <class F>
TShare Measure(F during)
{
    const double cpuBefore = ProcessCpuMs();
    const auto wallBefore = std::chrono::steady_clock::now();
    during();
    return {ProcessCpuMs() - cpuBefore,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallBefore).count()};
}

void RunEventLoop(QCoreApplication& app, double seconds)
{
    QTimer::singleShot(std::chrono::milliseconds(int(seconds * 1000)), Qt::PreciseTimer, &app,
                       &QCoreApplication::quit);
    app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    TBenchPty pty;
    TPortState port;
    int arrived = 0;
    if (!OpenPort(port, [&](const TMeasurement&) { ++arrived; }, nullptr)) {
        std::fprintf(stderr, "cannot open %s\n", pty.Name);
        return 1;
    }

    // The whole process is measured: the reader thread, and the event loop
    // of this thread waiting for hand-offs that never come.
    const TShare open = Measure([&] { RunEventLoop(app, seconds); });
    ClosePort(port);
    // For comparison on this machine: the event loop with the port closed,
    // and the least any bounded-wait poller costs: a bare poll() on the
    // silent line with the reader's 50 ms cadence.
    const TShare closed = Measure([&] { RunEventLoop(app, seconds); });
    const TShare bare = Measure([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{pty.Keeper, POLLIN, 0};
            poll(&p, 1, ReaderPauseMs + ReadTimeoutMs);
        }
    });

    std::printf("open port on a silent line: %.1f ms of processor time in %.1f s = %.4f %% of one core (goal < 0.1 %%)\n",
                open.CpuMs, open.WallMs / 1000.0, open.Percent());
    std::printf("  for comparison: port closed %.4f %%, bare poll() every 50 ms %.4f %%\n", closed.Percent(),
                bare.Percent());
    return arrived == 0 ? 0 : 1;
}
