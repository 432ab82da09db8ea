// A list box. AddItem appends; ListIndex is the selected item from 0, or -1
// when none is. A user's selection with the mouse or the keyboard raises
// Click between handlers, also when it picks the item already selected.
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
