#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a session logging out, `kill`, Ctrl+C in a
// terminal, the terminal closed) told to the event loop instead of killing the
// process outright: the program ends as after a close, a running command
// ending at its next event handling. A window's thread blocked where it
// handles no events cannot hear that: a second signal ends the process at
// once, and so does the watch's own thread when the end has not come within
// `grace` of the first; both with exit status 0, as after a close. A SIGHUP
// the program was started to ignore (nohup) stays ignored. Only one watch may
// exist at a time; the signals' former handling comes back when it is
// destroyed.
class TTerminationSignals {
public:
    static constexpr std::chrono::milliseconds DefaultGrace{3000};

    explicit TTerminationSignals(std::function<void()> onSignal,
                                 std::chrono::milliseconds grace = DefaultGrace);
    ~TTerminationSignals();

    TTerminationSignals(const TTerminationSignals &) = delete;
    TTerminationSignals &operator=(const TTerminationSignals &) = delete;

    // The end a signal asked for has come (the event loop returned): the
    // watch's thread stands down, and the next signal is a first one again.
    void Answered();

private:
    struct Taken {
        int signal;
        struct sigaction former;
    };
    class Watchdog;

    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<Watchdog> watchdog_;
    std::vector<Taken> taken_;
};
