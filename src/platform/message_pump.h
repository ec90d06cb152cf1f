#pragma once

// The handling of pending events during long work, process-wide as Qt's
// event queue is: at most once a display frame, however often it is asked,
// since nobody sees changes any sooner.
namespace MessagePump {

// Whether a dispatch is due; so cheap that a caller can ask every time and
// prepare what only a dispatch would show just then.
bool Due();
// Handles every pending event when a dispatch is due; returns at once else.
void Dispatch();
// Events were just handled by another loop (a modal window's): the next
// dispatch is due only after the usual interval.
void NoteHandled();

} // namespace MessagePump
