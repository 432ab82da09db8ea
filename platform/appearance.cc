/*
 * Installs Fusion and its standard palette for the whole application. It overrides a widget's
 * palette role only when the design gives a colour.
 */
#include "platform/appearance.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace platform {

void applyApplicationLook() {
    // When Fusion cannot be created, the default style and palette stay.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
        QApplication::setPalette(fusion->standardPalette());
    }
}

void setPaletteColour(QWidget* widget, QPalette::ColorRole role, std::optional<Rgb> colour) {
    if (!colour) return;
    QPalette palette = widget->palette();
    palette.setColor(role, toQColor(*colour));
    widget->setPalette(palette);
}

}  // namespace platform
