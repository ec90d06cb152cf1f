#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// SIGTERM and SIGINT (a session logging out, `kill`, Ctrl+C in a terminal)
// told to the event loop instead of killing the process outright: the
// program ends as after a close, a running command ending at its next
// event handling. Only one watch may exist at a time; the signals' usual
// handling comes back when it is destroyed.
class TTerminationSignals {
public:
    explicit TTerminationSignals(std::function<void()> onSignal);
    ~TTerminationSignals();

    TTerminationSignals(const TTerminationSignals &) = delete;
    TTerminationSignals &operator=(const TTerminationSignals &) = delete;

private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
