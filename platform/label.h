// A label: a caption on its own background, wrapped at word boundaries within
// the label's box and cut off where the box ends.
#pragma once

#include <QLabel>
#include <QString>

#include "platform/control.h"

namespace platform {

class Label : public Control {
  public:
    Label(Form& form, const ControlDesign& design, QWidget* container);

    QWidget* widget() const override { return label_; }
    QString caption() const { return label_->text(); }
    void setCaption(const QString& caption) { label_->setText(caption); }

  private:
    QLabel* label_;
};

}  // namespace platform
