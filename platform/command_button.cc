/*
 * Builds the push button behind a command button from its design row, and routes the button's
 * clicks to the Click handler through the form's event dispatcher.
 */
#include "platform/command_button.h"

#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/qt_text.h"

namespace platform {

CommandButton::CommandButton(Form& form, const ControlDesign& design, QWidget* container)
    : Control(form, design), button_(new QPushButton(container)) {
    placeWidget(button_, design);
    button_->setText(toQString(design.caption));
    button_->setFont(controlFont(design));
    // Neither auto-default nor default, so pressing Enter in the window sets off no button by
    // itself.
    button_->setAutoDefault(false);
    button_->setDefault(false);
    button_->setFocusPolicy(Qt::StrongFocus);
    if (design.style == ButtonStyle::Graphical) {
        setPaletteColour(button_, QPalette::Button, design.backColor);
        setPaletteColour(button_, QPalette::ButtonText, design.foreColor);
    }
    // Each click is queued with deliver rather than raised at once.
    QObject::connect(button_, &QPushButton::clicked, button_,
                     [this] { deliver([this] { raise(onClick_); }); });
}

}  // namespace platform
