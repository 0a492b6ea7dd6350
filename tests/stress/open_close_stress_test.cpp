// The port opened and closed a thousand times while a counter streams, with
// a command sent each time and some closings made while a hand-off waits;
// and a device that vanishes under an open port and comes back.
#include "event_wait.h"
#include "fake_counter.h"
#include "port_connection.h"
#include "process_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

std::size_t OpenDescriptors()
{
    return CountEntries("/proc/self/fd");
}
std::set<std::string> ThreadIds()
{
    std::set<std::string> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ids.insert(e->d_name);
        closedir(d);
    }
    return ids;
}

// Threads started since `before` that are still there. A thread just joined
// can stay listed for a moment (the kernel wakes the joiner before it takes
// the task off the list), so a new one counts only if it is still there
// after a while; a leaked thread never goes.
std::vector<std::string> ThreadsLeftOver(const std::set<std::string>& before)
{
    std::vector<std::string> added;
    const auto take = [&] {
        added.clear();
        for (const std::string& id : ThreadIds())
            if (!before.contains(id))
                added.push_back(id);
        return added.empty();
    };
    ProcessEventsUntil(take, 10s);
    return added;
}

// 100 by default; the ThreadSanitizer pass of the test command runs 300
// (some 40 s there: a cycle under the sanitizer takes about 0.12 s).
int Cycles()
{
    const char* v = std::getenv("KV512_STRESS_CYCLES");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 100;
}

TEST(OpenCloseStress, CyclesLeaveNoDescriptorThreadOrDeadlock)
{
    TFakeCounter counter;
    ASSERT_TRUE(counter.Ok());
    const std::string device = counter.DevicePath();
    std::size_t arrived = 0;  // in the current cycle
    TPortConnection port{[&](const TMeasurement&) { ++arrived; }};

    std::size_t received = 0, closedWhilePending = 0;
    // One cycle first, so that threads started lazily on first use (the
    // sanitizer's own, for one) are counted before as well as after.
    ASSERT_EQ(port.Open(device), std::nullopt);
    port.Close();
    const std::size_t fdsBefore = OpenDescriptors();
    const std::set<std::string> threadsBefore = ThreadIds();
    {
        counter.StartStreaming();
        const int cycles = Cycles();
        for (int i = 0; i < cycles; ++i) {
            arrived = 0;
            ASSERT_EQ(port.Open(device), std::nullopt) << "cycle " << i;
            port.Send(i % 2 ? GateCommand : PrescalerCommand);
            if (i % 10 == 0) {
                // Leave the event loop alone long enough for a frame to come
                // in: the reader then waits in its hand-off while we close.
                std::this_thread::sleep_for(150ms);
                const std::size_t before = arrived;
                port.Close();
                closedWhilePending += arrived > before;
            } else {
                ASSERT_TRUE(ProcessEventsUntil([&] { return arrived > 0; }, 10s)) << "no frame in cycle " << i;
                port.Close();
            }
            received += arrived;
            ASSERT_FALSE(port.IsOpen());
            ASSERT_FALSE(port.Reading());
        }
        ProcessEventsFor(200ms);
        EXPECT_GT(counter.CommandsReceived(), 0u);
        std::printf("cycles %d, measurements %zu, closings with a hand-off waiting %zu, commands received %zu\n",
                    cycles, received, closedWhilePending, counter.CommandsReceived());
        counter.StopStreaming();
    }
    EXPECT_GT(closedWhilePending, 0u) << "no closing ever met a waiting hand-off";
    EXPECT_EQ(OpenDescriptors(), fdsBefore);
    EXPECT_EQ(ThreadsLeftOver(threadsBefore), std::vector<std::string>{}) << "threads started and never ended";
}

TEST(VanishingDevice, NoSpinWhileGoneAndReopensOnceBack)
{
    namespace fs = std::filesystem;
    const fs::path link = fs::temp_directory_path() / ("kv512-vanish-" + std::to_string(getpid()));
    auto pty = std::make_unique<TPtyPair>();
    ASSERT_TRUE(pty->Ok());
    fs::create_symlink(pty->DevicePath, link);

    std::size_t arrived = 0;
    TPortConnection port{[&](const TMeasurement&) { ++arrived; }};
    ASSERT_EQ(port.Open(link.string()), std::nullopt);
    pty->WriteFrame(ExampleFrame);
    ASSERT_TRUE(ProcessEventsUntil([&] { return arrived == 1; }, 10s));

    // The counter's side goes away and its name with it.
    pty->CloseAll();
    fs::remove(link);
    const TCpuShare gone = MeasureCpuShare([] { ProcessEventsFor(2s); });
    std::printf("processor time with the device gone: %.1f %% of one core\n", gone.Percent());
    EXPECT_LT(gone.Percent(), 10.0) << "the reader spins on a vanished device";
    port.Send(PrescalerCommand);  // must neither block nor crash
    port.Close();
    EXPECT_FALSE(port.IsOpen());

    // Opening fails while the device is gone, and works once it is back.
    const auto failure = port.Open(link.string());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Device, link.string());
    EXPECT_EQ(failure->Problem, TOpenProblem::Missing);
    pty = std::make_unique<TPtyPair>();
    ASSERT_TRUE(pty->Ok());
    fs::create_symlink(pty->DevicePath, link);
    ASSERT_EQ(port.Open(link.string()), std::nullopt);
    pty->WriteFrame(ExampleFrame);
    EXPECT_TRUE(ProcessEventsUntil([&] { return arrived == 2; }, 10s));
    port.Close();
    fs::remove(link);
}

}  // namespace
