/*
 * Implements the base that every control shares. It keeps the design row's name, kind, container
 * and tab index, places the widget by converting twips to pixels, and routes handlers through the
 * form runtime's event dispatcher.
 */
#include "platform/control.h"

#include "platform/form.h"
#include "platform/form_runtime.h"
#include "platform/qt_text.h"
#include "platform/twips.h"

namespace platform {

Control::Control(Form& form, const ControlDesign& design)
    : form_(form),
      name_(design.name),
      kind_(design.kind),
      container_(design.container),
      tabIndex_(design.tabIndex) {}

Control::~Control() = default;

bool Control::visible() const {
    QWidget* w = widget();
    // A control without a widget reads as not visible. isHidden reports the widget's own flag, not
    // a hidden parent's.
    return w != nullptr && !w->isHidden();
}

void Control::setVisible(bool visible) {
    if (QWidget* w = widget()) w->setVisible(visible);
}

void Control::raise(const Handler& handler) const {
    if (!form_.isLoaded() || !handler) return;
    form_.runtime().events().raise(handler);
}

void Control::deliver(Handler action) const {
    EventDispatcher& events = form_.runtime().events();
    // A guarded pointer, so a form destroyed before the queued action runs reads as null rather
    // than dangling.
    const QPointer<Form> form(&form_);
    events.deliver([form, action = std::move(action)] {
        const Form* alive = form.data();
        if (alive != nullptr && alive->isLoaded()) action();
    });
}

void Control::placeWidget(QWidget* widget, const ControlDesign& design) const {
    widget->setObjectName(toQString(name_));
    widget->setGeometry(twipsToPixels(design.place.left), twipsToPixels(design.place.top),
                        twipsToPixels(design.place.width), twipsToPixels(design.place.height));
}

}  // namespace platform
