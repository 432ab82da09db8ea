// The card-type switch, List1's Click: it detaches every field control, has
// Data1 open the chosen type's table for the current house, shows the type's
// controls and hides the rest, begins a blank card in an empty table, binds
// the type's controls to their fields and shows the table's first card.
//
// Before the first step it writes the card shown (its edits, or a new card
// the player changed); when that write fails nothing is switched and List1
// goes back to the card type shown, so that nothing typed is lost.
#pragma once

#include "platform/form.h"
#include "shell/module1.h"
#include "store/card_type.h"

namespace editor {

class CardTypeSwitch {
  public:
    CardTypeSwitch(platform::Form& form, const shell::Module1& module1)
        : form_(form), module1_(module1) {}

    void run();

  private:
    void unbindAll();
    bool openTable(const store::CardType& type);
    void showVorrControls();
    void hideVorrControls();
    void setVisible(std::string_view control, bool visible);
    bool tableIsEmpty();
    void beginBlankCard(int listIndex);
    void bindFields(int listIndex);
    void setAcceptsInput(int listIndex, bool accepts);

    platform::Form& form_;
    const shell::Module1& module1_;
    int shownListIndex_ = -1;     // the card type whose table Data1 last opened
    bool restoringList_ = false;  // List1 is being set back: its Click switches nothing
};

}  // namespace editor
