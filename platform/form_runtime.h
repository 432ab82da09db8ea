// The forms run time: the registry of the program's forms, addressed by name,
// each a single instance that is not loaded, loaded and hidden, or loaded and
// visible; the start-up form; and the end of the program.
//
//   not loaded --load--> loaded, hidden <--Visible--> loaded, visible
//        ^                     |                           |
//        +-------unload--------+------unload, close box----+
//
// Loading a loaded form and unloading a form that is not loaded do nothing.
// The program ends when no form is loaded any more (checked each time the
// outermost handler returns), or at once by end().
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/event_dispatcher.h"
#include "platform/form_design.h"

namespace platform {

class Form;

class FormRuntime : public QObject {
    Q_OBJECT

  public:
    // Connects a freshly built form's handlers; called on every load, before
    // the form's Load handler runs.
    using CodeAttacher = std::function<void(Form&)>;

    // The forms' timers count `clock`, which must outlive the run time.
    explicit FormRuntime(Clock& clock = systemClock());
    ~FormRuntime() override;

    // Makes a form known by its design's name. The design's tables must live
    // as long as the run time.
    void registerForm(const FormDesign& design, CodeAttacher attachCode);

    // Builds the form from its design, not shown, and runs its Load handler
    // before returning. A loaded form is returned as it is.
    Form& load(std::string_view name);

    // Closes the window, stops its timers and drops its control state. Allowed
    // inside the form's own handler, which then runs on to its end.
    void unload(std::string_view name);

    // The loaded form of that name, or null.
    Form* find(std::string_view name) const;
    bool isLoaded(std::string_view name) const { return find(name) != nullptr; }
    std::vector<std::string> loadedForms() const;

    // Loads the start-up form and makes it visible.
    void start(std::string_view startupForm);

    // The end statement: every window closes at once and no handler runs any more.
    void end();
    bool hasEnded() const { return ended_; }

    EventDispatcher& events() { return events_; }
    Clock& clock() const { return clock_; }

  signals:
    // The program has ended; the application leaves its event loop.
    void finished();

  private:
    friend class Form;

    void closeRequested(Form& form);
    void endIfNoFormLoaded();

    struct Registration {
        FormDesign design;
        CodeAttacher attachCode;
    };

    Clock& clock_;
    EventDispatcher events_;
    std::map<std::string, Registration, std::less<>> registry_;
    std::map<std::string, Form*, std::less<>> loaded_;
    std::vector<QPointer<Form>> built_;  // every form not yet deleted, loaded or retired
    bool started_ = false;               // a form has been loaded at least once
    bool ended_ = false;
};

}  // namespace platform
