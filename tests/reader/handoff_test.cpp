// The reader thread and its hand-off to the user-interface thread (here the
// test's main thread with a QCoreApplication), without a window.
#include "freqcom.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include "event_wait.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace kv512;

namespace {

using namespace std::chrono_literals;

TFrame FrameFor(float mhz)
{
    const uint32_t bits = std::bit_cast<uint32_t>(mhz);
    TFrame f{uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits), 0, 1, 0};
    uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < FrameSize; ++i)
        sum = uint8_t(sum + f[i]);
    f[6] = uint8_t(-sum);
    return f;
}

// Frames 0, 1, 2, ... MHz, each followed by one silent read, as fast as the
// reader takes them; after `frames` of them (or never, for -1) only silence.
class TFastLine final : public TByteLine {
public:
    // `completed` counts the frames whose last byte the reader has taken; it
    // outlives the line, which the reader owns.
    TFastLine(int frames, std::atomic<int>& completed) : Completed(completed), Frames(frames) {}
    bool HasDevice() const override { return true; }
    void Pause() override { std::this_thread::yield(); }
    int ReadByte() override
    {
        if (Frames >= 0 && FrameIndex >= Frames) {
            std::this_thread::sleep_for(1ms);
            return -1;
        }
        if (Position == FrameSize) {
            Position = 0;
            ++FrameIndex;
            return -1;
        }
        if (Position == 0)
            Current = FrameFor(float(FrameIndex));
        const uint8_t b = Current[Position++];
        if (Position == FrameSize)
            Completed.fetch_add(1);
        return b;
    }
    std::atomic<int>& Completed;

private:
    const int Frames;
    int FrameIndex = 0;
    std::size_t Position = 0;
    TFrame Current{};
};

// Aborts the test program if a step hangs, so a deadlock fails fast.
class TWatchdog {
public:
    explicit TWatchdog(std::chrono::seconds limit)
        : Thread([this, limit] {
              std::unique_lock lock(Mutex);
              if (!Done.wait_for(lock, limit, [this] { return Finished; })) {
                  std::fprintf(stderr, "watchdog: the test hung\n");
                  std::abort();
              }
          })
    {
    }
    ~TWatchdog()
    {
        {
            std::lock_guard lock(Mutex);
            Finished = true;
        }
        Done.notify_all();
        Thread.join();
    }

private:
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    std::thread Thread;
};

TEST(HandOff, MeasurementsArriveInOrderExactlyOnceOnTheUserInterfaceThread)
{
    constexpr int Count = 300;
    TWatchdog watchdog(120s);
    std::vector<float> got;
    bool onOtherThread = false;
    const auto uiThread = std::this_thread::get_id();
    std::atomic<int> completed{0};
    {
        TFreqCom reader(std::make_unique<TFastLine>(Count, completed), [&](const TMeasurement& m) {
            onOtherThread |= std::this_thread::get_id() != uiThread;
            got.push_back(m.Frequency);
        });
        ASSERT_TRUE(ProcessEventsUntil([&] { return got.size() >= Count; }, 60s));
        // Nothing more comes once the line is silent.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    std::vector<float> expected;
    for (int i = 0; i < Count; ++i)
        expected.push_back(float(i));
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(onOtherThread);
}

TEST(HandOff, ClosingWhileAHandOffIsPendingNeverDeadlocksAndRunsIt)
{
    TWatchdog watchdog(240s);
    for (int round = 0; round < 300; ++round) {
        int arrived = 0;
        std::atomic<int> completed{0};
        {
            TFreqCom reader(std::make_unique<TFastLine>(-1, completed),
                            [&](const TMeasurement&) { ++arrived; });
            // Vary the moment of closing: before, while and after a hand-off is posted.
            if (round % 3 != 0) {
                while (completed.load() == 0)
                    std::this_thread::yield();
            }
            if (round % 3 == 2)
                std::this_thread::sleep_for(std::chrono::microseconds(round));
        }
        // Every frame the reader completed was handed off before it stopped, exactly once.
        ASSERT_EQ(arrived, completed.load()) << "round " << round;
    }
}

TEST(HandOff, WaitingForTheReaderServesHandOffsAndNothingElse)
{
    TWatchdog watchdog(60s);
    bool timerFired = false;
    bool timerFiredBeforeIntake = false;
    int arrived = 0;
    std::atomic<int> completed{0};
    {
        TFreqCom reader(std::make_unique<TFastLine>(-1, completed), [&](const TMeasurement&) {
            timerFiredBeforeIntake |= timerFired;
            ++arrived;
        });
        QTimer::singleShot(0, [&] { timerFired = true; });
        while (completed.load() == 0)
            std::this_thread::yield();
    }
    EXPECT_GE(arrived, 1);
    EXPECT_FALSE(timerFired);
    EXPECT_FALSE(timerFiredBeforeIntake);
    QCoreApplication::processEvents();
    EXPECT_TRUE(timerFired);
}

TEST(HandOff, HandOffsRunInsideANestedEventLoop)
{
    TWatchdog watchdog(60s);
    int arrivedInNestedLoop = 0;
    bool inNestedLoop = false;
    QEventLoop nested;
    std::atomic<int> completed{0};
    TFreqCom reader(std::make_unique<TFastLine>(-1, completed), [&](const TMeasurement&) {
        if (inNestedLoop && ++arrivedInNestedLoop == 5)
            nested.quit();
    });
    // Like a modal dialog opened from a click: the measurements keep coming.
    QTimer::singleShot(0, [&] {
        inNestedLoop = true;
        nested.exec();
        inNestedLoop = false;
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return arrivedInNestedLoop >= 5; }, 30s));
}

TEST(HandOff, AnIntakeThatThrowsReleasesTheReader)
{
    TWatchdog watchdog(60s);
    int arrived = 0;
    bool caught = false;
    {
        std::atomic<int> completed{0};
        TFreqCom reader(std::make_unique<TFastLine>(-1, completed), [&](const TMeasurement&) {
            if (++arrived == 1)
                throw std::runtime_error("intake failed");
        });
        // Like an application that shows the error and goes on.
        while (!caught) {
            try {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            } catch (const std::runtime_error&) {
                caught = true;
            }
        }
        ASSERT_TRUE(ProcessEventsUntil([&] { return arrived >= 3; }, 30s));
    }  // closing must not hang on the hand-off that threw
    EXPECT_GE(arrived, 3);
}

} // namespace
