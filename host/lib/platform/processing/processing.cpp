#include "platform/processing/processing.h"

namespace bsl::processing {

const Form* Processing::findForm(std::string_view formName) const {
    for (const auto& f : forms)
        if (f.name == formName) return &f;
    return nullptr;
}

const Form* Processing::mainForm(FormKind clientKind) const {
    for (const auto* formName : {&defaultForm, &auxiliaryForm}) {
        const Form* f = formName->empty() ? nullptr : findForm(*formName);
        if (f && f->kind == clientKind) return f;
    }
    if (clientKind == FormKind::Ordinary && !defaultForm.empty()) return findForm(defaultForm);
    return nullptr;
}

ProcessingError::ProcessingError(std::filesystem::path file, int line, const std::string& reason)
    : std::runtime_error(file.string() + (line > 0 ? "(" + std::to_string(line) + ")" : "") + ": " +
                         reason),
      file_(std::move(file)), line_(line) {}

} // namespace bsl::processing
