// The port opened and closed a thousand times while a counter streams, with
// a command sent each time and some closings made while a hand-off waits;
// and a device that vanishes under an open port and comes back.
#include "../reader/event_wait.h"
#include "../reader/pty_pair.h"
#include "line_script.h"
#include "serial_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <thread>

using namespace kv512;

namespace {

using namespace std::chrono_literals;

std::size_t CountEntries(const char* dir)
{
    std::size_t n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

std::size_t OpenDescriptors() { return CountEntries("/proc/self/fd"); }
std::size_t Threads() { return CountEntries("/proc/self/task"); }

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// 100 by default; the ThreadSanitizer pass of the test command runs 1000.
int Cycles()
{
    const char* v = std::getenv("KV512_STRESS_CYCLES");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 100;
}

// A counter that sends one valid frame, all at once, then a silence long
// enough for the reader to see it, over and over, and drains the commands.
class StreamingCounter {
public:
    explicit StreamingCounter(const TPtyPair& pty) : Pty(pty), Thread([this] { Run(); }) {}
    ~StreamingCounter()
    {
        Stop = true;
        Thread.join();
    }
    std::size_t CommandsReceived() const { return Commands.load(); }

private:
    void Run()
    {
        float mhz = 10.0f;
        while (!Stop) {
            const TFrame f = EncodeFrame(mhz += 0.5f, 3, 1);
            Pty.Write({f.begin(), f.end()});
            Commands += Pty.Read(64, 60ms).size();  // the silence, spent listening
        }
    }

    const TPtyPair& Pty;
    std::atomic<bool> Stop{false};
    std::atomic<std::size_t> Commands{0};
    std::thread Thread;
};

TEST(OpenCloseStress, CyclesLeaveNoDescriptorThreadOrDeadlock)
{
    TPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    TPortState port;
    port.PortName = pty.DevicePath;

    std::size_t received = 0, closedWhilePending = 0;
    // One cycle first, so that threads started lazily on first use (the
    // sanitizer's own, for one) are counted before as well as after.
    ASSERT_TRUE(OpenPort(port, [](const TMeasurement&) {}, nullptr));
    ClosePort(port);
    const std::size_t fdsBefore = OpenDescriptors();
    const std::size_t threadsBefore = Threads();
    {
        StreamingCounter counter(pty);
        const int cycles = Cycles();
        for (int i = 0; i < cycles; ++i) {
            std::size_t arrived = 0;
            ASSERT_TRUE(OpenPort(port, [&](const TMeasurement&) { ++arrived; }, nullptr)) << "cycle " << i;
            SendCommand(port, i % 2 ? GateCommand : PrescalerCommand);
            if (i % 10 == 0) {
                // Leave the event loop alone long enough for a frame to come
                // in: the reader then waits in its hand-off while we close.
                std::this_thread::sleep_for(150ms);
                const std::size_t before = arrived;
                ClosePort(port);
                closedWhilePending += arrived > before;
            } else {
                ASSERT_TRUE(ProcessEventsUntil([&] { return arrived > 0; }, 10s)) << "no frame in cycle " << i;
                ClosePort(port);
            }
            received += arrived;
            ASSERT_EQ(port.PortHandle, -1);
            ASSERT_FALSE(port.ReaderThread);
        }
        ProcessEventsFor(200ms);
        EXPECT_GT(counter.CommandsReceived(), 0u);
        std::printf("cycles %d, measurements %zu, closings with a hand-off waiting %zu, commands received %zu\n",
                    cycles, received, closedWhilePending, counter.CommandsReceived());
    }
    EXPECT_GT(closedWhilePending, 0u) << "no closing ever met a waiting hand-off";
    EXPECT_EQ(OpenDescriptors(), fdsBefore);
    EXPECT_EQ(Threads(), threadsBefore);
}

TEST(VanishingDevice, NoSpinWhileGoneAndReopensOnceBack)
{
    namespace fs = std::filesystem;
    const fs::path link = fs::temp_directory_path() / ("kv512-vanish-" + std::to_string(getpid()));
    auto pty = std::make_unique<TPtyPair>();
    ASSERT_TRUE(pty->Ok());
    fs::create_symlink(pty->DevicePath, link);

    TPortState port;
    port.PortName = link.string();
    std::size_t arrived = 0, failures = 0;
    const auto intake = [&](const TMeasurement&) { ++arrived; };
    const auto report = [&](const std::string&, const std::string&) { ++failures; };
    ASSERT_TRUE(OpenPort(port, intake, report));
    const TFrame f = EncodeFrame(12.5f, 3, 1);
    pty->Write({f.begin(), f.end()});
    ASSERT_TRUE(ProcessEventsUntil([&] { return arrived == 1; }, 10s));

    // The counter's side goes away and its name with it.
    pty->CloseAll();
    fs::remove(link);
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = TClock::now();
    ProcessEventsFor(2s);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(TClock::now() - wallBefore).count();
    std::printf("processor time with the device gone: %.1f %% of one core\n", 100 * cpu / wall);
    EXPECT_LT(cpu / wall, 0.10) << "the reader spins on a vanished device";
    SendCommand(port, PrescalerCommand);  // must neither block nor crash
    ClosePort(port);
    EXPECT_EQ(port.PortHandle, -1);

    // Opening fails while the device is gone, and works once it is back.
    EXPECT_FALSE(OpenPort(port, intake, report));
    EXPECT_EQ(failures, 1u);
    pty = std::make_unique<TPtyPair>();
    ASSERT_TRUE(pty->Ok());
    fs::create_symlink(pty->DevicePath, link);
    ASSERT_TRUE(OpenPort(port, intake, report));
    pty->Write({f.begin(), f.end()});
    EXPECT_TRUE(ProcessEventsUntil([&] { return arrived == 2; }, 10s));
    ClosePort(port);
    fs::remove(link);
}

} // namespace
