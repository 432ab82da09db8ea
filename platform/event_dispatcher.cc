#include "platform/event_dispatcher.h"

#include <utility>

namespace platform {

namespace {

// Keeps the nesting depth right even if a handler leaves by an exception.
class DepthGuard {
  public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

  private:
    int& depth_;
};

}  // namespace

void EventDispatcher::raise(const Handler& handler) {
    if (stopped_ || !handler) return;
    {
        DepthGuard guard(depth_);
        handler();
    }
    if (depth_ == 0) settle();
}

void EventDispatcher::deliver(Handler event) {
    if (stopped_ || !event) return;
    if (depth_ == 0 && !draining_) {
        raise(event);
    } else {
        queue_.push_back(std::move(event));
    }
}

void EventDispatcher::stop() {
    stopped_ = true;
    queue_.clear();
}

void EventDispatcher::settle() {
    if (onSettled_) onSettled_();
    // Queued events run from the outermost settle only, one after the other.
    if (draining_) return;
    draining_ = true;
    while (!stopped_ && !queue_.empty()) {
        Handler next = std::move(queue_.front());
        queue_.pop_front();
        raise(next);
    }
    draining_ = false;
}

}  // namespace platform
