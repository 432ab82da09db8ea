// A menu entry of a form's menu bar: an entry of the bar itself (with or
// without a drop-down list), an entry of a drop-down list, or a separator
// line (caption "-"). A user's click raises Click between handlers; an entry
// with a drop-down list just opens it.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <string>

#include "platform/event_dispatcher.h"
#include "platform/form_design.h"

namespace platform {

class Form;

class Menu {
  public:
    Menu(Form& form, const MenuDesign& design, QAction* action, QMenu* dropDown);

    const std::string& name() const { return name_; }
    QString caption() const;
    bool isSeparator() const;

    // The entry as Qt shows it; tests trigger it as a user's click.
    QAction* action() const { return action_; }
    // The drop-down list of a bar entry that has one, else null.
    QMenu* dropDown() const { return dropDown_; }

    void onClick(Handler handler) { onClick_ = std::move(handler); }

  private:
    Form& form_;
    std::string name_;
    QPointer<QAction> action_;
    QPointer<QMenu> dropDown_;
    Handler onClick_;
};

}  // namespace platform
