// Latency from the last byte of a frame written on the line to the
// measurement intake running on the receiving (user-interface) thread.
// Frames are paced like a real 300-baud line: characters 36.7 ms apart,
// then a silence. Goal: 99th percentile under 2 ms.
// Usage: bench_reader_latency [frames]   (default 200)
#include "bench_pty.h"
#include "counter.h"
#include "serial_port.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto CharTime = std::chrono::microseconds(36667);  // 300 baud, 11 bits
constexpr auto Silence = std::chrono::milliseconds(100);

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p / 100.0 * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    TBenchPty pty;
    TPortState port;
    std::vector<Clock::time_point> lastByteWritten(std::size_t(frames) + 1);
    std::vector<Clock::time_point> intakeRan(std::size_t(frames) + 1);
    int arrived = 0;
    const auto intake = [&](const TMeasurement& m) {
        const auto now = Clock::now();
        const auto index = std::size_t(m.Frequency);
        if (index < intakeRan.size())
            intakeRan[index] = now;
        if (++arrived == frames)
            app.quit();
    };
    if (!OpenPort(port, intake, nullptr)) {
        std::fprintf(stderr, "cannot open %s\n", pty.Name);
        return 1;
    }

    std::atomic<bool> stop{false};
    std::thread counter([&] {
        std::this_thread::sleep_for(Silence);
        for (int i = 1; i <= frames && !stop; ++i) {
            const TFrame f = EncodeFrame(float(i), 0, 1);  // the frequency numbers the frame
            auto due = Clock::now();
            for (std::size_t b = 0; b < f.size(); ++b) {
                due += CharTime;
                std::this_thread::sleep_until(due);
                if (b + 1 == f.size())
                    lastByteWritten[std::size_t(i)] = Clock::now();
                [[maybe_unused]] const ssize_t n = write(pty.Master, &f[b], 1);
            }
            std::this_thread::sleep_for(Silence);
        }
    });
    QTimer::singleShot(int(frames) * 500 + 10000, &app, &QCoreApplication::quit);
    app.exec();
    stop = true;
    counter.join();
    ClosePort(port);

    std::vector<double> latencyMs;
    for (int i = 1; i <= frames; ++i) {
        if (intakeRan[std::size_t(i)] != Clock::time_point{})
            latencyMs.push_back(std::chrono::duration<double, std::milli>(intakeRan[std::size_t(i)] -
                                                                           lastByteWritten[std::size_t(i)])
                                    .count());
    }
    if (latencyMs.empty()) {
        std::fprintf(stderr, "no frame arrived\n");
        return 1;
    }
    std::printf("last byte written to intake running: %zu of %d frames, p50 %.3f ms, p99 %.3f ms, max %.3f ms "
                "(goal p99 < 2 ms)\n",
                latencyMs.size(), frames, Percentile(latencyMs, 50), Percentile(latencyMs, 99),
                *std::max_element(latencyMs.begin(), latencyMs.end()));
    return latencyMs.size() == std::size_t(frames) ? 0 : 1;
}
