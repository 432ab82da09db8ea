// The house chooser's code (Form1): each option stores its house key in
// House; "Launch" hands over to the editor; the timer then unloads the chooser.
#pragma once

#include "platform/form_runtime.h"
#include "shell/module1.h"

namespace shell {

void registerChooserForm(platform::FormRuntime& runtime, Module1& module1);

}  // namespace shell
