// An option button. The option buttons of one container (the client area or a
// frame) form one group: selecting one clears the others. Setting Value to
// true raises Click only when the button was not selected; a user's click or
// arrow key selects the button between handlers by the same rule.
#pragma once

#include "platform/control.h"
#include "platform/toggle_widget.h"

namespace platform {

class OptionButton : public Control {
  public:
    OptionButton(Form& form, const ControlDesign& design, QWidget* container);

    QWidget* widget() const override { return widget_; }

    bool value() const { return value_; }
    // True selects this button and clears the rest of its group; false only
    // clears it. Neither raises Click for the buttons that are cleared.
    void setValue(bool value);
    void onClick(Handler handler) { onClick_ = std::move(handler); }

  private:
    void moveInGroup(int step);

    ToggleWidget* widget_;
    bool value_ = false;
    Handler onClick_;
};

}  // namespace platform
