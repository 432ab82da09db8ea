// A check box: Value 0 (clear) or 1 (ticked). Every change of Value, by code,
// by the data control or by the user's click, raises Click.
#pragma once

#include <QString>

#include "platform/control.h"
#include "platform/toggle_widget.h"

namespace platform {

class CheckBox : public Control {
  public:
    CheckBox(Form& form, const ControlDesign& design, QWidget* container);

    QWidget* widget() const override { return widget_; }

    int value() const { return value_; }
    // Any value other than 0 ticks the box. Raises Click when the value changes.
    void setValue(int value);
    void onClick(Handler handler) { onClick_ = std::move(handler); }

    QString dataField() const { return dataField_; }
    void setDataField(const QString& field) {
        dataField_ = field;
        ++bindingChanges_;
    }
    // Counts setDataField calls, so the data control can tell a control bound
    // anew from one that stayed bound since it was last filled.
    int bindingChanges() const { return bindingChanges_; }

    // While false the player's clicks change nothing (the data control has no
    // row to put the flag in); code still sets the value.
    bool acceptsClicks() const { return acceptsClicks_; }
    void setAcceptsClicks(bool accepts) { acceptsClicks_ = accepts; }

  private:
    ToggleWidget* widget_;
    int value_ = 0;
    bool acceptsClicks_ = true;
    QString dataField_;
    int bindingChanges_ = 0;
    Handler onClick_;
};

}  // namespace platform
