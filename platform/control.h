// A control of a loaded form, built from one row of the form's design. The
// form owns its controls; they live exactly as long as the form is loaded
// (and until the handler that unloaded it has returned).
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <string_view>

#include "platform/event_dispatcher.h"
#include "platform/form_design.h"

namespace platform {

class Form;

class Control {
  public:
    Control(Form& form, const ControlDesign& design);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }
    ControlKind kind() const { return kind_; }
    const std::string& containerName() const { return container_; }
    int tabIndex() const { return tabIndex_; }
    Form& form() const { return form_; }

    // The control's widget; null for controls that draw nothing (timers).
    virtual QWidget* widget() const = 0;

    // The control's own Visible property. A control inside a hidden frame
    // keeps its own value but is not seen.
    virtual bool visible() const;
    virtual void setVisible(bool visible);

  protected:
    // Runs one of this control's handlers now, nested in the running handler.
    // Nothing runs for a form that has been unloaded.
    void raise(const Handler& handler) const;

    // Runs a user action (a click, typing, a tick) between handlers; it is
    // dropped if the form has been unloaded by the time its turn comes.
    void deliver(Handler action) const;

    // Places the widget at the design's place in its container.
    void placeWidget(QWidget* widget, const ControlDesign& design) const;

  private:
    Form& form_;
    std::string name_;
    ControlKind kind_;
    std::string container_;
    int tabIndex_;
};

}  // namespace platform
