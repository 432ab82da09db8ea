// The house chooser's design (Form1): a title, twelve house options in one
// frame under their emblems and two coloured circles, and "Launch".
#pragma once

#include "platform/form_design.h"

namespace shell {

const platform::FormDesign& chooserDesign();

}  // namespace shell
