#include "platform/timer.h"

#include "platform/form.h"

namespace platform {

Timer::Timer(Form& form, const ControlDesign& design)
    : Control(form, design), enabled_(design.enabled), interval_(design.interval) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
}

void Timer::setEnabled(bool enabled) {
    enabled_ = enabled;
    restart();
}

void Timer::setInterval(int milliseconds) {
    interval_ = milliseconds;
    restart();
}

void Timer::startIfEnabled() {
    restart();
}

void Timer::stop() {
    timer_.stop();
    tickWaiting_ = false;
}

void Timer::restart() {
    timer_.stop();
    // An interval of 0 keeps the timer silent, as does being disabled.
    if (enabled_ && interval_ > 0 && form().isLoaded()) timer_.start(interval_);
}

void Timer::tick() {
    if (tickWaiting_) return;
    tickWaiting_ = true;
    deliver([this] {
        tickWaiting_ = false;
        if (enabled_ && timer_.isActive()) raise(onTimer_);
    });
}

}  // namespace platform
