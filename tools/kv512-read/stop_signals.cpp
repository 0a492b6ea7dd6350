#include "stop_signals.h"

#include <csignal>

namespace kv512 {

namespace {

std::atomic<std::atomic<bool>*> StopFlag{nullptr};
std::atomic<int> StopSignal{0};
std::atomic<void (*)()> OnStop{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<std::atomic<bool>*>::is_always_lock_free,
              "set from a signal handler");

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int signal)
{
    StopSignal = signal;
    if (std::atomic<bool>* stop = StopFlag.load())
        *stop = true;
    if (void (*callback)() = OnStop.load())
        callback();  // a signal just before an idle wait would otherwise be missed
}

} // namespace

TStopSignals::TStopSignals(std::atomic<bool>& stop, void (*onSignal)())
{
    StopFlag = &stop;
    OnStop = onSignal;
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int s : StopSignals)
        sigaction(s, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

TStopSignals::~TStopSignals()
{
    for (int s : StopSignals)
        std::signal(s, SIG_DFL);
    OnStop = nullptr;
    StopFlag = nullptr;
}

int TStopSignals::Signal() const
{
    return StopSignal.load();
}

} // namespace kv512
