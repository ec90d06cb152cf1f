/*
 * Runs one job on a fixed set of threads, once per thread each round. A raised round number
 * releases them, and the last to finish signals done_. Rounds must not overlap, as start() resets
 * the shared count.
 */
#include "worker_crew.h"

#include <utility>

WorkerCrew::WorkerCrew(int size, std::function<void(int)> job) : size_(size), job_(std::move(job))
{
    try {
        for (int w = 0; w < size; ++w)
            threads_.emplace_back([this, w] { serve(w); });
    } catch (...) {
        // No destructor follows a throwing constructor, and destroying a joinable thread
        // terminates the program.
        stopThreads();
        throw;
    }
}

WorkerCrew::~WorkerCrew()
{
    stopThreads();
}

void WorkerCrew::start()
{
    {
        const std::lock_guard lock(mutex_);
        ++round_;
        finished_ = 0;
    }
    wake_.notify_all();
}

void WorkerCrew::serve(int worker)
{
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // A thread arriving after the notify still sees the changed round and runs.
            wake_.wait(lock, [&] { return quit_ || round_ != seen; });
            if (quit_)
                return;
            seen = round_;
        }
        job_(worker);
        bool last = false;
        {
            const std::lock_guard lock(mutex_);
            last = ++finished_ == size();
        }
        if (last)
            done_.notify_one();
    }
}

void WorkerCrew::stopThreads()
{
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    // Joining waits out running jobs, since quit_ is read only between them.
    for (std::thread &t : threads_)
        t.join();
    threads_.clear();
}
