// The speed selector: the options "Slow", "Medium" and "Fast" and the hidden
// box Text9 bound to "Speed" follow each other. An option writes its code
// into Text9; a code in Text9 selects its option. Any other text, such as
// the empty speed of a new card, leaves the options as they are.
#pragma once

#include "platform/form.h"

namespace editor {

void attachSpeedSelector(platform::Form& form);

}  // namespace editor
