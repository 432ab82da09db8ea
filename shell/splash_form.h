// The splash window's code (Form5): 200 ms after it loads, its timer opens
// the house chooser and closes the splash for good.
#pragma once

#include "platform/form_runtime.h"

namespace shell {

void registerSplashForm(platform::FormRuntime& runtime);

}  // namespace shell
