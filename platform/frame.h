// A frame: a captioned border that holds other controls. Controls inside it
// are placed relative to its top left corner, and hiding the frame hides them
// with it while their own Visible stays as it was.
#pragma once

#include <QWidget>

#include "platform/control.h"

namespace platform {

class Frame : public Control {
  public:
    Frame(Form& form, const ControlDesign& design, QWidget* container);

    QWidget* widget() const override { return widget_; }

  private:
    QWidget* widget_;
};

}  // namespace platform
