// A line from one point of its container to another, of a given width in
// pixels. Its widget covers the line's box plus the line's width.
#pragma once

#include "platform/control.h"

namespace platform {

class Line : public Control {
  public:
    Line(Form& form, const ControlDesign& design, QWidget* container);

    QWidget* widget() const override { return widget_; }

    // The end points as designed, in twips of the container.
    TwipLine ends() const { return ends_; }
    int borderWidth() const { return borderWidth_; }

  private:
    QWidget* widget_;
    TwipLine ends_;
    int borderWidth_;
};

}  // namespace platform
