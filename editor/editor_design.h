// The editor window's design (Form2): every control with its place, size,
// caption, colours and tab index, the three dividing lines, and the menu.
#pragma once

#include "platform/form_design.h"

namespace editor {

const platform::FormDesign& editorDesign();

}  // namespace editor
