/*
 * Builds a text box as either a plain-text edit (multi-line) or a line edit, then places, fonts
 * and colours whichever was made. The other methods tell the two apart by which pointer is
 * non-null. Only the player's edits reach userEdited, which defers Change. For a multi-line box
 * each edit is also passed to typed_, which text() consults to give back the line ends as they
 * were given.
 */
#include "platform/text_box.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/qt_text.h"

namespace platform {

namespace {

// A text box holds far more than QLineEdit's default limit of 32767.
constexpr int kUnlimitedLength = 65535;

// Scroll bars are either always shown or never shown, not shown only as needed.
Qt::ScrollBarPolicy policy(bool wanted) {
    return wanted ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
}

}  // namespace

TextBox::TextBox(Form& form, const ControlDesign& design, QWidget* container)
    : Control(form, design) {
    QWidget* w = nullptr;
    if (design.multiLine) {
        multi_ = new QPlainTextEdit(container);
        const bool vertical =
            design.scrollBars == ScrollBars::Vertical || design.scrollBars == ScrollBars::Both;
        const bool horizontal =
            design.scrollBars == ScrollBars::Horizontal || design.scrollBars == ScrollBars::Both;
        multi_->setVerticalScrollBarPolicy(policy(vertical));
        multi_->setHorizontalScrollBarPolicy(policy(horizontal));
        // Without a horizontal scroll bar, lines wrap at word boundaries.
        multi_->setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        multi_->setTabChangesFocus(true);
        // Tab stops every eight average characters, and a thin margin, as in
        // the edit boxes the designs were made for.
        multi_->setTabStopDistance(8.0 * QFontMetricsF(controlFont(design)).averageCharWidth());
        multi_->document()->setDocumentMargin(1);
        showMultiLine(toQString(design.caption));
        // textChanged also fires when code sets the text, so writingByCode_ keeps setText's own
        // writes out of typed_ and out of a second Change.
        QObject::connect(multi_, &QPlainTextEdit::textChanged, multi_, [this] {
            if (writingByCode_) return;
            // typed_ must see each edit as it happens, with the cursor, to keep track of which
            // characters were given and which were typed.
            typed_.edited(multi_->document()->toRawText(), multi_->textCursor().position());
            userEdited();
        });
        w = multi_;
    } else {
        line_ = new QLineEdit(container);
        line_->setMaxLength(kUnlimitedLength);
        line_->setText(toQString(design.caption));
        // textEdited fires only for the player's edits, so the line edit needs no writingByCode_
        // check.
        QObject::connect(line_, &QLineEdit::textEdited, line_, [this] { userEdited(); });
        w = line_;
    }
    placeWidget(w, design);
    w->setFont(controlFont(design));
    w->setFocusPolicy(Qt::StrongFocus);
    setPaletteColour(w, QPalette::Text, design.foreColor);
    setPaletteColour(w, QPalette::Base, design.backColor);
}

QWidget* TextBox::widget() const {
    return multi_ != nullptr ? static_cast<QWidget*>(multi_) : static_cast<QWidget*>(line_);
}

QString TextBox::text() const {
    if (multi_ == nullptr) return line_->text();
    // The raw text shows every line end as a paragraph separator; typed_ maps it back to the given
    // line ends, with typed breaks as CR LF.
    return typed_.text(multi_->document()->toRawText(), multi_->textCursor().position());
}

void TextBox::setText(const QString& text) {
    writingByCode_ = true;
    if (multi_ != nullptr) {
        showMultiLine(text);
    } else {
        line_->setText(text);
    }
    writingByCode_ = false;
    raise(onChange_);
}

void TextBox::showMultiLine(const QString& text) {
    // Qt takes CR LF, a lone CR or LF for a paragraph break.
    multi_->setPlainText(text);
    // typed_ is reloaded after every setPlainText, because the document's new raw text is the
    // screen form that later edits are compared against.
    typed_.load(text, multi_->document()->toRawText());
}

void TextBox::setAcceptsTyping(bool accepts) {
    acceptsTyping_ = accepts;
    if (multi_ != nullptr) {
        // Read-only still lets code write the text, since setText does not go through typing.
        multi_->setReadOnly(!accepts);
    } else {
        line_->setReadOnly(!accepts);
    }
}

void TextBox::setFocus() {
    widget()->setFocus(Qt::OtherFocusReason);
}

void TextBox::userEdited() {
    // Change is not raised inside the widget's signal; deliver runs it between handlers.
    deliver([this] { raise(onChange_); });
}

}  // namespace platform
