/*
 * Alarms enter the clock's list when made and leave it when destroyed. advance() repeatedly picks
 * the active alarm due soonest within the target time. It moves now_ to that due time, schedules
 * the alarm one interval later and runs its callback, until no alarm is due. Starting from 0, an
 * alarm of 100 ms under advance(250) fires at 100 and 200, leaving now_ at 250 with the alarm due
 * at 300.
 */
#include "tests/support/manual_clock.h"

#include <algorithm>

class ManualClock::ManualAlarm : public platform::Alarm {
  public:
    ManualAlarm(ManualClock& clock, std::function<void()> onDue)
        : clock_(clock), onDue_(std::move(onDue)) {
        clock_.alarms_.push_back(this);
    }
    ~ManualAlarm() override { std::erase(clock_.alarms_, this); }
    ManualAlarm(const ManualAlarm&) = delete;
    ManualAlarm& operator=(const ManualAlarm&) = delete;

    void start(int milliseconds) override {
        interval_ = std::max(milliseconds, 1);  // one that never let time pass would never end
        // Due time counts from the clock's present time, so restarting a running alarm pushes its
        // next firing back.
        due_ = clock_.now_ + interval_;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool active() const override { return active_; }

  private:
    friend class ManualClock;

    ManualClock& clock_;
    std::function<void()> onDue_;
    bool active_ = false;
    int64_t interval_ = 0;
    int64_t due_ = 0;
};

std::unique_ptr<platform::Alarm> ManualClock::alarm(std::function<void()> onDue) {
    return std::make_unique<ManualAlarm>(*this, std::move(onDue));
}

void ManualClock::advance(int milliseconds) {
    const int64_t until = now_ + milliseconds;
    while (true) {
        ManualAlarm* next = nullptr;
        for (ManualAlarm* alarm : alarms_) {
            // On equal due times the strict < keeps the alarm made first.
            if (alarm->active_ && alarm->due_ <= until &&
                (next == nullptr || alarm->due_ < next->due_))
                next = alarm;
        }
        if (next == nullptr) break;
        now_ = next->due_;
        // Rescheduling happens before the callback runs, so a callback that stops or restarts its
        // alarm has the last word.
        next->due_ += next->interval_;
        // A copy: the callback may destroy its own alarm.
        const std::function<void()> onDue = next->onDue_;
        // The callback may add or remove alarms, which is why each round scans the list afresh
        // instead of keeping an iterator.
        onDue();
    }
    // A nested advance() may already have gone further.
    now_ = std::max(now_, until);
}
