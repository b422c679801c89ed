// The session's windows: which forms are open and which is active, how a
// processing's form of each kind is made, and the loop that keeps a modal
// form on the screen while the person acts on it. One per interpreter, as a
// service (`in.services().get<Windows>()`).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/forms/form.h"

namespace bsl::forms {

enum class ClientMode { Ordinary, Managed };

class Windows {
public:
    // Makes (not builds) a form of the given kind for a processing's form
    // model; the ordinary kind is known from the start, the managed kind
    // registers its own.
    using FormMaker = std::function<std::shared_ptr<Form>(Interpreter&, const processing::Form&,
                                                          std::shared_ptr<ProcessingObject>)>;

    ClientMode clientMode = ClientMode::Ordinary;

    void setMaker(processing::FormKind kind, FormMaker maker);
    // Makes and builds a form of the model's kind; raises when the session
    // cannot show that kind. `prepare` runs between making and building, so
    // what it sets (owner, parameters) is there when the form's creation
    // handlers run.
    std::shared_ptr<Form> makeForm(Interpreter& in, const processing::Form& model,
                                   std::shared_ptr<ProcessingObject> object,
                                   const std::function<void(Form&)>& prepare = {});

    // Open forms in the order they were opened; the active one is the last.
    const std::vector<std::shared_ptr<Form>>& open() const { return open_; }
    Form* active() const { return open_.empty() ? nullptr : open_.back().get(); }
    void opened(const std::shared_ptr<Form>& form);
    void closed(const Form& form);
    // An open form by its name in the model or its title; null when none.
    Form* findOpen(StrView nameOrTitle) const;

    // Runs while a modal form is open: the session acts on it until it
    // closes. Without one a modal form ends the run (SessionError).
    std::function<void(Form&)> runModal;

    // Every form and processing made in the session, so its end can break
    // the cycles between them and their modules.
    void track(const std::shared_ptr<Object>& formOrProcessing);
    // A processing loaded in the session, by its name; null when none.
    ProcessingObject* findProcessing(StrView name) const;
    void releaseAll();

private:
    std::map<processing::FormKind, FormMaker> makers_;
    std::vector<std::shared_ptr<Form>> open_;
    std::vector<std::weak_ptr<Object>> made_;
};

// The session's windows, made on first use.
Windows& windows(Interpreter& in);

} // namespace bsl::forms
