// A clock for the forms' timers that stands still until a test moves it.
// advance() fires every alarm that falls due on the way, in time order and
// as often as it falls due, before it returns; an alarm started, stopped or
// destroyed by what fires is taken as it then is. Called inside a handler,
// advance() stands for time passing while the handler runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"

class ManualClock : public platform::Clock {
  public:
    ManualClock() = default;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    std::unique_ptr<platform::Alarm> alarm(std::function<void()> onDue) override;

    void advance(int milliseconds);
    // Milliseconds since the clock was made.
    int64_t now() const { return now_; }

  private:
    class ManualAlarm;

    std::vector<ManualAlarm*> alarms_;  // in the order they were made
    int64_t now_ = 0;
};
