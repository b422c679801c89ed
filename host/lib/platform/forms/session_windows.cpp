#include "platform/forms/session_windows.h"

#include <algorithm>

#include "platform/forms/processing_object.h"

namespace bsl::forms {

void Windows::setMaker(processing::FormKind kind, FormMaker maker) {
    makers_[kind] = std::move(maker);
}

std::shared_ptr<Form> Windows::makeForm(Interpreter& in, const processing::Form& model,
                                        std::shared_ptr<ProcessingObject> object,
                                        const std::function<void(Form&)>& prepare) {
    auto it = makers_.find(model.kind);
    if (it == makers_.end())
        raise(u("Форма не может быть открыта в этом режиме запуска (") + fromUtf8(model.name) +
              U")");
    auto form = it->second(in, model, std::move(object));
    track(form);
    if (prepare) prepare(*form);
    form->build();
    return form;
}

void Windows::opened(const std::shared_ptr<Form>& form) {
    closed(*form);
    open_.push_back(form);
}

void Windows::closed(const Form& form) {
    std::erase_if(open_, [&](const auto& f) { return f.get() == &form; });
}

Form* Windows::findOpen(StrView nameOrTitle) const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
        if (sameName((*it)->model().name.empty() ? Str() : fromUtf8((*it)->model().name),
                     nameOrTitle) ||
            (*it)->title == nameOrTitle)
            return it->get();
    return nullptr;
}

void Windows::track(const std::shared_ptr<Object>& formOrProcessing) {
    std::erase_if(made_, [](const auto& w) { return w.expired(); });
    made_.push_back(formOrProcessing);
}

ProcessingObject* Windows::findProcessing(StrView name) const {
    for (const auto& w : made_)
        if (auto p = w.lock())
            if (auto* o = dynamic_cast<ProcessingObject*>(p.get()))
                if (sameName(fromUtf8(o->model().name), name)) return o;
    return nullptr;
}

void Windows::releaseAll() {
    open_.clear();
    // Releasing one may free others: take strong references first.
    std::vector<std::shared_ptr<Object>> alive;
    for (auto& w : made_)
        if (auto p = w.lock()) alive.push_back(std::move(p));
    made_.clear();
    for (auto& p : alive) {
        if (auto* f = dynamic_cast<Form*>(p.get()))
            f->release();
        else if (auto* o = dynamic_cast<ProcessingObject*>(p.get()))
            o->release();
    }
}

Windows& windows(Interpreter& in) {
    if (auto* w = in.services().find<Windows>()) return *w;
    in.services().provide(std::make_shared<Windows>());
    return *in.services().find<Windows>();
}

} // namespace bsl::forms
