/*
 * Builds a check box from its design by placing a toggle widget, setting its caption and font, and
 * colouring it. The widget's clicks go through deliver. A click then flips Value with setValue,
 * which raises Click.
 */
#include "platform/check_box.h"

#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/qt_text.h"

namespace platform {

CheckBox::CheckBox(Form& form, const ControlDesign& design, QWidget* container)
    : Control(form, design),
      widget_(new ToggleWidget(ToggleWidget::Indicator::CheckBox, container)) {
    placeWidget(widget_, design);
    widget_->setText(toQString(design.caption));
    widget_->setFont(controlFont(design));
    // The background is painted only when the design gives a back colour.
    widget_->setAutoFillBackground(design.backColor.has_value());
    setPaletteColour(widget_, QPalette::WindowText, design.foreColor);
    setPaletteColour(widget_, QPalette::Window, design.backColor);
    widget_->setClickReport([this] {
        deliver([this] {
            // While clicks are refused, the click is swallowed and Value and Click stay untouched.
            if (acceptsClicks_) setValue(value_ == 0 ? 1 : 0);
        });
    });
}

void CheckBox::setValue(int value) {
    // Any nonzero value, such as -1 or 5, is stored as 1, so setting an equal value raises no
    // Click.
    const int normalised = value == 0 ? 0 : 1;
    if (normalised == value_) return;
    value_ = normalised;
    widget_->setOn(value_ != 0);
    raise(onClick_);
}

}  // namespace platform
