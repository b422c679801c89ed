// Контекст: a running module as a value. Its members are the module's
// exported variables and methods, then the members of the module's context
// objects (a form module's form), so another module or the platform can
// reach the module through it (ОткрытьФорму, ОткрытьПодбор pass it on).
// It does not keep the module running: a module may hold its own Контекст in
// a variable without keeping itself alive, and a Контекст kept after its
// module is gone answers with an error.
#pragma once

#include <memory>
#include <unordered_map>

#include "bsl/core/object.h"
#include "bsl/lang/module.h"

namespace bsl {

class ModuleContext : public Object {
public:
    explicit ModuleContext(std::shared_ptr<ModuleInstance> instance);

    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    // Raises when the module is no longer running.
    ModuleInstance& instance() const;

    bool getDynamic(const Str& folded, Value& out) override;
    bool setDynamic(const Str& folded, const Value& value) override;
    const MethodDef* findDynamicMethod(const Str& folded) override;
    // Two values of Контекст of one running module are the same value.
    bool sameAs(const Object& other) const override;
    size_t identityHash() const override;

private:
    std::weak_ptr<ModuleInstance> instance_;
    const ModuleInstance* identity_;             // for equality, also once the module is gone
    std::unordered_map<Str, MethodDef> methods_; // described on first use
};

} // namespace bsl
