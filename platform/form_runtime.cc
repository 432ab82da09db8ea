#include "platform/form_runtime.h"

#include <QPointer>
#include <QtGlobal>

#include "platform/form.h"

namespace platform {

FormRuntime::FormRuntime(Clock& clock) : clock_(clock) {
    events_.setSettledCallback([this] { endIfNoFormLoaded(); });
}

// Forms are children of the run time. Any still loaded, or retired and not
// yet deleted, go first, while the dispatcher they reach still exists, and
// with it stopped so that no handler runs on the way out.
FormRuntime::~FormRuntime() {
    events_.stop();
    loaded_.clear();
    for (const QPointer<Form>& form : built_) delete form.data();
}

void FormRuntime::registerForm(const FormDesign& design, CodeAttacher attachCode) {
    registry_.insert_or_assign(std::string(design.name),
                               Registration{design, std::move(attachCode)});
}

Form& FormRuntime::load(std::string_view name) {
    if (Form* form = find(name)) return *form;
    const auto registration = registry_.find(name);
    if (registration == registry_.end()) {
        qFatal("No form named %s is registered", std::string(name).c_str());
    }
    started_ = true;
    auto* form = new Form(*this, registration->second.design);
    std::erase_if(built_, [](const QPointer<Form>& old) { return old.isNull(); });
    built_.emplace_back(form);
    if (registration->second.attachCode) registration->second.attachCode(*form);
    loaded_.emplace(std::string(name), form);
    form->finishLoading();
    form->raiseLoad();
    return *form;
}

void FormRuntime::unload(std::string_view name) {
    const auto entry = loaded_.find(name);
    if (entry == loaded_.end()) return;
    Form* form = entry->second;
    loaded_.erase(entry);
    form->shutDown();
    // A handler of this form may still be running: the objects go once
    // control is back in the event loop.
    form->deleteLater();
    if (!events_.handlerRunning()) endIfNoFormLoaded();
}

Form* FormRuntime::find(std::string_view name) const {
    const auto entry = loaded_.find(name);
    return entry == loaded_.end() ? nullptr : entry->second;
}

std::vector<std::string> FormRuntime::loadedForms() const {
    std::vector<std::string> names;
    for (const auto& [name, form] : loaded_) names.push_back(name);
    return names;
}

void FormRuntime::start(std::string_view startupForm) {
    const std::string name(startupForm);
    events_.raise([this, name] { load(name).setVisible(true); });
}

void FormRuntime::end() {
    if (ended_) return;
    ended_ = true;
    events_.stop();
    const auto forms = loaded_;
    loaded_.clear();
    for (const auto& [name, form] : forms) {
        form->shutDown();
        form->deleteLater();
    }
    emit finished();
}

void FormRuntime::closeRequested(Form& form) {
    const QPointer<Form> target(&form);
    events_.deliver([this, target] {
        Form* alive = target.data();
        if (alive == nullptr || !alive->isLoaded()) return;
        if (!alive->allowsClose() || !alive->isLoaded()) return;
        unload(alive->name());
    });
}

void FormRuntime::endIfNoFormLoaded() {
    if (started_ && !ended_ && loaded_.empty()) end();
}

}  // namespace platform
