/*
 * Builds one loaded form from its design and serves the run time's load, show, close and unload
 * steps. The constructor makes every control and menu entry in design order, then fixes stacking
 * and tab order, places the window and routes its close box to the run time. The run time then
 * calls finishLoading and raiseLoad, shows or hides through setVisible, asks allowsClose before an
 * unload, and ends with shutDown. Lookups by name scan in design order and return the first match.
 */
#include "platform/form.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtGlobal>
#include <algorithm>

#include "platform/form_runtime.h"
#include "platform/qt_text.h"

namespace platform {

namespace {

// Timers and data controls are built without a container widget.
std::unique_ptr<Control> makeControl(Form& form, const ControlDesign& design, QWidget* container) {
    switch (design.kind) {
        case ControlKind::Label:
            return std::make_unique<Label>(form, design, container);
        case ControlKind::TextBox:
            return std::make_unique<TextBox>(form, design, container);
        case ControlKind::CheckBox:
            return std::make_unique<CheckBox>(form, design, container);
        case ControlKind::OptionButton:
            return std::make_unique<OptionButton>(form, design, container);
        case ControlKind::CommandButton:
            return std::make_unique<CommandButton>(form, design, container);
        case ControlKind::Frame:
            return std::make_unique<Frame>(form, design, container);
        case ControlKind::ListBox:
            return std::make_unique<ListBox>(form, design, container);
        case ControlKind::Image:
            return std::make_unique<Image>(form, design, container);
        case ControlKind::Shape:
            return std::make_unique<Shape>(form, design, container);
        case ControlKind::Line:
            return std::make_unique<Line>(form, design, container);
        case ControlKind::Timer:
            return std::make_unique<Timer>(form, design);
        case ControlKind::Data:
            return std::make_unique<DataControl>(form, design);
    }
    // Reached only by a kind value outside the enumeration.
    return nullptr;
}

// Windowed controls stand above the drawn ones (labels, images, shapes, lines)
// of the same container, whatever their order in the design.
bool isWindowed(ControlKind kind) {
    switch (kind) {
        case ControlKind::TextBox:
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
        case ControlKind::CommandButton:
        case ControlKind::Frame:
        case ControlKind::ListBox:
            return true;
        default:
            return false;
    }
}

bool takesFocus(const Control& control) {
    QWidget* widget = control.widget();
    return widget != nullptr && (widget->focusPolicy() & Qt::TabFocus) != 0;
}

}  // namespace

// The run time is the QObject parent, so Qt deletes the form with the run time if nothing deletes
// it first.
Form::Form(FormRuntime& runtime, const FormDesign& design)
    : QObject(&runtime),
      runtime_(runtime),
      design_(design),
      name_(design.name),
      window_(new FormWindow(design)) {
    buildControls();
    buildMenus();
    arrangeStackingAndTabOrder();
    window_->placeOnScreen(design_);
    // The close box only reports to the run time; the form does not unload itself here.
    window_->setCloseRequestReport([this] { runtime_.closeRequested(*this); });
}

Form::~Form() {
    // The widgets go first: the controls' connections end with them.
    delete window_;
}

void Form::buildControls() {
    for (const ControlDesign& design : design_.controls) {
        QWidget* container = clientArea();
        if (!design.container.empty()) {
            // A frame has to appear earlier in the design table than the controls it holds, since
            // only controls built so far can be found.
            Control* holder = find(design.container);
            if (holder == nullptr || holder->kind() != ControlKind::Frame) {
                qFatal("Form %s: control %s stands in %s, which is no frame listed before it",
                       name_.c_str(), std::string(design.name).c_str(),
                       std::string(design.container).c_str());
            }
            container = holder->widget();
        }
        std::unique_ptr<Control> control = makeControl(*this, design, container);
        // Set before the window is ever shown, so a control the design hides never appears.
        control->setVisible(design.visible);
        controls_.push_back(std::move(control));
    }
}

void Form::buildMenus() {
    for (const MenuDesign& design : design_.menus) {
        const QString caption = toQString(design.caption);
        // A top-level entry becomes a drop-down only when some other entry names it as parent;
        // otherwise it is a plain action on the bar.
        const bool hasChildren =
            std::any_of(design_.menus.begin(), design_.menus.end(),
                        [&](const MenuDesign& other) { return other.parent == design.name; });
        QAction* action = nullptr;
        QMenu* dropDown = nullptr;
        if (design.parent.empty()) {
            if (hasChildren) {
                dropDown = window_->menuBar()->addMenu(caption);
                action = dropDown->menuAction();
            } else {
                action = window_->menuBar()->addAction(caption);
            }
        } else {
            Menu* parent = findMenu(design.parent);
            // Only top-level entries get a drop-down, so a menu three levels deep stops the
            // program here.
            if (parent == nullptr || parent->dropDown() == nullptr) {
                qFatal("Form %s: menu %s follows %s, which is no drop-down listed before it",
                       name_.c_str(), std::string(design.name).c_str(),
                       std::string(design.parent).c_str());
            }
            action = design.caption == "-" ? parent->dropDown()->addSeparator()
                                           : parent->dropDown()->addAction(caption);
        }
        menus_.push_back(std::make_unique<Menu>(*this, design, action, dropDown));
    }
}

void Form::arrangeStackingAndTabOrder() {
    // Lines are drawn over the other drawn controls (a label's background
    // must not cut a box drawn round it); windowed controls stand over both.
    for (const auto& control : controls_) {
        // Each raise puts a widget above its siblings, so the later pass wins: lines end above the
        // other drawn controls, windowed controls above everything, each group in design order.
        if (control->kind() == ControlKind::Line) control->widget()->raise();
    }
    for (const auto& control : controls_) {
        if (isWindowed(control->kind()) && control->widget() != nullptr) control->widget()->raise();
    }
    std::vector<Control*> chain;
    for (const auto& control : controls_) {
        if (takesFocus(*control)) chain.push_back(control.get());
    }
    // A stable sort keeps design order among equal tab indexes; the default -1 sorts before 0.
    std::stable_sort(chain.begin(), chain.end(), [](const Control* a, const Control* b) {
        return a->tabIndex() < b->tabIndex();
    });
    for (std::size_t i = 1; i < chain.size(); ++i) {
        // Links neighbours only; a chain of fewer than two widgets sets no order.
        QWidget::setTabOrder(chain[i - 1]->widget(), chain[i]->widget());
    }
}

void Form::focusFirstControl() {
    std::vector<Control*> chain;
    for (const auto& control : controls_) {
        // A hidden or disabled control is passed over for the first focus.
        if (takesFocus(*control) && control->widget()->isVisibleTo(window_) &&
            control->widget()->isEnabled()) {
            chain.push_back(control.get());
        }
    }
    if (chain.empty()) return;
    // min_element returns the first of equal lowest indexes, which matches the tab chain's stable
    // order.
    const auto first = std::min_element(
        chain.begin(), chain.end(),
        [](const Control* a, const Control* b) { return a->tabIndex() < b->tabIndex(); });
    (*first)->widget()->setFocus(Qt::TabFocusReason);
}

void Form::setVisible(bool visible) {
    // Showing or hiding an unloaded form does nothing.
    if (!loaded_) return;
    visible_ = visible;
    if (!visible) {
        window_->hide();
        return;
    }
    // Focus is placed only on the first show, so a form shown again keeps the focus it had.
    if (!shownBefore_) {
        shownBefore_ = true;
        focusFirstControl();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

Control* Form::find(std::string_view name) const {
    for (const auto& control : controls_) {
        if (control->name() == name) return control.get();
    }
    return nullptr;
}

Menu* Form::findMenu(std::string_view name) const {
    for (const auto& menu : menus_) {
        if (menu->name() == name) return menu.get();
    }
    return nullptr;
}

Menu& Form::menu(std::string_view name) const {
    Menu* menu = findMenu(name);
    if (menu == nullptr) missingControl(name);
    return *menu;
}

std::vector<Control*> Form::controlsIn(std::string_view container) const {
    std::vector<Control*> result;
    for (const auto& control : controls_) {
        if (control->containerName() == container) result.push_back(control.get());
    }
    return result;
}

void Form::missingControl(std::string_view name) const {
    qFatal("Form %s has no control %s of the kind asked for", name_.c_str(),
           std::string(name).c_str());
}

// Timers start only here, after every control exists, so no tick can reach a half-built form.
void Form::finishLoading() {
    loaded_ = true;
    for (const auto& control : controls_) {
        if (auto* timer = dynamic_cast<Timer*>(control.get())) timer->startIfEnabled();
    }
}

void Form::raiseLoad() {
    // Goes through the dispatcher, so it runs nested in the current handler; an empty handler runs
    // nothing.
    runtime_.events().raise(onLoad_);
}

bool Form::allowsClose() {
    if (!onQueryClose_) return true;
    // Starts true, so when the dispatcher has stopped and runs nothing, the form may close.
    bool allowed = true;
    runtime_.events().raise([&] { allowed = onQueryClose_(); });
    return allowed;
}

void Form::shutDown() {
    // Cleared first, so isLoaded reads false during the rest of the unload; the window is only
    // hidden, and timers are stopped so no tick follows.
    loaded_ = false;
    visible_ = false;
    for (const auto& control : controls_) {
        if (auto* timer = dynamic_cast<Timer*>(control.get())) timer->stop();
    }
    window_->hide();
}

}  // namespace platform
