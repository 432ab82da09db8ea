// A text box, single-line or multi-line. Writing its Text, by code or by the
// data control, raises Change at once, also while the box is hidden; typing
// raises Change between handlers. A multi-line box gives back the text it
// was given with only the player's edits applied: its line ends, whatever
// their kind, and its other characters stay as they came, and a line break
// the player types becomes CR LF.
#pragma once

#include <QString>

#include "platform/control.h"
#include "platform/typed_text.h"

class QLineEdit;
class QPlainTextEdit;

namespace platform {

class TextBox : public Control {
  public:
    TextBox(Form& form, const ControlDesign& design, QWidget* container);

    QWidget* widget() const override;

    QString text() const;
    // Replaces the text and raises Change, whether or not the text differs.
    void setText(const QString& text);
    void onChange(Handler handler) { onChange_ = std::move(handler); }

    // The field this box is bound to through the form's data control; "" when
    // unbound.
    QString dataField() const { return dataField_; }
    void setDataField(const QString& field) {
        dataField_ = field;
        ++bindingChanges_;
    }
    // Counts setDataField calls, so the data control can tell a control bound
    // anew from one that stayed bound since it was last filled.
    int bindingChanges() const { return bindingChanges_; }

    // Moves the keyboard focus into the box.
    void setFocus();

    // While false the player cannot type into the box (the data control has
    // no row to put it in); code still writes its text.
    bool acceptsTyping() const { return acceptsTyping_; }
    void setAcceptsTyping(bool accepts);

  private:
    void userEdited();
    void showMultiLine(const QString& text);

    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    TypedText typed_;  // a multi-line box's text as given
    bool writingByCode_ = false;
    bool acceptsTyping_ = true;
    QString dataField_;
    int bindingChanges_ = 0;
    Handler onChange_;
};

}  // namespace platform
