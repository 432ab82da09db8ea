// Colours and the application look. The forms keep one look on every desktop
// (Fusion with its standard light palette), so that the designs' black windows
// and the system-coloured text boxes and buttons look as designed whatever
// theme the desktop uses.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>
#include <optional>

#include "platform/form_design.h"

namespace platform {

inline QColor toQColor(Rgb rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// Call once, after the QApplication exists and before the first form loads.
void applyApplicationLook();

// Sets a role of a widget's palette for every colour group, when a colour is given.
void setPaletteColour(QWidget* widget, QPalette::ColorRole role, std::optional<Rgb> colour);

}  // namespace platform
