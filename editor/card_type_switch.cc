#include "editor/card_type_switch.h"

#include <array>

#include "platform/qt_text.h"
#include "store/card_type.h"
#include "store/table_name.h"

namespace editor {

namespace {

// The seventeen field controls in the order the switch clears and unbinds them.
constexpr std::array<std::string_view, 17> kUnbindOrder{
    "Text1",  "Text2", "Text3", "Check4", "Check1", "Check2", "Check3", "Check5", "Check6",
    "Check7", "Text7", "Text8", "Text9",  "Text10", "Text4",  "Text5",  "Text6",
};

// The 'Vorr controls that Command and Mission hide, in order.
constexpr std::array<std::string_view, 16> kVorrHideOrder{
    "Check1", "Check2", "Check3", "Check5", "Check6", "Check7", "Text7",  "Text8",
    "Text10", "Text4",  "Text5",  "Text6",  "Label6", "Label7", "Label8", "Frame1",
};

// What 'Vorr shows, in order; its number boxes follow their flags instead.
constexpr std::array<std::string_view, 15> kVorrShowOrder{
    "Check1", "Check2", "Check3", "Check5", "Check6", "Check7", "Text4",  "Text5",
    "Text6",  "Label6", "Label7", "Label8", "Frame1", "Text3",  "Label5",
};

// The blank card of an empty 'Vorr table, after Name and CardText: display
// values only, set while every control is unbound.
constexpr std::array<std::string_view, 7> kVorrBlankFlags{
    "Check4", "Check1", "Check2", "Check3", "Check5", "Check6", "Check7",
};
constexpr std::array<std::string_view, 7> kVorrBlankTexts{
    "Text7", "Text8", "Text10", "Text4", "Text5", "Text6", "Text9",
};

constexpr int kVorr = 0;
constexpr int kCommand = 1;
constexpr int kMission = 2;

const QString kBlank = QStringLiteral(" ");

}  // namespace

void CardTypeSwitch::run() {
    if (restoringList_) return;
    platform::ListBox& list = form_.listBox("List1");
    const int listIndex = list.listIndex();
    const store::CardType* type = store::cardTypeAt(listIndex);
    if (type == nullptr) return;

    // The card shown is written before the switch clears it; when it cannot
    // be, the player keeps it on screen to correct (the message says why).
    // Remembering the type shown is the switch's one piece of state, kept on
    // purpose: without it the list could not be put back to match the card.
    if (!form_.dataControl("Data1").writePending()) {
        restoringList_ = true;
        list.setListIndex(shownListIndex_);
        restoringList_ = false;
        return;
    }
    shownListIndex_ = listIndex;

    unbindAll();
    bool opened = false;
    switch (listIndex) {
        case kVorr:
            opened = openTable(*type);
            showVorrControls();
            break;
        case kCommand:
            hideVorrControls();
            setVisible("Text3", true);
            setVisible("Label5", true);
            opened = openTable(*type);
            break;
        case kMission:
            opened = openTable(*type);
            hideVorrControls();
            setVisible("Text3", false);
            setVisible("Label5", false);
            break;
        default:
            return;
    }
    // A table that could not be opened has had its message; asking again
    // would only repeat it. Its controls take no typing, which could never
    // reach a card.
    if (opened && tableIsEmpty()) beginBlankCard(listIndex);
    bindFields(listIndex);
    if (opened) {
        form_.dataControl("Data1").refresh();
    } else {
        setAcceptsInput(listIndex, false);
    }
}

void CardTypeSwitch::setAcceptsInput(int listIndex, bool accepts) {
    for (const store::CardField& field : store::cardTypeAt(listIndex)->fields) {
        if (field.kind == store::FieldKind::Flag) {
            form_.checkBox(field.control).setAcceptsClicks(accepts);
        } else {
            form_.textBox(field.control).setAcceptsTyping(accepts);
        }
    }
}

// 'Vorr's fields are all seventeen field controls.
void CardTypeSwitch::unbindAll() {
    form_.dataControl("Data1").setRecordSource(QString());
    // Each control is cleared while still bound and unbound right after; the
    // cleared values are for the display and never reach a card.
    for (std::string_view name : kUnbindOrder) {
        if (name.starts_with("Check")) {
            platform::CheckBox& flag = form_.checkBox(name);
            flag.setValue(0);
            flag.setDataField(QString());
        } else {
            platform::TextBox& box = form_.textBox(name);
            box.setText(QString());
            box.setDataField(QString());
        }
    }
    // Unbound, they take input again until Data1 shows the next table.
    setAcceptsInput(kVorr, true);
}

bool CardTypeSwitch::openTable(const store::CardType& type) {
    platform::DataControl& data = form_.dataControl("Data1");
    data.setRecordSource(QString::fromStdString(store::cardTableName(type, module1_.House)));
    return data.refresh();
}

void CardTypeSwitch::showVorrControls() {
    for (std::string_view name : kVorrShowOrder) setVisible(name, true);
}

void CardTypeSwitch::hideVorrControls() {
    for (std::string_view name : kVorrHideOrder) setVisible(name, false);
}

void CardTypeSwitch::setVisible(std::string_view control, bool visible) {
    form_.find(control)->setVisible(visible);
}

bool CardTypeSwitch::tableIsEmpty() {
    const platform::Recordset* records = form_.dataControl("Data1").recordset();
    if (records == nullptr) return false;
    return records->bof() || records->eof();
}

void CardTypeSwitch::beginBlankCard(int listIndex) {
    platform::DataControl& data = form_.dataControl("Data1");
    platform::Recordset* records = data.recordset();
    if (records == nullptr || !records->addNew()) return;
    form_.textBox("Text1").setFocus();
    form_.textBox("Text1").setText(kBlank);
    form_.textBox("Text2").setText(kBlank);
    switch (listIndex) {
        case kVorr:
            form_.textBox("Text3").setText(kBlank);
            for (std::string_view flag : kVorrBlankFlags) form_.checkBox(flag).setValue(0);
            for (std::string_view box : kVorrBlankTexts) form_.textBox(box).setText(kBlank);
            break;
        case kCommand:
            form_.textBox("Text3").setText(kBlank);
            form_.checkBox("Check4").setValue(0);
            break;
        case kMission:
            form_.checkBox("Check4").setValue(0);
            break;
        default:
            break;
    }
    data.refresh();
}

void CardTypeSwitch::bindFields(int listIndex) {
    const store::CardType* type = store::cardTypeAt(listIndex);
    for (const store::CardField& field : type->fields) {
        const QString name = platform::toQString(field.name);
        if (field.kind == store::FieldKind::Flag) {
            form_.checkBox(field.control).setDataField(name);
        } else {
            form_.textBox(field.control).setDataField(name);
        }
    }
}

}  // namespace editor
