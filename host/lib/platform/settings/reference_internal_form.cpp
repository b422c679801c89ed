#include "platform/settings/reference_internal_form.h"

#include <charconv>

#include "platform/infobase/objects/references.h"

namespace bsl::settings {

std::optional<std::vector<Str>> ReferenceInternalForm::write(const Object& object) const {
    auto* ref = dynamic_cast<const infobase::Reference*>(&object);
    if (!ref) return std::nullopt;
    return std::vector<Str>{ref->classInfo().type().nameRu, fromUtf8(std::to_string(ref->id()))};
}

std::optional<Value> ReferenceInternalForm::read(Interpreter& in,
                                                 const std::vector<Str>& atoms) const {
    auto* ib = in.services().find<infobase::Infobase>();
    if (!ib || atoms.size() != 2) return std::nullopt;
    std::string digits = toUtf8(atoms[1]);
    infobase::RefId id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    const infobase::Configuration& config = ib->configuration();
    uint32_t code = infobase::refTypeCode(id);
    if (!config.catalogByTypeCode(code) && !config.enumerationByTypeCode(code)) return std::nullopt;
    Value ref = ib->reference(id);
    // The type's name guards against a file saved for another configuration.
    if (!sameName(ref.asObject()->classInfo().type().nameRu, atoms[0])) return std::nullopt;
    return ref;
}

} // namespace bsl::settings
