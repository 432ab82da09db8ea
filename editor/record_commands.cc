#include "editor/record_commands.h"

namespace editor {

namespace {

// The open recordset, or null before any table is open (no card type chosen
// yet, or the last table could not be opened).
platform::Recordset* openRecords(const platform::Form& form) {
    return form.dataControl("Data1").recordset();
}

void next(const platform::Form& form) {
    platform::Recordset* records = openRecords(form);
    if (records == nullptr) return;
    if (!records->eof()) records->moveNext();
}

void previous(const platform::Form& form) {
    platform::Recordset* records = openRecords(form);
    if (records == nullptr) return;
    if (!records->bof()) records->movePrevious();
}

void first(const platform::Form& form) {
    platform::Recordset* records = openRecords(form);
    if (records == nullptr) return;
    if (!records->eof() && !records->bof()) records->moveFirst();
}

void last(const platform::Form& form) {
    platform::Recordset* records = openRecords(form);
    if (records == nullptr) return;
    if (!records->eof() && !records->bof()) records->moveLast();
}

// No question and no undo: the card goes at once and the first card shows.
void deleteCard(const platform::Form& form) {
    platform::Recordset* records = openRecords(form);
    if (records == nullptr) return;
    if (records->eof() || records->bof()) return;
    if (records->deleteCurrent()) form.dataControl("Data1").refresh();
}

void addCard(const platform::Form& form) {
    platform::Recordset* records = openRecords(form);
    if (records == nullptr) return;
    if (records->addNew()) form.textBox("Text1").setFocus();
}

}  // namespace

void attachRecordCommands(platform::Form& form) {
    form.commandButton("Command4").onClick([&form] { next(form); });
    form.commandButton("Command5").onClick([&form] { previous(form); });
    form.commandButton("Command6").onClick([&form] { first(form); });
    form.commandButton("Command7").onClick([&form] { last(form); });
    form.commandButton("Command1").onClick([&form] { addCard(form); });
    form.commandButton("Command2").onClick([&form] { deleteCard(form); });
}

}  // namespace editor
