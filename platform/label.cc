/*
 * Builds a label control on a QLabel that shows the design's caption as plain text, word-wrapped
 * and top-aligned, with no margin or indent, in the design's font and colours.
 */
#include "platform/label.h"

#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/qt_text.h"

namespace platform {

namespace {

// Maps the design's alignment to a horizontal Qt flag; Left, and any value not handled in the
// switch, gives AlignLeft.
Qt::Alignment horizontalAlignment(Alignment alignment) {
    switch (alignment) {
        case Alignment::Right:
            return Qt::AlignRight;
        case Alignment::Centre:
            return Qt::AlignHCenter;
        case Alignment::Left:
            break;
    }
    return Qt::AlignLeft;
}

}  // namespace

Label::Label(Form& form, const ControlDesign& design, QWidget* container)
    : Control(form, design), label_(new QLabel(container)) {
    placeWidget(label_, design);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(horizontalAlignment(design.alignment) | Qt::AlignTop);
    label_->setMargin(0);
    label_->setIndent(0);
    label_->setFont(controlFont(design));
    label_->setFocusPolicy(Qt::NoFocus);
    // The background is filled only when the design sets a back colour; otherwise the container
    // shows through.
    label_->setAutoFillBackground(design.backColor.has_value());
    setPaletteColour(label_, QPalette::WindowText, design.foreColor);
    setPaletteColour(label_, QPalette::Window, design.backColor);
    label_->setText(toQString(design.caption));
}

}  // namespace platform
