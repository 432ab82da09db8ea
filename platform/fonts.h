// Fonts of the forms: the run time's default font for controls that name
// none, design fonts at their point sizes, and free substitutes for the two
// design typefaces that Linux does not have.
#pragma once

#include <QFont>

#include "platform/form_design.h"

namespace platform {

// Maps "Architech" and "Treefrog" to free typefaces of a similar character
// (installed from Debian's font packages). A machine that has the real
// typeface uses it. Call once, before the first form loads.
void installTypefaceSubstitutes();

// The font of controls without a font of their own: a sans serif of 8 points,
// narrow enough that every design caption fits its box.
QFont defaultControlFont();

// A design font; sizes are taken at 96 dots per inch so that text keeps its
// proportion to the twip geometry on every screen.
QFont designFont(const FontDesign& font);

// The design font of a control, or the default font when it names none.
QFont controlFont(const ControlDesign& design);

}  // namespace platform
