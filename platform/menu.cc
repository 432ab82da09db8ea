/*
 * Wraps a Qt action as a menu entry of a form. Only entries without a drop-down list connect its
 * triggered signal. A trigger is delivered through the form's dispatcher, and Click is raised
 * there only if the form is still loaded.
 */
#include "platform/menu.h"

#include <QAction>
#include <QMenu>

#include "platform/form.h"
#include "platform/form_runtime.h"

namespace platform {

Menu::Menu(Form& form, const MenuDesign& design, QAction* action, QMenu* dropDown)
    : form_(form), name_(design.name), action_(action), dropDown_(dropDown) {
    action_->setObjectName(QString::fromStdString(name_));
    if (dropDown_ != nullptr) return;
    QObject::connect(action_, &QAction::triggered, action_, [this] {
        EventDispatcher& events = form_.runtime().events();
        // The guarded pointer lets the delivered call find out whether the form was deleted before
        // it ran.
        const QPointer<Form> owner(&form_);
        events.deliver([this, &events, owner] {
            const Form* alive = owner.data();
            if (alive != nullptr && alive->isLoaded()) events.raise(onClick_);
        });
    });
}

QString Menu::caption() const {
    return action_->text();
}

bool Menu::isSeparator() const {
    return action_->isSeparator();
}

}  // namespace platform
