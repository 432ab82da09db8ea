#include "platform/typed_text.h"

#include <algorithm>

namespace platform {

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kLineSeparator = 0x2028;
constexpr qsizetype kTyped = -1;

// What the widget takes for the end of a paragraph: besides the usual line
// ends, Qt's marks for the start and end of a frame.
bool endsLine(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\r' || u == u'\n' || u == kParagraphSeparator || u == 0xFDD0 || u == 0xFDD1;
}

// A typed character as it is stored: a paragraph break (Enter) or a line
// break (Shift+Enter) becomes CR LF.
void appendTyped(QString& text, QChar c) {
    if (c.unicode() == kParagraphSeparator || c.unicode() == kLineSeparator) {
        text += QStringLiteral("\r\n");
    } else {
        text += c;
    }
}

}  // namespace

void TypedText::load(const QString& given, const QString& onScreen) {
    given_ = given;
    shownGiven_.clear();
    shownGiven_.reserve(given.size());
    givenAt_.clear();
    givenAt_.reserve(given.size() + 1);
    for (qsizetype i = 0; i < given.size(); ++i) {
        givenAt_.push_back(i);
        if (endsLine(given[i])) {
            if (given[i] == u'\r' && i + 1 < given.size() && given[i + 1] == u'\n') ++i;
            shownGiven_ += QChar(kParagraphSeparator);
        } else {
            shownGiven_ += given[i];
        }
    }
    givenAt_.push_back(given.size());
    exact_ = shownGiven_ == onScreen;
    if (!exact_) shownGiven_ = onScreen;
    screen_ = shownGiven_;
    origins_.resize(shownGiven_.size());
    for (qsizetype k = 0; k < origins_.size(); ++k) origins_[k] = k;
}

void TypedText::follow(const QString& before, const QString& after, qsizetype cursor,
                       QList<qsizetype>& origins) {
    // The edit lies between the longest common start and end.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype start = 0;
    while (start < shorter && before[start] == after[start]) ++start;
    qsizetype end = 0;
    while (end < shorter && before[before.size() - 1 - end] == after[after.size() - 1 - end]) {
        ++end;
    }
    // A pure insertion or deletion among equal characters could lie anywhere
    // from `earliest` to `start`; which kind of line end it takes away, or
    // stands next to, depends on where, so it goes where the player made it:
    // an insertion ends at the cursor, a deletion leaves the cursor there.
    const qsizetype earliest = shorter - end;
    const qsizetype changedAt = cursor - std::max<qsizetype>(0, after.size() - before.size());
    if (earliest <= start) start = std::clamp(changedAt, earliest, start);
    end = std::min(end, shorter - start);

    const qsizetype removed = before.size() - start - end;
    const qsizetype added = after.size() - start - end;
    origins.remove(start, removed);
    origins.insert(start, added, kTyped);
}

void TypedText::edited(const QString& onScreen, qsizetype cursor) {
    if (!exact_ || onScreen == screen_) return;
    follow(screen_, onScreen, cursor, origins_);
    screen_ = onScreen;
}

QString TypedText::text(const QString& onScreen, qsizetype cursor) const {
    // Also when edits were taken back.
    if (onScreen == shownGiven_) return given_;
    QList<qsizetype> origins = origins_;
    if (exact_ && onScreen != screen_) follow(screen_, onScreen, cursor, origins);
    QString text;
    text.reserve(given_.size() + onScreen.size());
    for (qsizetype j = 0; j < onScreen.size(); ++j) {
        const qsizetype k = exact_ ? origins[j] : kTyped;
        if (k == kTyped) {
            appendTyped(text, onScreen[j]);
        } else {
            text += QStringView(given_).mid(givenAt_[k], givenAt_[k + 1] - givenAt_[k]);
        }
    }
    return text;
}

}  // namespace platform
