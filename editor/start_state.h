// The editor's Load handler: the 'Vorr controls hidden, the three card types
// in the list with none selected, and the chosen house's emblem copied from
// the chooser, which is still loaded while the editor loads.
#pragma once

#include "platform/form.h"
#include "shell/module1.h"

namespace editor {

void loadEditor(platform::Form& form, const shell::Module1& module1);

}  // namespace editor
