// The editor window's design (Form2), for now its frame: place, size, menu,
// the emblem and "Select House". The card controls come with the card editor.
#pragma once

#include "platform/form_design.h"

namespace editor {

const platform::FormDesign& editorDesign();

}  // namespace editor
