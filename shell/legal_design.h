// The legal window's design (Form4): a heading, the legal text with a
// vertical scroll bar, and "O  K".
#pragma once

#include "platform/form_design.h"

namespace shell {

const platform::FormDesign& legalDesign();

}  // namespace shell
