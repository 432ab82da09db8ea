// Runs the program's event handlers by the rules of the forms run time:
// handlers run one at a time, each to its end; the events that a handler's
// own changes raise (a text box's Change, a check box's Click) run at once,
// nested inside it; user events and timer ticks wait until no handler is
// running. Everything happens on the one user-interface thread.
#pragma once

#include <deque>
#include <functional>

namespace platform {

using Handler = std::function<void()>;

class EventDispatcher {
  public:
    // Runs `handler` now, nested inside whichever handler is running.
    void raise(const Handler& handler);

    // Runs a user event or timer tick between handlers: now when none is
    // running, otherwise after the outermost one has returned, in arrival order.
    void deliver(Handler event);

    bool handlerRunning() const { return depth_ > 0; }

    // The end of the program: queued events are dropped and nothing runs any more.
    void stop();
    bool stopped() const { return stopped_; }

    // Called each time the outermost handler returns, before queued events run.
    void setSettledCallback(Handler callback) { onSettled_ = std::move(callback); }

  private:
    void settle();

    int depth_ = 0;
    bool stopped_ = false;
    bool draining_ = false;
    std::deque<Handler> queue_;
    Handler onSettled_;
};

}  // namespace platform
