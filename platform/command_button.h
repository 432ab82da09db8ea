// A command button. A user's click raises Click between handlers. The
// graphical style draws the design's face colour; the standard style the
// system's. No button is a window's default or cancel button.
#pragma once

#include <QPushButton>

#include "platform/control.h"

namespace platform {

class CommandButton : public Control {
  public:
    CommandButton(Form& form, const ControlDesign& design, QWidget* container);

    QWidget* widget() const override { return button_; }
    void onClick(Handler handler) { onClick_ = std::move(handler); }

  private:
    QPushButton* button_;
    Handler onClick_;
};

}  // namespace platform
