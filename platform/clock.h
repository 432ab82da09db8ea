// The time the forms' timers count. The program runs on the system clock,
// which Qt's timers keep; a test gives the run time a clock of its own that
// moves only when told (tests/support/manual_clock.h), so that no test
// waits on the wall clock.
#pragma once

#include <functional>
#include <memory>

namespace platform {

// Calls its callback every interval, from the event loop, until stopped.
class Alarm {
  public:
    virtual ~Alarm() = default;
    // Starts counting afresh from now: the first call comes one interval later.
    virtual void start(int milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // A stopped alarm; the clock must outlive it.
    virtual std::unique_ptr<Alarm> alarm(std::function<void()> onDue) = 0;
};

// The real time, kept by QTimer.
Clock& systemClock();

}  // namespace platform
