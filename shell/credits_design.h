// The credits window's design (Form3): the credits text, the maker's name and "O  K".
#pragma once

#include "platform/form_design.h"

namespace shell {

const platform::FormDesign& creditsDesign();

}  // namespace shell
