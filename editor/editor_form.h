// The editor window's code (Form2): its Load handler, the card-type switch,
// the speed selector and number boxes, the record commands, "Select House"
// and the menu.
#pragma once

#include "platform/form_runtime.h"
#include "shell/module1.h"

namespace editor {

void registerEditorForm(platform::FormRuntime& runtime, shell::Module1& module1);

}  // namespace editor
