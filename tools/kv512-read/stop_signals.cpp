#include "stop_signals.h"

#include <csignal>

namespace kv512 {

namespace {

std::atomic<bool> StopRequested{false};
std::atomic<int> StopSignal{0};
std::atomic<void (*)()> OnStop{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int signal)
{
    StopSignal = signal;
    StopRequested = true;
    if (void (*callback)() = OnStop.load())
        callback();  // a signal just before an idle wait would otherwise be missed
}

} // namespace

TStopSignals::TStopSignals(void (*onSignal)())
{
    OnStop = onSignal;
    struct sigaction stop{};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    for (int s : StopSignals)
        sigaction(s, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

TStopSignals::~TStopSignals()
{
    for (int s : StopSignals)
        std::signal(s, SIG_DFL);
    OnStop = nullptr;
}

const std::atomic<bool>& TStopSignals::Requested() const
{
    return StopRequested;
}

int TStopSignals::Signal() const
{
    return StopSignal.load();
}

} // namespace kv512
