// A timer. While enabled it raises Timer every Interval milliseconds, the
// first time one interval after it was enabled (or after its form loaded,
// for a timer enabled in the design). Ticks arrive between handlers: one
// that falls due while a handler runs waits until that handler has returned,
// and ticks that pile up meanwhile count as one.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/control.h"

namespace platform {

class Timer : public Control {
  public:
    Timer(Form& form, const ControlDesign& design);

    QWidget* widget() const override { return nullptr; }
    bool visible() const override { return false; }
    void setVisible(bool) override {}

    bool enabled() const { return enabled_; }
    // Enabling (again) starts counting afresh from now.
    void setEnabled(bool enabled);
    int interval() const { return interval_; }
    void setInterval(int milliseconds);
    void onTimer(Handler handler) { onTimer_ = std::move(handler); }

    // Called by the form once it is loaded, and when it is unloaded.
    void startIfEnabled();
    void stop();

  private:
    void restart();
    void tick();

    std::unique_ptr<Alarm> alarm_;  // counts the run time's clock
    bool enabled_;
    int interval_;
    bool tickWaiting_ = false;
    Handler onTimer_;
};

}  // namespace platform
