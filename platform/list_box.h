// A list box. AddItem appends; ListIndex is the selected item from 0, or -1
// when none is. A user's selection raises Click between handlers: a mouse
// click on an item, also the one already selected (a double-click counts
// its first press only), and a key that moves the selection (Up, Down,
// Home, End, Page Up, Page Down); a key that leaves it where it is, as Up
// on the first item, raises nothing.
#pragma once

#include <QString>

#include "platform/control.h"

class QListWidget;

namespace platform {

class ListBox : public Control {
  public:
    ListBox(Form& form, const ControlDesign& design, QWidget* container);

    QWidget* widget() const override;

    void addItem(const QString& item);
    int listCount() const;
    QString list(int index) const;

    int listIndex() const { return listIndex_; }
    // Selects an item (or none, with -1). Code that selects an item raises
    // Click as a user's selection does; clearing the selection raises nothing.
    void setListIndex(int index);
    void onClick(Handler handler) { onClick_ = std::move(handler); }

  private:
    void showSelection();

    QListWidget* list_;
    int listIndex_ = -1;
    Handler onClick_;
};

}  // namespace platform
