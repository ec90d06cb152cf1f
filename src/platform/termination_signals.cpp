#include "platform/termination_signals.h"

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::array<int, 3> Watched{SIGTERM, SIGINT, SIGHUP};

// What the handler reaches. A handler may do little more than write(2),
// sem_post(3), _exit(2) and lock-free atomics.
struct HandlerState {
    // To the event loop.
    int pipe[2] = {-1, -1};
    // A signal came that the end has not answered yet.
    std::atomic<bool> pending{false};
    // Wakes the watchdog's thread, while there is one.
    sem_t wake{};
    std::atomic<bool> wakeReady{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);
HandlerState State;

extern "C" void noteSignal(int)
{
    // A second signal before the end: the first one was not heard, or the
    // user will not wait for it.
    if (State.pending.exchange(true))
        _exit(0);
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(State.pipe[1], &byte, 1);
    if (State.wakeReady.load())
        sem_post(&State.wake);
    errno = saved;
}

timespec monotonicAfter(std::chrono::milliseconds delay)
{
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    const long long nanoseconds =
        at.tv_nsec + std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count();
    at.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
    at.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return at;
}

} // namespace

// A thread that sleeps until a signal comes, then ends the process when the
// end has not come within the grace: the window's thread may be blocked
// where no event is handled. Its stack is small, as an address-space limit
// counts the usual 8 MiB.
class TTerminationSignals::Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds grace) : grace_(grace)
    {
        if (sem_init(&State.wake, 0, 0) != 0)
            return;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 64 * 1024);
        started_ = pthread_create(&thread_, &attributes, &Watchdog::run, this) == 0;
        pthread_attr_destroy(&attributes);
        if (started_)
            State.wakeReady.store(true);
        else
            sem_destroy(&State.wake);
    }

    ~Watchdog()
    {
        if (!started_)
            return;
        stop_.store(true);
        sem_post(&State.wake);
        pthread_join(thread_, nullptr);
        State.wakeReady.store(false);
        sem_destroy(&State.wake);
    }

    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    void Wake()
    {
        if (started_)
            sem_post(&State.wake);
    }

private:
    static void *run(void *self)
    {
        // The signals go to the other threads, which tell the event loop.
        sigset_t watched;
        sigemptyset(&watched);
        for (const int signal : Watched)
            sigaddset(&watched, signal);
        pthread_sigmask(SIG_BLOCK, &watched, nullptr);
        static_cast<Watchdog *>(self)->watch();
        return nullptr;
    }

    void watch()
    {
        while (!stop_.load()) {
            if (sem_wait(&State.wake) != 0 || !State.pending.load())
                continue;
            const timespec deadline = monotonicAfter(grace_);
            while (!stop_.load() && State.pending.load()) {
                if (sem_clockwait(&State.wake, CLOCK_MONOTONIC, &deadline) != 0 &&
                    errno == ETIMEDOUT && !stop_.load() && State.pending.load())
                    _exit(0);
            }
        }
    }

    std::chrono::milliseconds grace_;
    pthread_t thread_{};
    bool started_ = false;
    std::atomic<bool> stop_{false};
};

TTerminationSignals::TTerminationSignals(std::function<void()> onSignal,
                                         std::chrono::milliseconds grace)
    : onSignal_(std::move(onSignal))
{
    if (::pipe2(State.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        State.pipe[0] = State.pipe[1] = -1;
        return; // the signals keep their usual handling
    }
    State.pending.store(false);
    notifier_ = std::make_unique<QSocketNotifier>(State.pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[64];
        while (::read(State.pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (onSignal_)
            onSignal_();
    });
    watchdog_ = std::make_unique<Watchdog>(grace);
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : Watched) {
        Taken taken{signal, {}};
        if (::sigaction(signal, nullptr, &taken.former) != 0)
            continue;
        // Started by nohup: the terminal's end is not the program's.
        if (signal == SIGHUP && taken.former.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(signal, &action, nullptr) == 0)
            taken_.push_back(taken);
    }
}

TTerminationSignals::~TTerminationSignals()
{
    if (State.pipe[0] < 0)
        return;
    for (const Taken &taken : taken_)
        ::sigaction(taken.signal, &taken.former, nullptr);
    watchdog_.reset();
    notifier_.reset();
    ::close(State.pipe[0]);
    ::close(State.pipe[1]);
    State.pipe[0] = State.pipe[1] = -1;
}

void TTerminationSignals::Answered()
{
    if (!State.pending.exchange(false))
        return;
    if (watchdog_)
        watchdog_->Wake();
}
