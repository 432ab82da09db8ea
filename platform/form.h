// A loaded form: one window built from its design, its controls and its menu
// entries, all addressed by their design names. The run time makes a Form on
// load and retires it on unload; the next load builds a new one from the
// design, so no control state survives an unload.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/check_box.h"
#include "platform/command_button.h"
#include "platform/control.h"
#include "platform/data_control.h"
#include "platform/form_design.h"
#include "platform/form_window.h"
#include "platform/frame.h"
#include "platform/image.h"
#include "platform/label.h"
#include "platform/line.h"
#include "platform/list_box.h"
#include "platform/menu.h"
#include "platform/option_button.h"
#include "platform/shape.h"
#include "platform/text_box.h"
#include "platform/timer.h"

namespace platform {

class FormRuntime;

class Form : public QObject {
  public:
    Form(FormRuntime& runtime, const FormDesign& design);
    ~Form() override;

    const std::string& name() const { return name_; }
    const FormDesign& design() const { return design_; }
    FormRuntime& runtime() const { return runtime_; }

    // False from the moment the form is unloaded, also while the handler that
    // unloaded it is still running.
    bool isLoaded() const { return loaded_; }

    // The form's Visible: true shows it (modeless), false hides it, still loaded.
    bool visible() const { return visible_; }
    void setVisible(bool visible);

    // The handler run by each load, before the load returns.
    void onLoad(Handler handler) { onLoad_ = std::move(handler); }

    // Asked when the player uses the close box: returning false keeps the
    // form loaded (the handler has said why, if it needs to).
    using QueryClose = std::function<bool()>;
    void onQueryClose(QueryClose handler) { onQueryClose_ = std::move(handler); }

    Control* find(std::string_view name) const;
    Menu* findMenu(std::string_view name) const;

    // A control by its design name; asking for a name the design lacks, or
    // for the wrong kind, is a programming error and stops the program.
    Label& label(std::string_view name) const { return get<Label>(name); }
    TextBox& textBox(std::string_view name) const { return get<TextBox>(name); }
    CheckBox& checkBox(std::string_view name) const { return get<CheckBox>(name); }
    OptionButton& optionButton(std::string_view name) const { return get<OptionButton>(name); }
    CommandButton& commandButton(std::string_view name) const { return get<CommandButton>(name); }
    Frame& frame(std::string_view name) const { return get<Frame>(name); }
    ListBox& listBox(std::string_view name) const { return get<ListBox>(name); }
    Image& image(std::string_view name) const { return get<Image>(name); }
    Shape& shape(std::string_view name) const { return get<Shape>(name); }
    Line& line(std::string_view name) const { return get<Line>(name); }
    Timer& timer(std::string_view name) const { return get<Timer>(name); }
    DataControl& dataControl(std::string_view name) const { return get<DataControl>(name); }
    Menu& menu(std::string_view name) const;

    // The controls whose container is `container` ("" for the client area).
    std::vector<Control*> controlsIn(std::string_view container) const;
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

    FormWindow* window() const { return window_; }
    QWidget* clientArea() const { return window_->clientArea(); }

  private:
    friend class FormRuntime;

    template <class T>
    T& get(std::string_view name) const {
        auto* control = dynamic_cast<T*>(find(name));
        if (control == nullptr) missingControl(name);
        return *control;
    }
    [[noreturn]] void missingControl(std::string_view name) const;

    void buildControls();
    void buildMenus();
    void arrangeStackingAndTabOrder();
    void focusFirstControl();

    // The run time's side of load and unload.
    void finishLoading();
    void raiseLoad();
    // Runs the query-close handler; true when the form may be unloaded.
    bool allowsClose();
    void shutDown();

    FormRuntime& runtime_;
    FormDesign design_;
    std::string name_;
    FormWindow* window_;
    std::vector<std::unique_ptr<Control>> controls_;
    std::vector<std::unique_ptr<Menu>> menus_;
    Handler onLoad_;
    QueryClose onQueryClose_;
    bool loaded_ = false;
    bool visible_ = false;
    bool shownBefore_ = false;
};

}  // namespace platform
