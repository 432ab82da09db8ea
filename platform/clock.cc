/*
 * Provides the real Clock. Each alarm it hands out owns a QTimer that calls its onDue on timeout.
 * systemClock returns one shared clock.
 */
#include "platform/clock.h"

#include <QTimer>

namespace platform {

namespace {

class TimerAlarm : public Alarm {
  public:
    explicit TimerAlarm(std::function<void()> onDue) {
        // To the millisecond: a coarse timer may fire 5% early.
        timer_.setTimerType(Qt::PreciseTimer);
        // The timer is the connection's context object, so the connection goes away when the
        // TimerAlarm is destroyed.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(onDue));
    }

    void start(int milliseconds) override { timer_.start(milliseconds); }
    void stop() override { timer_.stop(); }
    bool active() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

class SystemClock : public Clock {
  public:
    std::unique_ptr<Alarm> alarm(std::function<void()> onDue) override {
        return std::make_unique<TimerAlarm>(std::move(onDue));
    }
};

}  // namespace

Clock& systemClock() {
    // Created on the first call and shared by every later caller.
    static SystemClock clock;
    return clock;
}

}  // namespace platform
