// Frames through the reader and the hand-off allocate nothing once running:
// every operator new in the program is counted.
#include "freqcom.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "event_wait.h"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <new>
#include <thread>

using namespace kv512;

namespace {
std::atomic<long> Allocations{0};
}

void* operator new(std::size_t size)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace std::chrono_literals;

// Valid frames back to back with a silent read after each, as fast as the
// reader takes them; frame k carries k MHz.
class TFrameStreamLine final : public TByteLine {
public:
    bool HasDevice() const override { return true; }
    void Pause() override {}
    int ReadByte() override
    {
        if (Position == FrameSize) {
            Position = 0;
            ++Index;
            return -1;
        }
        if (Position == 0) {
            const uint32_t bits = std::bit_cast<uint32_t>(float(Index));
            Frame = {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits), 0, 1, 0};
            uint8_t sum = 0;
            for (std::size_t i = 0; i + 1 < FrameSize; ++i)
                sum = uint8_t(sum + Frame[i]);
            Frame[FrameSize - 1] = uint8_t(-sum);
        }
        return Frame[Position++];
    }

private:
    int Index = 0;
    std::size_t Position = 0;
    TFrame Frame{};
};

TEST(NoAllocation, FramesThroughTheReaderAndTheHandOffAllocateNothing)
{
    long arrived = 0;
    long allocationsAtStart = -1, allocationsAtEnd = -1;
    constexpr long Start = 50, End = 1050;
    TFreqCom reader(std::make_unique<TFrameStreamLine>(), [&](const TMeasurement&) {
        ++arrived;
        if (arrived == Start)
            allocationsAtStart = Allocations.load();
        if (arrived == End)
            allocationsAtEnd = Allocations.load();
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return arrived >= End; }, 60s));
    EXPECT_EQ(allocationsAtEnd - allocationsAtStart, 0) << "allocations over " << End - Start << " frames";
}

} // namespace
