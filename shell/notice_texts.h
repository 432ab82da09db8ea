// The fixed texts of the credits and legal windows, each line ended by
// CR LF. They belong to the windows' designs: shown as stored on every
// load, whatever was typed over them before.
#pragma once

#include <string_view>

namespace shell {

// Ten lines: the author's claim, the fee, the cheer and the signature.
std::string_view creditsText();

// Twenty-seven lines in eight paragraphs, broken by hand at 55 characters
// (the first line is longer), ending with the author's address.
std::string_view legalText();

}  // namespace shell
