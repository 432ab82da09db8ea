// The splash window's design (Form5): the program's name boxed in white over
// the maker's line in green, with no border and no taskbar button.
#pragma once

#include "platform/form_design.h"

namespace shell {

const platform::FormDesign& splashDesign();

}  // namespace shell
