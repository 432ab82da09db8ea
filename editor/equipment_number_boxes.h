// The equipment number boxes: the numbers of "Overheat", "Alpha Strike" and
// "Missile" show exactly while their flag is checked. Only visibility
// changes; a cleared flag leaves its number in the box and in the card.
#pragma once

#include "platform/form.h"

namespace editor {

void attachEquipmentNumberBoxes(platform::Form& form);

}  // namespace editor
