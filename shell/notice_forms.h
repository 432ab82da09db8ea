// The code of the credits (Form3) and legal (Form4) windows: each "O  K"
// unloads its own window. Both are opened from the editor's menu.
#pragma once

#include "platform/form_runtime.h"

namespace shell {

void registerCreditsForm(platform::FormRuntime& runtime);
void registerLegalForm(platform::FormRuntime& runtime);

}  // namespace shell
