/*
 * Implements option buttons, where a group is every option button in the same container of the
 * form. Clicks and arrow keys from the toggle widget are delivered through the dispatcher.
 * Selecting a button clears the others in its group, turns this one on and raises Click. The arrow
 * path moves to the next usable member of the group in tab order.
 */
#include "platform/option_button.h"

#include <algorithm>
#include <vector>

#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/form.h"
#include "platform/qt_text.h"

namespace platform {

OptionButton::OptionButton(Form& form, const ControlDesign& design, QWidget* container)
    : Control(form, design),
      widget_(new ToggleWidget(ToggleWidget::Indicator::RadioButton, container)) {
    placeWidget(widget_, design);
    widget_->setText(toQString(design.caption));
    widget_->setFont(controlFont(design));
    widget_->setAutoFillBackground(design.backColor.has_value());
    setPaletteColour(widget_, QPalette::WindowText, design.foreColor);
    setPaletteColour(widget_, QPalette::Window, design.backColor);
    widget_->setClickReport([this] { deliver([this] { setValue(true); }); });
    widget_->setArrowReport([this](int step) { deliver([this, step] { moveInGroup(step); }); });
}

void OptionButton::setValue(bool value) {
    if (!value) {
        value_ = false;
        widget_->setOn(false);
        return;
    }
    // Selecting a button that is already on does nothing, so Click is not raised a second time.
    if (value_) return;
    // Only buttons in the same container are cleared, so each frame holds a separate group.
    for (Control* sibling : form().controlsIn(containerName())) {
        if (auto* option = dynamic_cast<OptionButton*>(sibling);
            option != nullptr && option != this) {
            option->value_ = false;
            option->widget_->setOn(false);
        }
    }
    value_ = true;
    widget_->setOn(true);
    raise(onClick_);
}

// The arrow keys move to the next or previous option of the group in tab
// order, wrapping round, and select it, as on the desktop the design came from.
void OptionButton::moveInGroup(int step) {
    std::vector<OptionButton*> group;
    for (Control* sibling : form().controlsIn(containerName())) {
        auto* option = dynamic_cast<OptionButton*>(sibling);
        // Hidden or disabled buttons are skipped; isVisibleTo the window also leaves out a button
        // hidden because its frame is hidden.
        if (option != nullptr && option->widget_->isVisibleTo(form().window()) &&
            option->widget_->isEnabled()) {
            group.push_back(option);
        }
    }
    std::stable_sort(group.begin(), group.end(), [](const OptionButton* a, const OptionButton* b) {
        return a->tabIndex() < b->tabIndex();
    });
    const auto here = std::find(group.begin(), group.end(), this);
    // A button that is itself hidden or disabled is not in the group, so its arrow key does
    // nothing.
    if (here == group.end()) return;
    const auto count = static_cast<std::ptrdiff_t>(group.size());
    // Adding the count keeps the index from going negative: with three buttons, step -1 from the
    // first gives (0 - 1 + 3) % 3 = 2, the last, and step +1 from the last gives 0.
    const std::ptrdiff_t index = ((here - group.begin()) + step + count) % count;
    OptionButton* next = group[static_cast<std::size_t>(index)];
    // Focus moves before setValue, so the newly selected button already has focus when its Click
    // handler runs.
    next->widget_->setFocus(Qt::TabFocusReason);
    next->setValue(true);
}

}  // namespace platform
