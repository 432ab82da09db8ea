// The text of a multi-line box as the player left it, in the characters it
// was given. The widget shows every line end (CR LF, a lone CR or LF, a
// paragraph separator) as one paragraph break, so its own text cannot say
// which line end stood where. This keeps the text as given and follows the
// player's edits one by one, so that each character on screen knows where it
// came from: one that was given passes as it was given, one that was typed
// as typed, except that a typed line break becomes CR LF.
#pragma once

#include <QList>
#include <QString>

namespace platform {

class TypedText {
  public:
    // Keeps `given`, whose screen form is `onScreen` (the widget's raw text
    // right after it was set, each line end one paragraph separator). Should
    // a widget change more than line ends, text() gives the screen's text,
    // with its line ends made CR LF, once it changes.
    void load(const QString& given, const QString& onScreen);

    // One edit of the player's made the screen read `onScreen`, with the
    // cursor left at `cursor`.
    void edited(const QString& onScreen, qsizetype cursor);

    // The text for what `onScreen` shows: the given text with the player's
    // edits applied. A last edit not yet passed to edited() is taken as one.
    QString text(const QString& onScreen, qsizetype cursor) const;

  private:
    // Where each screen character of `after` came from, from those of
    // `before` and one contiguous edit between the two.
    static void follow(const QString& before, const QString& after, qsizetype cursor,
                       QList<qsizetype>& origins);

    QString given_;
    QString shownGiven_;
    // For each screen position of shownGiven_, where its character starts in
    // given_; one more entry for the end.
    QList<qsizetype> givenAt_;
    QString screen_;  // the screen as of the last edit followed
    // For each character of screen_, its position in shownGiven_, or -1 for
    // one the player typed.
    QList<qsizetype> origins_;
    bool exact_ = true;
};

}  // namespace platform
