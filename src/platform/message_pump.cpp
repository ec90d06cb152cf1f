#include "platform/message_pump.h"

#include <QCoreApplication>
#include <cstdint>
#include <ctime>

namespace {

// A frame of a 60 Hz display: no screen shows changes any sooner.
constexpr std::int64_t DispatchEveryNs = 16'000'000;

// Read in a few tens of nanoseconds, without entering the kernel.
std::int64_t nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

bool DispatchDue = false;
std::int64_t LastDispatch = -1'000'000'000'000;

} // namespace

bool MessagePump::Due()
{
    // The clock on every call: skipping calls between looks left dispatches
    // long overdue when the calls slowed down.
    if (!DispatchDue)
        DispatchDue = nowNs() - LastDispatch >= DispatchEveryNs;
    return DispatchDue;
}

void MessagePump::Dispatch()
{
    if (!Due())
        return;
    DispatchDue = false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    LastDispatch = nowNs();
}

void MessagePump::NoteHandled()
{
    DispatchDue = false;
    LastDispatch = nowNs();
}
