// A shape: a rectangle, or a circle whose diameter is the shorter side of the
// control's box, centred in it; filled with the back colour when filled.
#pragma once

#include "platform/control.h"

namespace platform {

class Shape : public Control {
  public:
    Shape(Form& form, const ControlDesign& design, QWidget* container);

    QWidget* widget() const override { return widget_; }

  private:
    QWidget* widget_;
};

}  // namespace platform
