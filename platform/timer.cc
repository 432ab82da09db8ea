/*
 * Drives a timer from an alarm on the run time's clock. Each change of Enabled or Interval, and
 * the form's load, restarts the alarm from now. Each firing becomes at most one pending Timer
 * event.
 */
#include "platform/timer.h"

#include "platform/form.h"
#include "platform/form_runtime.h"

namespace platform {

Timer::Timer(Form& form, const ControlDesign& design)
    : Control(form, design),
      alarm_(form.runtime().clock().alarm([this] { tick(); })),
      enabled_(design.enabled),
      interval_(design.interval) {}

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
    alarm_->stop();
    tickWaiting_ = false;
}

void Timer::restart() {
    alarm_->stop();
    // An interval of 0 keeps the timer silent, as does being disabled.
    if (enabled_ && interval_ > 0 && form().isLoaded()) alarm_->start(interval_);
}

void Timer::tick() {
    // While a tick awaits delivery, further firings are dropped, so piled-up ticks count as one.
    if (tickWaiting_) return;
    tickWaiting_ = true;
    deliver([this] {
        tickWaiting_ = false;
        // Checked again at delivery: a timer stopped or disabled meanwhile raises nothing.
        if (enabled_ && alarm_->active()) raise(onTimer_);
    });
}

}  // namespace platform
