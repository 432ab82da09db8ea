// The editor window's code (Form2): its Load handler shows the chosen
// house's emblem, copied from the chooser that is still loaded; "Select
// House" goes back to a fresh chooser; the menu opens the credits and legal
// windows and ends the program.
#pragma once

#include "platform/form_runtime.h"
#include "shell/module1.h"

namespace editor {

void registerEditorForm(platform::FormRuntime& runtime, Module1& module1);

}  // namespace editor
