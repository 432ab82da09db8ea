// The record commands: "First", "Previous", "Next", "Last", "Add Card" and
// "Delete Card" on the table the last card-type switch opened. A command
// whose guard fails does nothing; so does every command while no table is
// open. Data1 writes the card shown before it moves on.
#pragma once

#include "platform/form.h"

namespace editor {

void attachRecordCommands(platform::Form& form);

}  // namespace editor
