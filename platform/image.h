// An image: shows its Picture stretched to fill the whole control (the
// aspect ratio is not kept); with no picture it shows nothing at all. A
// picture read from one image and assigned to another, also on another form,
// shows there too.
#pragma once

#include <QPixmap>

#include "platform/control.h"

namespace platform {

class Image : public Control {
  public:
    Image(Form& form, const ControlDesign& design, QWidget* container);

    QWidget* widget() const override { return widget_; }

    // A null pixmap when the image shows nothing.
    QPixmap picture() const;
    void setPicture(const QPixmap& picture);

  private:
    QWidget* widget_;
};

}  // namespace platform
