#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Threads started once and run together, a round at a time: each round runs
// the job once on every thread, while the caller waits and takes its turns.
// A sweep starts its crew when its first large layer comes and keeps it
// until its end; each round is one layer.
// The first failure among threads that run together, kept to be passed on
// once all of them have ended.
class FirstFailure {
public:
    void keep(std::exception_ptr failure)
    {
        const std::lock_guard lock(mutex_);
        if (!first_)
            first_ = std::move(failure);
    }
    // Only once the threads have ended.
    void rethrowIfAny() const
    {
        if (first_)
            std::rethrow_exception(first_);
    }

private:
    std::mutex mutex_;
    std::exception_ptr first_;
};

class WorkerCrew {
public:
    // Joins the threads it started when one cannot be started
    // (std::system_error).
    WorkerCrew(int size, std::function<void(int worker)> job);
    ~WorkerCrew();
    WorkerCrew(const WorkerCrew &) = delete;
    WorkerCrew &operator=(const WorkerCrew &) = delete;

    int size() const { return size_; }

    // Starts a round.
    void start();
    // Until every thread is through the round, with `tick` called every
    // TickEvery meanwhile: the caller's window stays answered.
    template <class Tick> void wait(Tick tick)
    {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (done_.wait_for(lock, TickEvery, [this] { return finished_ == size(); }))
                    return;
            }
            tick();
        }
    }

private:
    static constexpr std::chrono::milliseconds TickEvery{10};

    void serve(int worker);
    void stopThreads();

    const int size_;
    std::function<void(int)> job_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::uint64_t round_ = 0;
    int finished_ = 0;
    bool quit_ = false;
};
